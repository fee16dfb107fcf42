// Move-optimal search pruned with the lower bound: every push is a move, so
// the push bound, with the man's walk to his nearest box added, bounds the
// moves still needed. Each move is tested before it is made; a move that
// is cut costs no table lookup.
#include "hash/keys.h"
#include "hash/tt.h"
#include "search/bound.h"
#include "search/bound_internal.h"
#include "search/internal.h"
#include "search/search.h"

namespace soko {

namespace {

using bound_detail::Matching;

// Letter indices into move_letters, by PushCode direction.
constexpr int WALK_LETTER[4] = {0, 3, 1, 2};  // u r d l
constexpr int PUSH_LETTER[4] = {4, 7, 5, 6};  // U R D L

int root_remaining = 0;

inline void place_man(int square) {
    man_row = square / GRID_DIM;
    man_col = square % GRID_DIM;
}

inline int visit_key(int remaining, uint64_t key) {
    return tt_visit(remaining, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
}

// A move whose bound exceeds what remains after it: it counts as cut
// unless the table is consulted and knew the position.
inline void cut(int remaining, int bound, uint64_t key) {
    ++bound_cutoffs;
    if (bound >= BOUND_INFINITE) return;
    if (bound_check_table && visit_key(remaining - 1, key)) {
        ++hash_cutoffs;
        return;
    }
    bound_detail::note_cut(root_remaining - remaining + 1 + bound);
}

// 1: solved, the letters are in solution; 0: nothing found, all undone.
// level is the number of pushes made, whose matching holds the push bound.
int search_from(int man, int remaining, int level);

template <int DIR>
inline int try_direction(int man, int remaining, int level, uint64_t saved_key, int32_t saved_on_target) {
    constexpr int step = search_detail::DIR_STEP[DIR];
    const int n = man + step;
    const int32_t code = board[n];
    if (code == CELL_WALL) return 0;
    if (code > CELL_BOX_ON_TARGET) {
        // The last move of a solution is always a push.
        if (remaining <= 0) {
            bound_detail::note_cut(root_remaining + 2);
            return 0;
        }
        const int bound = *bound_detail::level_matching(level).cost + bound_detail::man_steps_to_boxes(n);
        if (bound > remaining) {
            cut(remaining, bound, hash_key ^ man_keys[n]);
            return 0;
        }
        ++nodes_searched;
        if (visit_key(remaining - 1, hash_key ^ man_keys[n])) {
            ++hash_cutoffs;
            return 0;
        }
        place_man(n);
        if (search_from(n, remaining - 1, level)) {
            solution[remaining] = static_cast<char>(WALK_LETTER[DIR]);
            return 1;
        }
        place_man(man);
        return 0;
    }
    const int dest = n + step;
    if (box_allowed[dest] == 0) return 0;
    const int32_t dest_code = board[dest];
    if (remaining <= 0) {
        if (code == CELL_BOX && boxes_on_target == box_count_less_one && dest_code == CELL_TARGET) {
            solution[remaining] = static_cast<char>(PUSH_LETTER[DIR]);
            return 1;
        }
        if (dest_code > CELL_BOX_ON_TARGET) bound_detail::note_cut(root_remaining + 2);
        return 0;
    }
    if (dest_code <= CELL_BOX_ON_TARGET) return 0;
    if (search_detail::locked_at(dest, DIR)) {
        ++locked_block_cutoffs;
        return 0;
    }
    hash_key ^= box_keys[n] ^ box_keys[dest];
    board[n] = code + 2;
    board[dest] = dest_code - 2;
    if (code == CELL_BOX) {
        if (dest_code == CELL_TARGET && ++boxes_on_target >= box_count) {
            ++nodes_searched;
            place_man(n);
            solution[remaining] = static_cast<char>(PUSH_LETTER[DIR]);
            return 1;
        }
    } else if (dest_code == CELL_FLOOR) {
        --boxes_on_target;
    }
    const int row = bound_detail::box_at[n];
    bound_detail::move_box(n, dest);
    int bound = BOUND_INFINITE;
    if (!freeze_dead(dest)) {
        bound = bound_detail::repair_matching(bound_detail::level_matching(level),
                                              bound_detail::level_matching(level + 1), row);
        if (bound < BOUND_INFINITE) bound += bound_detail::man_steps_to_boxes(n);
    }
    int found = 0;
    if (bound > remaining) {
        cut(remaining, bound, hash_key ^ man_keys[n]);
    } else {
        ++nodes_searched;
        if (visit_key(remaining - 1, hash_key ^ man_keys[n])) {
            ++hash_cutoffs;
        } else {
            place_man(n);
            found = search_from(n, remaining - 1, level + 1);
        }
    }
    if (found) {
        solution[remaining] = static_cast<char>(PUSH_LETTER[DIR]);
        return 1;
    }
    bound_detail::move_box(dest, n);
    board[n] = code;
    board[dest] = dest_code;
    boxes_on_target = saved_on_target;
    hash_key = saved_key;
    place_man(man);
    return 0;
}

int search_from(int man, int remaining, int level) {
    const uint64_t saved_key = hash_key;
    const int32_t saved_on_target = boxes_on_target;
    if (try_direction<DIR_LEFT>(man, remaining, level, saved_key, saved_on_target)) return 1;
    if (try_direction<DIR_RIGHT>(man, remaining, level, saved_key, saved_on_target)) return 1;
    if (try_direction<DIR_UP>(man, remaining, level, saved_key, saved_on_target)) return 1;
    if (try_direction<DIR_DOWN>(man, remaining, level, saved_key, saved_on_target)) return 1;
    return 0;
}

}  // namespace

int search_bounded_moves(int remaining) {
    bound_cut_limit = BOUND_INFINITE;
    root_remaining = remaining;
    if (bound_detail::reserve_levels(remaining + 2) != 0) return 0;
    const int bound = bound_moves_of_board();
    if (bound > remaining + 1) {
        if (bound < BOUND_INFINITE) bound_cut_limit = bound;
        return 0;
    }
    return search_from(square_index(man_row, man_col), remaining, 0);
}

}  // namespace soko
