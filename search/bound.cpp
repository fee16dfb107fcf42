// Push distances of a lone box and the minimum-cost matching of boxes to
// targets over them (Hungarian algorithm, repaired one row at a time).
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "common/alloc.h"
#include "hash/keys.h"
#include "search/bound.h"
#include "search/bound_internal.h"
#include "search/internal.h"

namespace soko {

uint64_t bound_cutoffs = 0;
int bound_cut_limit = BOUND_INFINITE;
int bound_check_table = 0;

namespace bound_detail {

// Two directions of one numbering: box number by square, and square by box number from 1. The
// number is also the box's row in the matching, so box_square must follow a moved box before its
// costs are read.
int16_t box_at[GRID_SIZE];
int32_t box_square[GRID_SIZE + 1];
// Aligned to 2 MiB so that large pages can cover it from its first byte.
alignas(1 << 21) BoundMemo bound_memo[1u << BOUND_MEMO_BITS];
uint32_t bound_generation = 0;


// Boxes frozen on targets on the current line: they never move again, so
// the distances of the others are those with walls on their squares.
uint8_t in_frozen[GRID_SIZE];
// Used as a stack: drop_frozen takes off the newest entries, so additions have to be undone in
// reverse order.
int32_t frozen_list[GRID_SIZE];
int frozen_count = 0;
uint64_t frozen_key = 0;
int32_t frozen_found[GRID_SIZE];

// Adds the boxes to the frozen ones; returns how many were new.
int add_frozen(const int32_t *squares, int count) {
    // Boxes already in the set are skipped, so the result can be smaller than count. It is the
    // number to hand to drop_frozen to undo this call.
    int added = 0;
    for (int i = 0; i < count; ++i) {
        const int q = squares[i];
        if (in_frozen[q]) continue;
        in_frozen[q] = 1;
        frozen_list[frozen_count++] = q;
        frozen_key ^= box_keys[q];
        ++added;
    }
    return added;
}

// XOR with the same key a second time cancels it, so frozen_key returns to its value before the
// boxes were added.
void drop_frozen(int added) {
    for (int i = 0; i < added; ++i) {
        const int q = frozen_list[--frozen_count];
        in_frozen[q] = 0;
        frozen_key ^= box_keys[q];
    }
}

// Rebuilds the frozen set from the board and box_square, forgetting what the current line had
// collected. The plain table serves when nothing is frozen or no frozen table can be had: walls
// only lengthen paths, so its distances are still lower bounds.
const uint16_t *position_table() {
    drop_frozen(frozen_count);
    for (int i = 1; i <= box_count; ++i) {
        const int q = box_square[i];
        int count;
        if (board[q] == CELL_BOX_ON_TARGET && !in_frozen[q] && freeze_test(q, frozen_found, &count) == 2)
            add_frozen(frozen_found, count);
    }
    const uint16_t *table = frozen_count > 0 ? frozen_table(frozen_list, frozen_count, frozen_key) : nullptr;
    return table != nullptr ? table : plain_table();
}

// Expects level 0 as bound_of_board left it, with its bound passed in. Without frozen boxes, or
// with an infinite bound, that bound comes back unchanged; otherwise level 0 is solved again on
// the frozen boxes' table.
int start_frozen(int bound) {
    drop_frozen(frozen_count);
    for (int i = 1; i <= box_count && bound < BOUND_INFINITE; ++i) {
        const int q = box_square[i];
        int count;
        if (board[q] == CELL_BOX_ON_TARGET && !in_frozen[q] && freeze_test(q, frozen_found, &count) == 2)
            add_frozen(frozen_found, count);
    }
    if (frozen_count == 0 || bound >= BOUND_INFINITE) return bound;
    const Matching root = level_matching(0);
    // Level 0 is its own parent here, so when no frozen table is available it keeps the table it
    // has.
    return solve_with_frozen(root, root);
}

// The matching of child with the frozen boxes' table, after new ones froze.
int solve_with_frozen(const Matching &parent, const Matching &child) {
    // New walls can change the costs of many rows at once, so the matching is solved from scratch
    // instead of being repaired in one row. Without a table for this set the parent's table stays
    // in use.
    const uint16_t *table = bound_detail::frozen_table(frozen_list, frozen_count, frozen_key);
    *child.table = table != nullptr ? table : *parent.table;
    return bound_detail::solve_matching(child);
}

// Bound after box number moved was pushed to dest. The board and box_square must already show the
// push. The freeze test comes before the memo because newly frozen boxes have to join the set even
// when the bound is remembered; out.added is the count to drop when the push is taken back.
ChildBound child_bound(const Matching &parent, const Matching &child, int moved, int dest, uint64_t key,
                       uint32_t check) {
    ChildBound out{0, 0, false, false};
    BoundMemo &known = bound_memo_at(key);
    int frozen_boxes;
    const int freeze = freeze_test(dest, frozen_found, &frozen_boxes);
    if (freeze == 1) {
        // A dead position gets neither a matching nor a memo entry, so child must not be used as a
        // parent.
        out.bound = BOUND_INFINITE;
        out.dead = true;
    } else if (freeze == 2 && (out.added = add_frozen(frozen_found, frozen_boxes)) > 0) {
        out.bound = solve_with_frozen(parent, child);
        bound_memo_keep(known, key, check, out.bound);
    } else if (bound_memo_holds(known, key, check)) {
        out.bound = known.bound;
        // Only the number is known: child's matching has not been filled in, and it must be made
        // before children can be repaired from it.
        out.known = true;
    } else {
        out.bound = repair_matching(parent, child, moved);
        bound_memo_keep(known, key, check, out.bound);
    }
    return out;
}

}  // namespace bound_detail

namespace {

using search_detail::DIR_STEP;

// Far above what sums of 16-bit distances reach here. The tests compare with half of it, so values
// from there up mean that no edge was found.
constexpr int64_t NO_PATH = INT64_C(1) << 60;

// Squares of the area in use that are not wall, numbered; -1 elsewhere.
int32_t square_number[GRID_SIZE];
int numbered = 0;
int columns = 0;  // targets, the size of the square matching
uint16_t *distance = nullptr;  // [square number * columns + target], boxes removed
int32_t *target_square = nullptr;  // by column

// Scratch of the distance searches, kept for tables of frozen boxes.
int32_t *queue = nullptr;  // states, then the square of each number
// Four entries for the sides of each numbered square; -1 means not reached yet.
int32_t *state_dist = nullptr;

// Tables with the boxes frozen on targets as walls, named by the XOR of
// the box keys of their squares.
constexpr int FROZEN_SLOTS = 4096;
constexpr size_t FROZEN_POOL_BYTES = size_t{1} << 26;
uint64_t cache_key[FROZEN_SLOTS];
int32_t cache_at[FROZEN_SLOTS];  // table number + 1, 0: empty
uint16_t *frozen_pool = nullptr;
int frozen_tables = 0, frozen_room = 0;

// Work space of one augmentation.
int64_t *min_slack = nullptr;
// For each column, the tree column through which its smallest slack was found; augment walks these
// links back to flip the path.
int32_t *via = nullptr;
uint8_t *in_tree = nullptr;

// The matchings of the levels, and the table each was made with.
int64_t *store64 = nullptr;
int32_t *store32 = nullptr;
const uint16_t **store_tables = nullptr;
int levels_reserved = 0;
int64_t *cache64 = nullptr;
int32_t *cache32 = nullptr;
const uint16_t **cache_tables = nullptr;

// A matching takes two arrays of columns + 1 entries from each store, with index 0 kept for the
// virtual column. The 32-bit part has one more entry, for the cost.
inline int stride64() { return 2 * (columns + 1); }
inline int stride32() { return 2 * (columns + 1) + 1; }

// Pointers are cleared so that a later call frees nothing twice. The slots of the frozen tables
// are emptied too, since those tables belong to the old board and their memory is gone.
void release() {
    std::free(distance);
    std::free(target_square);
    std::free(queue);
    std::free(state_dist);
    std::free(frozen_pool);
    target_square = nullptr;
    queue = nullptr;
    state_dist = nullptr;
    frozen_pool = nullptr;
    frozen_tables = frozen_room = 0;
    for (int32_t &a : cache_at) a = 0;
    std::free(min_slack);
    std::free(via);
    std::free(in_tree);
    std::free(store64);
    std::free(store32);
    std::free(store_tables);
    store_tables = nullptr;
    std::free(cache64);
    std::free(cache32);
    std::free(cache_tables);
    cache64 = nullptr;
    cache32 = nullptr;
    cache_tables = nullptr;
    distance = nullptr;
    min_slack = nullptr;
    via = nullptr;
    in_tree = nullptr;
    store64 = nullptr;
    store32 = nullptr;
    levels_reserved = 0;
}

// For each square, which of its four sides the man can walk between while a
// box stands on it: side_group[s * 4 + d] is the smallest side of d's group,
// -1 for a wall side.
int8_t *side_group = nullptr;
// A square counts as reached when its entry equals stamp, so raising stamp forgets the previous
// search without clearing the array.
uint32_t *reach_stamp = nullptr;
uint32_t stamp = 0;

// Follows the links to the side that points to itself, the representative of the group.
int find_group(int8_t *g, int d) {
    while (g[d] != d) d = g[d];
    return d;
}

// The larger representative is linked to the smaller, which is what makes the smallest side the
// name of the group.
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
    // Stamping the blocked square keeps the search from entering it. Only walls and this square
    // stop the man; other boxes are ignored, as the distances are those of a lone box.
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

// Joins sides by the cheap corner test first, and floods the board only for sides that are still
// apart.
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
        // Only later sides need a look, as pairs with earlier ones were settled in their turn. The
        // search is skipped when all of them are already in d's group.
        bool apart = false;
        for (int e = d + 1; e < 4; ++e)
            if (open[e] && find_group(g, e) != find_group(g, d)) apart = true;
        if (!apart) continue;
        reach_around(s + DIR_STEP[d], s, queue);
        for (int e = d + 1; e < 4; ++e)
            if (open[e] && reach_stamp[s + DIR_STEP[e]] == stamp) join(g, d, e);
    }
    // Replaces links by representatives, so that two sides can be compared directly. Closed sides
    // get -1 and cannot match an open one.
    for (int d = 0; d < 4; ++d) g[d] = open[d] ? static_cast<int8_t>(find_group(g, d)) : -1;
}

