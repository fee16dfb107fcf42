// Penalties: two touching boxes whose pushes, with every other box taken
// off, cost more than the matching gives them; and the sum over the pairs,
// groups and patterns of a position. For a pair G and a pair of
// targets S, C(S) is the fewest pushes that bring G onto S from any square
// of the man, M(S) its matching over the plain distances. Any solution,
// cut down to G, brings G onto the targets it ends on, and each other box
// pushes at least its distance to its own target; so pushes made by all
// are at least min over S of (C(S) - M(S)) plus the full matching. Pairs
// with no box in common add up. The search of a pair is made the first
// time it is met, over the pair's own board, breadth first by pushes; it
// stops when no target pair still unreached could lower the penalty, or
// after a fixed number of positions, with what it proved by then.
#include "bound/penalties.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bound/conflicts.h"
#include "bound/groups.h"
#include "bound/internal.h"
#include "bound/walk.h"
#include "common/alloc.h"
#include "search/internal.h"

namespace soko {
namespace bound_detail {

int penalty_pairs = 0;
uint64_t penalty_raises = 0;

namespace {

using search_detail::DIR_STEP;

// The other square of a pair from its first: right, down, down-left, down-right.
constexpr int PAIR_STEP[4] = {1, GRID_DIM, GRID_DIM - 1, GRID_DIM + 1};
// The squares of the three rows around one, row by row; bit k of
// boxes_around stands for NEAR_STEP[k].
constexpr int NEAR_STEP[9] = {-GRID_DIM - 1, -GRID_DIM, -GRID_DIM + 1, -1, 0, 1, GRID_DIM - 1, GRID_DIM, GRID_DIM + 1};
// The bits of boxes_around for the pair steps.
constexpr int PAIR_BIT[4] = {5, 7, 6, 8};

// The boxes on the eight squares around s. Read three squares of a row at
// once: most boxes have none beside them, and the branch a square took
// was mispredicted.
inline unsigned boxes_around(int s) {
#if defined(__SSE2__)
    const __m128i none = _mm_setzero_si128(), past = _mm_set1_epi32(CELL_BOX_ON_TARGET + 1);
    // Four squares from `from`, the three wanted from the skip-th on; the
    // row below is read from a square earlier, so that a box in the last
    // row and column of the grid reads nothing beyond it.
    auto row = [&](int from, int skip) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(board + from));
        const __m128i box = _mm_and_si128(_mm_cmpgt_epi32(v, none), _mm_cmplt_epi32(v, past));
        return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(box))) >> skip & 7u;
    };
    const unsigned bits = row(s - GRID_DIM - 1, 0) | row(s - 1, 0) << 3 | row(s + GRID_DIM - 2, 1) << 6;
#else
    unsigned bits = 0;
    for (int k = 0; k < 9; ++k) {
        const int32_t code = board[s + NEAR_STEP[k]];
        bits |= static_cast<unsigned>(code == CELL_BOX || code == CELL_BOX_ON_TARGET) << k;
    }
#endif
    return bits & ~(1u << 4);
}
// The groups of touching boxes of a position: the group of each box's
// square (valid where group_mark holds the round), and per group its size
// and its first box by number.
uint32_t *group_mark = nullptr;
int16_t *group_of = nullptr;
int32_t *group_list = nullptr;
int32_t *group_size = nullptr;
int32_t *group_first = nullptr;
// The penalties chosen for a position (pairs, groups, patterns), over boxes
// none of them share: by square, the one holding it (valid where owner_mark
// holds the round). Why disjoint sets add up: a solution brings each set
// G_i onto targets S_i in at least C_i(S_i) pushes and every other box at
// least its distance to its target, and the M_i(S_i) with those distances
// make a matching of all the boxes, so cost no less than the minimum one.
struct Chosen {
    int32_t square[GROUP_MAX];
    int count;
    int value;
    bool kept;
};
Chosen *chosen = nullptr;
int chosen_count = 0;
uint32_t *owner_mark = nullptr;
int32_t *owner = nullptr;
// Per square number and pair step, the penalty (-1: not searched yet);
// and per square number the steps whose penalty is not known to be 0, so
// that a position's scan passes over the pairs that never cost anything.
int8_t *pair_penalty = nullptr;
uint8_t *pair_live = nullptr;
int32_t *target_column = nullptr;  // by square number: column, -1 for none
int32_t *target_square = nullptr;  // by column
// The table of the position's matching, and the drifts of its boxes by
// square (valid where drift_mark holds the round).
const uint16_t *drift_table = nullptr;
uint32_t *drift_mark = nullptr;
int32_t *drift_value = nullptr;

