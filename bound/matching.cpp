// The minimum-cost matching of boxes to targets over the push distances
// (Hungarian algorithm), repaired one row at a time after a push, and the
// matchings kept for the levels of the search and beside them.
#include <cstdlib>
#include <cstring>

#include "bound/bound.h"
#include "bound/internal.h"
#include "common/alloc.h"

namespace soko {
namespace bound_detail {

int cache_count = 0;

namespace {

constexpr int64_t NO_PATH = INT64_C(1) << 60;

// Work space of one augmentation.
int64_t *min_slack = nullptr;
int32_t *via = nullptr;
uint8_t *in_tree = nullptr;
int32_t *tree_columns = nullptr;

// The matchings of the levels, and the table each was made with.
int64_t *store64 = nullptr;
int32_t *store32 = nullptr;
const uint16_t **store_tables = nullptr;
int levels_reserved = 0;
int64_t *cache64 = nullptr;
int32_t *cache32 = nullptr;
const uint16_t **cache_tables = nullptr;

inline int stride64() { return 2 * (columns + 1); }
inline int stride32() { return 2 * (columns + 1) + 1; }

void release() {
    std::free(min_slack);
    std::free(via);
    std::free(in_tree);
    std::free(tree_columns);
    std::free(store64);
    std::free(store32);
    std::free(store_tables);
    std::free(cache64);
    std::free(cache32);
    std::free(cache_tables);
    min_slack = nullptr;
    via = nullptr;
    in_tree = nullptr;
    tree_columns = nullptr;
    store64 = nullptr;
    store32 = nullptr;
    store_tables = nullptr;
    cache64 = nullptr;
    cache32 = nullptr;
    cache_tables = nullptr;
    cache_count = 0;
    levels_reserved = 0;
}

// Finds the cheapest augmenting path from the free row and flips it; 0 when
// no free column can be reached. A Dijkstra search over the columns with
// the lengths from the start kept as they are: the potentials change once,
// at the end, for the columns reached (min_slack holds, for a column in the
// tree, the length at which it was reached). Of the columns nearest, a free
// one is taken first, which ends the search: any of them keeps the matching
// of least cost, and ties are many.
int augment(const Matching &m, int row) {
    const uint16_t *const table = *m.table;
    const int k = columns;
    int64_t *u = m.u, *v = m.v;
    int32_t *p = m.p, *q = m.q;
    // in_tree is all clear between calls: the columns put in the tree are
    // listed, and cleared again on the way out.
    int tree_count = 0;
    tree_columns[tree_count++] = 0;
    in_tree[0] = 1;
    p[0] = row;
    min_slack[0] = 0;
    int j0 = 0;
    int64_t reached = 0;
    {
        // The free row first, with every column still open.
        int64_t best = 2 * NO_PATH;
        const int64_t ur = u[row];
        if (row <= box_count) {
            const uint16_t *cost = row_costs(table, row);
            for (int j = 1; j <= k; ++j) {
                const int64_t length = cost[j - 1] != NO_DISTANCE ? cost[j - 1] - ur - v[j] : NO_PATH;
                min_slack[j] = length;
                via[j] = 0;
                const int64_t key = 2 * length + (p[j] != 0);
                if (key < best) {
                    best = key;
                    j0 = j;
                }
            }
        } else {
            for (int j = 1; j <= k; ++j) {
                const int64_t length = -ur - v[j];
                min_slack[j] = length;
                via[j] = 0;
                const int64_t key = 2 * length + (p[j] != 0);
                if (key < best) {
                    best = key;
                    j0 = j;
                }
            }
        }
        best >>= 1;
        if (best >= NO_PATH / 2) {
            in_tree[0] = 0;
            return 0;
        }
        reached = best;
    }
    while (p[j0] != 0) {
        in_tree[j0] = 1;
        tree_columns[tree_count++] = j0;
        const int i0 = p[j0];
        int64_t best = 2 * NO_PATH;
        int j1 = 0;
        const int64_t base = reached - u[i0];
        if (i0 <= box_count) {
            const uint16_t *cost = row_costs(table, i0);
            for (int j = 1; j <= k; ++j) {
                if (in_tree[j]) continue;
                if (cost[j - 1] != NO_DISTANCE) {
                    const int64_t length = cost[j - 1] + base - v[j];
                    if (length < min_slack[j]) {
                        min_slack[j] = length;
                        via[j] = j0;
                    }
                }
                const int64_t key = 2 * min_slack[j] + (p[j] != 0);
                if (key < best) {
                    best = key;
                    j1 = j;
                }
            }
        } else {
            for (int j = 1; j <= k; ++j) {
                if (in_tree[j]) continue;
                const int64_t length = base - v[j];
                if (length < min_slack[j]) {
                    min_slack[j] = length;
                    via[j] = j0;
                }
                const int64_t key = 2 * min_slack[j] + (p[j] != 0);
                if (key < best) {
                    best = key;
                    j1 = j;
                }
            }
        }
        best >>= 1;
        if (best >= NO_PATH / 2) {
            for (int t = 0; t < tree_count; ++t) in_tree[tree_columns[t]] = 0;
            return 0;
        }
        reached = best;
        j0 = j1;
    }
    for (int t = 0; t < tree_count; ++t) {
        const int j = tree_columns[t];
        in_tree[j] = 0;
        const int64_t delta = reached - min_slack[j];
        u[p[j]] += delta;
        v[j] -= delta;
    }
    do {
        const int j1 = via[j0];
        p[j0] = p[j1];
        q[p[j0]] = j0;
        j0 = j1;
    } while (j0 != 0);
    return 1;
}

int matching_cost(const Matching &m) {
    int total = 0;
    for (int i = 1; i <= box_count; ++i) total += row_costs(*m.table, i)[m.q[i] - 1];
    *m.cost = total;
    return total;
}

}  // namespace

int matching_prepare() {
    release();
    const size_t k = static_cast<size_t>(columns) + 1;
    min_slack = static_cast<int64_t *>(zero_alloc(k, sizeof(int64_t)));
    // The paths' links, then the rows a refit matches again.
    via = static_cast<int32_t *>(zero_alloc(2 * k, sizeof(int32_t)));
    in_tree = static_cast<uint8_t *>(zero_alloc(k, 1));
    tree_columns = static_cast<int32_t *>(zero_alloc(k, sizeof(int32_t)));
    if (min_slack == nullptr || via == nullptr || in_tree == nullptr || tree_columns == nullptr) return 1;
    return reserve_levels(2);
}

int reserve_levels(int count) {
    if (count <= levels_reserved) return 0;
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

int reserve_cache() {
    if (cache64 != nullptr) return 0;
    // A sixty-fourth of the budget, for at most CACHED_MATCHINGS.
    const size_t one = sizeof(int64_t) * stride64() + sizeof(int32_t) * stride32() + sizeof(uint16_t *);
    uint64_t n = budget_items(1, one);
    if (n > CACHED_MATCHINGS) n = CACHED_MATCHINGS;
    if (n == 0) return 1;
    cache64 = static_cast<int64_t *>(zero_alloc(static_cast<size_t>(n) * stride64(), sizeof(int64_t)));
    cache32 = static_cast<int32_t *>(zero_alloc(static_cast<size_t>(n) * stride32(), sizeof(int32_t)));
    cache_tables = static_cast<const uint16_t **>(zero_alloc(static_cast<size_t>(n), sizeof(uint16_t *)));
    cache_count = static_cast<int>(n);
    if (cache64 != nullptr && cache32 != nullptr && cache_tables != nullptr) return 0;
    std::free(cache64);
    std::free(cache32);
    std::free(cache_tables);
    cache64 = nullptr;
    cache32 = nullptr;
    cache_tables = nullptr;
    cache_count = 0;
    return 1;
}

bool cache_ready() { return cache64 != nullptr; }

Matching cached_matching(int slot) {
    int64_t *a = cache64 + static_cast<size_t>(slot) * stride64();
    int32_t *c = cache32 + static_cast<size_t>(slot) * stride32();
    return Matching{a, a + columns + 1, c, c + columns + 1, c + 2 * (columns + 1), cache_tables + slot};
}

void copy_matching(const Matching &from, const Matching &to) {
    const size_t n = static_cast<size_t>(columns) + 1;
    std::memcpy(to.u, from.u, sizeof(int64_t) * 2 * n);
    std::memcpy(to.p, from.p, sizeof(int32_t) * (2 * n + 1));
    *to.table = *from.table;
}

Matching level_matching(int level) {
    int64_t *a = store64 + static_cast<size_t>(level) * stride64();
    int32_t *b = store32 + static_cast<size_t>(level) * stride32();
    return Matching{a, a + columns + 1, b, b + columns + 1, b + 2 * (columns + 1), store_tables + level};
}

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

int repair_matching(const Matching &parent, const Matching &child, int row) {
    const size_t n = static_cast<size_t>(columns) + 1;
    std::memcpy(child.u, parent.u, sizeof(int64_t) * 2 * n);
    std::memcpy(child.p, parent.p, sizeof(int32_t) * 2 * n);
    *child.table = *parent.table;
    const int old_column = child.q[row];
    child.p[old_column] = 0;
    child.q[row] = 0;
    // No complete matching: the position is dead, and the matching left with
    // a row unmatched must not be read as a cost.
    if (!augment(child, row)) return *child.cost = BOUND_INFINITE;
    return matching_cost(child);
}

int refit_matching(const Matching &parent, const Matching &child, const uint16_t *table) {
    // A matching that cannot be completed keeps the cost it held before,
    // as a matching solved afresh does.
    const int before = *child.cost;
    if (parent.u != child.u) copy_matching(parent, child);
    *child.table = table;
    // A row keeps its column while that pair is still tight and none of its
    // pairs costs less than the potentials say: the others are matched again.
    int32_t *const rows = via + (columns + 1);
    int loose = 0;
    for (int i = 1; i <= box_count && 2 * loose <= box_count; ++i) {
        const uint16_t *cost = row_costs(table, i);
        const int64_t ui = child.u[i];
        const int j0 = child.q[i];
        bool fits = j0 >= 1 && j0 <= columns && cost[j0 - 1] != NO_DISTANCE && cost[j0 - 1] == ui + child.v[j0];
        for (int j = 1; j <= columns && fits; ++j)
            if (cost[j - 1] != NO_DISTANCE && cost[j - 1] < ui + child.v[j]) fits = false;
        if (!fits) rows[loose++] = i;
    }
    const int cost = 2 * loose > box_count ? solve_matching(child) : repair_rows(child, rows, loose);
    if (cost >= BOUND_INFINITE) *child.cost = before;
    return cost;
}

int repair_rows(const Matching &m, const int32_t *rows, int count) {
    for (int r = 0; r < count; ++r) {
        m.p[m.q[rows[r]]] = 0;
        m.q[rows[r]] = 0;
    }
    for (int r = 0; r < count; ++r)
        if (!augment(m, rows[r])) return BOUND_INFINITE;
    return matching_cost(m);
}

}  // namespace bound_detail
}  // namespace soko
