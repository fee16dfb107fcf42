// Push-optimal search pruned with the lower bound: the plain push search,
// with every child tested before it is entered. A child whose bound says it
// needs more pushes than remain, or that a freeze or the matching shows to
// be dead, is cut without a breadth-first search or a table lookup; the
// smallest pushes made + bound among the cut children is the next limit.
#include "hash/keys.h"
#include "hash/tt.h"
#include "search/bound.h"
#include "search/bound_internal.h"
#include "search/internal.h"
#include "search/search.h"

namespace soko {

namespace {

using namespace search_detail;
using bound_detail::Matching;

constexpr char PUSH_CHAR[4] = {'U', 'R', 'D', 'L'};
// The memo holds the lists cut down by corrals, not those of the plain search.
constexpr int MEMO_CORRAL_PUSHES = 3;

int root_remaining = 0;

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
    const int from = box - DIR_STEP[dir];
    man_row = from / GRID_DIM;
    man_col = from % GRID_DIM;
}


// A child cut by the bound while the table is consulted: it counts as cut
// only when the table did not know it. The man stands on the pushing square.
bool known_to_table(int remaining, PushCode *list) {
    MemoEntry *entry;
    int count;
    const int region = memo_node_region<bound_detail::corral_pushes>(list, &entry, &count);
    const uint64_t key = hash_key ^ man_keys[region];
    if (tt_visit(remaining, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32))) {
        ++hash_cutoffs;
        return true;
    }
    return false;
}

// A position that passed its bound test; its matching is that of level, or
// when row is not 0 that of level - 1 with box row moved, still to repair:
// a position cut by the table never needs it.
int bounded_node(int remaining, int level, int row) {
    PushCode *const list = level_list(remaining);
    MemoEntry *entry;
    int count;
    const int region = memo_node_region<bound_detail::corral_pushes>(list, &entry, &count);
    const uint64_t key = hash_key ^ man_keys[region];
    ++nodes_searched;
    if (tt_visit(remaining, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32))) {
        ++hash_cutoffs;
        return 0;
    }
    const uint64_t saved_key = hash_key;
    const uint32_t saved_check = check_key;
    const int32_t saved_on_target = boxes_on_target;
    count = memo_list(entry, list, count, bound_detail::corral_pushes);
    if (remaining <= 0) {
        // Only a push that completes the board is made at the last ply; any
        // other is cut by the limit.
        if (saved_on_target == box_count_less_one) {
            for (int i = 0; i < count; ++i) {
                const int box = list[i] >> 2;
                const int dir = list[i] & 3;
                const int dest = box + DIR_STEP[dir];
                if (board[box] == CELL_BOX && board[dest] == CELL_TARGET) {
                    board[box] = CELL_FLOOR;
                    board[dest] = CELL_BOX_ON_TARGET;
                    man_row = box / GRID_DIM;
                    man_col = box % GRID_DIM;
                    write_success(box, dest, dir, CELL_TARGET);
                    return 1;
                }
            }
        }
        if (count > 0) bound_detail::note_cut(root_remaining + 2);
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        const int box = list[i] >> 2;
        const int dest = box + DIR_STEP[list[i] & 3];
        const uint64_t boxes = saved_key ^ box_keys[box] ^ box_keys[dest];
        __builtin_prefetch(&memo_line(boxes ^ man_keys[box]));
        __builtin_prefetch(&bound_detail::bound_memo_at(boxes));
    }
    const Matching parent = bound_detail::level_matching(level);
    if (row != 0) bound_detail::repair_matching(bound_detail::level_matching(level - 1), parent, row);
    const Matching child = bound_detail::level_matching(level + 1);
    // The child may make remaining pushes; pushes made + its bound is this.
    const int made = root_remaining - remaining + 1;
    for (int i = 0; i < count; ++i) {
        const int box = list[i] >> 2;
        const int dir = list[i] & 3;
        const int dest = box + DIR_STEP[dir];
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
        const int moved = bound_detail::box_at[box];
        bound_detail::move_box(box, dest);
        check_key = saved_check ^ check_box[box] ^ check_box[dest];
        mark_push(box, dest);
        // A bound met before decides at once, and the child repairs its
        // matching only when it is expanded; unless boxes froze on targets.
        bound_detail::BoundMemo &known = bound_detail::bound_memo_at(hash_key);
        int bound, pending = 0, added = 0, frozen_boxes;
        const int freeze = freeze_test(dest, bound_detail::frozen_found, &frozen_boxes);
        if (freeze == 1) {
            bound = BOUND_INFINITE;
        } else if (freeze == 2 && (added = bound_detail::add_frozen(bound_detail::frozen_found, frozen_boxes)) > 0) {
            bound = bound_detail::solve_with_frozen(parent, child);
            bound_detail::bound_memo_keep(known, hash_key, check_key, bound);
        } else if (bound_detail::bound_memo_holds(known, hash_key, check_key)) {
            bound = known.bound;
            pending = moved;
        } else {
            bound = bound_detail::repair_matching(parent, child, moved);
            bound_detail::bound_memo_keep(known, hash_key, check_key, bound);
        }
        int found = 0;
        if (bound > remaining) {
            ++bound_cutoffs;
            if (bound < BOUND_INFINITE && !(bound_check_table && known_to_table(remaining - 1, level_list(remaining - 1))))
                bound_detail::note_cut(made + bound);
        } else {
            found = bounded_node(remaining - 1, level + 1, pending);
        }
        bound_detail::drop_frozen(added);
        mark_unpush(box, dest);
        bound_detail::move_box(dest, box);
        if (found) {
            boxes_on_target = saved_on_target;
            hash_key = saved_key;
            check_key = saved_check;
            write_success(box, dest, dir, dest_code);
            return 1;
        }
        board[box] = box_code;
        board[dest] = dest_code;
        hash_key = saved_key;
        check_key = saved_check;
        boxes_on_target = saved_on_target;
    }
    return 0;
}

}  // namespace

int search_bounded_pushes(int remaining) {
    if (push_pool == nullptr) size_push_lists();
    memo_prepare(MEMO_CORRAL_PUSHES);
    marks_from_board();
    bound_cut_limit = BOUND_INFINITE;
    root_remaining = remaining;
    if (bound_detail::reserve_levels(remaining + 2) != 0) return 0;
    const int bound = bound_detail::start_frozen(bound_of_board());
    if (bound > remaining + 1) {
        if (bound < BOUND_INFINITE) bound_cut_limit = bound;
        bound_detail::drop_frozen(bound_detail::frozen_count);
        return 0;
    }
    const int found = bounded_node(remaining, 0, 0);
    bound_detail::drop_frozen(bound_detail::frozen_count);
    return found;
}

}  // namespace soko
