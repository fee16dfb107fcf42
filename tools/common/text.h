// Small text helpers shared by the companion tools.
#pragma once

#include <string>
#include <vector>

namespace soko {

// The most a tool reads of a level file, a collection, a solutions file or
// a report: far above any real one, far below what would exhaust memory
// (each line is kept as a string of its own).
constexpr size_t MAX_INPUT_BYTES = 16u << 20;
constexpr size_t MAX_INPUT_LINES = 1000000;

// Reads a whole file of at most MAX_INPUT_BYTES in MAX_INPUT_LINES lines; 0
// on success, else 1 with a description in *error.
int read_whole_file(const char *path, std::string *text, std::string *error);

// The same for standard input.
int read_standard_input(std::string *text, std::string *error);

// Splits text into lines; a line ends with LF, CR or CR LF (mixed freely).
// A last line without a line end is kept; a final line end adds no empty line.
void split_lines(const std::string &text, std::vector<std::string> *lines);

// Writes text to path through a temporary file in the same directory that is
// renamed over path, so a failed write never leaves a partial file behind.
// A path that is a device or a pipe is written directly; through a symbolic
// link the file it names is replaced.
int write_file_atomically(const char *path, const std::string &text, std::string *error);

// Text from a collection or a run as a terminal may show it: control
// characters as ^X (^? for DEL), bytes that are not UTF-8 text, and the
// 8-bit controls, as \xNN; everything else as it is.
std::string visible_text(const std::string &s);

// The file that write_file_atomically replaces for path: the file a
// symbolic link names, else path itself.
std::string write_target(const char *path);

// The character as it reads in a message: 'x', or a name for a control byte.
std::string describe_char(char ch);

}  // namespace soko