// The search's work space: positions as two squares and the man's smallest
// square, a queue and a set of those seen, and marks by square; sized once
// per board (about 1.3 MiB with the regions kept, with a penalty byte per
// square and direction and two ints per pair of targets). A search of a
// pair far apart on a large board may meet thousands of positions before it
// proves a penalty.
constexpr int STATE_CAP = 8000;
constexpr int QUEUE_CAP = 6 * STATE_CAP;  // positions met more than once included
constexpr int SEEN_BITS = 15, SEEN_SIZE = 1 << SEEN_BITS;
struct PairState {
    int32_t a, b, man;
};
PairState *queue = nullptr;
uint64_t *seen_key = nullptr;
uint32_t *seen_stamp = nullptr;
uint32_t stamp = 0;
uint32_t *reach = nullptr;  // by square, stamped
uint32_t reach_stamp = 0;
uint32_t *covered = nullptr;  // squares of the start regions, by search stamp
uint32_t used_round = 0;
int32_t *flood = nullptr;
// Per target pair (i < j, row by row): its matching and the fewest pushes found.
int32_t *pair_match = nullptr;
int32_t *pair_cost = nullptr;

// The man's regions around two boxes, kept for the run (pair_view): a
// slot per pair of squares met, the last one put there.
constexpr int VIEW_BITS = 14, VIEW_SIZE = 1 << VIEW_BITS;
struct PairView {
    uint32_t key;  // 0: empty
    int16_t region[8];
};
PairView *views = nullptr;

void release() {
    release_stores(pair_penalty, pair_live, views, target_column, queue, seen_key, seen_stamp, reach, covered, owner_mark, owner,
                   chosen, flood, pair_match, pair_cost, group_mark, target_square, drift_mark, drift_value,
                   group_of, group_list, group_size, group_first);
}

// The man's squares from start with boxes on a and b only, stamped in
// reach; his smallest square.
int flood_count = 0;
int man_area(int start, int a, int b) {
    const int16_t box[2] = {static_cast<int16_t>(a), static_cast<int16_t>(b)};
    return walk_man(start, box, 2, reach, reach_stamp, flood, &flood_count, [](int) { return false; });
}

// The man's regions around two boxes, kept for the run: walls never move,
// so which squares next to a and b share a region of the man, with only a
// and b on the board, is the same in every search that meets them. After
// a push he stands next to a box, and pushes are made from squares next to
// them, so a position needs no walk of his once its pair of squares is
// known. Each of the eight squares (a's four, then b's) holds the smallest
// square of its region, or -1 for a wall or the other box.
const PairView &pair_view(int a, int b) {
    const uint32_t key = static_cast<uint32_t>(a) * GRID_SIZE + static_cast<uint32_t>(b) + 1;
    PairView &v = views[(key * 0x9E3779B1u) >> (32 - VIEW_BITS)];
    if (v.key == key) return v;
    v.key = key;
    int32_t near[8];
    for (int d = 0; d < 4; ++d) {
        near[d] = a + DIR_STEP[d];
        near[4 + d] = b + DIR_STEP[d];
    }
    const int16_t box[2] = {static_cast<int16_t>(a), static_cast<int16_t>(b)};
    view_regions(near, 8, box, 2, v.region, reach, reach_stamp, flood);
    return v;
}

// The region of the square a step d from box x of the view (a or b).
inline int view_region(const PairView &v, int a, int x, int d) { return v.region[(x == a ? 0 : 4) + d]; }

bool first_visit(const PairState &s) {
    const uint64_t key = static_cast<uint64_t>(s.a) << 40 | static_cast<uint64_t>(s.b) << 20 | static_cast<uint64_t>(s.man);
    uint32_t at = static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - SEEN_BITS));
    for (;;) {
        if (seen_stamp[at] != stamp) {
            seen_stamp[at] = stamp;
            seen_key[at] = key;
            return true;
        }
        if (seen_key[at] == key) return false;
        at = (at + 1) & (SEEN_SIZE - 1);
    }
}

inline int pair_index(int i, int j) { return i * columns + j; }


