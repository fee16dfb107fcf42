// Helpers shared by the search sources: direction offsets and the locked
// block rule on flat square indices.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "search/search.h"

namespace soko {
namespace search_detail {

// Square offset of one step in each PushCode direction (up, right, down, left).
constexpr int DIR_STEP[4] = {STEP_UP, STEP_RIGHT, STEP_DOWN, STEP_LEFT};
// Offset to the first side square across each direction (S1 of the locked test).
constexpr int DIR_SIDE[4] = {STEP_LEFT, STEP_UP, STEP_RIGHT, STEP_DOWN};

// Levels of the push and pull lists: remaining 0 to 511.
constexpr int LIST_LEVELS = 512;
extern PushCode *push_pool;

inline PushCode *level_list(int remaining) {
    return push_pool + static_cast<long>(remaining) * push_list_size;
}

// gen_pushes for the search: the refused pushes are returned in *refused
// instead of counted, and man_dist is neither cleared nor written.
int collect_pushes(PushCode *list, uint32_t *refused);
// Zeroes man_dist over the area in use.
void clear_area_dist();

// 1 when a box pushed onto dest in direction dir freezes a block with the
// squares ahead of it; board is read before the push.
inline int locked_at(int dest, int dir) {
    const int ahead_step = DIR_STEP[dir];
    const int ahead = dest + ahead_step;
    const int32_t a = board[ahead];
    if (a > CELL_BOX_ON_TARGET) return 0;
    const int side = DIR_SIDE[dir];
    const int32_t s1 = board[dest + side];
    const int32_t a1 = board[ahead + side];
    const int32_t s2 = board[dest - side];
    const int32_t a2 = board[ahead - side];
    // The pushed box stays loose unless it lands on a target.
    const bool loose = board[dest] == CELL_FLOOR || a == CELL_BOX;
    if (s1 <= CELL_BOX_ON_TARGET && a1 <= CELL_BOX_ON_TARGET &&
        (loose || s1 == CELL_BOX || a1 == CELL_BOX))
        return 1;
    if (s2 <= CELL_BOX_ON_TARGET && a2 <= CELL_BOX_ON_TARGET &&
        (loose || s2 == CELL_BOX || a2 == CELL_BOX))
        return 1;
    // Two boxes side by side, each held across the push by a wall on its own side.
    if (a != CELL_WALL && loose) {
        if (s1 == CELL_WALL && a2 == CELL_WALL) return 1;
        if (s2 == CELL_WALL && a1 == CELL_WALL) return 1;
    }
    return 0;
}

}  // namespace search_detail
}  // namespace soko
