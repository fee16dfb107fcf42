// Push distances of a lone box: for every square and target, the fewest
// pushes that bring a box from the square onto the target with the walls as
// they stand (and boxes frozen on targets as walls, for their tables).
#include <cstdlib>

#include "bound/bound.h"
#include "bound/internal.h"
#include "common/alloc.h"
#include "search/internal.h"

namespace soko {
namespace bound_detail {

int32_t square_number[GRID_SIZE];
int16_t numbered_square[GRID_SIZE];
int numbered = 0;
int columns = 0;
uint16_t *distance = nullptr;

}  // namespace bound_detail

namespace {

using bound_detail::columns;
using bound_detail::is_target;
using bound_detail::numbered;
using bound_detail::square_number;
using search_detail::DIR_STEP;

int32_t *target_square = nullptr;  // by column

// Scratch of the distance searches, kept for tables of frozen boxes.
int32_t *queue = nullptr;  // states, then the square of each number
int32_t *state_dist = nullptr;

// For each square, which of its four sides the man can walk between while a
// box stands on it: side_group[s * 4 + d] is the smallest side of d's group,
// -1 for a wall side.
int8_t *side_group = nullptr;
uint32_t *reach_stamp = nullptr;
uint32_t stamp = 0;

void release() {
    std::free(bound_detail::distance);
    std::free(target_square);
    std::free(queue);
    std::free(state_dist);
    std::free(side_group);
    std::free(reach_stamp);
    bound_detail::distance = nullptr;
    target_square = nullptr;
    queue = nullptr;
    state_dist = nullptr;
    side_group = nullptr;
    reach_stamp = nullptr;
}

int find_group(int8_t *g, int d) {
    while (g[d] != d) d = g[d];
    return d;
}

void join(int8_t *g, int a, int b) {
    a = find_group(g, a);
    b = find_group(g, b);
    if (a < b) g[b] = static_cast<int8_t>(a);
    else if (b < a) g[a] = static_cast<int8_t>(b);
}

// Marks the squares the man reaches from start with the square blocked.
void reach_around(int start, int blocked, int32_t *queue) {
    ++stamp;
    int head = 0, tail = 0;
    queue[tail++] = start;
    reach_stamp[start] = stamp;
    reach_stamp[blocked] = stamp;
    while (head < tail) {
        const int s = queue[head++];
        for (int d = 0; d < 4; ++d) {
            const int n = s + DIR_STEP[d];
            if (board[n] != CELL_WALL && reach_stamp[n] != stamp) {
                reach_stamp[n] = stamp;
                queue[tail++] = n;
            }
        }
    }
}

void group_sides(int s, int8_t *g, int32_t *queue) {
    bool open[4];
    for (int d = 0; d < 4; ++d) {
        open[d] = board[s + DIR_STEP[d]] != CELL_WALL;
        g[d] = static_cast<int8_t>(d);
    }
    // Two neighbouring sides meet round the corner square between them.
    for (int d = 0; d < 4; ++d) {
        const int e = (d + 1) & 3;
        if (open[d] && open[e] && board[s + DIR_STEP[d] + DIR_STEP[e]] != CELL_WALL) join(g, d, e);
    }
    for (int d = 0; d < 4; ++d) {
        if (!open[d]) continue;
        bool apart = false;
        for (int e = d + 1; e < 4; ++e)
            if (open[e] && find_group(g, e) != find_group(g, d)) apart = true;
        if (!apart) continue;
        reach_around(s + DIR_STEP[d], s, queue);
        for (int e = d + 1; e < 4; ++e)
            if (open[e] && reach_stamp[s + DIR_STEP[e]] == stamp) join(g, d, e);
    }
    for (int d = 0; d < 4; ++d) g[d] = open[d] ? static_cast<int8_t>(find_group(g, d)) : -1;
}

// Backward breadth-first search of pulls: a state is a box square and the
// side the man stands on; the man moves between the sides of one group for
// free. seed(reach) enters the start states with reach(square, side, 0); a
// box is pulled onto a square only where onto(square) holds.
template <typename Seed, typename Onto>
void pull_search(Seed seed, Onto onto) {
    for (int i = 0; i < 4 * numbered; ++i) state_dist[i] = -1;
    int head = 0, tail = 0;
    auto reach = [&](int s, int d, int32_t k) {
        const int8_t *g = side_group + 4 * square_number[s];
        for (int e = 0; e < 4; ++e) {
            const int state = 4 * square_number[s] + e;
            if (g[e] >= 0 && g[e] == g[d] && state_dist[state] < 0) {
                state_dist[state] = k;
                queue[tail++] = state;
            }
        }
    };
    seed(reach);
    while (head < tail) {
        const int state = queue[head++];
        const int32_t k = state_dist[state];
        const int d = state & 3;
        // The square of a state's number stands after the queue's states.
        const int s = queue[4 * numbered + (state >> 2)];
        const int man = s + DIR_STEP[d];
        const int behind = man + DIR_STEP[d];
        if (board[behind] == CELL_WALL || box_allowed[man] == 0 || !onto(man)) continue;
        reach(man, d, k + 1);
    }
}

// The fewest pushes the search found from square number i, with the man on
// any side.
uint16_t least_of_sides(int i, int32_t best) {
    for (int d = 0; d < 4; ++d) {
        const int32_t k = state_dist[4 * i + d];
        if (k >= 0 && (best < 0 || k < best)) best = k;
    }
    return best < 0 || best >= NO_DISTANCE ? NO_DISTANCE : static_cast<uint16_t>(best);
}

void distances_to(int target, int column, uint16_t *table) {
    pull_search(
        [&](auto &reach) {
            for (int d = 0; d < 4; ++d)
                if (side_group[4 * square_number[target] + d] >= 0) reach(target, d, 0);
        },
        [](int) { return true; });
    for (int i = 0; i < numbered; ++i) table[static_cast<size_t>(i) * columns + column] = least_of_sides(i, -1);
}

}  // namespace

namespace bound_detail {

void fill_table(uint16_t *table) {
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (square_number[s] >= 0 && board[s] != CELL_WALL) group_sides(s, side_group + 4 * square_number[s], queue);
        }
    for (int column = 0; column < columns; ++column) {
        const int t = target_square[column];
        if (board[t] != CELL_WALL) {
            distances_to(t, column, table);
            continue;
        }
        // A target under a frozen box takes that box and no other.
        for (int i = 0; i < numbered; ++i) table[static_cast<size_t>(i) * columns + column] = NO_DISTANCE;
        table[static_cast<size_t>(square_number[t]) * columns + column] = 0;
    }
}

int distances_prepare() {
    release();
    numbered = 0;
    columns = 0;
    for (int s = 0; s < GRID_SIZE; ++s) square_number[s] = -1;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (board[s] == CELL_WALL) continue;
            numbered_square[numbered] = static_cast<int16_t>(s);
            square_number[s] = numbered++;
            if (board[s] == CELL_TARGET || board[s] == CELL_BOX_ON_TARGET) ++columns;
        }
    const size_t k = static_cast<size_t>(columns) + 1;
    side_group = static_cast<int8_t *>(zero_alloc(4 * static_cast<size_t>(numbered) + 4, 1));
    reach_stamp = static_cast<uint32_t *>(zero_alloc(GRID_SIZE, sizeof(uint32_t)));
    distance = static_cast<uint16_t *>(zero_alloc(table_entries(), sizeof(uint16_t)));
    target_square = static_cast<int32_t *>(zero_alloc(k, sizeof(int32_t)));
    queue = static_cast<int32_t *>(zero_alloc(5 * static_cast<size_t>(numbered) + GRID_SIZE, sizeof(int32_t)));
    state_dist = static_cast<int32_t *>(zero_alloc(4 * static_cast<size_t>(numbered) + 4, sizeof(int32_t)));
    if (side_group == nullptr || reach_stamp == nullptr || distance == nullptr || queue == nullptr ||
        state_dist == nullptr || target_square == nullptr)
        return 1;
    stamp = 0;
    int32_t *square_of = queue + 4 * numbered;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (square_number[s] >= 0) square_of[square_number[s]] = s;
        }
    int column = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (board[s] == CELL_TARGET || board[s] == CELL_BOX_ON_TARGET) target_square[column++] = s;
        }
    fill_table(distance);
    return 0;
}

const uint16_t *plain_table() { return distance; }

void outside_distances(uint16_t *out) {
    // A box off the targets with the man on side d: one push onto a target.
    pull_search(
        [](auto &reach) {
            for (int i = 0; i < numbered; ++i) {
                const int s = numbered_square[i];
                if (is_target(s) || box_allowed[s] == 0) continue;
                for (int d = 0; d < 4; ++d)
                    if (side_group[4 * i + d] >= 0 && is_target(s - DIR_STEP[d])) reach(s, d, 0);
            }
        },
        [](int q) { return !is_target(q); });
    for (int i = 0; i < numbered; ++i) out[i] = least_of_sides(i, is_target(numbered_square[i]) ? 0 : -1);
}

}  // namespace bound_detail

int bound_distance(int square, int target) {
    using namespace bound_detail;
    if (square < 0 || square >= GRID_SIZE || square_number[square] < 0 || target < 0 || target >= columns)
        return NO_DISTANCE;
    return distance[static_cast<size_t>(square_number[square]) * columns + target];
}

int bound_target_count() { return bound_detail::columns; }

}  // namespace soko
