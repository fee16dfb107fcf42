/*
 * Gives the fuzz targets a repeatable setting: the program's globals go back to fixed values, an
 * input is offered under a path through a memory file, and a solution is judged by playing it on a
 * copied grid. A target makes its memory files once and refills them for each input. A system call
 * that fails here ends the process through fail, so callers get no error to handle.
 */
#include "fuzz/support.h"

#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/reader.h"
#include "hash/tt.h"
#include "run/run.h"
#include "search/search.h"

namespace soko_fuzz {

void reset_state() {
    using namespace soko;
    for (int i = 0; i < GRID_SIZE; ++i) board[i] = box_allowed[i] = man_dist[i] = 0;
    man_row = man_col = -1;
    first_row = last_row = last_col = 0;
    first_col = 9999999;
    row_count = max_width = 0;
    box_count = boxes_on_target = target_count = floor_count = 0;
    box_count_less_one = 0;
    norm_row = norm_col = 0;
    line_number = 0;
    men_found = 0;

    board_file = nullptr;
    board_number = -1;
    compare_file = nullptr;
    print_after_reading = print_and_quit = keys_from_file = show_statistics = 0;
    seed = 0x12345678;
    pushes_mode = 1;
    pulls_mode = 0;
    save_prefix = "diza";
    progress = 1;
    depth = 0;
    no_time = 0;
    verbose = 0;
    show_solution = 1;
    // Only the sizes change here, not the allocated table; a target that keeps a table of other
    // sizes must set its own again afterwards.
    set_table_sizes(19, 4);
    save_boards = saved_boards = save_failed = 0;
}

MemFile make_mem_file(const char *name) {
    MemFile file;
    file.fd = memfd_create(name, 0);
    if (file.fd < 0) fail("memfd_create");
    // Opening this path gives a reader its own file offset, starting at 0, while the descriptor
    // stays open for refilling.
    snprintf(file.path, sizeof file.path, "/proc/self/fd/%d", file.fd);
    return file;
}

void fill_mem_file(const MemFile &file, const uint8_t *data, size_t size) {
    // Cutting to zero first keeps the tail of a longer earlier input out of a shorter one.
    if (ftruncate(file.fd, 0) != 0) fail("ftruncate");
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(file.fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) fail("pwrite");
        done += static_cast<size_t>(n);
    }
}

Replay replay_solution(const int32_t *grid, int man, const char *letters) {
    using namespace soko;
    static int32_t played[GRID_SIZE];
    memcpy(played, grid, sizeof played);
    Replay out{true, false, 0, 0};
    for (const char *p = letters; *p; ++p) {
        int step;
        switch (*p | 0x20) {
            case 'u': step = STEP_UP; break;
            case 'd': step = STEP_DOWN; break;
            case 'l': step = STEP_LEFT; break;
            case 'r': step = STEP_RIGHT; break;
            default: out.legal = false; return out;
        }
        const int next = man + step;
        if (*p >= 'a') {
            // Walls and boxes have codes up to CELL_BOX_ON_TARGET; free squares lie above it.
            if (played[next] <= CELL_BOX_ON_TARGET) {
                out.legal = false;
                return out;
            }
        } else {
            const int dest = next + step;
            if (played[next] != CELL_BOX && played[next] != CELL_BOX_ON_TARGET) {
                out.legal = false;
                return out;
            }
            if (played[dest] <= CELL_BOX_ON_TARGET) {
                out.legal = false;
                return out;
            }
            // A box code plus 2 is the code of the same square without the box, so a target stays
            // a target under both changes.
            played[next] += 2;
            played[dest] -= 2;
            ++out.pushes;
        }
        ++out.moves;
        man = next;
    }
    out.solved = true;
    for (int s = 0; s < GRID_SIZE; ++s)
        if (played[s] == CELL_BOX) out.solved = false;
    return out;
}

void fail(const char *what) {
    // The sanitizer's own channel, which libFuzzer keeps open when it closes
    // the program's standard error.
    char summary[256];
    snprintf(summary, sizeof summary, "fuzz check failed: %s", what);
    __sanitizer_report_error_summary(summary);
    abort();
}

void silence_stdout() {
    if (freopen("/dev/null", "w", stdout) == nullptr) fail("freopen");
}

}  // namespace soko_fuzz
