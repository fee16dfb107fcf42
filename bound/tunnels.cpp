// Tunnels of the pushes mode. A box pushed onto a square s that is no
// target, that no push across the push's axis can leave (a wall on one side
// of it), and beyond which the man cannot get but through s (with s a wall,
// the square ahead and the square behind fall apart), can only ever leave s
// by the same push again: the man cannot get ahead of it, and no push
// across is possible. Until then nothing reaches the squares beyond, so
// that push can be made at once, with the same number of pushes: some
// shortest solution makes it next. The push is therefore made through every
// such square in one ply.
#include "bound/tunnels.h"

#include <cstdlib>

#include "bound/internal.h"
#include "common/alloc.h"
#include "search/internal.h"

namespace soko {
namespace bound_detail {

uint8_t *tunnel_ways = nullptr;
int tunnel_squares = 0;
uint64_t tunnel_pushes = 0;

namespace {

using search_detail::DIR_STEP;

// Whether the man gets from a to b without passing s, over the walls alone.
bool joined_without(int a, int b, int s, uint32_t *seen, uint32_t stamp, int32_t *queue) {
    int head = 0, tail = 0;
    queue[tail++] = a;
    seen[a] = stamp;
    seen[s] = stamp;
    while (head < tail) {
        const int q = queue[head++];
        if (q == b) return true;
        for (int d = 0; d < 4; ++d) {
            const int n = q + DIR_STEP[d];
            if (board[n] == CELL_WALL || seen[n] == stamp) continue;
            seen[n] = stamp;
            queue[tail++] = n;
        }
    }
    return false;
}

}  // namespace

int tunnels_prepare() {
    std::free(tunnel_ways);
    tunnel_squares = 0;
    // One byte per square of the area: bit d for the push in direction d.
    tunnel_ways = static_cast<uint8_t *>(zero_alloc(static_cast<size_t>(numbered) + 1, 1));
    uint32_t *seen = static_cast<uint32_t *>(zero_alloc(GRID_SIZE, sizeof(uint32_t)));
    int32_t *queue = static_cast<int32_t *>(zero_alloc(static_cast<size_t>(numbered) + 1, sizeof(int32_t)));
    if (tunnel_ways == nullptr || seen == nullptr || queue == nullptr) {
        std::free(seen);
        std::free(queue);
        return 1;
    }
    uint32_t stamp = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            const int32_t code = board[s];
            if (code == CELL_WALL || code == CELL_TARGET || code == CELL_BOX_ON_TARGET || box_allowed[s] != 1) continue;
            uint8_t ways = 0;
            for (int d = 0; d < 4; ++d) {
                const int ahead = s + DIR_STEP[d], behind = s - DIR_STEP[d];
                const int side = DIR_STEP[(d + 1) & 3];
                if (board[ahead] == CELL_WALL || board[behind] == CELL_WALL) continue;
                if (board[s + side] != CELL_WALL && board[s - side] != CELL_WALL) continue;
                if (!joined_without(behind, ahead, s, seen, ++stamp, queue)) ways |= static_cast<uint8_t>(1u << d);
            }
            tunnel_ways[square_number[s]] = ways;
            tunnel_squares += ways != 0;
        }
    std::free(seen);
    std::free(queue);
    return 0;
}

}  // namespace bound_detail
}  // namespace soko