// Backward breadth-first search of pulls from the target: a state is a box
// square and the side the man stands on; the man moves between the sides
// of one group for free.
void distances_to(int target, int column, uint16_t *table) {
    // Fills one column of the table. Pulling backwards from the target finds the distances from
    // all squares in a single search, and a state is entered at its first, smallest distance.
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
    // The man may end on whichever side the last push came from, so all open sides of the target
    // start at 0.
    for (int d = 0; d < 4; ++d)
        if (side_group[4 * square_number[target] + d] >= 0) reach(target, d, 0);
    while (head < tail) {
        const int state = queue[head++];
        const int32_t k = state_dist[state];
        const int d = state & 3;
        // The square of a state's number stands after the queue's states.
        const int s = queue[4 * numbered + (state >> 2)];
        const int man = s + DIR_STEP[d];
        const int behind = man + DIR_STEP[d];
        // In a pull the man steps from his square to the one behind and the box takes his place.
        // Both must allow it: with the box on column 5 and the man on 4, column 3 must be no wall,
        // and the box comes to 4 one push further away.
        if (board[behind] == CELL_WALL || box_allowed[man] == 0) continue;
        reach(man, d, k + 1);
    }
    // Takes the best of the four sides, as if the man could start where he likes. That can only
    // make the distance smaller, so it remains a lower bound.
    for (int i = 0; i < numbered; ++i) {
        int32_t best = -1;
        for (int d = 0; d < 4; ++d) {
            const int32_t k = state_dist[4 * i + d];
            if (k >= 0 && (best < 0 || k < best)) best = k;
        }
        table[static_cast<size_t>(i) * columns + column] =
            best < 0 || best >= NO_DISTANCE ? NO_DISTANCE : static_cast<uint16_t>(best);
    }
}

