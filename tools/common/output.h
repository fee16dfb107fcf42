// What a tool writes: standard output checked at the end, a closed pipe
// treated as the solver treats it, and output files checked before any work.
#pragma once

#include <string>

namespace soko {

// Flushes standard output. 0 when everything written reached it; else 1
// after "TOOL: cannot write to standard output" on standard error. When the
// reader of a pipe has gone, the program ends by SIGPIPE instead, as the
// solver does.
int finish_standard_output(const char *tool);

// Ends the program by SIGPIPE, whatever its disposition was.
[[noreturn]] void end_by_closed_pipe();

// Whether fd is a pipe or socket whose reader has gone.
bool reader_gone(int fd);

// Whether write_file_atomically could write path now: a device or a pipe
// must be writable, anything else needs a file made beside it (one is made
// and removed). 0, or 1 with the reason in *error, worded as the write's.
int check_writable(const char *path, std::string *error);

// Whether two paths name one plain file, so that writing one would
// overwrite the other: the same file when it exists (through links, "./"
// and hard links), else the same name in the same folder. Devices and
// pipes (/dev/null) never count.
bool same_file(const std::string &a, const std::string &b);

}  // namespace soko
