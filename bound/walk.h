// The man's walk over the board with only a few boxes on it, for the small
// searches of the lower bound (pairs, groups, the fences of corrals).
#pragma once

#include <cstdint>
#include <cstring>

#include "board/board.h"
#include "search/internal.h"

namespace soko {
namespace bound_detail {

// The man's squares from start with the n boxes at box and none elsewhere,
// stamped in reach with the next stamp (the boxes are left unstamped) and
// listed in flood, their number in *count; his smallest square, or -1 once
// he enters a square for which stop holds (the walk ends there).
template <typename Stop>
inline int walk_man(int start, const int16_t *box, int n, uint32_t *reach, uint32_t &stamp, int32_t *flood,
                    int *count, Stop stop) {
    if (++stamp == 0) {
        std::memset(reach, 0, sizeof(uint32_t) * GRID_SIZE);
        stamp = 1;
    }
    // Boxes are stamped reached so that the walk never enters them.
    for (int i = 0; i < n; ++i) reach[box[i]] = stamp;
    int head = 0, tail = 0, best = start;
    flood[tail++] = start;
    reach[start] = stamp;
    bool stopped = false;
    while (head < tail && !stopped) {
        const int s = flood[head++];
        for (int d = 0; d < 4; ++d) {
            const int q = s + search_detail::DIR_STEP[d];
            if (board[q] == CELL_WALL || reach[q] == stamp) continue;
            reach[q] = stamp;
            flood[tail++] = q;
            if (q < best) best = q;
            if (stop(q)) {
                stopped = true;
                break;
            }
        }
    }
    *count = tail;
    for (int i = 0; i < n; ++i) reach[box[i]] = stamp - 1;
    return stopped ? -1 : best;
}

}  // namespace bound_detail
}  // namespace soko