// A pair search stopped for room at depth: the least excess it can still
// prove, each pair of targets not reached costing at least depth.
int out_of_room(int depth, int found_best) {
    int lower = found_best;
    for (int i = 0; i < columns; ++i)
        for (int j = i + 1; j < columns; ++j) {
            const int y = pair_index(i, j);
            if (pair_match[y] < BOUND_INFINITE && pair_cost[y] == BOUND_INFINITE && depth - pair_match[y] < lower)
                lower = depth - pair_match[y];
        }
    return lower >= BOUND_INFINITE ? 0 : lower;
}

int search_pair(int a, int b) {
    const int k = columns;
    const uint16_t *da = distance + static_cast<size_t>(square_number[a]) * k;
    const uint16_t *db = distance + static_cast<size_t>(square_number[b]) * k;
    // The matchings of the target pairs either box can reach.
    int unfound = 0;
    for (int i = 0; i < k; ++i)
        for (int j = i + 1; j < k; ++j) {
            int m = BOUND_INFINITE;
            if (da[i] != NO_DISTANCE && db[j] != NO_DISTANCE) m = da[i] + db[j];
            if (da[j] != NO_DISTANCE && db[i] != NO_DISTANCE && da[j] + db[i] < m) m = da[j] + db[i];
            pair_match[pair_index(i, j)] = m;
            pair_cost[pair_index(i, j)] = BOUND_INFINITE;
            unfound += m < BOUND_INFINITE;
        }
    if (unfound == 0) return 0;
    if (++stamp == 0) {
        std::memset(seen_stamp, 0, sizeof(uint32_t) * SEEN_SIZE);
        std::memset(covered, 0, sizeof(uint32_t) * GRID_SIZE);
        stamp = 1;
    }
    // Every region of the man, as starts: each is met first at its smallest square.
    int tail = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (board[s] == CELL_WALL || s == a || s == b || covered[s] == stamp) continue;
            man_area(s, a, b);
            for (int q = 0; q < flood_count; ++q) covered[flood[q]] = stamp;
            PairState start{a < b ? a : b, a < b ? b : a, s};
            if (first_visit(start) && tail < STATE_CAP) queue[tail++] = start;
        }
    // Positions enter the queue with the man where the push left him, and
    // are named by his smallest square when taken out: one walk of his for
    // both, a position met twice is passed over then.
    const int starts = tail;
    int head = 0, depth = 0, layer_end = tail, visited = tail;
    int found_best = BOUND_INFINITE;  // smallest C(S) - M(S) found
    for (;;) {
        if (head == layer_end) {
            // Layer depth done: every pair of targets not reached costs at least depth + 1.
            int lower = BOUND_INFINITE;
            for (int i = 0; i < k; ++i)
                for (int j = i + 1; j < k; ++j) {
                    const int x = pair_index(i, j);
                    if (pair_match[x] < BOUND_INFINITE && pair_cost[x] == BOUND_INFINITE && depth + 1 - pair_match[x] < lower)
                        lower = depth + 1 - pair_match[x];
                }
            if (lower >= found_best || head == tail) return found_best >= BOUND_INFINITE ? 0 : found_best;
            ++depth;
            layer_end = tail;
        }
        PairState s = queue[head++];
        // A start walks the man's region; a later position, where a push
        // left him next to a box, takes it from the pair's view.
        const PairView *view = nullptr;
        if (head <= starts) {
            s.man = man_area(s.man, s.a, s.b);
        } else {
            view = &pair_view(s.a, s.b);
            const int on = s.man;
            for (int d = 0; d < 4; ++d) {
                if (s.a + DIR_STEP[d] == on) s.man = view->region[d];
                else if (s.b + DIR_STEP[d] == on) s.man = view->region[4 + d];
            }
        }
        if (head > starts) {
            if (!first_visit(s)) continue;
            if (++visited > STATE_CAP) {
                // Out of room: unreached pairs cost at least depth (this layer is not done).
                return out_of_room(depth, found_best);
            }
        }
        const int ta = target_column[square_number[s.a]], tb = target_column[square_number[s.b]];
        if (ta >= 0 && tb >= 0) {
            const int x = ta < tb ? pair_index(ta, tb) : pair_index(tb, ta);
            if (pair_cost[x] == BOUND_INFINITE) {
                pair_cost[x] = depth;
                if (pair_match[x] < BOUND_INFINITE && depth - pair_match[x] < found_best) found_best = depth - pair_match[x];
            }
        }
        // The pushes open to the man (his walk just made), and the positions they lead to.
        for (int which = 0; which < 2; ++which) {
            const int box = which == 0 ? s.a : s.b, other = which == 0 ? s.b : s.a;
            for (int d = 0; d < 4; ++d) {
                const int dest = box + DIR_STEP[d];
                const bool from = view == nullptr ? reach[box - DIR_STEP[d]] == reach_stamp
                                                  : view_region(*view, s.a, box, (d + 2) & 3) == s.man;
                if (!from || board[dest] == CELL_WALL || dest == other || box_allowed[dest] != 1) continue;
                if (tail >= QUEUE_CAP) return out_of_room(depth, found_best);
                queue[tail++] = PairState{dest < other ? dest : other, dest < other ? other : dest, box};
            }
        }
    }
}

}  // namespace

