// Corral deadlocks. Take off every box but those of a corral's fence (the
// boxes inside it are on the fence too) and leave the man where he stands.
// Any solution, cut down to those boxes, is a sequence of their pushes
// that ends with each of them on a target: taking boxes off frees squares
// and never bars a push or a walk. So when a search of every sequence of
// their pushes finds none that ends so, no solution exists. The search
// proves nothing, and stops, once the man gets into the corral (the fence
// is open, which is seldom dead), at its cap of positions, or beyond its
// budget. A corral of more boxes than a position holds is not searched,
// nor one of a single box, which never showed more than the corral pruning
// does on the boards measured.
// The verdicts are kept by the fence's squares and the man's, in a store
// that starts again empty when full.
#include "bound/corral_dead.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bound/internal.h"
#include "bound/walk.h"
#include "common/alloc.h"
#include "search/internal.h"

namespace soko {
namespace bound_detail {

uint64_t corral_dead_cutoffs = 0;
bool corral_search = true;

namespace {

using search_detail::DIR_STEP;

constexpr int MOST_BOXES = 12;
constexpr int STATE_CAP = 2000;
constexpr int QUEUE_CAP = 6 * STATE_CAP;  // positions met more than once included
constexpr int SEEN_BITS = 13, SEEN_SIZE = 1 << SEEN_BITS;
constexpr int KEPT_BITS = 14, KEPT_SIZE = 1 << KEPT_BITS;
// Positions searched may reach FIRST plus SHARE per corral looked up.
constexpr uint64_t FIRST = 20000;
constexpr uint64_t SHARE = 4;

struct CorralState {
    int16_t box[MOST_BOXES];  // sorted
    int16_t man;
};
// A verdict kept: the fence's squares (count of them), the man's square,
// and whether the position is dead.
struct Verdict {
    int16_t box[MOST_BOXES];
    int16_t man;
    int8_t count;  // 0: empty
    int8_t dead;
};

CorralState *queue = nullptr;
CorralState *seen_state = nullptr;  // by search stamp
uint32_t *seen_stamp = nullptr;
uint32_t stamp = 0;
uint32_t *reach = nullptr;  // by square, stamped
uint32_t reach_stamp = 0;
int32_t *flood = nullptr;
uint8_t *alive = nullptr;  // by square: a lone box on it can reach a target
Verdict *kept = nullptr;
// The moves mode's corrals, numbered as corral.cpp numbers its own, and
// the fence of one (each box at most once).
uint32_t *moves_corral = nullptr;
uint32_t moves_number = 0;
int32_t *fence_list = nullptr;
int kept_used = 0;
uint64_t spent = 0, looked_up = 0;
int state_n = 0;

void release() { release_stores(queue, seen_state, seen_stamp, reach, flood, alive, kept, moves_corral, fence_list); }

uint64_t state_key(const int16_t *box, int n, int man) {
    uint64_t key = static_cast<uint64_t>(man) + 1;
    for (int i = 0; i < n; ++i) key = key * 0x100000001B3ull + static_cast<uint64_t>(box[i]) + 1;
    return key * 0x9E3779B97F4A7C15ull;
}

bool first_visit(const CorralState &s) {
    uint32_t at = static_cast<uint32_t>(state_key(s.box, state_n, s.man) >> (64 - SEEN_BITS));
    for (;;) {
        if (seen_stamp[at] != stamp) {
            seen_stamp[at] = stamp;
            seen_state[at] = s;
            return true;
        }
        const CorralState &o = seen_state[at];
        if (o.man == s.man && std::equal(s.box, s.box + state_n, o.box)) return false;
        at = (at + 1) & (SEEN_SIZE - 1);
    }
}

// The kept verdict's slot for the boxes and the man: found, or empty.
Verdict &verdict_slot(const int16_t *box, int n, int man) {
    uint32_t at = static_cast<uint32_t>(state_key(box, n, man) >> (64 - KEPT_BITS));
    for (;;) {
        Verdict &v = kept[at];
        if (v.count == 0 || (v.count == n && v.man == man && std::equal(box, box + n, v.box))) return v;
        at = (at + 1) & (KEPT_SIZE - 1);
    }
}

inline bool on_target(int s) { return board[s] == CELL_BOX_ON_TARGET || board[s] == CELL_TARGET; }

// The man's squares from start with boxes at box only, stamped in reach;
// his smallest square, or -1 when he gets into the corral numbered id.
int man_area(int start, const int16_t *box, const uint32_t *corral, uint32_t id) {
    int count = 0;
    return walk_man(start, box, state_n, reach, reach_stamp, flood, &count,
                    [corral, id](int q) { return corral[q] == id && board[q] > CELL_BOX_ON_TARGET; });
}

// 1 when no sequence of pushes of the boxes brings them all onto targets
// (the man entering the corral first), else 0.
int search(const CorralState &start, const uint32_t *corral, uint32_t id) {
    if (++stamp == 0) {
        std::memset(seen_stamp, 0, sizeof(uint32_t) * SEEN_SIZE);
        stamp = 1;
    }
    int head = 0, tail = 0, visited = 0;
    queue[tail++] = start;
    while (head < tail) {
        CorralState s = queue[head++];
        const int man = man_area(s.man, s.box, corral, id);
        if (man < 0) return 0;
        s.man = static_cast<int16_t>(man);
        if (!first_visit(s)) continue;
        ++spent;
        if (++visited > STATE_CAP) return 0;
        bool done = true;
        for (int i = 0; i < state_n && done; ++i) done = on_target(s.box[i]);
        if (done) return 0;
        for (int i = 0; i < state_n; ++i) {
            const int b = s.box[i];
            for (int d = 0; d < 4; ++d) {
                const int dest = b + DIR_STEP[d];
                if (reach[b - DIR_STEP[d]] != reach_stamp || board[dest] == CELL_WALL || box_allowed[dest] != 1 ||
                    !alive[dest] || std::find(s.box, s.box + state_n, dest) != s.box + state_n)
                    continue;
                if (tail >= QUEUE_CAP) return 0;
                CorralState &c = queue[tail++];
                c = s;
                c.box[i] = static_cast<int16_t>(dest);
                std::sort(c.box, c.box + state_n);
                c.man = static_cast<int16_t>(b);
            }
        }
    }
    return 1;
}

}  // namespace

int corral_dead_prepare() {
    release();
    kept_used = 0;
    spent = looked_up = 0;
    stamp = reach_stamp = 0;
    queue = static_cast<CorralState *>(zero_alloc(QUEUE_CAP, sizeof(CorralState)));
    seen_state = static_cast<CorralState *>(zero_alloc(SEEN_SIZE, sizeof(CorralState)));
    seen_stamp = static_cast<uint32_t *>(zero_alloc(SEEN_SIZE, sizeof(uint32_t)));
    reach = static_cast<uint32_t *>(zero_alloc(GRID_SIZE, sizeof(uint32_t)));
    flood = static_cast<int32_t *>(zero_alloc(static_cast<size_t>(numbered) + 1, sizeof(int32_t)));
    alive = static_cast<uint8_t *>(zero_alloc(GRID_SIZE, 1));
    kept = static_cast<Verdict *>(zero_alloc(KEPT_SIZE, sizeof(Verdict)));
    moves_corral = static_cast<uint32_t *>(zero_alloc(GRID_SIZE, sizeof(uint32_t)));
    fence_list = static_cast<int32_t *>(zero_alloc(static_cast<size_t>(box_count) + 1, sizeof(int32_t)));
    moves_number = 0;
    if (queue == nullptr || seen_state == nullptr || seen_stamp == nullptr || reach == nullptr || flood == nullptr ||
        alive == nullptr || kept == nullptr || moves_corral == nullptr || fence_list == nullptr) {
        release();
        return 1;
    }
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (square_number[s] < 0) continue;
            const uint16_t *row = distance + static_cast<size_t>(square_number[s]) * columns;
            for (int t = 0; t < columns && !alive[s]; ++t) alive[s] = row[t] != NO_DISTANCE;
        }
    return 0;
}

bool corral_dead(const int32_t *fence, int count, const uint32_t *corral, uint32_t id, int man) {
    if (!corral_search || kept == nullptr || count > MOST_BOXES || count < 2) return false;
    ++looked_up;
    CorralState start;
    state_n = count;
    for (int i = 0; i < count; ++i) start.box[i] = static_cast<int16_t>(fence[i]);
    std::sort(start.box, start.box + count);
    start.man = static_cast<int16_t>(man);
    Verdict &v = verdict_slot(start.box, count, start.man);
    if (v.count != 0) {
        corral_dead_cutoffs += v.dead;
        return v.dead != 0;
    }
    if (spent > FIRST + looked_up * SHARE) return false;
    // A search cut short proves nothing, and would again.
    const int dead = search(start, corral, id);
    // A full store starts again empty.
    if (kept_used >= KEPT_SIZE / 4 * 3) {
        std::memset(kept, 0, sizeof(Verdict) * KEPT_SIZE);
        kept_used = 0;
    }
    Verdict &w = kept_used == 0 ? verdict_slot(start.box, count, start.man) : v;
    ++kept_used;
    std::copy(start.box, start.box + count, w.box);
    w.man = start.man;
    w.count = static_cast<int8_t>(count);
    w.dead = static_cast<int8_t>(dead);
    corral_dead_cutoffs += dead;
    return dead != 0;
}

bool corrals_dead(const uint32_t *reached, uint32_t mark, int man) {
    if (!corral_search || moves_corral == nullptr) return false;
    if (moves_number > 0xF0000000u) {
        std::memset(moves_corral, 0, sizeof(uint32_t) * GRID_SIZE);
        moves_number = 0;
    }
    const uint32_t base = moves_number;
    const bool targets_count = target_count == box_count;  // an empty target inside: undone
    for (int i = 1; i <= box_count; ++i) {
        for (int e = 0; e < 4; ++e) {
            const int s = box_square[i] + DIR_STEP[e];
            if (board[s] <= CELL_BOX_ON_TARGET || reached[s] == mark || moves_corral[s] > base) continue;
            const uint32_t id = ++moves_number;
            int head = 0, tail = 0, fence_count = 0;
            bool undone = false, target_inside = false;
            flood[tail++] = s;
            moves_corral[s] = id;
            while (head < tail) {
                const int q = flood[head++];
                target_inside |= board[q] == CELL_TARGET;
                for (int d = 0; d < 4; ++d) {
                    const int n = q + DIR_STEP[d];
                    if (board[n] == CELL_WALL || moves_corral[n] == id) continue;
                    moves_corral[n] = id;
                    if (board[n] <= CELL_BOX_ON_TARGET) {
                        fence_list[fence_count++] = n;
                        undone |= board[n] == CELL_BOX;
                    } else {
                        flood[tail++] = n;
                    }
                }
            }
            if ((undone || (targets_count && target_inside)) && corral_dead(fence_list, fence_count, moves_corral, id, man))
                return true;
        }
    }
    return false;
}

}  // namespace bound_detail
}  // namespace soko
