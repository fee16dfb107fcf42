// Push generation: one breadth-first search of the man lists every push of a
// position, and the locked block rule refuses pushes that freeze boxes.
#include <cstring>

#include "search/internal.h"
#include "search/search.h"

namespace soko {

using search_detail::locked_at;

int locked_block_test(int row, int col, int direction) {
    return locked_at(square_index(row, col), direction & 3);
}

namespace search_detail {

void clear_area_dist() {
    const int width = last_col - first_col + 1;
    if (width <= 0) return;
    static const int32_t zeros[4] = {0, 0, 0, 0};
    for (int r = first_row; r <= last_row; ++r) {
        int32_t *row = &man_dist[square_index(r, first_col)];
        if (width < 4) {
            for (int c = 0; c < width; ++c) row[c] = 0;
            continue;
        }
        // Blocks of four, the last one overlapping, so exactly the area is written.
        for (int c = 0; c + 4 < width; c += 4) std::memcpy(row + c, zeros, sizeof zeros);
        std::memcpy(row + width - 4, zeros, sizeof zeros);
    }
}

}  // namespace search_detail

namespace {

// Visited marks of the searches' own breadth-first search: a square is
// reached when its mark equals the current stamp, so nothing is cleared.
uint32_t seen[GRID_SIZE];
uint32_t seen_stamp = 0;

// One neighbour of a man square: walk on, or list the push of the box there.
// DIST: man_dist is the visited mark and receives the distances; else the
// stamp grid marks the squares reached.
template <bool DIST, int DIR>
inline void visit(int s, int32_t d, uint32_t stamp, int32_t *queue, int &tail, int &best,
                  PushCode *list, int &count, uint32_t &refused) {
    constexpr int step = search_detail::DIR_STEP[DIR];
    const int n = s + step;
    const int32_t code = board[n];
    if (code > CELL_BOX_ON_TARGET) {
        if (DIST ? man_dist[n] == 0 : seen[n] != stamp) {
            if (DIST)
                man_dist[n] = d;
            else
                seen[n] = stamp;
            queue[tail++] = n;
            if (n < best) best = n;
        }
    } else if (code != CELL_WALL) {
        const int dest = n + step;
        if (board[dest] > CELL_BOX_ON_TARGET && box_allowed[dest] != 0) {
            if (locked_at(dest, DIR))
                ++refused;
            else
                list[count++] = static_cast<PushCode>((n << 2) | DIR);
        }
    }
}

template <bool DIST>
int collect(PushCode *list, uint32_t *refused_out) {
    uint32_t stamp = 0;
    if (DIST) {
        search_detail::clear_area_dist();
    } else {
        stamp = ++seen_stamp;
        if (stamp == 0) {  // wrapped: old marks could match again
            std::memset(seen, 0, sizeof seen);
            stamp = seen_stamp = 1;
        }
    }
    // One queue of square indices keeps the layers in order; every square
    // enters it at most once.
    int32_t *queue = frontier_rows[0];
    const int start = square_index(man_row, man_col);
    if (DIST)
        man_dist[start] = 1;
    else
        seen[start] = stamp;
    int best = start;  // smallest index = top-most, then left-most
    int head = 0, tail = 0, count = 0;
    uint32_t refused = 0;
    queue[tail++] = start;
    while (head < tail) {
        const int s = queue[head++];
        const int32_t d = DIST ? man_dist[s] + 1 : 0;
        visit<DIST, DIR_LEFT>(s, d, stamp, queue, tail, best, list, count, refused);
        visit<DIST, DIR_RIGHT>(s, d, stamp, queue, tail, best, list, count, refused);
        visit<DIST, DIR_UP>(s, d, stamp, queue, tail, best, list, count, refused);
        visit<DIST, DIR_DOWN>(s, d, stamp, queue, tail, best, list, count, refused);
    }
    norm_row = best / GRID_DIM;
    norm_col = best % GRID_DIM;
    *refused_out = refused;
    return count;
}

}  // namespace

namespace search_detail {

int collect_pushes(PushCode *list, uint32_t *refused) { return collect<false>(list, refused); }

}  // namespace search_detail

int gen_pushes(PushCode *list) {
    uint32_t refused;
    const int count = collect<true>(list, &refused);
    locked_block_cutoffs += refused;
    return count;
}

}  // namespace soko
