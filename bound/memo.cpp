// The memo of the pruned push search: what the man's breadth-first
// search gives for a position (boxes and the man's exact square), kept so
// that a position met again skips it, and the move lists of expanded
// positions in a list store.
#include <cstring>

#include <cstdint>
#include <cstdlib>

#include "bound/bound.h"
#include "bound/internal.h"
#include "bound/memo.h"
#include "common/alloc.h"

namespace soko {
namespace bound_memo {

// The lines in use start at the front and double while the entries fill
// a quarter of their ways, up to an eighth of the budget (2M lines, 128 MiB, at the
// defaults): small runs touch little memory. An entry left behind by a
// doubling stays right: the index bits it was stored under are still among
// those of its new line, so its key is still checked in 64 bits or more; it
// is merely found less often. Until the memo is allocated (and when that
// fails) one small line serves.
MemoLine fallback_line[1];
MemoLine *memo = fallback_line;
uint32_t memo_line_mask = 0;

namespace {

int memo_max_line_bits = 0;
int memo_first_line_bits = 12;
uint32_t memo_entries = 0;  // written since the last doubling or clearing

// Lists of expanded positions, each as its count followed by the codes, in
// a thirty-second of the budget (8M codes at the defaults). When full, the
// store and the memo start again empty.
PushCode *list_store = nullptr;
uint32_t list_store_size = 0;
uint32_t list_store_limit = 0;
uint32_t list_store_top = 1;
uint64_t allocated_budget = 0;

// The search kind, walls, targets and box_allowed the memo was filled for.
uint64_t memo_board_signature = 0;

void clear_memo() {
    const int first = memo_first_line_bits < memo_max_line_bits ? memo_first_line_bits : memo_max_line_bits;
    std::memset(memo, 0, sizeof(MemoLine) * (memo_line_mask + 1));
    memo_line_mask = (1u << first) - 1;
    memo_entries = 0;
    list_store_top = 1;
}

// The memo and the store for the budget; the store may come out smaller
// or not at all.
void allocate_memo() {
    if (allocated_budget == bound_budget()) return;
    allocated_budget = bound_budget();
    static void *memo_block = nullptr;
    std::free(memo_block);
    std::free(list_store);
    memo = fallback_line;
    memo_max_line_bits = 0;
    memo_line_mask = 0;
    uint64_t lines = bound_detail::budget_items(8, sizeof(MemoLine));
    if (lines > (uint64_t{1} << 28)) lines = uint64_t{1} << 28;
    memo_block = lines > 1 ? bound_detail::budget_alloc(&lines, sizeof(MemoLine), 2, sizeof(MemoLine)) : nullptr;
    if (memo_block != nullptr) {
        const uintptr_t at = (reinterpret_cast<uintptr_t>(memo_block) + sizeof(MemoLine) - 1) & ~(sizeof(MemoLine) - 1);
        memo = reinterpret_cast<MemoLine *>(at);
        while ((uint64_t{2} << memo_max_line_bits) <= lines) ++memo_max_line_bits;
    }
    uint64_t codes = bound_detail::budget_items(2, sizeof(PushCode));
    if (codes > (uint64_t{1} << 31)) codes = uint64_t{1} << 31;
    list_store = codes > 1 ? static_cast<PushCode *>(bound_detail::budget_alloc(&codes, sizeof(PushCode), 4096)) : nullptr;
    list_store_size = list_store != nullptr ? static_cast<uint32_t>(codes) : 0;
    list_store_limit = list_store_size;
    memo_line_mask = 0;
    clear_memo();
    memo_board_signature = 0;
}

// Keeps the list of an expanded position in the store, named by its entry.
void remember_list(MemoEntry *entry, const PushCode *list, int count) {
    if (entry == nullptr || entry->list != 0 || 2u + count > list_store_limit) return;
    if (list_store_top + 1 + count > list_store_limit) {
        const MemoEntry kept = *entry;
        clear_memo();
        *entry = kept;
    }
    entry->list = list_store_top;
    list_store[list_store_top] = static_cast<PushCode>(count);
    std::memcpy(list_store + list_store_top + 1, list, sizeof(PushCode) * count);
    list_store_top += 1 + count;
}

}  // namespace

void memo_prepare(int kind) {
    allocate_memo();
    search_detail::memo_prepare(kind);
    const uint64_t signature = search_detail::memo_signature(kind);
    if (signature != memo_board_signature) {
        clear_memo();
        memo_board_signature = signature;
        // Lookups land anywhere in the memo and the store.
        if (bound_detail::busy_board) {
            advise_large_pages(memo, sizeof(MemoLine) << memo_max_line_bits);
            advise_large_pages(list_store, sizeof(PushCode) * list_store_size);
        }
    }
}

MemoEntry *memo_add(MemoLine &line, uint32_t tag, uint32_t check, int norm, uint32_t refused) {
    if (refused > 0xFFFF) return nullptr;
    MemoEntry *entry = &line.way[check % MEMO_WAYS];  // a full line gives up a pseudo-random one
    for (MemoEntry &way : line.way) {
        if (way.norm == 0) {
            entry = &way;
            break;
        }
    }
    entry->tag = tag;
    entry->check = check;
    entry->norm = static_cast<uint16_t>(norm);
    entry->refused = static_cast<uint16_t>(refused);
    entry->list = 0;
    // Double the lines in use when a quarter of their ways are taken.
    if (++memo_entries > memo_line_mask + 1) {
        if (memo_line_mask < (1u << memo_max_line_bits) - 1) memo_line_mask = 2 * memo_line_mask + 1;
        memo_entries = 0;
    }
    return entry;
}

void memo_prefetch_list(const MemoEntry *entry) {
    if (entry->list != 0) __builtin_prefetch(list_store + entry->list);
}

int memo_list(MemoEntry *entry, PushCode *list, int count, ListMaker make) {
    if (count < 0) {
        if (entry != nullptr && entry->list != 0) {
            const PushCode *stored = list_store + entry->list;
            count = stored[0];
            std::memcpy(list, stored + 1, sizeof(PushCode) * count);
            return count;
        }
        uint32_t refused;
        count = make(list, &refused);
    }
    remember_list(entry, list, count);
    return count;
}

void set_memo_limits(int first_line_bits, uint32_t store_codes) {
    allocate_memo();
    memo_first_line_bits = first_line_bits < 0 ? 0 : first_line_bits;
    list_store_limit = store_codes < list_store_size ? store_codes : list_store_size;
    clear_memo();
    memo_board_signature = 0;
}

}  // namespace bound_memo
}  // namespace soko
