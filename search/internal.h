// Helpers shared by the search sources: direction offsets, the push lists of
// the levels, the push search's square marks and memo sizes, and the locked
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

// Square marks of the push search's own breadth-first search, set up from
// the board by marks_from_board and kept up to date by the search's pushes:
// walls and boxes have their own marks, a free square holds the stamp of the
// last search that reached it.
constexpr uint32_t MARK_WALL = 0xFFFFFFFFu;
constexpr uint32_t MARK_BOX = 0xFFFFFFFEu;
extern uint32_t square_mark[GRID_SIZE];
void marks_from_board();
inline void mark_push(int box, int dest) {
    square_mark[box] = 0;
    square_mark[dest] = MARK_BOX;
}
inline void mark_unpush(int box, int dest) {
    square_mark[box] = MARK_BOX;
    square_mark[dest] = 0;
}

// gen_pushes for the push search, over the square marks: the refused pushes
// are returned in *refused instead of counted, and man_dist is untouched.
int collect_pushes(PushCode *list, uint32_t *refused);
// Zeroes man_dist over the area in use.
void clear_area_dist();

// Sizes of the push search's memo for tests: the lines in use at the start
// (2^first_line_bits, at most 2^20) and the codes its list store may hold.
void set_memo_limits(int first_line_bits, uint32_t store_codes);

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
    // The pushed box lands off target, or the box ahead stands off target.
    const bool front_loose = board[dest] == CELL_FLOOR || a == CELL_BOX;
    if (s1 <= CELL_BOX_ON_TARGET && a1 <= CELL_BOX_ON_TARGET &&
        (front_loose || s1 == CELL_BOX || a1 == CELL_BOX))
        return 1;
    if (s2 <= CELL_BOX_ON_TARGET && a2 <= CELL_BOX_ON_TARGET &&
        (front_loose || s2 == CELL_BOX || a2 == CELL_BOX))
        return 1;
    // Two boxes one behind the other, each held across the push by a wall on
    // its own side.
    if (a != CELL_WALL && front_loose) {
        if (s1 == CELL_WALL && a2 == CELL_WALL) return 1;
        if (s2 == CELL_WALL && a1 == CELL_WALL) return 1;
    }
    return 0;
}

}  // namespace search_detail
}  // namespace soko