int penalties_prepare() {
    release();
    penalty_pairs = 0;
    const size_t n = static_cast<size_t>(numbered);
    pair_penalty = static_cast<int8_t *>(zero_alloc(4 * n + 4, 1));
    pair_live = static_cast<uint8_t *>(zero_alloc(n + 1, 1));
    views = static_cast<PairView *>(zero_alloc(VIEW_SIZE, sizeof(PairView)));
    target_column = static_cast<int32_t *>(zero_alloc(n + 1, sizeof(int32_t)));
    queue = static_cast<PairState *>(zero_alloc(QUEUE_CAP + 1, sizeof(PairState)));
    seen_key = static_cast<uint64_t *>(zero_alloc(SEEN_SIZE, sizeof(uint64_t)));
    seen_stamp = static_cast<uint32_t *>(zero_alloc(SEEN_SIZE, sizeof(uint32_t)));
    reach = static_cast<uint32_t *>(zero_alloc(GRID_SIZE, sizeof(uint32_t)));
    flood = static_cast<int32_t *>(zero_alloc(n + 1, sizeof(int32_t)));
    covered = static_cast<uint32_t *>(zero_alloc(GRID_SIZE, sizeof(uint32_t)));
    owner_mark = static_cast<uint32_t *>(zero_alloc(GRID_SIZE, sizeof(uint32_t)));
    owner = static_cast<int32_t *>(zero_alloc(GRID_SIZE, sizeof(int32_t)));
    chosen = static_cast<Chosen *>(zero_alloc(3 * GRID_SIZE, sizeof(Chosen)));
    const size_t k = static_cast<size_t>(columns) + 1;
    pair_match = static_cast<int32_t *>(zero_alloc(k * k, sizeof(int32_t)));
    pair_cost = static_cast<int32_t *>(zero_alloc(k * k, sizeof(int32_t)));
    group_mark = static_cast<uint32_t *>(zero_alloc(GRID_SIZE, sizeof(uint32_t)));
    target_square = static_cast<int32_t *>(zero_alloc(k, sizeof(int32_t)));
    drift_mark = static_cast<uint32_t *>(zero_alloc(GRID_SIZE, sizeof(uint32_t)));
    drift_value = static_cast<int32_t *>(zero_alloc(GRID_SIZE, sizeof(int32_t)));
    group_of = static_cast<int16_t *>(zero_alloc(GRID_SIZE, sizeof(int16_t)));
    group_list = static_cast<int32_t *>(zero_alloc(GRID_SIZE, sizeof(int32_t)));
    group_size = static_cast<int32_t *>(zero_alloc(n + 1, sizeof(int32_t)));
    group_first = static_cast<int32_t *>(zero_alloc(n + 1, sizeof(int32_t)));
    if (group_mark == nullptr || target_square == nullptr || drift_mark == nullptr || drift_value == nullptr || group_of == nullptr || group_list == nullptr || group_size == nullptr ||
        group_first == nullptr) {
        release();
        return 1;
    }
    if (pair_penalty == nullptr || pair_live == nullptr || views == nullptr || target_column == nullptr || queue == nullptr || seen_key == nullptr ||
        seen_stamp == nullptr || reach == nullptr || flood == nullptr || covered == nullptr || owner_mark == nullptr || owner == nullptr || chosen == nullptr || pair_match == nullptr || pair_cost == nullptr) {
        release();
        return 1;
    }
    std::memset(pair_penalty, -1, 4 * n + 4);
    stamp = reach_stamp = used_round = 0;
    int column = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (square_number[s] < 0) continue;
            // A pair is looked up only where both squares may hold a box.
            for (int k = 0; k < 4 && box_allowed[s] == 1; ++k)
                if (box_allowed[s + PAIR_STEP[k]] == 1) pair_live[square_number[s]] |= static_cast<uint8_t>(1u << k);
            const bool target = board[s] == CELL_TARGET || board[s] == CELL_BOX_ON_TARGET;
            if (target) target_square[column] = s;
            target_column[square_number[s]] = target ? column++ : -1;
        }
    return 0;
}

