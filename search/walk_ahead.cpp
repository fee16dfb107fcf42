// The squares whose buckets the moves search loads ahead of a walk: for every
// square and every direction back to the parent, the squares within
// WALK_AHEAD steps that the parent's own list did not reach. Walls never
// move, so the lists are worked out over them alone, once per iteration.
#include <cstdlib>
#include <cstring>

#include "search/internal.h"

namespace soko {
namespace search_detail {

uint32_t ahead_at[GRID_SIZE * AHEAD_KINDS + 1];
uint16_t *ahead_pool = nullptr;

namespace {

size_t pool_room = 0;
// Steps from the square being listed, by square; ahead_seen marks the squares
// reached, with a stamp per search so that nothing is cleared between them.
uint8_t ahead_steps[GRID_SIZE];
uint32_t ahead_seen[GRID_SIZE];
uint32_t ahead_stamp = 0;
int ahead_queue[GRID_SIZE];

// Marks the squares within WALK_AHEAD steps of FROM with a new stamp, their
// steps in ahead_steps; the count of squares marked, FROM included.
int reach(int from) {
    if (++ahead_stamp == 0) {
        std::memset(ahead_seen, 0, sizeof ahead_seen);
        ahead_stamp = 1;
    }
    int head = 0, tail = 0;
    ahead_queue[tail++] = from;
    ahead_seen[from] = ahead_stamp;
    ahead_steps[from] = 0;
    while (head < tail) {
        const int s = ahead_queue[head++];
        if (ahead_steps[s] == WALK_AHEAD) continue;
        for (int d = 0; d < 4; ++d) {
            const int n = s + DIR_STEP[d];
            if (board[n] == CELL_WALL || ahead_seen[n] == ahead_stamp) continue;
            ahead_seen[n] = ahead_stamp;
            ahead_steps[n] = static_cast<uint8_t>(ahead_steps[s] + 1);
            ahead_queue[tail++] = n;
        }
    }
    return tail;
}

int room_for(size_t count) {
    if (count <= pool_room) return 0;
    size_t room = pool_room == 0 ? 1024 : pool_room;
    while (room < count) room *= 2;
    void *grown = std::realloc(ahead_pool, room * sizeof(uint16_t));
    if (grown == nullptr) return 1;
    ahead_pool = static_cast<uint16_t *>(grown);
    pool_room = room;
    return 0;
}

}  // namespace

int prepare_walk_ahead() {
    const int from = square_index(first_row, first_col);
    const int to = square_index(last_row, last_col);
    size_t used = 0;
    for (int s = from; s <= to; ++s) {
        for (int k = 0; k < AHEAD_KINDS; ++k) ahead_at[s * AHEAD_KINDS + k] = static_cast<uint32_t>(used);
        if (board[s] == CELL_WALL) continue;
        const int count = reach(s);
        // After a walk: the squares at the edge of the reach that the parent,
        // one step back, could not reach within as many steps.
        // Every square within the reach lies within as many rows and columns.
        int edge[2 * WALK_AHEAD * WALK_AHEAD + 2 * WALK_AHEAD + 1];
        int edges = 0;
        for (int i = count - 1; i > 0 && ahead_steps[ahead_queue[i]] == WALK_AHEAD; --i) edge[edges++] = ahead_queue[i];
        for (int back = 0; back < 4; ++back) {
            ahead_at[s * AHEAD_KINDS + back] = static_cast<uint32_t>(used);
            const int parent = s + DIR_STEP[back];
            if (board[parent] == CELL_WALL) continue;
            reach(parent);
            if (room_for(used + static_cast<size_t>(edges))) return 1;
            for (int i = edges - 1; i >= 0; --i)
                if (ahead_seen[edge[i]] != ahead_stamp) ahead_pool[used++] = static_cast<uint16_t>(edge[i]);
        }
        // A node reached otherwise than by a walk loads its whole reach.
        ahead_at[s * AHEAD_KINDS + AHEAD_ALL] = static_cast<uint32_t>(used);
        const int all = reach(s);
        if (room_for(used + static_cast<size_t>(all))) return 1;
        for (int i = 1; i < all; ++i) ahead_pool[used++] = static_cast<uint16_t>(ahead_queue[i]);
    }
    ahead_at[(to + 1) * AHEAD_KINDS] = static_cast<uint32_t>(used);
    return 0;
}

}  // namespace search_detail
}  // namespace soko
