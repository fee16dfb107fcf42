// Penalties of groups: the pairs' argument for three or four boxes. For a
// group G and a set S of as many targets, C(S) is the fewest pushes that
// bring G onto S with every other box taken off, from any square of the
// man, and M(S) the matching of G onto S over the plain distances. Any
// solution, cut down to G, brings G onto the targets it ends on while the
// others push at least their distances to theirs; so it makes at least
// min over S of (C(S) - M(S)) pushes more than the full matching, and
// groups with no box in common add up. When no S can be reached at all the
// group is dead wherever it stands.
//
// The search of a group is breadth first by pushes over the group's own
// board, from every region of the man. After each layer every set not yet
// reached costs at least one push more than the layer's depth, so the
// search ends once that can no longer lower the penalty; at its cap of
// positions it keeps what it proved by then. The groups met are kept in a
// table for the board (what they cost, or that they are unknown); the
// searches' positions are budgeted, a start plus a share per position
// looked up, so that a node does not get much dearer.
#include "bound/groups.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bound/internal.h"
#include "bound/walk.h"
#include "common/alloc.h"
#include "search/internal.h"

namespace soko {
namespace bound_detail {

int group_penalties = 0, group_deadlocks = 0;
uint64_t group_raises = 0;
bool groups_paid = false;

namespace {

using search_detail::DIR_STEP;

constexpr int STATE_CAP = 4000;
constexpr int QUEUE_CAP = 6 * STATE_CAP;  // positions met more than once included
constexpr int SEEN_BITS = 13, SEEN_SIZE = 1 << SEEN_BITS;
constexpr int TABLE_BITS = 16, TABLE_SIZE = 1 << TABLE_BITS;
constexpr int TABLE_FULL = TABLE_SIZE / 4 * 3;
// The searches' budget: positions searched may reach
// GROUP_FIRST plus one per GROUP_SHARE positions looked up (a position of
// theirs costs about a node of the search).
constexpr uint64_t GROUP_FIRST = 20000;
constexpr uint64_t GROUP_SHARE = 16;

struct GroupState {
    int16_t box[GROUP_MAX];  // sorted
    int16_t man;             // his smallest square
};
// A group met: its squares sorted (count of them), its penalty or unknown.
struct GroupEntry {
    int16_t box[GROUP_MAX];
    int16_t count;  // 0: empty
    int16_t penalty;
};
constexpr int16_t UNKNOWN = -1;

GroupEntry *table = nullptr;
int table_used = 0;
// Positions searched for whole groups (spent) and for the sets of
// conflicts.cpp (pattern_spent), each within a budget of its own; charge
// is the one of the search being made.
uint64_t spent = 0, pattern_spent = 0, positions = 0;
uint64_t *charge = &spent;

GroupState *queue = nullptr;
GroupState *seen_state = nullptr;  // by search stamp
uint32_t *seen_stamp = nullptr;
uint32_t stamp = 0;
uint32_t *reach = nullptr;  // by square, stamped
uint32_t reach_stamp = 0;
uint32_t *covered = nullptr;  // squares of the start regions, by search stamp
int32_t *flood = nullptr;
int32_t *target_of = nullptr;      // by square number: column, -1 for none
int32_t *drift_of = nullptr;       // by square number and box of the group
uint32_t *drift_stamp = nullptr;   // by square number, search stamp
constexpr int32_t DRIFT_UNKNOWN = INT32_MIN;
const uint16_t *start_rows[GROUP_MAX];  // distances of the group's start squares

int group_n = 0;
int16_t group_box[GROUP_MAX];

// The man's regions around a group's boxes, kept for the run (group_view):
// a slot per set of squares met, the last one put there.
constexpr int VIEW_BITS = 14, VIEW_SIZE = 1 << VIEW_BITS;
struct GroupView {
    uint64_t key;  // 0: empty
    int16_t region[4 * GROUP_MAX];
};
GroupView *views = nullptr;

void release() {
    release_stores(views, table, queue, seen_state, seen_stamp, reach, covered, flood, target_of, drift_of, drift_stamp);
}

// The man's squares from start with the group's boxes at box, stamped in
// reach; his smallest square. flood_count is their number.
int flood_count = 0;
int man_area(int start, const int16_t *box) {
    return walk_man(start, box, group_n, reach, reach_stamp, flood, &flood_count, [](int) { return false; });
}

// Walls never move, so which squares next to the boxes share a region of
// the man, with only the group on the board, is the same in every search
// that meets those squares. After a push he stands next to a box, and
// pushes are made from squares next to them, so a position needs no walk of
// his once its squares are known. Square d of box i, 4 i + d, holds the
// smallest square of its region, or -1 for a wall or a box.
const GroupView &group_view(const int16_t *box) {
    uint64_t key = static_cast<uint64_t>(group_n);
    for (int i = 0; i < group_n; ++i) key = key << 14 | static_cast<uint64_t>(box[i]);
    GroupView &v = views[(key * 0x9E3779B97F4A7C15ull) >> (64 - VIEW_BITS)];
    if (v.key == key) return v;
    v.key = key;
    int32_t near[4 * GROUP_MAX];
    for (int i = 0; i < 4 * group_n; ++i) near[i] = box[i / 4] + DIR_STEP[i % 4];
    view_regions(near, 4 * group_n, box, group_n, v.region, reach, reach_stamp, flood);
    return v;
}

uint32_t state_hash(const GroupState &s) {
    uint64_t key = static_cast<uint64_t>(s.man);
    for (int i = 0; i < group_n; ++i) key = key * 0x100000001B3ull + static_cast<uint64_t>(s.box[i]) + 1;
    return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - SEEN_BITS));
}

bool same_state(const GroupState &a, const GroupState &b) {
    if (a.man != b.man) return false;
    for (int i = 0; i < group_n; ++i)
        if (a.box[i] != b.box[i]) return false;
    return true;
}

// Notes the state as seen; false when it was.
bool first_visit(const GroupState &s) {
    uint32_t at = state_hash(s);
    for (;;) {
        if (seen_stamp[at] != stamp) {
            seen_stamp[at] = stamp;
            seen_state[at] = s;
            return true;
        }
        if (same_state(seen_state[at], s)) return false;
        at = (at + 1) & (SEEN_SIZE - 1);
    }
}

void sort_boxes(int16_t *box) {
    for (int i = 1; i < group_n; ++i)
        for (int j = i; j > 0 && box[j - 1] > box[j]; --j) std::swap(box[j - 1], box[j]);
}

// The cheapest matching of the group's boxes onto the targets (columns),
// over every order of them.
int match_of(const uint16_t *const *rows, const int *cols) {
    int perm[GROUP_MAX];
    for (int i = 0; i < group_n; ++i) perm[i] = i;
    int best = BOUND_INFINITE;
    do {
        int sum = 0;
        for (int i = 0; i < group_n && sum < best; ++i) {
            const uint16_t d = rows[i][cols[perm[i]]];
            sum = d == NO_DISTANCE ? BOUND_INFINITE : sum + d;
        }
        if (sum < best) best = sum;
    } while (std::next_permutation(perm, perm + group_n));
    return best;
}

// For box i of the group (its start square b) and a square y: the least
// of d(y, t) - d(b, t) over the targets y reaches, -BOUND_INFINITE when
// one of them is out of b's reach, BOUND_INFINITE when y reaches none.
// Made when first asked, by square number.
int drift(int i, int y) {
    const int ny = square_number[y];
    int32_t &m = drift_of[static_cast<size_t>(ny) * GROUP_MAX + i];
    if (drift_stamp[ny] != stamp) {
        drift_stamp[ny] = stamp;
        for (int j = 0; j < GROUP_MAX; ++j) drift_of[static_cast<size_t>(ny) * GROUP_MAX + j] = DRIFT_UNKNOWN;
    }
    if (m != DRIFT_UNKNOWN) return m;
    const uint16_t *dy = distance + static_cast<size_t>(ny) * columns;
    int best = BOUND_INFINITE;
    for (int t = 0; t < columns && best > -BOUND_INFINITE; ++t) {
        if (dy[t] == NO_DISTANCE) continue;
        const int v = start_rows[i][t] == NO_DISTANCE ? -BOUND_INFINITE : dy[t] - start_rows[i][t];
        if (v < best) best = v;
    }
    m = best;
    return m;
}

// How much a matching of the position onto any set S exceeds the start's
// onto S, at least: for every way of naming the position's boxes after the
// start's, the sum of their drifts; the most of those.
int least_gain(const GroupState &x) {
    int m[GROUP_MAX][GROUP_MAX];
    for (int i = 0; i < group_n; ++i)
        for (int j = 0; j < group_n; ++j) m[i][j] = drift(i, x.box[j]);
    // No box on a square that reaches no target: the most over the ways of
    // naming, box by box over the sets of the position's boxes named so
    // far, a way with a box cut off from a target counting -BOUND_INFINITE.
    bool cut_off = false;
    for (int j = 0; j < group_n; ++j) cut_off = cut_off || m[0][j] >= BOUND_INFINITE;
    if (!cut_off) {
        int most[1 << GROUP_MAX];
        const int all = (1 << group_n) - 1;
        most[0] = 0;
        for (int named = 1; named <= all; ++named) {
            const int i = __builtin_popcount(static_cast<unsigned>(named)) - 1;
            int best = -BOUND_INFINITE;
            for (int j = 0; j < group_n; ++j) {
                if (!(named >> j & 1) || most[named ^ (1 << j)] <= -BOUND_INFINITE || m[i][j] <= -BOUND_INFINITE) continue;
                const int v = most[named ^ (1 << j)] + m[i][j];
                if (v > best) best = v;
            }
            most[named] = best;
        }
        return most[all];
    }
    int perm[GROUP_MAX];
    for (int i = 0; i < group_n; ++i) perm[i] = i;
    int best = -BOUND_INFINITE;
    do {
        int sum = 0;
        for (int i = 0; i < group_n && sum > -BOUND_INFINITE && sum < BOUND_INFINITE; ++i) {
            const int v = m[i][perm[i]];
            sum = v <= -BOUND_INFINITE ? -BOUND_INFINITE : v >= BOUND_INFINITE ? BOUND_INFINITE : sum + v;
        }
        if (sum > best) best = sum;
    } while (best < BOUND_INFINITE && std::next_permutation(perm, perm + group_n));
    return best;
}

// The penalty of the group in group_box: min over S of C(S) - M(S), or
// what the search proved of it, or GROUP_DEAD. Every shortest solution of
// the group passes through each layer of the search: one of depth D in
// position x costs at least D + M_x(S), and M_x(S) - M(S) is at least
// least_gain(x). So after a layer of depth D is made, the penalty is at
// least the smaller of the best solution found and D plus the layer's least
// gain; once that is the best found, the search is done.
int search_group() {
    if (++stamp == 0) {
        std::memset(seen_stamp, 0, sizeof(uint32_t) * SEEN_SIZE);
        std::memset(covered, 0, sizeof(uint32_t) * GRID_SIZE);
        std::memset(drift_stamp, 0, sizeof(uint32_t) * (static_cast<size_t>(numbered) + 1));
        stamp = 1;
    }
    for (int i = 0; i < group_n; ++i)
        start_rows[i] = distance + static_cast<size_t>(square_number[group_box[i]]) * columns;
    GroupState start;
    for (int i = 0; i < group_n; ++i) start.box[i] = group_box[i];
    for (int i = group_n; i < GROUP_MAX; ++i) start.box[i] = 0;
    int tail = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (board[s] == CELL_WALL || covered[s] == stamp) continue;
            bool on_box = false;
            for (int i = 0; i < group_n; ++i) on_box = on_box || s == start.box[i];
            if (on_box) continue;
            start.man = static_cast<int16_t>(man_area(s, start.box));
            for (int q = 0; q < flood_count; ++q) covered[flood[q]] = stamp;
            if (tail < STATE_CAP && first_visit(start)) queue[tail++] = start;
        }
    // The start's boxes keep their order (the drifts name them so); the
    // positions found later are sorted.
    // Positions enter the queue with the man where the push left him, and
    // are named by his smallest square when taken out: one walk of his for
    // both, a position met twice is passed over then.
    if (tail == 0) return 0;
    const int starts = tail;
    int head = 0, depth = 0, layer_end = 0, visited = tail;
    int best = BOUND_INFINITE, proved = 0;
    int layer_gain = least_gain(start), next_gain = BOUND_INFINITE;
    for (;;) {
        if (head == layer_end) {
            if (head == tail) {
                *charge += static_cast<uint64_t>(head);
                return best >= BOUND_INFINITE ? GROUP_DEAD : best;
            }
            if (head > 0) {
                layer_gain = next_gain;
                next_gain = BOUND_INFINITE;
                ++depth;
            }
            const int reach_all = layer_gain >= BOUND_INFINITE ? BOUND_INFINITE
                                  : layer_gain <= -BOUND_INFINITE ? -BOUND_INFINITE
                                                                   : depth + layer_gain;
            if (reach_all >= best) {
                *charge += static_cast<uint64_t>(head);
                return best >= BOUND_INFINITE ? GROUP_DEAD : best;
            }
            if (reach_all > proved) proved = reach_all;
            layer_end = tail;
        }
        GroupState s = queue[head++];
        // A start walks the man's region; a later position, where a push
        // left him next to a box, takes it from the view of its squares.
        const GroupView *view = nullptr;
        if (head <= starts) {
            s.man = static_cast<int16_t>(man_area(s.man, s.box));
        } else {
            view = &group_view(s.box);
            const int on = s.man;
            for (int i = 0; i < 4 * group_n; ++i)
                if (s.box[i / 4] + DIR_STEP[i % 4] == on) s.man = view->region[i];
        }
        if (head > starts) {
            if (!first_visit(s)) continue;
            if (++visited > STATE_CAP) {
                // Out of room: what the layers made so far proved.
                *charge += static_cast<uint64_t>(head);
                return best < proved ? best : proved;
            }
        }
        int cols[GROUP_MAX];
        bool goal = true;
        for (int i = 0; i < group_n && goal; ++i) {
            cols[i] = target_of[square_number[s.box[i]]];
            goal = cols[i] >= 0;
        }
        if (goal) {
            const int m = match_of(start_rows, cols);
            if (m < BOUND_INFINITE && depth - m < best) best = depth - m;
        }
        // The pushes open to the man (his walk just made), and the positions they lead to.
        for (int which = 0; which < group_n; ++which) {
            const int box = s.box[which];
            for (int d = 0; d < 4; ++d) {
                const int dest = box + DIR_STEP[d];
                const bool from = view == nullptr ? reach[box - DIR_STEP[d]] == reach_stamp
                                                  : view->region[4 * which + ((d + 2) & 3)] == s.man;
                if (!from || board[dest] == CELL_WALL || box_allowed[dest] != 1)
                    continue;
                bool blocked = false;
                for (int i = 0; i < group_n; ++i) blocked = blocked || dest == s.box[i];
                if (blocked) continue;
                if (tail >= QUEUE_CAP) {
                    *charge += static_cast<uint64_t>(head);
                    return best < proved ? best : proved;
                }
                GroupState next = s;
                next.box[which] = static_cast<int16_t>(dest);
                sort_boxes(next.box);
                next.man = static_cast<int16_t>(box);
                queue[tail++] = next;
                const int gain = least_gain(next);
                if (gain < next_gain) next_gain = gain;
            }
        }
    }
}

