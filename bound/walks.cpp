// The man's walks (walks.h).
#include "bound/walks.h"

namespace soko {
namespace bound_detail {

uint32_t walk_stamp[GRID_SIZE];
uint32_t walk_mark = 0;
int32_t walk_length[GRID_SIZE];
int8_t walk_last[GRID_SIZE];
int32_t walk_queue[GRID_SIZE];

int walks_from(int man, const int (&order)[4]) {
    if (++walk_mark == 0) {
        for (uint32_t &s : walk_stamp) s = 0;
        walk_mark = 1;
    }
    int head = 0, tail = 0;
    walk_queue[tail++] = man;
    walk_stamp[man] = walk_mark;
    walk_length[man] = 0;
    while (head < tail) {
        const int s = walk_queue[head++];
        for (int dir : order) {
            const int n = s + search_detail::DIR_STEP[dir];
            if (board[n] > CELL_BOX_ON_TARGET && walk_stamp[n] != walk_mark) {
                walk_stamp[n] = walk_mark;
                walk_length[n] = walk_length[s] + 1;
                walk_last[n] = static_cast<int8_t>(dir);
                walk_queue[tail++] = n;
            }
        }
    }
    return tail;
}

}  // namespace bound_detail
}  // namespace soko
