// Small text helpers shared by the companion tools.
#pragma once

#include <string>
#include <vector>

namespace soko {

// Reads a whole file; 0 on success, else 1 with a description in *error.
int read_whole_file(const char *path, std::string *text, std::string *error);

// Splits text into lines; a line ends with LF, CR or CR LF (mixed freely).
// A last line without a line end is kept; a final line end adds no empty line.
void split_lines(const std::string &text, std::vector<std::string> *lines);

// Writes text to path through a temporary file in the same directory that is
// renamed over path, so a failed write never leaves a partial file behind.
// A path that is a device or a pipe is written directly; through a symbolic
// link the file it names is replaced.
int write_file_atomically(const char *path, const std::string &text, std::string *error);

// The character as it reads in a message: 'x', or a name for a control byte.
std::string describe_char(char ch);

}  // namespace soko
