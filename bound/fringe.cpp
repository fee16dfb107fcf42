// The fringe's storage: nodes with their boxes, two lists and an index by
// position. The index grows with the nodes, doubling within the room it was
// given, so that a short run touches little of it; a new run clears only
// the part the last one used.
#include "bound/fringe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
int fringe_head[LISTS], fringe_tail[LISTS];
int fringe_count[LISTS];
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
    std::free(fringe);
    std::free(node_boxes);
    std::free(index);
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
    fringe = static_cast<FringeNode *>(std::calloc(static_cast<size_t>(room), sizeof(FringeNode)));
    node_boxes = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(room) * box_count, box_bytes));
    index = static_cast<uint64_t *>(std::calloc(slots, sizeof(uint64_t)));
    full_mask = slots - 1;
    index_mask = full_mask;  // all of it to be cleared by the first reset
    boxes_per_node = box_count;
    matched_square = static_cast<int32_t *>(std::calloc(static_cast<size_t>(box_count) + 1, sizeof(int32_t)));
    moved_rows = static_cast<int32_t *>(std::calloc(static_cast<size_t>(box_count) + 1, sizeof(int32_t)));
    if (fringe != nullptr && node_boxes != nullptr && index != nullptr && matched_square != nullptr &&
        moved_rows != nullptr)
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
    if (fringe == nullptr || box_count != boxes_per_node || bytes != allocated_bytes || wanted_box_bytes != box_bytes) {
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

void fringe_prefetch(uint64_t key, uint16_t man) { __builtin_prefetch(&index[first_slot(key, man)]); }

void fringe_prefetch_node(uint64_t key, uint32_t check, uint16_t man) {
    const uint64_t slot = index[first_slot(key, man)];
    if (static_cast<uint32_t>(slot) != 0 && static_cast<uint32_t>(slot >> 32) == check)
        __builtin_prefetch(&fringe[static_cast<uint32_t>(slot) - 1]);
}

uint64_t *fringe_slot(uint64_t key, uint32_t check, uint16_t man, int *found) {
    uint32_t at = first_slot(key, man);
    for (;;) {
        uint64_t &slot = index[at];
        const uint32_t node = static_cast<uint32_t>(slot);
        if (node == 0) {
            *found = NIL;
            return &slot;
        }
        if (static_cast<uint32_t>(slot >> 32) == check) {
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

int fringe_add(uint64_t *slot, uint64_t key, uint32_t check, int man, int moves, int bound, int parent, int row) {
    if (count >= room || count + 1 > static_cast<int>(full_mask / 2)) return NIL;
    if (count + 1 > static_cast<int>(index_mask / 2)) {
        grow_index();
        int found;
        slot = fringe_slot(key, check, static_cast<uint16_t>(man), &found);
    }
    const int i = count++;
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
    *slot = static_cast<uint64_t>(check) << 32 | static_cast<uint32_t>(i + 1);
    return i;
}

bool fringe_roomy() { return count < room / 2; }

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

int fringe_keep(uint64_t key, uint32_t check, int man, int made, int bound, int parent, int moved, int limit,
                int *last, int *next_limit) {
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
        FringeNode &n = fringe[at];
        if (n.next != NIL) __builtin_prefetch(&fringe[n.next]);
        if (n.moves + n.bound > limit) {
            if (n.moves + n.bound < next_limit) next_limit = n.moves + n.bound;
            fringe_unlink(at);
            fringe_append(fringe_later, at);
            continue;
        }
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
        // Expanded in NOW, so that its children follow it: NOW is empty
        // when the node comes from another list.
        if (n.list != NOW) {
            fringe_unlink(at);
            fringe_append(NOW, at);
        }
        result = fringe_expand_in_place(at, limit, expand, &next_limit);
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

void fringe_give_up() {
    usable = false;
    gave_up = true;
    printf("The fringe is full, going on depth first !\n");
}

}  // namespace fringe_detail
}  // namespace soko