// Every column of the table, for the walls as they stand on the board.
void fill_table(uint16_t *table) {
    // The groups depend on the walls, so they are made again for each table. Squares turned into
    // walls for a frozen box keep their number and their row, which leaves the layout of all
    // tables the same.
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
        // The frozen box stands on this target already, so it costs nothing and the matching can
        // still place it.
        table[static_cast<size_t>(square_number[t]) * columns + column] = 0;
    }
}

// Reads the box's current square, so a changed box_square alone changes the row.
inline const uint16_t *row_costs(const uint16_t *table, int row) {
    return table + static_cast<size_t>(square_number[bound_detail::box_square[row]]) * columns;
}

// Finds the cheapest augmenting path from the free row and flips it; 0 when
// no free column can be reached.
int augment(const bound_detail::Matching &m, int row) {
    // p gives the row that holds a column and q the column of a row, 0 meaning none. Potentials u
    // and v keep the reduced costs of matched rows from going negative, which is what makes the
    // path found the cheapest.
    const uint16_t *const table = *m.table;
    const int k = columns;
    int64_t *u = m.u, *v = m.v;
    int32_t *p = m.p, *q = m.q;
    for (int j = 0; j <= k; ++j) {
        min_slack[j] = NO_PATH;
        in_tree[j] = 0;
    }
    // The free row enters through virtual column 0, so the search and the flip need no special
    // case for the start.
    p[0] = row;
    int j0 = 0;
    do {
        in_tree[j0] = 1;
        const int i0 = p[j0];
        int64_t delta = NO_PATH;
        int j1 = 0;
        const int64_t ui = u[i0];
        // Rows above box_count stand for missing boxes and cost 0 everywhere. They make the
        // matching square, so that targets may be left over.
        if (i0 <= box_count) {
            const uint16_t *cost = row_costs(table, i0);
            for (int j = 1; j <= k; ++j) {
                if (in_tree[j]) continue;
                if (cost[j - 1] != NO_DISTANCE) {
                    const int64_t slack = cost[j - 1] - ui - v[j];
                    if (slack < min_slack[j]) {
                        min_slack[j] = slack;
                        via[j] = j0;
                    }
                }
                if (min_slack[j] < delta) {
                    delta = min_slack[j];
                    j1 = j;
                }
            }
        } else {
            for (int j = 1; j <= k; ++j) {
                if (in_tree[j]) continue;
                const int64_t slack = -ui - v[j];
                if (slack < min_slack[j]) {
                    min_slack[j] = slack;
                    via[j] = j0;
                }
                if (min_slack[j] < delta) {
                    delta = min_slack[j];
                    j1 = j;
                }
            }
        }
        // No column outside the tree can be reached, so the row stays unmatched and the bound is
        // infinite.
        if (delta >= NO_PATH / 2) return 0;
        for (int j = 0; j <= k; ++j) {
            if (in_tree[j]) {
                // Raising the rows and lowering the columns of the tree by delta keeps its edges
                // at slack 0 and brings the nearest outside column to 0 as well.
                u[p[j]] += delta;
                v[j] -= delta;
            } else if (min_slack[j] < NO_PATH / 2) {
                min_slack[j] -= delta;
            }
        }
        j0 = j1;
    } while (p[j0] != 0);
    // If row 3 reached free column 2 through column 1 held by row 1, then row 1 moves to column 2
    // and row 3 takes column 1.
    do {
        const int j1 = via[j0];
        p[j0] = p[j1];
        q[p[j0]] = j0;
        j0 = j1;
    } while (j0 != 0);
    return 1;
}

