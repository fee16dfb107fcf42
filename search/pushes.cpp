// Push-optimal search: one ply is one push; the man's walks cost nothing and
// are traced only for the solution found.
//
// Most nodes of an iteration are positions met before, in this iteration or
// an earlier one, with the man on the same square, and most of them are then
// cut off by the table. What a node needs from the man's breadth-first
// search (the normalised square, the number of pushes the locked block rule
// refuses, and the list of pushes) depends only on the boxes and the man's
// square, so it is remembered per exact position in a memo, the lists of
// expanded positions in a list store: a position met again skips the
// breadth-first search. Nodes, lookups and counts are those of the plain
// search.
#include "hash/keys.h"
#include "hash/tt.h"
#include "search/internal.h"
#include "search/search.h"

namespace soko {

namespace {

constexpr char PUSH_CHAR[4] = {'U', 'R', 'D', 'L'};

// The push from box to dest in direction dir is on the board; the man stands
// where the rest of the solution starts. Writes the walk from box to there
// and the push letter, and takes the push back.
void write_success(int box, int dest, int dir, int32_t dest_code) {
    const int target = square_index(man_row, man_col);
    if (target != box) {
        man_row = norm_row = box / GRID_DIM;
        man_col = norm_col = box % GRID_DIM;
        normalise_man(board, last_row, last_col, &norm_row, &norm_col);
        trace_walk(target / GRID_DIM, target % GRID_DIM);
    }
    board[box] -= 2;
    board[dest] = dest_code;
    solution[solution_pos--] = PUSH_CHAR[dir];
    const int from = box - search_detail::DIR_STEP[dir];
    man_row = from / GRID_DIM;
    man_col = from % GRID_DIM;
}

int push_node(int remaining) {
    using namespace search_detail;
    PushCode *const list = level_list(remaining);
    MemoEntry *entry;
    int count;
    const int region = memo_node_region<collect_pushes>(list, &entry, &count);
    const uint64_t key = hash_key ^ man_keys[region];
    ++nodes_searched;
    if (tt_visit(remaining, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32))) {
        ++hash_cutoffs;
        return 0;
    }
    const uint64_t saved_key = hash_key;
    const uint32_t saved_check = check_key;
    const int32_t saved_on_target = boxes_on_target;
    if (remaining <= 0) {
        // Only a push that completes the board is made at the last ply.
        if (saved_on_target != box_count_less_one) return 0;
        count = memo_list(entry, list, count, collect_pushes);
        for (int i = 0; i < count; ++i) {
            const int box = list[i] >> 2;
            const int dir = list[i] & 3;
            const int dest = box + search_detail::DIR_STEP[dir];
            if (board[box] == CELL_BOX && board[dest] == CELL_TARGET) {
                board[box] = CELL_FLOOR;
                board[dest] = CELL_BOX_ON_TARGET;
                man_row = box / GRID_DIM;
                man_col = box % GRID_DIM;
                write_success(box, dest, dir, CELL_TARGET);
                return 1;
            }
        }
        return 0;
    }
    count = memo_list(entry, list, count, collect_pushes);
    // Start loading what the children look up first.
    for (int i = 0; i < count; ++i) {
        const int box = list[i] >> 2;
        const int dest = box + DIR_STEP[list[i] & 3];
        __builtin_prefetch(&memo_line(saved_key ^ box_keys[box] ^ box_keys[dest] ^ man_keys[box]));
    }
    for (int i = 0; i < count; ++i) {
        const int box = list[i] >> 2;
        const int dir = list[i] & 3;
        const int dest = box + search_detail::DIR_STEP[dir];
        const int32_t box_code = board[box];
        const int32_t dest_code = board[dest];
        hash_key = saved_key ^ box_keys[box] ^ box_keys[dest];
        man_row = box / GRID_DIM;
        man_col = box % GRID_DIM;
        board[box] = box_code + 2;
        board[dest] = dest_code - 2;
        if (dest_code == CELL_TARGET) {
            if (box_code == CELL_BOX && ++boxes_on_target >= box_count) {
                boxes_on_target = saved_on_target;
                hash_key = saved_key;
                write_success(box, dest, dir, dest_code);
                return 1;
            }
        } else if (box_code == CELL_BOX_ON_TARGET) {
            --boxes_on_target;
        }
        check_key = saved_check ^ check_box[box] ^ check_box[dest];
        search_detail::mark_push(box, dest);
        if (push_node(remaining - 1)) {
            search_detail::mark_unpush(box, dest);
            boxes_on_target = saved_on_target;
            hash_key = saved_key;
            check_key = saved_check;
            write_success(box, dest, dir, dest_code);
            return 1;
        }
        search_detail::mark_unpush(box, dest);
        board[box] = box_code;
        board[dest] = dest_code;
        hash_key = saved_key;
        check_key = saved_check;
        boxes_on_target = saved_on_target;
    }
    return 0;
}

}  // namespace

int search_pushes(int remaining) {
    if (search_detail::push_pool == nullptr) size_push_lists();
    search_detail::memo_prepare(search_detail::MEMO_PUSHES);
    search_detail::marks_from_board();
    return push_node(remaining);
}

}  // namespace soko
