// Helpers for tests: temporary files and reading a board from text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "board/board.h"
#include "board/prepare.h"
#include "board/reader.h"

namespace soko_test {

// A fresh scratch directory for the current test process, removed at exit.
inline std::string scratch_dir() {
    struct Scratch {
        std::string dir;
        Scratch() {
            char templ[] = "/tmp/soko_test_XXXXXX";
            const char *made = mkdtemp(templ);
            if (made) dir = made;
        }
        ~Scratch() {
            std::error_code ignored;
            if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
        }
    };
    static Scratch scratch;
    return scratch.dir.empty() ? std::string("/tmp") : scratch.dir;
}

inline std::string write_file(const std::string &name, const std::string &content) {
    std::string path = scratch_dir() + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
    return path;
}

inline std::string read_file(const std::string &path) {
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

// Reads the text as a level file (no board number); returns read_board's result.
// The grids are cleared first, so several boards can be read in one test.
inline int read_text(const std::string &text, long number = -1) {
    for (int i = 0; i < soko::GRID_SIZE; ++i) soko::board[i] = soko::man_dist[i] = soko::box_allowed[i] = 0;
    return soko::read_board(write_file("level.txt", text).c_str(), number);
}

// Reads and prepares a board the way the start-up sequence does.
inline int load_prepared(const std::string &text) {
    if (read_text(text) != 0) return 1;
    soko::floor_count -= soko::prune_unreachable(0);
    soko::shift_board(0);
    soko::box_count_less_one = soko::box_count - 1;
    soko::mark_box_allowed();
    return 0;
}

}  // namespace soko_test
