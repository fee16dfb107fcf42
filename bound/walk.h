// The man's walk over the board with only a few boxes on it, for the small
// searches of the lower bound (pairs, groups, the fences of corrals).
#pragma once

#include <cstdint>
#include <cstring>

#include "board/board.h"
#include "search/internal.h"

namespace soko {
namespace bound_detail {

// Whether the squares round s for which free holds, in turn round it, form
// at most one run through the free corners between them: then a region of
// the man without s is still joined where it was joined through s.
template <typename Free>
inline bool joined_round(int s, Free free) {
    using search_detail::DIR_STEP;
    int runs = 0;
    bool open_before = false;
    for (int e = 0; e < 4; ++e) {
        const bool open = free(s + DIR_STEP[e]);
        if (open && !(e > 0 && open_before && free(s + DIR_STEP[e] + DIR_STEP[e - 1]))) ++runs;
        open_before = open;
    }
    // The run that ends at the last side may go on into the first.
    if (runs > 1 && free(s + DIR_STEP[0]) && free(s + DIR_STEP[3]) && free(s + DIR_STEP[0] + DIR_STEP[3])) --runs;
    return runs <= 1;
}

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

// The man's regions around the n boxes at box, with only those on the
// board: each of the near_n squares at near gets the smallest square of its
// region, one walk a region, or -1 for a wall or a box.
inline void view_regions(const int32_t *near, int near_n, const int16_t *box, int n, int16_t *region, uint32_t *reach,
                         uint32_t &stamp, int32_t *flood) {
    for (int i = 0; i < near_n; ++i) region[i] = -2;
    for (int i = 0; i < near_n; ++i) {
        if (region[i] != -2) continue;
        const int q = near[i];
        bool blocked = board[q] == CELL_WALL;
        for (int j = 0; j < n && !blocked; ++j) blocked = q == box[j];
        if (blocked) {
            region[i] = -1;
            continue;
        }
        int count = 0;
        const int16_t least =
            static_cast<int16_t>(walk_man(q, box, n, reach, stamp, flood, &count, [](int) { return false; }));
        for (int j = i; j < near_n; ++j)
            if (region[j] == -2 && reach[near[j]] == stamp) region[j] = least;
    }
}

}  // namespace bound_detail
}  // namespace soko
