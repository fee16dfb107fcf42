// Any bytes as a level file: a board that reads and prepares is searched a few
// plies deep in each mode, as the driver does, with a small table. Every
// iteration must leave the board, the key and the count of placed boxes as
// they were; a solution must replay on the start board and place every box.
#include <cstdint>
#include <cstring>

#include "board/board.h"
#include "board/prepare.h"
#include "board/reader.h"
#include "fuzz/support.h"
#include "hash/keys.h"
#include "hash/tt.h"
#include "run/run.h"
#include "search/search.h"

using namespace soko;
using soko_fuzz::fail;

namespace {

// Small enough that a search of a few plies stays within milliseconds.
constexpr int MAX_BOXES = 4;
// With depth running from 0 to 1, the pushes mode finds solutions of one or two pushes; the moves
// mode runs depth 0 to 3, so at most four moves.
constexpr int PUSH_DEPTHS = 2;
constexpr int MOVE_DEPTHS = 4;
constexpr int TABLE_BITS = 17;
// Marks places in solution that the moves search has not filled. It is compared through unsigned
// char, because a plain char holding 0xFF may read as -1.
constexpr unsigned char UNWRITTEN = 0xFF;

soko_fuzz::MemFile level_file;
int32_t start_board[GRID_SIZE];
int start_row, start_col;
uint64_t start_key;
int32_t start_on_target;

// The table outlives both the mode and the input, so entries left from an earlier search could
// pass for positions already visited and cut off the next one.
void clear_table() {
    memset(hash_table, 0, sizeof(HashEntry) * hashsize * lsize);
    memset(bucket_cursor, 0, hashsize);
    entries_used = 0;
    entries_reused = hash_hits = hash_cutoffs = 0;
}

void check_unchanged(const char *mode) {
    if (memcmp(board, start_board, sizeof board) != 0) fail(mode);
    if (hash_key != start_key || boxes_on_target != start_on_target) fail(mode);
}

// 1 when the letters replay on the start board and place every box.
int replays(const char *letters, int *pushes) {
    const soko_fuzz::Replay played =
        soko_fuzz::replay_solution(start_board, square_index(start_row, start_col), letters);
    *pushes = played.pushes;
    return played.solved ? 1 : 0;
}

void search_pushes_mode() {
    clear_table();
    // The letters end at this zero and are filled in from the back, so solution_pos stays one
    // before the first letter and the text starts at solution_pos + 1.
    solution[solution_size - 1] = 0;
    solution_pos = solution_size - 2;
    for (depth = 0; depth < PUSH_DEPTHS; ++depth) {
        man_row = start_row;
        man_col = start_col;
        if (!search_pushes(depth)) {
            check_unchanged("pushes iteration changed the position");
            continue;
        }
        // After a success man_row and man_col are needed by trace_walk, so they are saved before
        // the man goes back to the start.
        const int first_row_push = man_row, first_col_push = man_col;
        man_row = norm_row = start_row;
        man_col = norm_col = start_col;
        normalise_man(board, last_row, last_col, &norm_row, &norm_col);
        trace_walk(first_row_push, first_col_push);
        check_unchanged("pushes search changed the position");
        int pushes;
        if (!replays(solution + solution_pos + 1, &pushes)) fail("pushes solution does not replay");
        // Iteration 0 covers one push and iteration 1 two; a one-push solution turning up at depth
        // 1 would mean that iteration 0 missed it.
        if (pushes != depth + 1) fail("pushes solution of another length");
        return;
    }
}

void search_moves_mode() {
    clear_table();
    for (depth = 0; depth < MOVE_DEPTHS; ++depth) {
        man_row = start_row;
        man_col = start_col;
        // hash_key covers the boxes only, so the man's key is added by XOR. The start position
        // goes into the table before the search begins.
        uint64_t key = hash_key ^ man_keys[square_index(man_row, man_col)];
        tt_visit(depth, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
        memset(solution, UNWRITTEN, static_cast<size_t>(depth) + 1);
        if (!search_moves(depth)) {
            check_unchanged("moves iteration changed the position");
            continue;
        }
        char letters[MOVE_DEPTHS + 1];
        int n = 0;
        // The first move sits at the highest index: with depth 2 the letters come from
        // solution[2], solution[1] and solution[0].
        for (int i = depth; i >= 0; --i) {
            if (static_cast<unsigned char>(solution[i]) == UNWRITTEN) fail("moves solution with a gap");
            letters[n++] = move_letters[static_cast<int>(solution[i])];
        }
        letters[n] = '\0';
        int pushes;
        if (!replays(letters, &pushes)) fail("moves solution does not replay");
        return;  // the search leaves the solved board behind
    }
}

void search_pulls_mode() {
    clear_table();
    for (depth = 0; depth < PUSH_DEPTHS; ++depth) {
        man_row = start_row;
        man_col = start_col;
        search_pulls(depth);
        check_unchanged("pulls iteration changed the position");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    soko_fuzz::silence_stdout();
    level_file = soko_fuzz::make_mem_file("level");
    set_table_sizes(TABLE_BITS, 1);
    if (tt_allocate() != 0) fail("table");
    // The fixed seed and the order of filling give the same keys in each process, so a saved input
    // runs the same way again.
    mt_seed(0x12345678);
    fill_keys(box_keys);
    fill_keys(man_keys);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    soko_fuzz::fill_mem_file(level_file, data, size);
    soko_fuzz::reset_state();
    // reset_state has set 19 bits and 4 slots, but the table was allocated for 2^17 buckets of one
    // slot; without this line the search would index past its end.
    set_table_sizes(TABLE_BITS, 1);
    if (read_board(level_file.path, -1) != 0) return 0;
    floor_count -= prune_unreachable(0);
    shift_board(0);
    box_count_less_one = box_count - 1;
    mark_box_allowed();
    if (box_count == 0 || box_count > MAX_BOXES || boxes_on_target >= box_count) return 0;
    compute_start_key();
    size_push_lists();
    reserve_search_room(PUSH_DEPTHS > MOVE_DEPTHS ? PUSH_DEPTHS : MOVE_DEPTHS, 1);
    memcpy(start_board, board, sizeof board);
    start_row = man_row;
    start_col = man_col;
    start_key = hash_key;
    start_on_target = boxes_on_target;

    search_pushes_mode();
    memcpy(board, start_board, sizeof board);
    hash_key = start_key;
    boxes_on_target = start_on_target;
    search_moves_mode();
    // A solved moves search returns without undoing its moves, so the pulls mode needs the board,
    // key and count put back together.
    memcpy(board, start_board, sizeof board);
    hash_key = start_key;
    boxes_on_target = start_on_target;
    search_pulls_mode();
    return 0;
}