// Adds the table's distances for real boxes only, since the filling rows cost nothing. It needs a
// complete matching: an unmatched row would have column 0.
int matching_cost(const bound_detail::Matching &m) {
    int total = 0;
    for (int i = 1; i <= box_count; ++i) total += row_costs(*m.table, i)[m.q[i] - 1];
    *m.cost = total;
    return total;
}

}  // namespace

namespace bound_detail {

// Numbers the boxes row by row. Entries of box_at for squares without a box are not cleared, so
// they mean nothing.
void boxes_from_board() {
    int number = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (board[s] == CELL_BOX || board[s] == CELL_BOX_ON_TARGET) {
                ++number;
                box_at[s] = static_cast<int16_t>(number);
                box_square[number] = s;
            }
        }
}

// Growing moves the arrays, so a Matching obtained earlier from level_matching points to freed
// memory afterwards and must be fetched again. On failure the old levels stay as they were.
int reserve_levels(int count) {
    if (count <= levels_reserved) return 0;
    // At least doubles, so that repeated small requests copy rarely: with 2 levels reserved,
    // asking for 3 gives 4.
    int grown = levels_reserved * 2 > count ? levels_reserved * 2 : count;
    int64_t *n64 = static_cast<int64_t *>(zero_alloc(static_cast<size_t>(grown) * stride64(), sizeof(int64_t)));
    int32_t *n32 = static_cast<int32_t *>(zero_alloc(static_cast<size_t>(grown) * stride32(), sizeof(int32_t)));
    const uint16_t **nt = static_cast<const uint16_t **>(zero_alloc(static_cast<size_t>(grown), sizeof(uint16_t *)));
    if (n64 == nullptr || n32 == nullptr || nt == nullptr) {
        std::free(n64);
        std::free(n32);
        std::free(nt);
        return 1;
    }
    if (levels_reserved > 0) {
        std::memcpy(n64, store64, sizeof(int64_t) * levels_reserved * stride64());
        std::memcpy(n32, store32, sizeof(int32_t) * levels_reserved * stride32());
        std::memcpy(nt, store_tables, sizeof(uint16_t *) * levels_reserved);
    }
    std::free(store64);
    std::free(store32);
    std::free(store_tables);
    store64 = n64;
    store32 = n32;
    store_tables = nt;
    levels_reserved = grown;
    return 0;
}

