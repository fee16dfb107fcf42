// The man's breadth-first search, the normalised man square, walk
// reconstruction, and the storage shared by the searches.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/alloc.h"
#include "search/internal.h"
#include "search/search.h"

namespace soko {

int32_t norm_row = 0, norm_col = 0;
char solution[SOLUTION_SIZE];
int solution_pos = SOLUTION_SIZE - 2;
const char move_letters[9] = "udlrUDLR";
uint64_t nodes_searched = 0;
uint32_t locked_block_cutoffs = 0;
int push_list_size = PUSH_LIST_SIZE;

namespace search_detail {
PushCode *push_pool = nullptr;
}  // namespace search_detail

void size_push_lists() {
    using search_detail::push_pool;
    int size = 4 * box_count;
    if (size < PUSH_LIST_SIZE) size = PUSH_LIST_SIZE;
    push_list_size = size;
    std::free(push_pool);
    push_pool = static_cast<PushCode *>(
        zero_alloc(static_cast<size_t>(search_detail::LIST_LEVELS) * size, sizeof(PushCode)));
    if (push_pool == nullptr) std::exit(1);  // zero_alloc has reported it
}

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

void trace_walk(int row, int col) {
    int s = square_index(row, col);
    int32_t d = man_dist[s];
    while (d > 1) {
        --d;
        char letter;
        int pred;
        if (man_dist[s + STEP_UP] == d) {
            pred = s + STEP_UP;
            letter = 'd';
        } else if (man_dist[s + STEP_RIGHT] == d) {
            pred = s + STEP_RIGHT;
            letter = 'l';
        } else if (man_dist[s + STEP_DOWN] == d) {
            pred = s + STEP_DOWN;
            letter = 'u';
        } else if (man_dist[s + STEP_LEFT] == d) {
            pred = s + STEP_LEFT;
            letter = 'r';
        } else {
            break;
        }
        solution[solution_pos--] = letter;
        s = pred;
    }
}

}  // namespace soko