uint32_t entry_hash(const int16_t *box, int n) {
    uint64_t key = static_cast<uint64_t>(n);
    for (int i = 0; i < n; ++i) key = key * 0x100000001B3ull + static_cast<uint64_t>(box[i]) + 1;
    return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - TABLE_BITS));
}

}  // namespace

int groups_prepare() {
    release();
    group_penalties = group_deadlocks = 0;
    groups_paid = false;
    table_used = 0;
    spent = pattern_spent = positions = 0;
    const size_t n = static_cast<size_t>(numbered);
    table = static_cast<GroupEntry *>(zero_alloc(TABLE_SIZE, sizeof(GroupEntry)));
    views = static_cast<GroupView *>(zero_alloc(VIEW_SIZE, sizeof(GroupView)));
    queue = static_cast<GroupState *>(zero_alloc(QUEUE_CAP + 1, sizeof(GroupState)));
    seen_state = static_cast<GroupState *>(zero_alloc(SEEN_SIZE, sizeof(GroupState)));
    seen_stamp = static_cast<uint32_t *>(zero_alloc(SEEN_SIZE, sizeof(uint32_t)));
    reach = static_cast<uint32_t *>(zero_alloc(GRID_SIZE, sizeof(uint32_t)));
    covered = static_cast<uint32_t *>(zero_alloc(GRID_SIZE, sizeof(uint32_t)));
    flood = static_cast<int32_t *>(zero_alloc(n + 1, sizeof(int32_t)));
    target_of = static_cast<int32_t *>(zero_alloc(n + 1, sizeof(int32_t)));
    drift_of = static_cast<int32_t *>(zero_alloc((n + 1) * GROUP_MAX, sizeof(int32_t)));
    drift_stamp = static_cast<uint32_t *>(zero_alloc(n + 1, sizeof(uint32_t)));
    if (table == nullptr || views == nullptr || queue == nullptr || seen_state == nullptr || seen_stamp == nullptr || reach == nullptr ||
        covered == nullptr || flood == nullptr || target_of == nullptr ||
        drift_of == nullptr || drift_stamp == nullptr) {
        release();
        return 1;
    }
    stamp = reach_stamp = 0;
    int column = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (square_number[s] < 0) continue;
            const bool target = board[s] == CELL_TARGET || board[s] == CELL_BOX_ON_TARGET;
            target_of[square_number[s]] = target ? column : -1;
            column += target;
        }
    return 0;
}

