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

namespace {

// One neighbour of a man square: walk on, or list the push of the box there.
template <int DIR>
inline void visit(int s, int32_t d, int32_t *queue, int &tail, int &best, PushCode *list,
                  int &count, uint32_t &refused) {
    constexpr int step = search_detail::DIR_STEP[DIR];
    const int n = s + step;
    const int32_t code = board[n];
    if (code > CELL_BOX_ON_TARGET) {
        if (man_dist[n] == 0) {
            man_dist[n] = d;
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

}  // namespace

int gen_pushes(PushCode *list) {
    const int width = last_col - first_col + 1;
    if (width > 0) {
        for (int r = first_row; r <= last_row; ++r)
            std::memset(&man_dist[square_index(r, first_col)], 0, sizeof(int32_t) * width);
    }
    int32_t *queue = frontier_rows[0];
    const int start = square_index(man_row, man_col);
    man_dist[start] = 1;
    int best = start;  // smallest index = top-most, then left-most
    int head = 0, tail = 0, count = 0;
    uint32_t refused = 0;
    queue[tail++] = start;
    while (head < tail) {
        const int s = queue[head++];
        const int32_t d = man_dist[s] + 1;
        visit<DIR_LEFT>(s, d, queue, tail, best, list, count, refused);
        visit<DIR_RIGHT>(s, d, queue, tail, best, list, count, refused);
        visit<DIR_UP>(s, d, queue, tail, best, list, count, refused);
        visit<DIR_DOWN>(s, d, queue, tail, best, list, count, refused);
    }
    locked_block_cutoffs += refused;
    norm_row = best / GRID_DIM;
    norm_col = best % GRID_DIM;
    return count;
}

}  // namespace soko
