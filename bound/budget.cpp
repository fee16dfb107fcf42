// The memory the pruned searches keep: one budget, a fixed multiple of the
// table's bytes, shared out among their stores in fixed parts. A store gets
// what it asks for, or less when the system refuses it, or nothing: each
// store works, more slowly or with weaker cuts, at any size.
#include <cstdio>
#include <cstdlib>

#include "bound/bound.h"
#include "bound/internal.h"

namespace soko {

namespace {
uint64_t budget = uint64_t{BOUND_BUDGET_FACTOR} << 24;  // that of the default table of 16 MiB
}  // namespace

void set_bound_budget(uint64_t table_bytes) {
    budget = table_bytes * BOUND_BUDGET_FACTOR;
    if (budget < BOUND_LEAST_BUDGET) budget = BOUND_LEAST_BUDGET;
}

uint64_t bound_budget() { return budget; }

namespace bound_detail {

uint64_t budget_items(int sixty_fourths, size_t size) {
    const uint64_t most = budget / 64 * static_cast<uint64_t>(sixty_fourths) / size;
    uint64_t items = 1;
    while (items * 2 <= most) items *= 2;
    return most == 0 ? 0 : items;
}

void *budget_alloc(uint64_t *count, size_t size, uint64_t least, size_t spare) {
    for (uint64_t n = *count; n >= least && n > 0; n /= 2) {
        if (n > (SIZE_MAX - spare) / size) continue;
        void *p = std::calloc(static_cast<size_t>(n) * size + spare, 1);
        if (p != nullptr) {
            *count = n;
            return p;
        }
    }
    std::fprintf(stderr, "Not enough memory ! (error from calloc)\n");
    *count = 0;
    return nullptr;
}

}  // namespace bound_detail
}  // namespace soko
