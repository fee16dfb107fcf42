// Distance tables with boxes frozen on targets as walls, made on first use
// and kept, named by the XOR of the box keys of the frozen squares.
#include <cstdlib>

#include "bound/bound.h"
#include "bound/internal.h"

namespace soko {

namespace {

using bound_detail::table_entries;

// At most 2048 tables, in an eighth of the budget (128 MiB at the defaults).
constexpr int FROZEN_SLOTS = 4096;
uint64_t cache_key[FROZEN_SLOTS];
int32_t cache_at[FROZEN_SLOTS];  // table number + 1, 0: empty
uint16_t *frozen_pool = nullptr;
int frozen_tables = 0, frozen_room = 0;

}  // namespace

namespace bound_detail {

void frozen_tables_prepare() {
    std::free(frozen_pool);
    frozen_pool = nullptr;
    frozen_tables = 0;
    for (int32_t &a : cache_at) a = 0;
    const uint64_t room = bound_budget() / 8 / (sizeof(uint16_t) * table_entries());
    frozen_room = room > FROZEN_SLOTS / 2 ? FROZEN_SLOTS / 2 : static_cast<int>(room);
}

const uint16_t *frozen_table(const int32_t *squares, int count, uint64_t key) {
    if (count == 0) return distance;
    uint32_t slot = static_cast<uint32_t>(key) & (FROZEN_SLOTS - 1);
    while (cache_at[slot] != 0) {
        if (cache_key[slot] == key) return frozen_pool + static_cast<size_t>(cache_at[slot] - 1) * table_entries();
        slot = (slot + 1) & (FROZEN_SLOTS - 1);
    }
    if (frozen_tables >= frozen_room) return nullptr;
    if (frozen_pool == nullptr) {
        frozen_pool = static_cast<uint16_t *>(std::malloc(static_cast<size_t>(frozen_room) * sizeof(uint16_t) *
                                                          table_entries()));
        if (frozen_pool == nullptr) {
            frozen_room = 0;
            return nullptr;
        }
    }
    uint16_t *table = frozen_pool + static_cast<size_t>(frozen_tables) * table_entries();
    int32_t saved[4096];
    const int kept = count < 4096 ? count : 4096;
    for (int i = 0; i < kept; ++i) {
        saved[i] = board[squares[i]];
        board[squares[i]] = CELL_WALL;
    }
    fill_table(table);
    for (int i = 0; i < kept; ++i) board[squares[i]] = saved[i];
    cache_key[slot] = key;
    cache_at[slot] = ++frozen_tables;
    return table;
}

}  // namespace bound_detail
}  // namespace soko