// The store is made at first use and freed by release(), because its strides depend on the number
// of targets of the current board.
Matching cached_matching(int slot) {
    if (cache64 == nullptr) {
        cache64 = static_cast<int64_t *>(zero_alloc(static_cast<size_t>(CACHED_MATCHINGS) * stride64(), sizeof(int64_t)));
        cache32 = static_cast<int32_t *>(zero_alloc(static_cast<size_t>(CACHED_MATCHINGS) * stride32(), sizeof(int32_t)));
        cache_tables = static_cast<const uint16_t **>(zero_alloc(CACHED_MATCHINGS, sizeof(uint16_t *)));
        if (cache64 == nullptr || cache32 == nullptr || cache_tables == nullptr) std::exit(1);  // reported
    }
    int64_t *a = cache64 + static_cast<size_t>(slot) * stride64();
    int32_t *c = cache32 + static_cast<size_t>(slot) * stride32();
    return Matching{a, a + columns + 1, c, c + columns + 1, c + 2 * (columns + 1), cache_tables + slot};
}

// Relies on the layout of a matching: v follows u, and q and the cost follow p, so two copies take
// it whole.
void copy_matching(const Matching &from, const Matching &to) {
    const size_t n = static_cast<size_t>(columns) + 1;
    std::memcpy(to.u, from.u, sizeof(int64_t) * 2 * n);
    std::memcpy(to.p, from.p, sizeof(int32_t) * (2 * n + 1));
    *to.table = *from.table;
}

// A view into the store, not a copy. The level must be below levels_reserved.
Matching level_matching(int level) {
    int64_t *a = store64 + static_cast<size_t>(level) * stride64();
    int32_t *b = store32 + static_cast<size_t>(level) * stride32();
    return Matching{a, a + columns + 1, b, b + columns + 1, b + 2 * (columns + 1), store_tables + level};
}

// Expects the matching's table to be set. With distances (1, 4) and (2, 9) to two targets, box 1
// first takes column 1; box 2 then sends it to column 2, for 4 + 2 = 6 instead of 1 + 9 = 10.
int solve_matching(const Matching &m) {
    if (box_count > columns || columns == 0) return BOUND_INFINITE;
    for (int j = 0; j <= columns; ++j) {
        m.u[j] = 0;
        m.v[j] = 0;
        m.p[j] = 0;
        m.q[j] = 0;
    }
    for (int i = 1; i <= columns; ++i)
        if (!augment(m, i)) return BOUND_INFINITE;
    return matching_cost(m);
}