// With boxes frozen on targets the matching is over their table, d_F. A
// group that holds none of them ends on other targets, its boxes push at
// least max(C(S), M_F(S)), and onto any such set M_F(S) is at most M(S)
// plus the sum over its boxes of the most d_F adds to one of their
// distances (their drifts): so the penalty less the drifts still holds
// (none when a box is cut off from a target it could reach).
namespace {
int frozen_drift(int s, uint32_t round) {
    if (in_frozen[s]) return BOUND_INFINITE;
    if (drift_mark[s] == round) return drift_value[s];
    const uint16_t *plain = distance + static_cast<size_t>(square_number[s]) * columns;
    const uint16_t *frozen = drift_table + static_cast<size_t>(square_number[s]) * columns;
    int most = 0;
    for (int t = 0; t < columns && most < BOUND_INFINITE; ++t) {
        if (plain[t] == NO_DISTANCE || in_frozen[target_square[t]]) continue;
        if (frozen[t] == NO_DISTANCE) most = BOUND_INFINITE;
        else if (frozen[t] - plain[t] > most) most = frozen[t] - plain[t];
    }
    drift_mark[s] = round;
    drift_value[s] = most;
    return most;
}

// The penalty p of boxes on the squares, less their drifts when frozen.
int kept_penalty(int p, const int32_t *squares, int count, uint32_t round) {
    if (drift_table == distance || p <= 0) return p;
    for (int i = 0; i < count && p > 0; ++i) {
        const int d = frozen_drift(squares[i], round);
        p = d >= BOUND_INFINITE ? 0 : p - d;
    }
    return p > 0 ? p : 0;
}
}  // namespace

// A set offered in place of the chosen ones it shares boxes with is taken
// when it is worth more than they are together; so the chosen ones never
// share a box.
namespace {

inline bool holds_box(int s) { return board[s] == CELL_BOX || board[s] == CELL_BOX_ON_TARGET; }

// What taking the set with its value adds to the sum (0: not taken).
int offer(const int32_t *squares, int count, int value, uint32_t round) {
    if (value <= 0 || chosen_count >= 3 * GRID_SIZE) return 0;
    int rivals[GROUP_MAX], n = 0, worth = 0;
    for (int i = 0; i < count; ++i) {
        if (owner_mark[squares[i]] != round) continue;
        const int c = owner[squares[i]];
        if (!chosen[c].kept || std::find(rivals, rivals + n, c) != rivals + n) continue;
        rivals[n++] = c;
        worth += chosen[c].value;
    }
    if (value <= worth) return 0;
    for (int r = 0; r < n; ++r) {
        Chosen &c = chosen[rivals[r]];
        c.kept = false;
        for (int i = 0; i < c.count; ++i) owner_mark[c.square[i]] = 0;
    }
    Chosen &c = chosen[chosen_count];
    for (int i = 0; i < count; ++i) {
        c.square[i] = squares[i];
        owner_mark[squares[i]] = round;
        owner[squares[i]] = chosen_count;
    }
    c.count = count;
    c.value = value;
    c.kept = true;
    ++chosen_count;
    return value - worth;
}
}  // namespace

