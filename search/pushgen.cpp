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
    for (int r = first_row; r <= last_row; ++r)
        std::memset(&man_dist[square_index(r, first_col)], 0, sizeof(int32_t) * width);
}

}  // namespace search_detail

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

// The same for the search's own breadth-first search over square marks: one
// test tells a free square not reached yet from all else.
template <int DIR>
inline void visit_marked(int s, uint32_t stamp, int32_t *queue, int &tail, int &best,
                         PushCode *list, int &count, uint32_t &refused) {
    using namespace search_detail;
    constexpr int step = DIR_STEP[DIR];
    const int n = s + step;
    const uint32_t mark = square_mark[n];
    if (mark < stamp) {
        square_mark[n] = stamp;
        queue[tail++] = n;
        if (n < best) best = n;
    } else if (mark == MARK_BOX) {
        const int dest = n + step;
        if (square_mark[dest] < MARK_BOX && box_allowed[dest] != 0) {
            if (locked_at(dest, DIR))
                ++refused;
            else
                list[count++] = static_cast<PushCode>((n << 2) | DIR);
        }
    }
}

uint32_t mark_stamp = 0;

}  // namespace

namespace search_detail {

uint32_t square_mark[GRID_SIZE];

void marks_from_board() {
    for (int s = 0; s < GRID_SIZE; ++s) {
        const int32_t code = board[s];
        square_mark[s] = code == CELL_WALL ? MARK_WALL
                         : code <= CELL_BOX_ON_TARGET ? MARK_BOX
                                                      : 0;
    }
    mark_stamp = 0;
    area_bits_from_board();
}

uint32_t next_mark_stamp() {
    if (++mark_stamp >= MARK_BOX) {  // stamps used up: free squares start again at 0
        for (uint32_t &mark : square_mark)
            if (mark < MARK_BOX) mark = 0;
        mark_stamp = 1;
    }
    return mark_stamp;
}

int collect_pushes(PushCode *list, uint32_t *refused_out) {
    const uint32_t stamp = next_mark_stamp();
    int32_t *queue = frontier_rows[0];
    const int start = square_index(man_row, man_col);
    square_mark[start] = stamp;
    int best = start;
    int head = 0, tail = 0, count = 0;
    uint32_t refused = 0;
    queue[tail++] = start;
    while (head < tail) {
        const int s = queue[head++];
        visit_marked<DIR_LEFT>(s, stamp, queue, tail, best, list, count, refused);
        visit_marked<DIR_RIGHT>(s, stamp, queue, tail, best, list, count, refused);
        visit_marked<DIR_UP>(s, stamp, queue, tail, best, list, count, refused);
        visit_marked<DIR_DOWN>(s, stamp, queue, tail, best, list, count, refused);
    }
    norm_row = best / GRID_DIM;
    norm_col = best % GRID_DIM;
    *refused_out = refused;
    return count;
}

}  // namespace search_detail

int gen_pushes(PushCode *list) {
    search_detail::clear_area_dist();
    // One queue of square indices keeps the layers in order; every square
    // enters it at most once.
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