// Only the row of the moved box has new costs, so one augmentation is enough where a full solution
// needs one per column. The old potentials still fit the other rows, and augment corrects the free
// row's own in its first step.
int repair_matching(const Matching &parent, const Matching &child, int row) {
    const size_t n = static_cast<size_t>(columns) + 1;
    std::memcpy(child.u, parent.u, sizeof(int64_t) * 2 * n);
    // The cost is not copied; matching_cost writes it when the repair succeeds.
    std::memcpy(child.p, parent.p, sizeof(int32_t) * 2 * n);
    *child.table = *parent.table;
    const int old_column = child.q[row];
    child.p[old_column] = 0;
    child.q[row] = 0;
    if (!augment(child, row)) return BOUND_INFINITE;
    return matching_cost(child);
}

}  // namespace bound_detail

namespace bound_detail {
void advise_large_pages(void *from, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only the whole 2 MiB pages inside qualify.
    constexpr uintptr_t LARGE_PAGE = uintptr_t{1} << 21;
    // The start is rounded up and the end down: 4 MiB from address 3 MiB leave the range from 4 to
    // 6 MiB.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(from) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(from) + bytes) & ~(LARGE_PAGE - 1);
    // The result is ignored because this is only advice: a refusal affects speed, not results.
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)from;
    (void)bytes;
#endif
}
}  // namespace bound_detail

// To be called again when the walls, targets or area change, after the allowed squares are marked.
// Returns 1 when memory runs out. The sizes are counted first, as all the arrays and strides
// depend on them.
int bound_prepare() {
    static bool advised = false;
    if (!advised) {
        // Lookups land anywhere in the memos; with small pages most would
        // also miss the address translation cache.
        bound_detail::advise_large_pages(bound_detail::bound_memo, sizeof bound_detail::bound_memo);
        advised = true;
    }
    ++bound_detail::bound_generation;
    release();
    std::free(side_group);
    std::free(reach_stamp);
    side_group = nullptr;
    reach_stamp = nullptr;
    numbered = 0;
    columns = 0;
    for (int s = 0; s < GRID_SIZE; ++s) square_number[s] = -1;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (board[s] == CELL_WALL) continue;
            square_number[s] = numbered++;
            if (board[s] == CELL_TARGET || board[s] == CELL_BOX_ON_TARGET) ++columns;
        }
    const size_t k = static_cast<size_t>(columns) + 1;
    // The extra elements here and below keep the requests above zero bytes even with no squares or
    // targets.
    side_group = static_cast<int8_t *>(zero_alloc(4 * static_cast<size_t>(numbered) + 4, 1));
    reach_stamp = static_cast<uint32_t *>(zero_alloc(GRID_SIZE, sizeof(uint32_t)));
    distance = static_cast<uint16_t *>(zero_alloc(static_cast<size_t>(numbered) * columns + 1, sizeof(uint16_t)));
    target_square = static_cast<int32_t *>(zero_alloc(k, sizeof(int32_t)));
    min_slack = static_cast<int64_t *>(zero_alloc(k, sizeof(int64_t)));
    via = static_cast<int32_t *>(zero_alloc(k, sizeof(int32_t)));
    in_tree = static_cast<uint8_t *>(zero_alloc(k, 1));
    // A state is queued once, so a distance search uses at most the first 4 * numbered entries and
    // leaves the squares stored behind them intact.
    queue = static_cast<int32_t *>(zero_alloc(5 * static_cast<size_t>(numbered) + GRID_SIZE, sizeof(int32_t)));
    state_dist = static_cast<int32_t *>(zero_alloc(4 * static_cast<size_t>(numbered) + 4, sizeof(int32_t)));
    if (side_group == nullptr || reach_stamp == nullptr || distance == nullptr || min_slack == nullptr ||
        via == nullptr || in_tree == nullptr || queue == nullptr || state_dist == nullptr || target_square == nullptr)
        return 1;
    stamp = 0;
    int32_t *square_of = queue + 4 * numbered;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (square_number[s] >= 0) square_of[square_number[s]] = s;
        }
    // Columns are numbered in the same row by row order in which the targets are met, and a column
    // stays with its target until the next preparation.
    int column = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int s = square_index(r, c);
            if (board[s] == CELL_TARGET || board[s] == CELL_BOX_ON_TARGET) target_square[column++] = s;
        }
    fill_table(distance);
    const size_t table_bytes = sizeof(uint16_t) * (static_cast<size_t>(numbered) * columns + 1);
    // With 400 squares and 50 targets a table takes 40002 bytes, so 1677 fit in the pool.
    frozen_room = static_cast<int>(FROZEN_POOL_BYTES / table_bytes);
    // At most half of the slots can fill up, so the probing in frozen_table comes to an empty slot
    // and ends.
    if (frozen_room > FROZEN_SLOTS / 2) frozen_room = FROZEN_SLOTS / 2;
    return bound_detail::reserve_levels(2);
}

