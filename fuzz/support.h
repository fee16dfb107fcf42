// Shared pieces of the fuzz targets: the program keeps its state in globals,
// so every input starts from the state of a fresh process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace soko_fuzz {

// Grids to zero, board scalars, settings and table sizes to their defaults.
void reset_state();

// A memory file that read_board and read_key_file can open by path.
struct MemFile {
    int fd;
    char path[64];
};
MemFile make_mem_file(const char *name);
// Replaces the file's contents.
void fill_mem_file(const MemFile &file, const uint8_t *data, size_t size);

// A solution played on a copy of a grid (board codes) from the man's
// square, with no help from the search: lower-case letters walk, upper-case
// ones push. legal when every letter could be played; solved when, besides,
// no box stands off a target at the end.
struct Replay {
    bool legal;
    bool solved;
    int moves;
    int pushes;
};
Replay replay_solution(const int32_t *grid, int man, const char *letters);

// Aborts with the reason: libFuzzer records the input as a crash.
[[noreturn]] void fail(const char *what);

// Standard output goes to /dev/null: the boards and warnings only cost time.
void silence_stdout();

}  // namespace soko_fuzz
