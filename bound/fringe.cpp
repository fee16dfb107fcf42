// The fringe's storage: nodes with their boxes, two lists and an index by
// position. The index grows with the nodes, doubling within the room it was
// given, so that a short run touches little of it; a new run clears only
// the part the last one used.
#include "bound/fringe.h"

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <new>
#include <sched.h>
#include <sys/mman.h>

#include "board/board.h"
#include "common/alloc.h"
#include "hash/keys.h"
#include "hash/tt.h"
#include "bound/bound.h"
#include "bound/internal.h"
#include "search/internal.h"

namespace soko {
namespace fringe_detail {

FringeNode *fringe = nullptr;
int own_head[LISTS], own_tail[LISTS], own_count[LISTS];
int *fringe_head = own_head, *fringe_tail = own_tail, *fringe_count = own_count;
int fringe_later = LATER_ONE;

namespace {

size_t fringe_bytes = 0;  // 0: half the budget (512 MiB at the defaults)
size_t allocated_bytes = 0;
// The boxes of the nodes: a byte a box, its square's number, on a board of
// at most 256 numbered squares, else two, the square.
uint8_t *node_boxes = nullptr;
size_t box_bytes = 2;
// The check of the node in the high half, so that a slot of another
// position seldom needs its node, and node + 1 in the low half (0: empty).
uint64_t *index = nullptr;
uint32_t index_mask = 0;  // of the part in use
uint32_t full_mask = 0;   // of all the room
int count = 0, room = 0, boxes_per_node = 0;
int placed = NIL;

// With several workers growing the fringe together its stores lie in
// memory shared with them: the nodes are numbered from one counter, a
// node once in the index changes only in its lists and bound, which its
// worker alone touches, and a position reached with fewer pushes gets a
// node of its own, which takes the old one's slot.
bool want_shared = false;
bool stores_shared = false;  // the stores now allocated
bool in_crew = false;        // in a worker that grows it with others
constexpr int MOST_PARTS = 256;
struct alignas(64) SharedPart {
    std::atomic<int> lock;  // held by the worker while it expands, and by a thief
    std::atomic<int> wanted;  // thieves waiting for the lock
    int head[LISTS], tail[LISTS], count[LISTS];
};
struct SharedLists {
    std::atomic<int> count;
    int parts;              // the workers
    int later;              // their waiting list for later iterations
    std::atomic<int> busy;  // workers with nodes of their own in this iteration
    std::atomic<int> stop;
    SharedPart part[MOST_PARTS];
};
int own_part = 0;
SharedLists *shared_lists = nullptr;
size_t node_bytes_held = 0, box_bytes_held = 0, index_bytes_held = 0;

void *store_alloc(size_t count, size_t size, size_t *held) {
    if (!want_shared) return std::calloc(count, size);
    const size_t bytes = count * size;
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    *held = bytes;
    return p;
}
void store_free(void *p, size_t *held) {
    if (p == nullptr) return;
    if (stores_shared) munmap(p, *held);
    else std::free(p);
    *held = 0;
}
// Slots in use at the start of a run.
constexpr uint32_t FIRST_SLOTS = 1u << 12;

// The matchings of nodes expanded lately, by node number.
int cached_node[bound_detail::CACHED_MATCHINGS];

// While an iteration runs, the matching of level 0 is the last one a node
// got: with the squares of its rows and its table it serves as the start
// for the next node whose parent's matching is not kept.
int32_t *matched_square = nullptr;  // by row; then the rows that moved
int32_t *moved_rows = nullptr;
bool matched_valid = false;
const uint16_t *matched_table = nullptr;

// Children within the limit go to the end of its list, not after their
// parent: the iteration is walked breadth first.
bool broad = false;
// It stops at the latest once the iteration has expanded this many times
// the nodes it was to stop after.
constexpr uint64_t BROAD_TIMES = 4;

// The run the fringe belongs to.
bool usable = false, gave_up = false;
int run_kind = 0;
uint64_t run_root = 0;
uint32_t run_generation = 0;
int run_limit = 0;

void release() {
    store_free(fringe, &node_bytes_held);
    store_free(node_boxes, &box_bytes_held);
    store_free(index, &index_bytes_held);
    if (shared_lists != nullptr) munmap(shared_lists, sizeof(SharedLists));
    shared_lists = nullptr;
    stores_shared = false;
    std::free(matched_square);
    std::free(moved_rows);
    matched_square = moved_rows = nullptr;
    matched_valid = false;
    fringe = nullptr;
    node_boxes = nullptr;
    index = nullptr;
    boxes_per_node = 0;
    room = 0;
}

// The bytes of the nodes, their boxes and the index.
size_t held_bytes() {
    if (fringe == nullptr) return 0;
    return (sizeof(FringeNode) + box_bytes * static_cast<size_t>(boxes_per_node)) * static_cast<size_t>(room) +
           sizeof(uint64_t) * (size_t{full_mask} + 1);
}

// Nodes for the bytes: room for room nodes with their boxes, and an index
// of at least twice as many slots. 1 when out of memory.
int allocate(size_t bytes) {
    const size_t per_node = sizeof(FringeNode) + box_bytes * box_count + 2 * sizeof(uint64_t);
    const size_t nodes = bytes / per_node;
    room = nodes < 1 ? 1 : nodes > (size_t{1} << 30) ? 1 << 30 : static_cast<int>(nodes);
    uint32_t slots = 1;
    while (slots < 2u * static_cast<uint32_t>(room)) slots <<= 1;
    fringe = static_cast<FringeNode *>(store_alloc(static_cast<size_t>(room), sizeof(FringeNode), &node_bytes_held));
    node_boxes = static_cast<uint8_t *>(store_alloc(static_cast<size_t>(room) * box_count, box_bytes, &box_bytes_held));
    index = static_cast<uint64_t *>(store_alloc(slots, sizeof(uint64_t), &index_bytes_held));
    stores_shared = want_shared;
    if (want_shared) {
        void *lists = mmap(nullptr, sizeof(SharedLists), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        shared_lists = lists == MAP_FAILED ? nullptr : new (lists) SharedLists;
    }
    full_mask = slots - 1;
    index_mask = full_mask;  // all of it to be cleared by the first reset
    boxes_per_node = box_count;
    matched_square = static_cast<int32_t *>(std::calloc(static_cast<size_t>(box_count) + 1, sizeof(int32_t)));
    moved_rows = static_cast<int32_t *>(std::calloc(static_cast<size_t>(box_count) + 1, sizeof(int32_t)));
    if (fringe != nullptr && node_boxes != nullptr && index != nullptr && matched_square != nullptr &&
        moved_rows != nullptr && (shared_lists != nullptr || !want_shared))
        return 0;
    release();
    return 1;
}

// Large pages for the nodes and the index, where lookups land anywhere.
void advise() {
    advise_large_pages(index, sizeof(uint64_t) * (uint64_t{full_mask} + 1));
    advise_large_pages(fringe, sizeof(FringeNode) * static_cast<size_t>(room));
    advise_large_pages(node_boxes, box_bytes * static_cast<size_t>(room) * boxes_per_node);
}

int reset() {
    const size_t bytes = fringe_room_bytes();
    bool fresh = false;
    const size_t wanted_box_bytes = bound_detail::square_code_bytes();
    if (fringe == nullptr || box_count != boxes_per_node || bytes != allocated_bytes || wanted_box_bytes != box_bytes ||
        want_shared != stores_shared) {
        fresh = true;
        release();
        allocated_bytes = bytes;
        box_bytes = wanted_box_bytes;
        // What the system refuses is asked for again in halves, down to a
        // thousandth of it.
        size_t tried = bytes;
        while (allocate(tried) != 0) {
            if (tried < bytes / 1024 || tried < 4096) {
                fprintf(stderr, "Not enough memory ! (error from calloc)\n");
                return 1;
            }
            tried /= 2;
        }
        // Under a cap half of what the system gives, so that what every
        // limit needs still has room.
        if (tried < bytes) {
            release();
            if (allocate(tried / 2) != 0) {
                fprintf(stderr, "Not enough memory ! (error from calloc)\n");
                return 1;
            }
        }
    }
    if (bound_detail::busy_board) advise();
    // calloc's room is zero; else what the last run used is cleared.
    if (!fresh) std::memset(index, 0, sizeof(uint64_t) * (uint64_t{index_mask} + 1));
    index_mask = full_mask < FIRST_SLOTS - 1 ? full_mask : FIRST_SLOTS - 1;
    count = 0;
    for (int l = 0; l < LISTS; ++l) {
        fringe_head[l] = fringe_tail[l] = NIL;
        fringe_count[l] = 0;
    }
    fringe_later = LATER_ONE;
    placed = NIL;
    return 0;
}

}  // namespace

namespace {
// Node i's boxes as box_square holds them.
void keep_boxes(int i) {
    uint8_t *b = node_boxes + static_cast<size_t>(i) * boxes_per_node * box_bytes;
    for (int k = 0; k < boxes_per_node; ++k) bound_detail::put_square_code(b, k, box_bytes, bound_detail::box_square[k + 1]);
}
// Node i's k-th box's square.
inline int node_box(int i, int k) {
    return bound_detail::square_code_at(node_boxes + static_cast<size_t>(i) * boxes_per_node * box_bytes, k, box_bytes);
}
}  // namespace

void fringe_unlink(int i) {
    FringeNode &n = fringe[i];
    if (n.list == 0) return;
    --fringe_count[n.list];
    if (n.prev != NIL) fringe[n.prev].next = n.next;
    else fringe_head[n.list] = n.next;
    if (n.next != NIL) fringe[n.next].prev = n.prev;
    else fringe_tail[n.list] = n.prev;
    n.list = 0;
    n.prev = n.next = NIL;
}

void fringe_append(int list, int i) {
    FringeNode &n = fringe[i];
    n.list = static_cast<uint8_t>(list);
    ++fringe_count[list];
    n.next = NIL;
    n.prev = fringe_tail[list];
    if (n.prev != NIL) fringe[n.prev].next = i;
    else fringe_head[list] = i;
    fringe_tail[list] = i;
}

void fringe_insert_after(int after, int i) {
    FringeNode &n = fringe[i];
    n.list = NOW;
    ++fringe_count[NOW];
    n.prev = after;
    n.next = fringe[after].next;
    fringe[after].next = i;
    if (n.next != NIL) fringe[n.next].prev = i;
    else fringe_tail[NOW] = i;
}

namespace {
// Squares beyond the grid name other things than the man's square.
inline uint32_t first_slot(uint64_t key, uint16_t man) {
    const uint64_t position = key ^ man_keys[man & (GRID_SIZE - 1)] ^ (man >= GRID_SIZE ? 0x9E3779B97F4A7C15ull : 0);
    return static_cast<uint32_t>(position ^ (position >> 29)) & index_mask;
}
}  // namespace

// Not in a worker of a crew: there the index lies in small pages, and a
// prefetch that misses their translation holds the worker up more than
// the load it saves.
void fringe_prefetch(uint64_t key, uint16_t man) {
    if (in_crew) return;
    __builtin_prefetch(&index[first_slot(key, man)]);
}

void fringe_prefetch_node(uint64_t key, uint32_t check, uint16_t man) {
    const uint64_t slot = index[first_slot(key, man)];
    if (static_cast<uint32_t>(slot) != 0 && static_cast<uint32_t>(slot >> 32) == check)
        __builtin_prefetch(&fringe[static_cast<uint32_t>(slot) - 1]);
}

uint64_t *fringe_slot(uint64_t key, uint32_t check, uint16_t man, int *found) {
    uint32_t at = first_slot(key, man);
    for (;;) {
        uint64_t &slot = index[at];
        // One load: other workers may be filling slots.
        const uint64_t held = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
        const uint32_t node = static_cast<uint32_t>(held);
        if (node == 0) {
            *found = NIL;
            return &slot;
        }
        if (static_cast<uint32_t>(held >> 32) == check) {
            const int i = static_cast<int>(node) - 1;
            if (fringe[i].key == key && fringe[i].man == man) {
                *found = i;
                return &slot;
            }
        }
        at = (at + 1) & index_mask;
    }
}

bool fringe_holds(uint64_t key, uint32_t check, uint16_t man, int made) {
    int j;
    fringe_slot(key, check, man, &j);
    return j != NIL && fringe[j].moves <= made;
}

namespace {
// Twice the slots in use, the nodes placed again.
void grow_index() {
    std::memset(index, 0, sizeof(uint64_t) * (uint64_t{index_mask} + 1));
    index_mask = index_mask * 2 + 1;
    for (int i = 0; i < count; ++i) {
        const FringeNode &n = fringe[i];
        uint32_t at = first_slot(n.key, n.man);
        while (static_cast<uint32_t>(index[at]) != 0) at = (at + 1) & index_mask;
        index[at] = static_cast<uint64_t>(n.check) << 32 | static_cast<uint32_t>(i + 1);
    }
}
}  // namespace

namespace {
// Node i as new, in no list, with the boxes as box_square holds them.
void fill_node(int i, uint64_t key, uint32_t check, int man, int moves, int bound, int parent, int row) {
    FringeNode &n = fringe[i];
    n.key = key;
    n.check = check;
    n.moves = moves;
    n.bound = bound;
    n.prev = n.next = NIL;
    n.man = static_cast<uint16_t>(man);
    n.list = 0;
    n.parent = parent;
    n.row = static_cast<int16_t>(row);
    keep_boxes(i);
}
}  // namespace

int fringe_add(uint64_t *slot, uint64_t key, uint32_t check, int man, int moves, int bound, int parent, int row) {
    if (count >= room || count + 1 > static_cast<int>(full_mask / 2)) return NIL;
    if (count + 1 > static_cast<int>(index_mask / 2)) {
        grow_index();
        int found;
        slot = fringe_slot(key, check, static_cast<uint16_t>(man), &found);
    }
    const int i = count++;
    fill_node(i, key, check, man, moves, bound, parent, row);
    *slot = static_cast<uint64_t>(check) << 32 | static_cast<uint32_t>(i + 1);
    return i;
}

bool fringe_roomy() { return (in_crew ? shared_lists->count.load(std::memory_order_relaxed) : count) < room / 2; }

int node_matching(int i) {
    using namespace bound_detail;
    const uint16_t *table = position_table();
    const Matching here = level_matching(0);
    const int parent = fringe[i].parent;
    const bool cache = cache_ready();
    const int mask = cache_count - 1;
    int cost;
    int moved = 0;
    if (matched_valid && matched_table == table) {
        for (int r = 1; r <= box_count && moved <= box_count / 2; ++r)
            if (box_square[r] != matched_square[r]) moved_rows[moved++] = r;
    }
    if (cache && parent != NIL && cached_node[parent & mask] == parent &&
        *cached_matching(parent & mask).table == table) {
        cost = repair_matching(cached_matching(parent & mask), here, fringe[i].row);
    } else if (matched_valid && matched_table == table && moved <= box_count / 2) {
        // Few boxes stand elsewhere than for the last node's matching.
        cost = repair_rows(here, moved_rows, moved);
    } else {
        *here.table = table;
        cost = solve_matching(here);
    }
    matched_valid = cost < BOUND_INFINITE;
    if (matched_valid) {
        matched_table = table;
        for (int r = 1; r <= box_count; ++r) matched_square[r] = box_square[r];
    }
    if (cache && cost < BOUND_INFINITE) {
        copy_matching(here, cached_matching(i & mask));
        cached_node[i & mask] = i;
    }
    return cost;
}

void fringe_reparent(int i, int moves, int parent, int row) {
    FringeNode &n = fringe[i];
    n.moves = moves;
    n.parent = parent;
    n.row = static_cast<int16_t>(row);
    // The boxes in the new parent's numbering, which its matching has.
    keep_boxes(i);
}

namespace {
// A worker's new node, not yet in the index; NIL when the nodes are full.
// A worker numbers its nodes from blocks of its own, so that a page of
// nodes is written by one process.
constexpr int CREW_BLOCK = 1024;
int block_next = 0, block_end = 0;
int crew_node(uint64_t key, uint32_t check, int man, int moves, int bound, int parent, int row) {
    if (block_next == block_end) {
        block_next = shared_lists->count.fetch_add(CREW_BLOCK);
        block_end = block_next + CREW_BLOCK;
    }
    const int i = block_next;
    if (i >= room) return NIL;
    ++block_next;
    fill_node(i, key, check, man, moves, bound, parent, row);
    return i;
}

// fringe_keep's finding of the node, for a worker: the node it keeps
// (in the index), NIL when the position is held with as few pushes, -2
// when the nodes are full.
int crew_claim(uint64_t key, uint32_t check, int man, int made, int bound, int parent, int moved) {
    uint32_t at = first_slot(key, static_cast<uint16_t>(man));
    int mine = NIL;
    for (;;) {
        uint64_t &slot = index[at];
        uint64_t held = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
        const uint32_t node = static_cast<uint32_t>(held);
        bool take = node == 0;
        if (!take && static_cast<uint32_t>(held >> 32) == check) {
            const int j = static_cast<int>(node) - 1;
            if (fringe[j].key == key && fringe[j].man == man) {
                if (fringe[j].moves <= made) return NIL;
                take = true;
            }
        }
        if (!take) {
            at = (at + 1) & index_mask;
            continue;
        }
        if (mine == NIL) {
            mine = crew_node(key, check, man, made, bound, parent, moved);
            if (mine == NIL) return -2;
        }
        const uint64_t named = static_cast<uint64_t>(check) << 32 | static_cast<uint32_t>(mine + 1);
        // Lost to another worker: the slot is read again.
        if (__atomic_compare_exchange_n(&slot, &held, named, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return mine;
    }
}

// Whether node i of a worker's lists no longer names its position: one
// reached with fewer pushes took its slot.
bool crew_superseded(int i) {
    const FringeNode &n = fringe[i];
    int j;
    fringe_slot(n.key, n.check, n.man, &j);
    return j != i;
}

int keep_in_lists(int j, int made, int limit, int *last, int *next_limit);
}  // namespace

int fringe_keep(uint64_t key, uint32_t check, int man, int made, int bound, int parent, int moved, int limit,
                int *last, int *next_limit) {
    if (in_crew) {
        const int j = crew_claim(key, check, man, made, bound, parent, moved);
        if (j == -2) return -1;
        if (j == NIL) return 0;
        return keep_in_lists(j, made, limit, last, next_limit);
    }
    int j;
    uint64_t *slot = fringe_slot(key, check, static_cast<uint16_t>(man), &j);
    if (j != NIL && fringe[j].moves <= made) return 0;
    if (j == NIL) {
        j = fringe_add(slot, key, check, man, made, bound, parent, moved);
        if (j == NIL) return -1;
    } else {
        fringe_unlink(j);
        fringe_reparent(j, made, parent, moved);
    }
    return keep_in_lists(j, made, limit, last, next_limit);
}

namespace {
int keep_in_lists(int j, int made, int limit, int *last, int *next_limit) {
    if (made + fringe[j].bound <= limit && broad) {
        fringe_append(BROAD, j);
    } else if (made + fringe[j].bound <= limit) {
        fringe_insert_after(*last, j);
        *last = j;
    } else {
        ++bound_cutoffs;
        fringe_append(fringe_later, j);
        if (made + fringe[j].bound < *next_limit) *next_limit = made + fringe[j].bound;
    }
    return 0;
}
}  // namespace

void place_node(int i, bool marks) {
    if (placed == i) return;
    const int n = boxes_per_node;
    if (placed != NIL) {
        for (int b = 0; b < n; ++b) {
            const int old = node_box(placed, b);
            board[old] += 2;
            if (marks) search_detail::square_mark[old] = 0;
        }
    }
    boxes_on_target = 0;
    for (int b = 0; b < n; ++b) {
        const int now = node_box(i, b);
        board[now] -= 2;
        if (marks) search_detail::square_mark[now] = search_detail::MARK_BOX;
        boxes_on_target += board[now] == CELL_BOX_ON_TARGET;
        bound_detail::box_square[b + 1] = now;
        bound_detail::box_at[now] = static_cast<int16_t>(b + 1);
    }
    hash_key = fringe[i].key;
    man_row = fringe[i].man / GRID_DIM;
    man_col = fringe[i].man % GRID_DIM;
    placed = i;
}

int fringe_continue(int kind, uint64_t root_key, int limit, uint64_t key, uint32_t check, int man, int bound) {
    if ((usable || gave_up) && kind == run_kind && root_key == run_root &&
        run_generation == bound_detail::bound_generation && limit > run_limit) {
        run_limit = limit;
        return usable ? 1 : 0;
    }
    usable = false;
    // A fringe that cannot be had is not asked for again in this run.
    gave_up = true;
    run_kind = kind;
    run_root = root_key;
    run_generation = bound_detail::bound_generation;
    run_limit = limit;
    if (reset() != 0) return 0;
    // Without its cache the matchings are solved afresh.
    bound_detail::reserve_cache();
    int found;
    uint64_t *slot = fringe_slot(key, check, static_cast<uint16_t>(man), &found);
    if (fringe_add(slot, key, check, man, 0, bound, NIL, 0) != 0) return 0;
    for (int &c : cached_node) c = NIL;
    fringe_append(NOW, 0);
    placed = 0;
    usable = true;
    gave_up = false;
    return 1;
}

uint64_t fringe_pause_after = 0;
int fringe_pause_width = 0;

namespace {
// After an iteration that stopped: what is left of it in NOW, as a walk of
// the lists one after the other would have it.
void gather_now(int list) {
    while (fringe_head[list] != NIL) {
        const int i = fringe_head[list];
        fringe_unlink(i);
        fringe_append(NOW, i);
    }
}
}  // namespace

int fringe_expand_in_place(int i, int limit, Expand expand, int *next_limit) {
    // A solved position within the limit: the limit is the fewest.
    const int result = fringe[i].bound == 0 ? 1 : expand(i, limit, next_limit);
    fringe_unlink(i);
    if (result != 2) return result;
    const int f = fringe[i].moves + fringe[i].bound;
    if (f < *next_limit) *next_limit = f;
    fringe_append(fringe_later, i);
    return 0;
}

namespace {
// Node at, taken from a list, beyond the limit: it waits for a later
// iteration (true), lowering *next_limit.
bool waits_beyond(int at, int limit, int *next_limit) {
    const FringeNode &n = fringe[at];
    if (n.moves + n.bound <= limit) return false;
    if (n.moves + n.bound < *next_limit) *next_limit = n.moves + n.bound;
    fringe_unlink(at);
    fringe_append(fringe_later, at);
    return true;
}

// Node at expanded in NOW, so that its children follow it: NOW is empty
// when the node comes from another list. The expansion's result.
int expand_from_lists(int at, int limit, Expand expand, int *next_limit) {
    if (fringe[at].list != NOW) {
        fringe_unlink(at);
        fringe_append(NOW, at);
    }
    return fringe_expand_in_place(at, limit, expand, next_limit);
}
}  // namespace

int fringe_iteration(int limit, Expand expand, int *next_limit_out) {
    uint64_t expanded = 0;
    // The nodes are taken from the head of NOW (children within the limit
    // come right after their parent), else of the waiting list, else of
    // the breadth-first walk's: the order of one list that held them in
    // turn. Those that still wait, and the new ones kept for later, go to
    // the other waiting list as they come.
    const int waiting = fringe_later;
    fringe_later = waiting == LATER_ONE ? LATER_TWO : LATER_ONE;
    int next_limit = BOUND_INFINITE;
    int result = 0;
    matched_valid = false;  // level 0 may hold anything before
    for (;;) {
        int at = fringe_head[NOW];
        if (at == NIL) at = fringe_head[waiting];
        if (at == NIL) at = fringe_head[BROAD];
        if (at == NIL) break;
        if (fringe[at].next != NIL) __builtin_prefetch(&fringe[fringe[at].next]);
        if (waits_beyond(at, limit, &next_limit)) continue;
        // Between two nodes the fringe is whole: what waits is all that
        // is left of the iteration. Walked breadth first from then on, it
        // soon holds many nodes.
        if (fringe_pause_after != 0 && ++expanded > fringe_pause_after) {
            const int left = fringe_count[NOW] + fringe_count[waiting] + fringe_count[BROAD];
            if (left >= fringe_pause_width || expanded > BROAD_TIMES * fringe_pause_after) {
                result = FRINGE_PAUSE;
                break;
            }
            broad = true;
        }
        result = expand_from_lists(at, limit, expand, &next_limit);
        if (result != 0) break;
    }
    broad = false;
    // Stopped within the iteration: the rest of it waits in NOW.
    gather_now(waiting);
    gather_now(BROAD);
    *next_limit_out = next_limit;
    return result;
}

void fringe_forget_matching() { matched_valid = false; }

int fringe_nodes() { return count; }

size_t fringe_growth_bytes(int nodes) {
    const size_t each = sizeof(FringeNode) + box_bytes * static_cast<size_t>(boxes_per_node);
    const bool doubles = count + nodes > static_cast<int>(index_mask / 2);
    return each * static_cast<size_t>(nodes) + (doubles ? sizeof(uint64_t) * (size_t{index_mask} + 1) : 0);
}

void set_fringe_bytes(size_t bytes) {
    fringe_bytes = bytes;
    usable = gave_up = false;
}

bool fringe_filled() { return gave_up && fringe != nullptr; }

size_t fringe_used_bytes() {
    if (fringe == nullptr) return 0;
    return (sizeof(FringeNode) + box_bytes * static_cast<size_t>(boxes_per_node)) * static_cast<size_t>(count) +
           sizeof(uint64_t) * (size_t{index_mask} + 1);
}

size_t fringe_room_bytes() { return fringe_bytes != 0 ? fringe_bytes : static_cast<size_t>(bound_budget() / 2); }

void fringe_to_table(int limit) {
    if (fringe == nullptr) return;
    // Its index and boxes go first, so that the nodes and the grown table
    // together fit in what the fringe held.
    const size_t bytes = held_bytes();
    std::free(index);
    std::free(node_boxes);
    index = nullptr;
    node_boxes = nullptr;
    bound_detail::table_takes_room(bytes);
    // A node reached with m pushes: searched, as far as the table can tell,
    // with limit - 2 - m pushes left, so that only a visit with more than m
    // pushes made is cut by it.
    for (int i = 0; i < count; ++i) {
        const FringeNode &n = fringe[i];
        const int left = limit - 2 - n.moves;
        if (n.man >= GRID_SIZE || left < 0) continue;
        const uint64_t key = n.key ^ man_keys[n.man];
        tt_visit(left, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
    }
    fringe_release();
}

size_t fringe_release() {
    const size_t bytes = held_bytes();
    release();
    usable = false;
    return bytes;
}

void fringe_set_shared(bool shared) { want_shared = shared; }

namespace {
// Appends node i to list l of part p (in the process that deals).
void deal_to(int p, int l, int i) {
    SharedPart &q = shared_lists->part[p];
    FringeNode &n = fringe[i];
    n.list = static_cast<uint8_t>(l);
    n.prev = q.tail[l];
    n.next = NIL;
    if (n.prev != NIL) fringe[n.prev].next = i;
    else q.head[l] = i;
    q.tail[l] = i;
    ++q.count[l];
}
void clear_parts(int parts) {
    for (int p = 0; p < parts; ++p) {
        SharedPart &q = shared_lists->part[p];
        q.lock.store(0);
        q.wanted.store(0);
        for (int l = 0; l < LISTS; ++l) {
            q.head[l] = q.tail[l] = NIL;
            q.count[l] = 0;
        }
    }
}
}  // namespace

int fringe_deal(int parts) {
    if (!stores_shared || shared_lists == nullptr || fringe == nullptr || parts > MOST_PARTS) return -1;
    // The index at its full size: the workers' inserts cannot grow it.
    while (index_mask < full_mask) grow_index();
    shared_lists->count.store(count);
    shared_lists->parts = parts;
    shared_lists->later = fringe_later;
    shared_lists->stop.store(0);
    clear_parts(parts);
    int dealt = 0;
    for (int l : {NOW, fringe_later}) {
        int k = 0;
        for (int i = fringe_head[l]; i != NIL;) {
            const int next = fringe[i].next;
            deal_to(k++ % parts, l, i);
            i = next;
        }
        dealt += k;
    }
    return dealt;
}

int fringe_take_part(int part) {
    in_crew = true;
    own_part = part;
    fringe_later = shared_lists->later;
    SharedPart &q = shared_lists->part[part];
    fringe_head = q.head;
    fringe_tail = q.tail;
    fringe_count = q.count;
    int n = 0;
    for (int l = 0; l < LISTS; ++l) n += q.count[l];
    return n;
}

void fringe_crew_ready(int parts) {
    shared_lists->busy.store(parts);
    shared_lists->stop.store(0);
}

namespace {
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
void part_lock(SharedPart &q) {
    int free = 0;
    while (!q.lock.compare_exchange_weak(free, 1, std::memory_order_acquire)) {
        free = 0;
        spin_pause();
    }
}
void part_unlock(SharedPart &q) { q.lock.store(0, std::memory_order_release); }

// Between two nodes the worker lets waiting thieves take its lock.
void let_thieves_in(SharedPart &q) {
    if (q.wanted.load(std::memory_order_relaxed) == 0) return;
    part_unlock(q);
    while (q.wanted.load(std::memory_order_relaxed) != 0) spin_pause();
    part_lock(q);
}

// Takes the later half of list l of part v into the same list of this
// worker (its lock held, v's too); the nodes taken.
int take_half(SharedPart &v, int l) {
    const int n = v.count[l];
    if (n < 2) return 0;
    const int taken = n / 2;
    int first = v.tail[l];
    for (int k = 1; k < taken; ++k) first = fringe[first].prev;
    const int last = v.tail[l];
    const int before = fringe[first].prev;
    // Out of v's list.
    v.tail[l] = before;
    if (before != NIL) fringe[before].next = NIL;
    else v.head[l] = NIL;
    v.count[l] -= taken;
    // Onto the end of this worker's.
    fringe[first].prev = fringe_tail[l];
    if (fringe_tail[l] != NIL) fringe[fringe_tail[l]].next = first;
    else fringe_head[l] = first;
    fringe_tail[l] = last;
    fringe_count[l] += taken;
    return taken;
}

// A worker out of nodes: takes some from the worker with the most in the
// lists l (the iteration's first), then waiting. 1 when it took some,
// 0 when no worker has any left, -1 when the crew stops.
int steal(int parts, int waiting) {
    for (;;) {
        if (shared_lists->stop.load(std::memory_order_relaxed) != 0) return -1;
        if (shared_lists->busy.load() == 0) return 0;
        int victim = -1, most = 1;
        for (int p = 0; p < parts; ++p) {
            if (p == own_part) continue;
            const SharedPart &q = shared_lists->part[p];
            const int n = q.count[NOW] > q.count[waiting] ? q.count[NOW] : q.count[waiting];
            if (n > most) {
                most = n;
                victim = p;
            }
        }
        if (victim < 0) {
            // Nothing to take yet: the processor goes to whoever needs it.
            sched_yield();
            continue;
        }
        SharedPart &v = shared_lists->part[victim];
        SharedPart &mine = shared_lists->part[own_part];
        // Both locks, the lower part's first, as every thief takes them.
        SharedPart &first = victim < own_part ? v : mine;
        SharedPart &second = victim < own_part ? mine : v;
        v.wanted.fetch_add(1);
        part_lock(first);
        part_lock(second);
        v.wanted.fetch_sub(1);
        // Its waiting nodes first: they lie further from where it works.
        int taken = take_half(v, waiting);
        if (taken == 0) taken = take_half(v, NOW);
        // Busy again while the victim still is.
        if (taken > 0) shared_lists->busy.fetch_add(1);
        part_unlock(mine);
        part_unlock(v);
        if (taken > 0) return 1;
    }
}
}  // namespace

int fringe_crew_iteration(int limit, Expand expand, int *next_limit_out) {
    const int parts = shared_lists->parts;
    const int waiting = fringe_later;
    fringe_later = waiting == LATER_ONE ? LATER_TWO : LATER_ONE;
    int next_limit = BOUND_INFINITE;
    int result = 0;
    matched_valid = false;
    SharedPart &mine = shared_lists->part[own_part];
    part_lock(mine);
    for (;;) {
        int at = fringe_head[NOW];
        if (at == NIL) at = fringe_head[waiting];
        if (at == NIL) {
            // Out of nodes: not busy till some are taken from another.
            shared_lists->busy.fetch_sub(1);
            part_unlock(mine);
            const int took = steal(parts, waiting);
            part_lock(mine);
            if (took > 0) continue;
            if (took < 0) result = -2;
            break;
        }
        if (fringe[at].next != NIL) __builtin_prefetch(&fringe[fringe[at].next]);
        if (crew_superseded(at)) {
            fringe_unlink(at);
            continue;
        }
        if (waits_beyond(at, limit, &next_limit)) continue;
        result = expand_from_lists(at, limit, expand, &next_limit);
        if (result != 0) {
            shared_lists->stop.store(1);
            break;
        }
        if (shared_lists->stop.load(std::memory_order_relaxed) != 0) {
            result = -2;
            break;
        }
        let_thieves_in(mine);
    }
    part_unlock(mine);
    // A crew forked again goes on from this.
    shared_lists->later = fringe_later;
    *next_limit_out = next_limit;
    return result;
}


void fringe_give_up() {
    usable = false;
    gave_up = true;
    printf("The fringe is full, going on depth first !\n");
}

}  // namespace fringe_detail
}  // namespace soko
