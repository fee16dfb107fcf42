// The memo of the pruned push search: what the man's breadth-first
// search gives for a position (boxes and the man's exact square), kept so
// that a position met again skips it, and the move lists of expanded
// positions in a list store.
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "bound/memo.h"

namespace soko {
namespace bound_memo {

// The lines in use start at the front and double while the entries fill
// half of them, up to 4M entries in 64 MiB: small runs touch little memory.
// An entry left behind by a doubling stays right: the index bits it was
// stored under are still among those of its new line, so its key is still
// checked in 64 bits or more; it is merely found less often.
constexpr int MEMO_MAX_LINE_BITS = 20;
alignas(1 << 21) MemoLine memo[1u << MEMO_MAX_LINE_BITS];
uint32_t memo_line_mask = (1u << 12) - 1;


namespace {

int memo_first_line_bits = 12;
uint32_t memo_entries = 0;  // written since the last doubling or clearing

// Lists of expanded positions, each as its count followed by the codes.
// When full, the store and the memo start again empty.
constexpr uint32_t LIST_STORE_SIZE = 1u << 23;
alignas(1 << 21) PushCode list_store[LIST_STORE_SIZE];
uint32_t list_store_limit = LIST_STORE_SIZE;
uint32_t list_store_top = 1;

// The search kind, walls, targets and box_allowed the memo was filled for.
uint64_t memo_board_signature = 0;

void clear_memo() {
    std::memset(memo, 0, sizeof(MemoLine) * (memo_line_mask + 1));
    memo_line_mask = (1u << memo_first_line_bits) - 1;
    memo_entries = 0;
    list_store_top = 1;
}

// Lookups land anywhere in the memo and the store; with small pages most of
// them would also miss the address translation cache.
void advise_large_pages() {
    static bool advised = false;
    if (advised) return;
    advised = true;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(memo, sizeof memo, MADV_HUGEPAGE);
    madvise(list_store, sizeof list_store, MADV_HUGEPAGE);
#endif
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
    advise_large_pages();
    search_detail::memo_prepare(kind);
    const uint64_t signature = search_detail::memo_signature(kind);
    if (signature != memo_board_signature) {
        clear_memo();
        memo_board_signature = signature;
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
    // Double the lines in use when half are taken.
    if (++memo_entries > (memo_line_mask + 1) / 2) {
        if (memo_line_mask < (1u << MEMO_MAX_LINE_BITS) - 1) memo_line_mask = 2 * memo_line_mask + 1;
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
    memo_first_line_bits = first_line_bits < 0                    ? 0
                           : first_line_bits > MEMO_MAX_LINE_BITS ? MEMO_MAX_LINE_BITS
                                                                  : first_line_bits;
    list_store_limit = store_codes < LIST_STORE_SIZE ? store_codes : LIST_STORE_SIZE;
    clear_memo();
    memo_board_signature = 0;
}

}  // namespace bound_memo
}  // namespace soko