int position_penalty(const uint16_t *table) {
    if (pair_penalty == nullptr || box_count < 2 || columns < 2) return 0;
    drift_table = table;
    if (++used_round == 0) {
        std::memset(owner_mark, 0, sizeof(uint32_t) * GRID_SIZE);
        std::memset(group_mark, 0, sizeof(uint32_t) * GRID_SIZE);
        std::memset(drift_mark, 0, sizeof(uint32_t) * GRID_SIZE);
        used_round = 1;
    }
    const uint32_t round = used_round;
    chosen_count = 0;
    // The groups of touching boxes (diagonals included), numbered by square;
    // none while no group has shown a penalty and the budget has no room
    // for a search.
    group_note_position();
    const bool with_groups = groups_worth_looking();
    int groups = 0;
    for (int i = 1; i <= box_count && with_groups; ++i) {
        const int s = box_square[i];
        if (group_mark[s] == round) continue;
        int head = 0, tail = 0;
        group_list[tail++] = s;
        group_mark[s] = round;
        while (head < tail) {
            const int q = group_list[head++];
            group_of[q] = static_cast<int16_t>(groups);
            for (unsigned near = boxes_around(q); near != 0; near &= near - 1) {
                const int t = q + NEAR_STEP[__builtin_ctz(near)];
                if (group_mark[t] == round) continue;
                group_mark[t] = round;
                group_list[tail++] = t;
            }
        }
        group_size[groups] = tail;
        group_first[groups] = i;
        ++groups;
    }
    // Greedily, pairs with no box in common.
    int total = 0;
    for (int i = 1; i <= box_count; ++i) {
        const int s = box_square[i];
        // A box frozen on its target keeps no penalty: its pairs are not
        // searched, nor do they take its neighbours.
        const int ns = square_number[s];
        if (pair_live[ns] == 0 || owner_mark[s] == round || in_frozen[s]) continue;
        const unsigned near = boxes_around(s);
        for (unsigned live = pair_live[ns]; live != 0; live &= live - 1) {
            const int k = __builtin_ctz(live);
            const int t = s + PAIR_STEP[k];
            if ((near >> PAIR_BIT[k] & 1u) == 0) continue;
            if (owner_mark[t] == round || in_frozen[t]) continue;
            int8_t &p = pair_penalty[4 * ns + k];
            if (p < 0) {
                const int found = search_pair(s, t);
                p = static_cast<int8_t>(found > 100 ? 100 : found < 0 ? 0 : found);
                penalty_pairs += p > 0;
                if (p == 0) pair_live[ns] = static_cast<uint8_t>(pair_live[ns] & ~(1u << k));
            }
            if (p > 0) {
                const int32_t both[2] = {s, t};
                total += offer(both, 2, kept_penalty(p, both, 2, round), round);
                break;
            }
        }
    }
    // A group of three or four boxes in place of its pairs when it costs more.
    bool raised = false;
    for (int g = 0; g < groups; ++g) {
        if (group_size[g] < 3 || group_size[g] > GROUP_MAX) continue;
        int32_t squares[GROUP_MAX];
        int n = 0;
        bool allowed = true;
        for (int i = group_first[g]; i <= box_count && n < group_size[g]; ++i) {
            const int s = box_square[i];
            if (group_of[s] != g || group_mark[s] != round) continue;
            allowed = allowed && box_allowed[s] == 1 && !in_frozen[s];
            squares[n++] = s;
        }
        if (!allowed) continue;
        int p = group_penalty(squares, n);
        if (p == GROUP_DEAD) {
            ++group_raises;
            groups_paid = true;
            return BOUND_INFINITE;
        }
        const int gain = offer(squares, n, kept_penalty(p, squares, n, round), round);
        total += gain;
        raised = raised || gain > 0;
    }
    if (raised) {
        ++group_raises;
        groups_paid = true;
    }
    // The patterns that stand, in place of what they share boxes with when
    // they cost more.
    bool pattern_raised = false;
    for (int i = 1; i <= box_count && patterns_kept > 0; ++i) {
        const int s = box_square[i];
        if (in_frozen[s]) continue;
        for (int e = pattern_head[square_number[s]]; e >= 0; e = penalty_patterns[e].next) {
            const PenaltyPattern &pattern = penalty_patterns[e];
            int32_t squares[GROUP_MAX];
            bool stands = true;
            for (int j = 0; j < pattern.count && stands; ++j) {
                squares[j] = pattern.box[j];
                stands = holds_box(squares[j]) && !in_frozen[squares[j]];
            }
            if (!stands) continue;
            if (pattern.penalty == GROUP_DEAD) {
                ++pattern_raises;
                return BOUND_INFINITE;
            }
            const int gain = offer(squares, pattern.count, kept_penalty(pattern.penalty, squares, pattern.count, round), round);
            total += gain;
            pattern_raised = pattern_raised || gain > 0;
        }
    }
    pattern_raises += pattern_raised;
    return total;
}

}  // namespace bound_detail
}  // namespace soko
