// The memory the pruned searches keep: one budget, a fixed multiple of the
// table's bytes, shared out among their stores in fixed parts. A store gets
// what it asks for, or less when the system refuses it, or nothing: each
// store works, more slowly or with weaker cuts, at any size.
#include <cstdio>
#include <cstdlib>

#include "bound/bound.h"
#include "common/alloc.h"
#include "hash/tt.h"
#include "bound/internal.h"

namespace soko {

namespace {
uint64_t budget = uint64_t{BOUND_BUDGET_FACTOR} << 24;  // that of the default table of 16 MiB
}  // namespace

void set_bound_budget(uint64_t table_bytes) {
    budget = table_bytes * BOUND_BUDGET_FACTOR;
    if (budget < BOUND_SMALL_BUDGET) budget = BOUND_SMALL_BUDGET;
    // Under a cap on the address space, at most half of what it leaves
    // beside the table and the plain searches' memo: the rest is for what
    // every limit needs.
    const size_t left = address_space_left();
    if (left != SIZE_MAX) {
        const uint64_t free = left > 2 * table_bytes ? (left - 2 * table_bytes) / 2 : 0;
        if (free < budget) budget = free;
    }
    if (budget < BOUND_LEAST_BUDGET) budget = BOUND_LEAST_BUDGET;
}

uint64_t bound_budget() { return budget; }

void share_bound_budget(int parts) {
    budget /= static_cast<uint64_t>(parts);
    if (budget < BOUND_LEAST_BUDGET) budget = BOUND_LEAST_BUDGET;
}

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
        if (p == nullptr) continue;
        // Under a cap half of what the system gives is taken, so that what
        // every limit needs still has room.
        if (n < *count && n / 2 >= least && n / 2 > 0) {
            std::free(p);
            n /= 2;
            p = std::calloc(static_cast<size_t>(n) * size + spare, 1);
            if (p == nullptr) break;
        }
        *count = n;
        return p;
    }
    std::fprintf(stderr, "Not enough memory ! (error from calloc)\n");
    *count = 0;
    return nullptr;
}

void table_takes_room(uint64_t bytes) {
    const uint64_t room = table_bytes() + bytes;
    const uint64_t per_bucket = static_cast<uint64_t>(lsize) * sizeof(WideEntry);
    int bits = hashbits;
    while (bits < 30 && (per_bucket << (bits + 1)) <= room) ++bits;
    if (bits > hashbits) tt_grow(bits);
}

}  // namespace bound_detail
}  // namespace soko
