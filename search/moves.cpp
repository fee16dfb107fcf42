// Move-optimal search: one ply is one step of the man, walk or push.
#include "hash/keys.h"
#include "hash/tt.h"
#include "search/internal.h"
#include "search/search.h"

namespace soko {

namespace {

// Letter indices into move_letters, by PushCode direction.
constexpr int WALK_LETTER[4] = {0, 3, 1, 2};  // u r d l
constexpr int PUSH_LETTER[4] = {4, 7, 5, 6};  // U R D L

inline void place_man(int square) {
    man_row = square / GRID_DIM;
    man_col = square % GRID_DIM;
}

inline int visit_key(int remaining, uint64_t key) {
    return tt_visit(remaining, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
}

// 1: solved, the letters are in solution; 0: nothing found, all undone.
int search_from(int man, int remaining);

template <int DIR>
inline int try_direction(int man, int remaining, uint64_t saved_key, int32_t saved_on_target) {
    constexpr int step = search_detail::DIR_STEP[DIR];
    const int n = man + step;
    const int32_t code = board[n];
    if (code == CELL_WALL) return 0;
    if (code > CELL_BOX_ON_TARGET) {
        // The last move of a solution is always a push.
        if (remaining <= 0) return 0;
        ++nodes_searched;
        if (visit_key(remaining - 1, hash_key ^ man_keys[n])) {
            ++hash_cutoffs;
            return 0;
        }
        place_man(n);
        if (search_from(n, remaining - 1)) {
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
        if (code == CELL_BOX && boxes_on_target == box_count_less_one &&
            dest_code == CELL_TARGET) {
            solution[remaining] = static_cast<char>(PUSH_LETTER[DIR]);
            return 1;
        }
        return 0;
    }
    if (dest_code <= CELL_BOX_ON_TARGET) return 0;
    ++nodes_searched;
    if (search_detail::locked_at(dest, DIR)) {
        ++locked_block_cutoffs;
        return 0;
    }
    place_man(n);
    hash_key ^= box_keys[n] ^ box_keys[dest];
    if (visit_key(remaining - 1, hash_key ^ man_keys[n])) {
        ++hash_cutoffs;
        hash_key = saved_key;
        place_man(man);
        return 0;
    }
    board[n] = code + 2;
    board[dest] = dest_code - 2;
    if (code == CELL_BOX) {
        if (dest_code == CELL_TARGET) {
            ++boxes_on_target;
            if (boxes_on_target >= box_count) {
                solution[remaining] = static_cast<char>(PUSH_LETTER[DIR]);
                return 1;
            }
        }
    } else if (dest_code == CELL_FLOOR) {
        --boxes_on_target;
    }
    if (search_from(n, remaining - 1)) {
        solution[remaining] = static_cast<char>(PUSH_LETTER[DIR]);
        return 1;
    }
    board[n] = code;
    board[dest] = dest_code;
    boxes_on_target = saved_on_target;
    hash_key = saved_key;
    place_man(man);
    return 0;
}

int search_from(int man, int remaining) {
    const uint64_t saved_key = hash_key;
    const int32_t saved_on_target = boxes_on_target;
    if (try_direction<DIR_LEFT>(man, remaining, saved_key, saved_on_target)) return 1;
    if (try_direction<DIR_RIGHT>(man, remaining, saved_key, saved_on_target)) return 1;
    if (try_direction<DIR_UP>(man, remaining, saved_key, saved_on_target)) return 1;
    if (try_direction<DIR_DOWN>(man, remaining, saved_key, saved_on_target)) return 1;
    return 0;
}

}  // namespace

int search_moves(int remaining) {
    return search_from(square_index(man_row, man_col), remaining);
}

}  // namespace soko
