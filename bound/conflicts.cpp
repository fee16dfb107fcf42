// Penalty patterns found from conflicts. After a push, the box pushed is
// followed along a cheapest way to the target the matching gives it (push
// distances with every other box taken off, the man behind each push); the
// boxes standing on that way, where the box goes or where the man must
// stand, are in its way. They join it as a set, and the boxes in their own
// ways join in turn, up to four. The pair of the box and its first blocker,
// and the whole set, are searched as a group is: what they cost alone, at
// least, beyond their own matching onto any targets. Any set of boxes has
// that argument (touching or not), so a set with a penalty is kept, by its
// squares, and its penalty counts wherever it stands again, combined only
// with penalties of boxes it does not share.
#include "bound/conflicts.h"

#include <algorithm>
#include <cstdlib>

#include "common/alloc.h"
#include "search/internal.h"

namespace soko {
namespace bound_detail {

PenaltyPattern *penalty_patterns = nullptr;
int32_t *pattern_head = nullptr;
int patterns_kept = 0;
uint64_t pattern_raises = 0;

namespace {

using search_detail::DIR_STEP;

int pattern_room = 0;
// The eight squares around one.
constexpr int KING_STEP[8] = {1, -1, GRID_DIM, -GRID_DIM, GRID_DIM - 1, GRID_DIM + 1, -GRID_DIM - 1, -GRID_DIM + 1};
constexpr int MOST_STEPS = 512;  // a way followed is never longer

inline bool holds_box(int s) { return board[s] == CELL_BOX || board[s] == CELL_BOX_ON_TARGET; }

void release() {
    release_stores(penalty_patterns, pattern_head);
    pattern_room = 0;
}

bool in_set(const int32_t *set, int n, int s) {
    for (int i = 0; i < n; ++i)
        if (set[i] == s) return true;
    return false;
}

// Follows box x (not moved) along a cheapest way to target column t and
// adds the boxes in the way to the set, while it has room. At each square
// a push that keeps to a cheapest way and meets fewer boxes is taken.
void add_blockers(int x, int t, int32_t *set, int *n) {
    int s = x;
    for (int step = 0; step < MOST_STEPS && *n < GROUP_MAX; ++step) {
        const uint16_t here = distance[static_cast<size_t>(square_number[s]) * columns + t];
        if (here == 0 || here == NO_DISTANCE) return;
        int best = -1, fewest = 3;
        for (int d = 0; d < 4; ++d) {
            const int ahead = s + DIR_STEP[d], behind = s - DIR_STEP[d];
            if (square_number[ahead] < 0 || board[behind] == CELL_WALL) continue;
            if (distance[static_cast<size_t>(square_number[ahead]) * columns + t] != here - 1) continue;
            const int met = (holds_box(ahead) && !in_set(set, *n, ahead)) + (holds_box(behind) && !in_set(set, *n, behind));
            if (met < fewest) {
                fewest = met;
                best = d;
            }
        }
        if (best < 0) return;
        const int ahead = s + DIR_STEP[best], behind = s - DIR_STEP[best];
        for (int q : {ahead, behind})
            if (*n < GROUP_MAX && holds_box(q) && !in_frozen[q] && !in_set(set, *n, q)) set[(*n)++] = q;
        s = ahead;
    }
}

bool touch(int a, int b) {
    const int dr = a / GRID_DIM - b / GRID_DIM, dc = a % GRID_DIM - b % GRID_DIM;
    return dr >= -1 && dr <= 1 && dc >= -1 && dc <= 1;
}

// Whether the set is a group of touching boxes that no other box touches:
// penalties.cpp searches those as they are met.
bool whole_group(const int32_t *set, int n) {
    int32_t joined[GROUP_MAX] = {set[0]};
    int count = 1;
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < n; ++j)
            if (!in_set(joined, count, set[j]) && touch(joined[i], set[j])) joined[count++] = set[j];
    if (count < n) return false;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 8; ++k) {
            const int t = set[i] + KING_STEP[k];
            if (holds_box(t) && !in_set(set, n, t)) return false;
        }
    return true;
}

// Searches the set and keeps it when it has a penalty.
void try_set(const int32_t *set, int n) {
    if (pattern_room == 0 || patterns_kept >= pattern_room || whole_group(set, n)) return;
    bool searched = false;
    const int p = group_penalty(set, n, &searched);
    if (!searched || p <= 0) return;
    PenaltyPattern &e = penalty_patterns[patterns_kept];
    int16_t box[GROUP_MAX];
    for (int i = 0; i < n; ++i) box[i] = static_cast<int16_t>(set[i]);
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && box[j - 1] > box[j]; --j) std::swap(box[j - 1], box[j]);
    for (int i = 0; i < GROUP_MAX; ++i) e.box[i] = i < n ? box[i] : 0;
    e.count = static_cast<int16_t>(n);
    e.penalty = static_cast<int16_t>(p);
    int32_t &head = pattern_head[square_number[box[0]]];
    e.next = head;
    head = patterns_kept++;
}

