// The level file reader.
#pragma once

#include <cstddef>
#include <cstdint>

namespace soko {

constexpr int READ_CHUNK = 16384;
constexpr int LINE_CAPACITY = 4096;

extern unsigned long line_number;
extern int32_t men_found;

// Reads the next line of fd into buf (capacity in, length out).
// 0: a line; 1: end of file; -1: error, message printed.
int read_line(int fd, char *buf, int *capacity);

// Reads board number board_number (below 0: the file's first lines) into board.
// 0 when a usable board was read, else 1 after a message on standard error.
int read_board(const char *path, long board_number);

}  // namespace soko
