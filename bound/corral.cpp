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
// none, the position is dead. A corral that fails only because a fence box
// may be pushed into another corral, or from one, is tested again joined
// with that corral: the union of areas out of the man's reach, each closed
// by boxes, is one such area too, and the argument holds for it.
#include "bound/corral_dead.h"
#include "bound/internal.h"
#include "search/internal.h"

namespace soko {

namespace {

using search_detail::DIR_STEP;
using search_detail::MARK_BOX;
using search_detail::MARK_WALL;
using search_detail::square_mark;

// Corral of each unreachable free square and fence of each box in one
// array (a square is either), named by numbers that only grow, so nothing
// is cleared between positions.
uint32_t corral_mark[GRID_SIZE];
uint32_t last_number = 0;
int32_t flood[GRID_SIZE];
int32_t fence[GRID_SIZE];

// Whether fence box b pushed in direction D leaves the corral numbered id
// a candidate: adds the push into it to *candidates; false when the box
// can be pushed elsewhere first, or into the corral from where the man
// cannot stand. When false, *merge is a square the man does not reach,
// ahead of the box or behind it, whose area joined to the corral might
// make the push one into it (else left as it was).
template <int D>
inline bool fence_push_fits(int b, uint32_t id, uint32_t reached, int *candidates, int *merge) {
    const int ahead = b + DIR_STEP[D];
    const int behind = b - DIR_STEP[D];
    const uint32_t back = square_mark[behind];
    // Walls never carry a number; a square of the man's region no new one.
    const bool behind_fixed = back == MARK_WALL || corral_mark[behind] == id;
    const uint32_t front = square_mark[ahead];
    if (front < MARK_BOX && corral_mark[ahead] == id) {
        if (box_allowed[ahead] == 0 || behind_fixed) return true;
        if (back != reached) {
            if (back < reached) *merge = behind;
            return false;
        }
        if (!search_detail::locked_at(ahead, D)) ++*candidates;
        return true;
    }
    const bool ahead_fixed = front == MARK_WALL || (front == MARK_BOX && corral_mark[ahead] == id) ||
                             box_allowed[ahead] == 0;
    if (behind_fixed || ahead_fixed) return true;
    if (front < reached) {
        *merge = ahead;
    } else if (back < reached) {
        *merge = behind;
    }
    return false;
}

// Pushes into the corral numbered id, or -1 when it does not qualify
// (*merge then as above), from fence box *first on, added to *counted:
// on failure *first is the box that failed. A box that fits a corral fits
// it joined with more areas, with the same pushes into it (the man's
// squares join none), so a join goes on from the box that failed.
int corral_candidates(uint32_t id, int fence_count, uint32_t reached, int *merge, int *first, int *counted) {
    for (int i = *first; i < fence_count; ++i) {
        const int b = fence[i];
        int candidates = 0;
        if (!fence_push_fits<0>(b, id, reached, &candidates, merge) ||
            !fence_push_fits<1>(b, id, reached, &candidates, merge) ||
            !fence_push_fits<2>(b, id, reached, &candidates, merge) ||
            !fence_push_fits<3>(b, id, reached, &candidates, merge)) {
            *first = i;
            return -1;
        }
        *counted += candidates;
    }
    *first = fence_count;
    return *counted;
}

// One neighbour n of a corral square in the flood of corral id.
inline void flood_step(int n, uint32_t id, int &tail, int &fence_count, bool &undone) {
    const uint32_t mn = square_mark[n];
    if (mn == MARK_BOX) {
        if (corral_mark[n] != id) {
            corral_mark[n] = id;
            fence[fence_count++] = n;
            if (board[n] == CELL_BOX) undone = true;
        }
    } else if (mn < MARK_BOX && corral_mark[n] != id) {
        corral_mark[n] = id;
        flood[tail++] = n;
    }
}

// What a flood found of a corral (or of several joined).
struct Fenced {
    int fence_count;
    bool undone, target_inside;
};

// Floods the area of free squares the man does not reach from s, its
// squares and fence boxes numbered id, adding to what area holds.
void flood_area(int s, uint32_t id, Fenced &area) {
    int head = 0, tail = 0;
    flood[tail++] = s;
    corral_mark[s] = id;
    while (head < tail) {
        const int q = flood[head++];
        area.target_inside |= board[q] == CELL_TARGET;
        flood_step(q + DIR_STEP[0], id, tail, area.fence_count, area.undone);
        flood_step(q + DIR_STEP[1], id, tail, area.fence_count, area.undone);
        flood_step(q + DIR_STEP[2], id, tail, area.fence_count, area.undone);
        flood_step(q + DIR_STEP[3], id, tail, area.fence_count, area.undone);
    }
}

// The first square of each corral of a position, for joining them.
constexpr int MOST_SEEDS = 16;
int seeds[MOST_SEEDS];

}  // namespace

namespace bound_detail {

bool corral_join = true;

int corral_pushes(PushCode *list, uint32_t *refused) {
    return corral_filter(list, search_detail::collect_pushes(list, refused));
}

int corral_filter(PushCode *list, int count) {
    const uint32_t reached = square_mark[square_index(man_row, man_col)];
    if (last_number > 0xF0000000u) {
        for (uint32_t &m : corral_mark) m = 0;
        last_number = 0;
    }
    const uint32_t base = last_number;
    const bool targets_count = target_count == box_count;  // an empty target inside: undone
    uint32_t chosen = 0;
    int chosen_count = 0, corrals = 0, seeded = 0;
    // Every corral lies next to a box of its fence.
    for (int i = 1; i <= box_count && !(chosen != 0 && chosen_count == 0); ++i) {
        for (int e = 0; e < 4; ++e) {
            const int s = box_square[i] + DIR_STEP[e];
            // The man's search gave its squares the newest stamp: a free
            // square it did not reach has an older one.
            if (square_mark[s] >= reached || corral_mark[s] > base) continue;
            const uint32_t id = ++last_number;
            ++corrals;
            Fenced area{};
            flood_area(s, id, area);
            // A corral that is done may be joined with one that is not.
            if (!area.undone && !(targets_count && area.target_inside)) {
                if (seeded < MOST_SEEDS) seeds[seeded++] = s;
                continue;
            }
            if (bound_detail::corral_dead(fence, area.fence_count, corral_mark, id, square_index(man_row, man_col)))
                return 0;
            int merge = -1, first = 0, counted = 0;
            const int candidates = corral_candidates(id, area.fence_count, reached, &merge, &first, &counted);
            // Joined, it would fail first where it failed alone, unless
            // that push may be one into the join.
            if (merge >= 0 && seeded < MOST_SEEDS) seeds[seeded++] = s;
            if (candidates >= 0 && (chosen == 0 || candidates < chosen_count)) {
                chosen = id;
                chosen_count = candidates;
                if (candidates == 0) break;
            }
        }
    }
    // No corral alone qualifies: joined with the areas its fence boxes may
    // be pushed into (or from) one may. Their union is closed by boxes and
    // out of the man's reach as each is, so it is a corral too.
    for (int c = 0; corral_join && chosen == 0 && c < seeded && corrals > 1; ++c) {
        const uint32_t id = ++last_number;
        Fenced area{};
        flood_area(seeds[c], id, area);
        int first = 0, counted = 0;
        for (int joined = 0; joined < corrals; ++joined) {
            int merge = -1;
            const int candidates = corral_candidates(id, area.fence_count, reached, &merge, &first, &counted);
            if (candidates >= 0) {
                if (area.undone || (targets_count && area.target_inside)) {
                    chosen = id;
                    chosen_count = candidates;
                }
                break;
            }
            if (merge < 0) break;
            flood_area(merge, id, area);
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