// Whether the boxes touching the one on b (diagonals included), and those
// touching them, are at least five: too many for a group of their own.
bool in_large_cluster(int b) {
    int32_t seen[8];
    int n = 0;
    for (int k = 0; k < 8; ++k) {
        const int t = b + KING_STEP[k];
        if (!holds_box(t)) continue;
        for (int j = 0; j < 8 && n < 8; ++j) {
            const int u = t + KING_STEP[j];
            if (u != b && holds_box(u) && !in_set(seen, n, u)) seen[n++] = u;
        }
        if (!in_set(seen, n, t) && n < 8) seen[n++] = t;
        if (n >= 4) return true;
    }
    return false;
}

// The sets of three boxes touching one another that hold the one on b,
// searched while the budget lasts.
void try_triples(int b) {
    int32_t near[8];
    int n = 0;
    for (int k = 0; k < 8; ++k)
        if (holds_box(b + KING_STEP[k]) && !in_frozen[b + KING_STEP[k]]) near[n++] = b + KING_STEP[k];
    for (int i = 0; i < n; ++i) {
        // With a second neighbour of b, or a neighbour of the first that
        // touches b not.
        for (int j = i + 1; j < n; ++j) {
            const int32_t set[3] = {b, near[i], near[j]};
            try_set(set, 3);
        }
        for (int k = 0; k < 8; ++k) {
            const int u = near[i] + KING_STEP[k];
            if (u == b || !holds_box(u) || in_frozen[u] || in_set(near, n, u)) continue;
            const int32_t set[3] = {b, near[i], u};
            try_set(set, 3);
        }
    }
}

}  // namespace

int conflicts_prepare() {
    release();
    patterns_kept = 0;
    pattern_head = static_cast<int32_t *>(zero_alloc(static_cast<size_t>(numbered) + 1, sizeof(int32_t)));
    if (pattern_head == nullptr) return 1;
    std::fill(pattern_head, pattern_head + numbered + 1, -1);
    // The store, from the budget: without it no patterns are kept.
    uint64_t room = budget_items(1, sizeof(PenaltyPattern));
    if (room > (uint64_t{1} << 16)) room = uint64_t{1} << 16;
    if (room >= 16) penalty_patterns = static_cast<PenaltyPattern *>(budget_alloc(&room, sizeof(PenaltyPattern), 16));
    pattern_room = penalty_patterns != nullptr ? static_cast<int>(room) : 0;
    return 0;
}

void conflicts_find(const Matching &m, int row) {
    if (pattern_room == 0 || patterns_kept >= pattern_room || box_count < 2 || !pattern_search_room()) return;
    const int b = box_square[row];
    if (in_frozen[b] || m.q[row] <= 0) return;
    int32_t set[GROUP_MAX] = {b};
    int n = 1, first = 0;
    for (int i = 0; i < n && n < GROUP_MAX; ++i) {
        const int x = set[i];
        const int column = m.q[box_at[x]] - 1;
        if (column < 0 || column >= columns) continue;
        add_blockers(x, column, set, &n);
        if (i == 0) first = n;
    }
    // Touching pairs have penalties of their own (penalties.cpp).
    if (first >= 2 && !touch(b, set[1])) try_set(set, 2);
    if (n > 2) try_set(set, n);
    // Within a cluster too large for a group, the sets of three that hold it.
    if (in_large_cluster(b)) try_triples(b);
}

}  // namespace bound_detail
}  // namespace soko
