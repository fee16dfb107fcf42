// Deadlock patterns: arrangements of two or three boxes within a 5 x 5
// window around a square from which those boxes can never all reach
// targets, whatever stands elsewhere. Found at start-up by a small search
// per arrangement over an abstract board: the walls around the boxes as
// they are, every square beyond a margin free and joined to the others, and
// a box pushed out there gone. Any solution of the real board, cut down to
// these boxes until they leave, is a solution of the abstract one: the other
// boxes only stand in the way, and free squares only help. So when the
// abstract board cannot be solved from any square of the man, no position
// holding the arrangement can.
#include "bound/patterns.h"

#include <cstdlib>
#include <cstring>

#include "bound/internal.h"
#include "common/alloc.h"
#include "search/internal.h"

namespace soko {
namespace bound_detail {

int pattern_pairs = 0, pattern_triples = 0;
uint64_t pattern_cutoffs = 0;

namespace {

using search_detail::DIR_STEP;

// Offsets of the window round a square: rows and columns -2 to 2; bit k of
// a mask is offset k, the square itself is bit 12.
constexpr int WINDOW = 5, HALF = 2, CELLS = WINDOW * WINDOW, CENTRE = 12;
int window_step[CELLS];

// Per square number, the masks of the dead patterns holding that square:
// pattern_mask[pattern_first[n] .. pattern_first[n + 1]). Two or three masks
// per pattern, a few thousand on large boards.
int32_t *pattern_first = nullptr;
uint32_t *pattern_mask = nullptr;

// The abstract board: a local grid of LOCAL x LOCAL cells, the boxes'
// bounding box with a margin of walls as they are, in a ring of free cells
// that stand for everything beyond.
constexpr int MARGIN = 2, LOCAL = 16;
constexpr int LOCAL_CELLS = LOCAL * LOCAL;
constexpr int STEP[4] = {-LOCAL, 1, LOCAL, -1};
enum : uint8_t { L_WALL, L_FLOOR, L_TARGET, L_OUT };
uint8_t cell[LOCAL_CELLS];
uint8_t allowed[LOCAL_CELLS];
int local_width = 0, local_height = 0;

// Abstract states met in one pattern's search, by a key of the sorted
// boxes and the man's smallest reachable cell; stamped so nothing is cleared.
constexpr int SEEN_BITS = 13, SEEN_SIZE = 1 << SEEN_BITS;
constexpr int STATE_BUDGET = 3000;
uint64_t seen_key[SEEN_SIZE];
uint32_t seen_stamp[SEEN_SIZE];
uint32_t search_stamp = 0;
int states_used = 0;
bool over_budget = false;

constexpr int MAX_BOXES = 3;

struct State {
    uint8_t box[MAX_BOXES];
    int count;
};

uint64_t state_key(const State &s, int man) {
    uint64_t k = static_cast<uint64_t>(s.count);
    for (int i = 0; i < s.count; ++i) k = k << 8 | s.box[i];
    return k << 8 | static_cast<uint64_t>(man);
}

// Marks the state seen; false when it was seen before.
bool first_visit(uint64_t key) {
    uint32_t at = static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - SEEN_BITS));
    for (;;) {
        if (seen_stamp[at] != search_stamp) {
            seen_stamp[at] = search_stamp;
            seen_key[at] = key;
            ++states_used;
            return true;
        }
        if (seen_key[at] == key) return false;
        at = (at + 1) & (SEEN_SIZE - 1);
    }
}

uint8_t reach[LOCAL_CELLS];
uint8_t has_box[LOCAL_CELLS];
int flood[LOCAL_CELLS];

// The man's cells from start, marked in reach; his smallest cell.
int man_reach(int start) {
    std::memset(reach, 0, sizeof reach);
    int head = 0, tail = 0, best = start;
    flood[tail++] = start;
    reach[start] = 1;
    while (head < tail) {
        const int c = flood[head++];
        for (int d = 0; d < 4; ++d) {
            const int n = c + STEP[d];
            if (n < 0 || n >= LOCAL_CELLS || reach[n] || cell[n] == L_WALL || has_box[n]) continue;
            reach[n] = 1;
            flood[tail++] = n;
            if (n < best) best = n;
        }
    }
    return best;
}

bool done(const State &s) {
    for (int i = 0; i < s.count; ++i)
        if (cell[s.box[i]] != L_TARGET) return false;
    return true;
}

// Whether the boxes can all reach targets or leave, the man at start.
bool solvable(const State &s, int start) {
    if (done(s)) return true;
    for (int i = 0; i < s.count; ++i) has_box[s.box[i]] = 1;
    const int man = man_reach(start);
    for (int i = 0; i < s.count; ++i) has_box[s.box[i]] = 0;
    if (!first_visit(state_key(s, man))) return false;
    if (states_used > STATE_BUDGET) {
        over_budget = true;
        return true;
    }
    // The pushes open to him, gathered before the search goes deeper.
    int pushes[MAX_BOXES * 4], count = 0;
    for (int i = 0; i < s.count; ++i) has_box[s.box[i]] = 1;
    for (int i = 0; i < s.count; ++i)
        for (int d = 0; d < 4; ++d) {
            const int b = s.box[i];
            const int ahead = b + STEP[d];
            if (!reach[b - STEP[d]] || cell[ahead] == L_WALL || has_box[ahead]) continue;
            if (cell[ahead] != L_OUT && !allowed[ahead]) continue;
            pushes[count++] = i * 4 + d;
        }
    for (int i = 0; i < s.count; ++i) has_box[s.box[i]] = 0;
    for (int k = 0; k < count; ++k) {
        const int i = pushes[k] >> 2, d = pushes[k] & 3;
        const int b = s.box[i];
        const int ahead = b + STEP[d];
        State next;
        next.count = 0;
        for (int j = 0; j < s.count; ++j) {
            const int q = j == i ? ahead : s.box[j];
            if (j == i && cell[ahead] == L_OUT) continue;
            next.box[next.count++] = static_cast<uint8_t>(q);
        }
        // Sorted, so that one arrangement has one key.
        for (int x = 1; x < next.count; ++x)
            for (int y = x; y > 0 && next.box[y - 1] > next.box[y]; --y) {
                const uint8_t t = next.box[y];
                next.box[y] = next.box[y - 1];
                next.box[y - 1] = t;
            }
        if (next.count == 0 || solvable(next, b)) return true;
    }
    return false;
}

// Whether the boxes on the squares form a dead pattern.
bool dead_arrangement(const int *squares, int n) {
    int r0 = GRID_DIM, r1 = -1, c0 = GRID_DIM, c1 = -1;
    for (int i = 0; i < n; ++i) {
        const int r = squares[i] / GRID_DIM, c = squares[i] % GRID_DIM;
        if (r < r0) r0 = r;
        if (r > r1) r1 = r;
        if (c < c0) c0 = c;
        if (c > c1) c1 = c;
    }
    r0 -= MARGIN + 1;
    c0 -= MARGIN + 1;
    local_height = r1 - r0 + MARGIN + 2;
    local_width = c1 - c0 + MARGIN + 2;
    std::memset(cell, L_WALL, sizeof cell);
    std::memset(allowed, 0, sizeof allowed);
    for (int lr = 0; lr < local_height; ++lr)
        for (int lc = 0; lc < local_width; ++lc) {
            const int l = lr * LOCAL + lc;
            if (lr == 0 || lc == 0 || lr == local_height - 1 || lc == local_width - 1) {
                cell[l] = L_OUT;
                continue;
            }
            const int r = r0 + lr, c = c0 + lc;
            if (r < 0 || c < 0 || r >= GRID_DIM || c >= GRID_DIM) continue;
            const int s = square_index(r, c);
            const int32_t code = board[s];
            if (code == CELL_WALL) continue;
            cell[l] = code == CELL_TARGET || code == CELL_BOX_ON_TARGET ? L_TARGET : L_FLOOR;
            allowed[l] = box_allowed[s] == 1;
        }
    State start;
    start.count = n;
    for (int i = 0; i < n; ++i)
        start.box[i] = static_cast<uint8_t>((squares[i] / GRID_DIM - r0) * LOCAL + squares[i] % GRID_DIM - c0);
    for (int x = 1; x < n; ++x)
        for (int y = x; y > 0 && start.box[y - 1] > start.box[y]; --y) {
            const uint8_t t = start.box[y];
            start.box[y] = start.box[y - 1];
            start.box[y - 1] = t;
        }
    if (done(start)) return false;
    if (++search_stamp == 0) {
        std::memset(seen_stamp, 0, sizeof seen_stamp);
        search_stamp = 1;
    }
    states_used = 0;
    over_budget = false;
    // Every region of the man's, the ring outside among them.
    uint8_t tried[LOCAL_CELLS];
    std::memset(tried, 0, sizeof tried);
    for (int i = 0; i < n; ++i) has_box[start.box[i]] = 1;
    for (int l = 0; l < LOCAL_CELLS; ++l) {
        if (cell[l] == L_WALL || has_box[l] || tried[l]) continue;
        man_reach(l);
        for (int k = 0; k < LOCAL_CELLS; ++k) tried[k] |= reach[k];
        for (int i = 0; i < n; ++i) has_box[start.box[i]] = 0;
        const bool ok = solvable(start, l);
        for (int i = 0; i < n; ++i) has_box[start.box[i]] = 1;
        if (ok || over_budget) {
            for (int i = 0; i < n; ++i) has_box[start.box[i]] = 0;
            return false;
        }
    }
    for (int i = 0; i < n; ++i) has_box[start.box[i]] = 0;
    return true;
}

bool box_square_ok(int s) { return s >= 0 && s < GRID_SIZE && board[s] != CELL_WALL && box_allowed[s] == 1; }

bool near(int a, int b) {
    const int dr = a / GRID_DIM - b / GRID_DIM, dc = a % GRID_DIM - b % GRID_DIM;
    return dr >= -HALF && dr <= HALF && dc >= -HALF && dc <= HALF;
}

int window_bit(int anchor, int s) {
    return (s / GRID_DIM - anchor / GRID_DIM + HALF) * WINDOW + s % GRID_DIM - anchor % GRID_DIM + HALF;
}

// Whether the squares touch, at a side or a corner.
int touching(int a, int b) {
    const int dr = a / GRID_DIM - b / GRID_DIM, dc = a % GRID_DIM - b % GRID_DIM;
    return dr >= -1 && dr <= 1 && dc >= -1 && dc <= 1;
}

// Whether the window of m holds the three squares.
bool holds(int m, const int *t) { return near(m, t[0]) && near(m, t[1]) && near(m, t[2]); }

}  // namespace