void group_note_position() { ++positions; }

namespace {
bool allowed_in(const uint64_t *used, int cap) {
    return *used + static_cast<uint64_t>(cap) <= GROUP_FIRST + positions / GROUP_SHARE;
}
}  // namespace

bool search_allowed(int cap) { return allowed_in(&spent, cap); }

bool groups_worth_looking() {
    return table != nullptr && (groups_paid || (table_used < TABLE_FULL && search_allowed(STATE_CAP)));
}

bool pattern_search_room() { return table != nullptr && table_used < TABLE_FULL && allowed_in(&pattern_spent, STATE_CAP); }

int group_penalty(const int32_t *squares, int count, bool *searched) {
    charge = searched != nullptr ? &pattern_spent : &spent;
    if (searched != nullptr) *searched = false;
    if (table == nullptr || count < 2 || count > GROUP_MAX) return 0;
    int16_t box[GROUP_MAX];
    for (int i = 0; i < count; ++i) box[i] = static_cast<int16_t>(squares[i]);
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && box[j - 1] > box[j]; --j) std::swap(box[j - 1], box[j]);
    uint32_t at = entry_hash(box, count);
    for (;;) {
        GroupEntry &e = table[at];
        if (e.count == 0) break;
        if (e.count == count && std::memcmp(e.box, box, sizeof(int16_t) * count) == 0)
            return e.penalty == UNKNOWN ? 0 : e.penalty;
        at = (at + 1) & (TABLE_SIZE - 1);
    }
    // Not met before: searched while the budget and the table have room.
    if (table_used >= TABLE_FULL || !allowed_in(charge, STATE_CAP)) return 0;
    group_n = count;
    for (int i = 0; i < count; ++i) group_box[i] = box[i];
    const int found = search_group();
    if (searched != nullptr) *searched = true;
    GroupEntry &e = table[at];
    for (int i = 0; i < GROUP_MAX; ++i) e.box[i] = i < count ? box[i] : 0;
    e.count = static_cast<int16_t>(count);
    e.penalty = static_cast<int16_t>(found == GROUP_DEAD || found == UNKNOWN ? found : found > 1000 ? 1000 : found);
    ++table_used;
    if (searched == nullptr && found == GROUP_DEAD) ++group_deadlocks;
    else if (searched == nullptr && found > 0) ++group_penalties;
    return e.penalty == UNKNOWN ? 0 : e.penalty;
}

}  // namespace bound_detail
}  // namespace soko
