// Any bytes as a level file: read without a board number and with one taken
// from the first bytes, then prepared as the start-up sequence does. The
// prepared board is checked against the promises the searches rely on, and
// written to a board file and read back.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "board/board.h"
#include "board/prepare.h"
#include "board/reader.h"
#include "fuzz/support.h"

using namespace soko;
using soko_fuzz::fail;

namespace {

soko_fuzz::MemFile level_file;
soko_fuzz::MemFile board_out;

struct Snapshot {
    int32_t cells[GRID_SIZE];
    int32_t man_r, man_c, rows, cols, boxes, on_target, targets, floors;
};
Snapshot before, after;

void take(Snapshot *s) {
    memcpy(s->cells, board, sizeof board);
    s->man_r = man_row;
    s->man_c = man_col;
    s->rows = last_row;
    s->cols = last_col;
    s->boxes = box_count;
    s->on_target = boxes_on_target;
    s->targets = target_count;
    s->floors = floor_count;
}

bool same(const Snapshot &a, const Snapshot &b) {
    return memcmp(a.cells, b.cells, sizeof a.cells) == 0 && a.man_r == b.man_r && a.man_c == b.man_c &&
           a.rows == b.rows && a.cols == b.cols && a.boxes == b.boxes && a.on_target == b.on_target &&
           a.targets == b.targets && a.floors == b.floors;
}

// The man reaches every map square of a pruned board.
void check_connected() {
    static int32_t seen[GRID_SIZE];
    static int32_t queue[GRID_SIZE];
    memset(seen, 0, sizeof seen);
    int head = 0, tail = 0;
    queue[tail++] = square_index(man_row, man_col);
    seen[queue[0]] = 1;
    while (head < tail) {
        int s = queue[head++];
        for (int n : {s - 1, s + 1, s - GRID_DIM, s + GRID_DIM}) {
            if (n < 0 || n >= GRID_SIZE) fail("search left the grid");
            if (!seen[n] && board[n] != CELL_WALL) {
                seen[n] = 1;
                queue[tail++] = n;
            }
        }
    }
    for (int s = 0; s < GRID_SIZE; ++s)
        if (board[s] != CELL_WALL && !seen[s]) fail("a map square the man cannot reach");
}

void check_prepared() {
    if (first_row != 1 || first_col != 1) fail("area in use does not start at 1, 1");
    if (last_row < 1 || last_row > MAX_BOARD_DIM || last_col < 1 || last_col > MAX_BOARD_DIM)
        fail("area in use out of range");
    if (man_row < 1 || man_row > last_row || man_col < 1 || man_col > last_col) fail("man outside the area");
    int32_t man_cell = board[square_index(man_row, man_col)];
    if (man_cell != CELL_FLOOR && man_cell != CELL_TARGET) fail("man not on a free square");
    int boxes = 0, on_target = 0, targets = 0, floors = 0;
    int rmin = GRID_DIM, rmax = 0, cmin = GRID_DIM, cmax = 0;
    for (int r = 0; r < GRID_DIM; ++r)
        for (int c = 0; c < GRID_DIM; ++c) {
            int s = square_index(r, c);
            int32_t cell = board[s];
            if (cell < CELL_WALL || cell > CELL_TARGET) fail("unknown cell code");
            bool inside = r >= 1 && r <= last_row && c >= 1 && c <= last_col;
            if (!inside && cell != CELL_WALL) fail("map square outside the area in use");
            if (!inside && man_dist[s] != 0) fail("man_dist set outside the area in use");
            if (box_allowed[s] != 0 && box_allowed[s] != 1) fail("box_allowed not 0 or 1");
            if (box_allowed[s] == 1 && cell == CELL_WALL) fail("box allowed on a wall");
            if ((cell == CELL_TARGET || cell == CELL_BOX_ON_TARGET) && box_allowed[s] != 1)
                fail("target not allowed for a box");
            if (cell == CELL_WALL) continue;
            if (r < rmin) rmin = r;
            if (r > rmax) rmax = r;
            if (c < cmin) cmin = c;
            if (c > cmax) cmax = c;
            boxes += cell == CELL_BOX || cell == CELL_BOX_ON_TARGET;
            on_target += cell == CELL_BOX_ON_TARGET;
            targets += cell == CELL_BOX_ON_TARGET || cell == CELL_TARGET;
            floors += cell == CELL_BOX || cell == CELL_FLOOR;
        }
    if (rmin != 1 || cmin != 1 || rmax != last_row || cmax != last_col) fail("area in use not exact");
    if (boxes != box_count || on_target != boxes_on_target || targets != target_count || floors != floor_count)
        fail("counters do not match the cells");
    check_connected();
}

void prepare_and_check(int verbose) {
    floor_count -= prune_unreachable(verbose);
    shift_board(verbose);
    box_count_less_one = box_count - 1;
    mark_box_allowed();
    check_prepared();
    print_board(0);
    print_board(1);
}

// A written board read back and prepared again gives the same board, unless
// the pruning removed boxes or targets so that it no longer passes the
// reader's checks, or its border makes it wider or taller than a board may be
// (a map square in line or column 126 of the level).
void check_round_trip() {
    if (box_count == 0 || box_count > target_count) return;
    if (last_row + 2 > MAX_BOARD_DIM || last_col + 2 > MAX_BOARD_DIM) return;
    take(&before);
    if (write_board_file(board_out.path) != 0) fail("board file not written");
    soko_fuzz::reset_state();
    if (read_board(board_out.path, -1) != 0) fail("written board not readable");
    floor_count -= prune_unreachable(0);
    shift_board(0);
    take(&after);
    if (!same(before, after)) fail("written board reads back differently");
}

void read_and_prepare(long number, int verbose) {
    soko_fuzz::reset_state();
    if (read_board(level_file.path, number) != 0) return;
    prepare_and_check(verbose);
    check_round_trip();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    soko_fuzz::silence_stdout();
    level_file = soko_fuzz::make_mem_file("level");
    board_out = soko_fuzz::make_mem_file("board");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    soko_fuzz::fill_mem_file(level_file, data, size);
    read_and_prepare(-1, 0);
    // A small number mostly, so headers in the input can match it; a large one
    // from the next four bytes when the first byte is high.
    long number = 0;
    if (size > 0) number = data[0] < 0xF0 ? data[0] % 16 : 0;
    if (size >= 5 && data[0] >= 0xF0)
        number = ((static_cast<long>(data[1]) << 24) | (data[2] << 16) | (data[3] << 8) | data[4]) & 0x7FFFFFFF;
    read_and_prepare(number, 1);
    return 0;
}