// target is a column number, not a square. Walls, squares outside the area and bad columns give
// NO_DISTANCE; frozen boxes are not considered.
int bound_distance(int square, int target) {
    if (square < 0 || square >= GRID_SIZE || square_number[square] < 0 || target < 0 || target >= columns)
        return NO_DISTANCE;
    return distance[static_cast<size_t>(square_number[square]) * columns + target];
}

int bound_target_count() { return columns; }

namespace bound_detail {

const uint16_t *plain_table() { return distance; }

// Finds the table of a frozen set or makes it; key must be the XOR of the squares' box keys. A
// null result means that there is no room, and callers then go on with a weaker table.
const uint16_t *frozen_table(const int32_t *squares, int count, uint64_t key) {
    if (count == 0) return distance;
    uint32_t slot = static_cast<uint32_t>(key) & (FROZEN_SLOTS - 1);
    while (cache_at[slot] != 0) {
        // The key alone identifies the set; the squares are not compared.
        if (cache_key[slot] == key) return frozen_pool + static_cast<size_t>(cache_at[slot] - 1) * (static_cast<size_t>(numbered) * columns + 1);
        slot = (slot + 1) & (FROZEN_SLOTS - 1);
    }
    // Tables are not replaced when the pool is full; those present remain usable until release().
    if (frozen_tables >= frozen_room) return nullptr;
    if (frozen_pool == nullptr) {
        frozen_pool = static_cast<uint16_t *>(std::malloc(static_cast<size_t>(frozen_room) * sizeof(uint16_t) *
                                                          (static_cast<size_t>(numbered) * columns + 1)));
        if (frozen_pool == nullptr) {
            // Without this, later calls would try the same failed allocation again.
            frozen_room = 0;
            return nullptr;
        }
    }
    uint16_t *table = frozen_pool + static_cast<size_t>(frozen_tables) * (static_cast<size_t>(numbered) * columns + 1);
    int32_t saved[4096];
    const int kept = count < 4096 ? count : 4096;
    for (int i = 0; i < kept; ++i) {
        saved[i] = board[squares[i]];
        // fill_table reads walls from the board, so the frozen boxes are walls while it runs. The
        // saved cells must go back before the search looks at the board again.
        board[squares[i]] = CELL_WALL;
    }
    fill_table(table);
    for (int i = 0; i < kept; ++i) board[squares[i]] = saved[i];
    cache_key[slot] = key;
    cache_at[slot] = ++frozen_tables;
    return table;
}

}  // namespace bound_detail

// Leaves the numbered boxes and a solved level 0 behind, which start_frozen can then refine.
// Frozen boxes are not taken into account yet.
int bound_of_board() {
    bound_detail::boxes_from_board();
    const bound_detail::Matching m = bound_detail::level_matching(0);
    *m.table = distance;
    return bound_detail::solve_matching(m);
}

int bound_moves_of_board() {
    const int pushes = bound_of_board();
    // An infinite bound must stay recognisable, so nothing is added to it, and a bound of 0 needs
    // no walk to a box.
    if (pushes >= BOUND_INFINITE || pushes == 0) return pushes;
    // A push is also a move of the man, so the walk comes on top: 10 pushes and 3 steps give 13.
    return pushes + bound_detail::man_steps_to_boxes(square_index(man_row, man_col));
}

}  // namespace soko
