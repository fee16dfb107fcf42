// The normalised man square: the top-most, then left-most square the man
// can reach, which names his area whatever square he stands on in it.
#include <cstring>

#include "board/board.h"

namespace soko {

int32_t norm_row = 0, norm_col = 0;

void normalise_man(const int32_t *grid, int rows, int cols, int32_t *row, int32_t *col) {
    if (rows >= 1 && cols >= 1) {
        for (int r = 1; r <= rows; ++r)
            std::memset(&man_dist[square_index(r, 1)], 0, sizeof(int32_t) * cols);
    }
    // One queue of square indices keeps the layers in order; every square
    // enters it at most once, so it cannot overflow.
    int32_t *queue = frontier_rows[0];
    const int start = square_index(*row, *col);
    man_dist[start] = 1;
    int best = start;  // smallest index = top-most, then left-most
    int head = 0, tail = 0;
    queue[tail++] = start;
    while (head < tail) {
        const int s = queue[head++];
        const int32_t d = man_dist[s] + 1;
        const int next[4] = {s + STEP_LEFT, s + STEP_RIGHT, s + STEP_UP, s + STEP_DOWN};
        for (int n : next) {
            if (man_dist[n] == 0 && grid[n] > CELL_BOX_ON_TARGET) {
                man_dist[n] = d;
                queue[tail++] = n;
                if (n < best) best = n;
            }
        }
    }
    *row = best / GRID_DIM;
    *col = best % GRID_DIM;
}

}  // namespace soko
