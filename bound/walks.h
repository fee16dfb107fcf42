// The man's shortest walks from his square, breadth first over the free
// squares: the pruned moves search and the second search list their pushes
// along them and write the walks of their solutions.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "search/internal.h"

namespace soko {
namespace bound_detail {

// Length of the walk to each square reached and the direction of its last
// step, valid where walk_stamp is the current mark; walk_queue holds the
// squares reached in order of distance.
extern uint32_t walk_stamp[GRID_SIZE];
extern uint32_t walk_mark;
extern int32_t walk_length[GRID_SIZE];
extern int8_t walk_last[GRID_SIZE];
extern int32_t walk_queue[GRID_SIZE];

// The walks from man, the directions of each square tried in `order`, which
// decides the walk to each square among its shortest ones; returns how many
// squares were reached. Each square reached, in order of distance, is told
// to met(i, s, stepped, boxed) with its place i in walk_queue, the
// directions (bit k for order[k]) that step from it to a square first met
// so, and those that meet a box.
template <typename Met>
inline int walk_squares(int man, const int (&order)[4], Met met) {
    if (++walk_mark == 0) {
        for (uint32_t &s : walk_stamp) s = 0;
        walk_mark = 1;
    }
    int head = 0, tail = 0;
    walk_queue[tail++] = man;
    walk_stamp[man] = walk_mark;
    walk_length[man] = 0;
    while (head < tail) {
        const int i = head++;
        const int s = walk_queue[i];
        unsigned stepped = 0, boxed = 0;
        for (int k = 0; k < 4; ++k) {
            const int dir = order[k];
            const int n = s + search_detail::DIR_STEP[dir];
            const int32_t code = board[n];
            if (code > CELL_BOX_ON_TARGET) {
                if (walk_stamp[n] != walk_mark) {
                    walk_stamp[n] = walk_mark;
                    walk_length[n] = walk_length[s] + 1;
                    walk_last[n] = static_cast<int8_t>(dir);
                    walk_queue[tail++] = n;
                    stepped |= 1u << k;
                }
            } else if (code != CELL_WALL) {
                boxed |= 1u << k;
            }
        }
        met(i, s, stepped, boxed);
    }
    return tail;
}

int walks_from(int man, const int (&order)[4]);

}  // namespace bound_detail
}  // namespace soko