int patterns_prepare() {
    std::free(pattern_first);
    std::free(pattern_mask);
    pattern_first = nullptr;
    pattern_mask = nullptr;
    pattern_pairs = pattern_triples = 0;
    for (int k = 0; k < CELLS; ++k) window_step[k] = (k / WINDOW - HALF) * GRID_DIM + (k % WINDOW - HALF);
    const size_t n = static_cast<size_t>(numbered);
    pattern_first = static_cast<int32_t *>(zero_alloc(n + 2, sizeof(int32_t)));
    // Dead pairs by square number, as window masks; the dead triples found,
    // three squares each (a few thousand on large boards).
    uint32_t *pairs = static_cast<uint32_t *>(zero_alloc(n + 1, sizeof(uint32_t)));
    int32_t *square_of = static_cast<int32_t *>(zero_alloc(n + 1, sizeof(int32_t)));
    int32_t *triples = nullptr;
    int triple_room = 0;
    if (pattern_first == nullptr || pairs == nullptr || square_of == nullptr) {
        std::free(pairs);
        std::free(square_of);
        return 1;
    }
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (square_number[s] >= 0) square_of[square_number[s]] = s;
        }
    for (size_t i = 0; i < n && box_count >= 2; ++i) {
        const int s = square_of[i];
        if (!box_square_ok(s)) continue;
        for (int a = CENTRE + 1; a < CELLS; ++a) {
            const int t = s + window_step[a];
            if (!box_square_ok(t)) continue;
            const int squares[2] = {s, t};
            if (!dead_arrangement(squares, 2)) continue;
            pairs[i] |= 1u << a;
            pairs[square_number[t]] |= 1u << window_bit(t, s);
            ++pattern_pairs;
        }
    }
    // Triples, each searched from its smallest square whose window holds
    // it; none holding a dead pair. None for fewer boxes.
    for (size_t i = 0; i < n && box_count >= 3; ++i) {
        const int s = square_of[i];
        if (!box_square_ok(s)) continue;
        for (int a = 0; a < CELLS; ++a) {
            const int t = s + window_step[a];
            if (a == CENTRE || !box_square_ok(t) || (pairs[i] >> a & 1)) continue;
            for (int b = a + 1; b < CELLS; ++b) {
                const int u = s + window_step[b];
                if (b == CENTRE || !box_square_ok(u) || (pairs[i] >> b & 1)) continue;
                if (near(t, u) && (pairs[square_number[t]] >> window_bit(t, u) & 1)) continue;
                const int squares[3] = {s, t, u};
                // Boxes apart from the others seldom hold them: only chains of touching boxes.
                if (touching(s, t) + touching(s, u) + touching(t, u) < 2) continue;
                if ((t < s && holds(t, squares)) || (u < s && holds(u, squares))) continue;
                if (!dead_arrangement(squares, 3)) continue;
                if (3 * pattern_triples + 3 > triple_room) {
                    const int grown = triple_room > 0 ? 2 * triple_room : 768;
                    int32_t *more = static_cast<int32_t *>(zero_alloc(static_cast<size_t>(grown), sizeof(int32_t)));
                    if (more == nullptr) continue;  // left out: fewer cuts, none wrong
                    if (triple_room > 0) std::memcpy(more, triples, sizeof(int32_t) * 3 * pattern_triples);
                    std::free(triples);
                    triples = more;
                    triple_room = grown;
                }
                std::memcpy(triples + 3 * pattern_triples, squares, sizeof squares);
                ++pattern_triples;
            }
        }
    }
    // Each square's list: its dead pairs, then the triples its window holds.
    int total = 0;
    for (size_t i = 0; i < n; ++i) total += __builtin_popcount(pairs[i]);
    for (int k = 0; k < pattern_triples; ++k)
        for (int j = 0; j < 3; ++j) total += holds(triples[3 * k + j], triples + 3 * k);
    pattern_mask = static_cast<uint32_t *>(zero_alloc(static_cast<size_t>(total) + 1, sizeof(uint32_t)));
    if (pattern_mask == nullptr) {
        std::free(pairs);
        std::free(square_of);
        std::free(triples);
        std::memset(pattern_first, 0, sizeof(int32_t) * (n + 2));
        return 0;  // no patterns: fewer cuts, none wrong
    }
    int32_t *fill = static_cast<int32_t *>(zero_alloc(n + 1, sizeof(int32_t)));
    for (int k = 0; k < pattern_triples; ++k)
        for (int j = 0; j < 3; ++j)
            if (holds(triples[3 * k + j], triples + 3 * k)) ++pattern_first[square_number[triples[3 * k + j]] + 1];
    for (size_t i = 0; i < n; ++i) pattern_first[i + 1] += pattern_first[i] + __builtin_popcount(pairs[i]);
    if (fill != nullptr) {
        for (size_t i = 0; i < n; ++i) {
            int at = pattern_first[i];
            for (int a = 0; a < CELLS; ++a)
                if (pairs[i] >> a & 1) pattern_mask[at++] = 1u << CENTRE | 1u << a;
            fill[i] = at;
        }
        for (int k = 0; k < pattern_triples; ++k) {
            const int32_t *t = triples + 3 * k;
            for (int j = 0; j < 3; ++j) {
                const int m = t[j];
                if (!holds(m, t)) continue;
                pattern_mask[fill[square_number[m]]++] = 1u << window_bit(m, t[0]) | 1u << window_bit(m, t[1]) | 1u << window_bit(m, t[2]);
            }
        }
    } else {
        std::memset(pattern_first, 0, sizeof(int32_t) * (n + 2));
    }
    std::free(fill);
    std::free(pairs);
    std::free(square_of);
    std::free(triples);
    return 0;
}

bool pattern_dead(int dest) {
    if (pattern_first == nullptr) return false;
    const int n = square_number[dest];
    const int from = pattern_first[n], to = pattern_first[n + 1];
    if (from == to) return false;
    uint32_t boxes = 0;
    for (int k = 0; k < CELLS; ++k) {
        const int q = dest + window_step[k];
        if (q >= 0 && q < GRID_SIZE && board[q] <= CELL_BOX_ON_TARGET && board[q] != CELL_WALL) boxes |= 1u << k;
    }
    for (int k = from; k < to; ++k)
        if ((boxes & pattern_mask[k]) == pattern_mask[k]) {
            ++pattern_cutoffs;
            return true;
        }
    return false;
}

}  // namespace bound_detail
}  // namespace soko
