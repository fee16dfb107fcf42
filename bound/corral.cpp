// Corral pruning. A corral is an area of free squares the man cannot reach;
// its fence is the boxes next to it. Until a fence box moves, no box can
// enter the corral and the man cannot get in. When every push of a fence
// box other than into the corral is impossible until a fence box moves (a
// wall or a fence box ahead of the box or behind it, the man's square
// inside the corral, or a square ahead where no box may stand), when the
// man reaches every square from which a fence box can be pushed in, and
// when the corral is not done (a fence box off target, or an empty target
// inside), then some shortest solution starts with a push into the corral:
// in any solution the first push of a fence box is one, and it can be made
// first without changing the rest. Only those pushes are listed then; with
// none, the position is dead.
#include "bound/internal.h"
#include "search/internal.h"

namespace soko {

namespace {

using search_detail::DIR_STEP;
using search_detail::MARK_BOX;
using search_detail::MARK_WALL;
using search_detail::square_mark;

// Corral of each unreachable free square and fence of each box, named by
// numbers that only grow, so nothing is cleared between positions.
uint32_t corral_mark[GRID_SIZE];
uint32_t fence_mark[GRID_SIZE];
uint32_t last_number = 0;
int32_t flood[GRID_SIZE];
int32_t fence[GRID_SIZE];

// Pushes into the corral numbered id, or -1 when it does not qualify.
int corral_candidates(uint32_t id, int fence_count, uint32_t reached) {
    int candidates = 0;
    for (int i = 0; i < fence_count; ++i) {
        const int b = fence[i];
        for (int d = 0; d < 4; ++d) {
            const int ahead = b + DIR_STEP[d];
            const int behind = b - DIR_STEP[d];
            const uint32_t back = square_mark[behind];
            const bool behind_fixed = back == MARK_WALL || (back == MARK_BOX && fence_mark[behind] == id) ||
                                      (back < MARK_BOX && corral_mark[behind] == id);
            if (square_mark[ahead] < MARK_BOX && corral_mark[ahead] == id) {
                if (box_allowed[ahead] == 0 || behind_fixed) continue;
                if (back != reached) return -1;
                if (!search_detail::locked_at(ahead, d)) ++candidates;
            } else {
                const uint32_t front = square_mark[ahead];
                const bool ahead_fixed = front == MARK_WALL || (front == MARK_BOX && fence_mark[ahead] == id) ||
                                         box_allowed[ahead] == 0;
                if (!behind_fixed && !ahead_fixed) return -1;
            }
        }
    }
    return candidates;
}

}  // namespace

namespace bound_detail {

int corral_pushes(PushCode *list, uint32_t *refused) {
    return corral_filter(list, search_detail::collect_pushes(list, refused));
}

int corral_filter(PushCode *list, int count) {
    const uint32_t reached = square_mark[square_index(man_row, man_col)];
    if (last_number > 0xF0000000u) {
        for (uint32_t &m : corral_mark) m = 0;
        for (uint32_t &m : fence_mark) m = 0;
        last_number = 0;
    }
    const uint32_t base = last_number;
    uint32_t chosen = 0;
    int chosen_count = 0;
    // Every corral lies next to a box of its fence.
    for (int i = 1; i <= box_count && !(chosen != 0 && chosen_count == 0); ++i) {
        for (int e = 0; e < 4; ++e) {
            const int s = box_square[i] + DIR_STEP[e];
            const uint32_t m = square_mark[s];
            if (m >= MARK_BOX || m == reached || corral_mark[s] > base) continue;
            const uint32_t id = ++last_number;
            int head = 0, tail = 0, fence_count = 0;
            bool undone = false;
            flood[tail++] = s;
            corral_mark[s] = id;
            while (head < tail) {
                const int q = flood[head++];
                if (board[q] == CELL_TARGET && target_count == box_count) undone = true;
                for (int d = 0; d < 4; ++d) {
                    const int n = q + DIR_STEP[d];
                    const uint32_t mn = square_mark[n];
                    if (mn == MARK_BOX) {
                        if (fence_mark[n] != id) {
                            fence_mark[n] = id;
                            fence[fence_count++] = n;
                            if (board[n] == CELL_BOX) undone = true;
                        }
                    } else if (mn < MARK_BOX && corral_mark[n] != id) {
                        corral_mark[n] = id;
                        flood[tail++] = n;
                    }
                }
            }
            if (!undone) continue;
            const int candidates = corral_candidates(id, fence_count, reached);
            if (candidates >= 0 && (chosen == 0 || candidates < chosen_count)) {
                chosen = id;
                chosen_count = candidates;
                if (candidates == 0) break;
            }
        }
    }
    if (chosen == 0) return count;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const int ahead = (list[i] >> 2) + DIR_STEP[list[i] & 3];
        if (corral_mark[ahead] == chosen) list[kept++] = list[i];
    }
    return kept;
}

}  // namespace bound_detail
}  // namespace soko
