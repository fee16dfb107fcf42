// The perimeter, breadth first by pulls: a pull is a push taken back, so
// a position first met in layer k is exactly k pushes from solved, and
// once layer k is pulled on from, every position k + 1 pushes away is
// stored. The positions are named as the searches name them: the boxes'
// keys with the key of the man's smallest square. The table and the queue
// grow as they fill, within their parts of the budget; when one cannot
// grow, the perimeter stays as it is, its depth that of the last layer
// done.
#include "bound/perimeter.h"

#include <cstdlib>
#include <cstring>

#include "bound/internal.h"
#include "bound/walk.h"
#include "common/alloc.h"
#include "hash/keys.h"
#include "search/internal.h"

namespace soko {
namespace bound_detail {

int perimeter_depth = -1;
bool perimeter_whole = false;
uint64_t perimeter_positions = 0;
uint64_t perimeter_cutoffs = 0;
uint64_t perimeter_raises = 0;
bool perimeter_start_cuts = true;
const uint32_t *perimeter_checks = nullptr;
uint64_t perimeter_first_nodes = 20000;
uint64_t perimeter_least = 0;
uint64_t perimeter_next_look = 0;
bool perimeter_defer = false;
uint64_t perimeter_pending = 0;
PerimeterSlot *perimeter_slots = nullptr;
uint64_t perimeter_mask = 0;

namespace {

// The checks of the boxes' squares: the push searches' own unless the
// search that builds it named another table.
const uint32_t *box_checks = nullptr;
using search_detail::DIR_STEP;

constexpr uint64_t FIRST_SLOTS = 4096;
constexpr int LAST_LAYER = 60000;  // pushes fit the slots' 16 bits

// The queue: positions of width squares (the boxes, then the man), the
// layer being pulled on from in [head, layer_end), the next one after it.
// A square takes one byte, its number, on a board of at most 256 numbered
// squares, else two: the queue holds twice the positions in its part.
int width = 0;
size_t square_bytes = 2;
uint8_t *queue = nullptr;
uint64_t queue_room = 0, head = 0, layer_end = 0, tail = 0;

inline size_t entry_bytes() { return square_bytes * static_cast<size_t>(width); }
inline uint8_t *queue_at(uint64_t i) { return &queue[i * entry_bytes()]; }
inline void put_square(uint8_t *p, int k, int square) { put_square_code(p, k, square_bytes, square); }
inline int get_square(const uint8_t *p, int k) { return square_code_at(p, k, square_bytes); }
int layer = 0;
bool stopped = false;  // no room, or no perimeter for this board
// The nodes searched and the bounds raised when it last grew.
uint64_t grown_nodes = 0, grown_raises = 0;

uint8_t occupied[GRID_SIZE];  // 1: a box, 2: a region already started from
// Boxes frozen on targets where the searches start: they never move in any
// line searched, so a position with one moved is never looked up, and no
// pull moves them. The distances stay exact: no solution moves them.
uint8_t fixed_box[GRID_SIZE];
// The squares a box of the start can ever be pushed onto, each pushed alone
// with the man anywhere but on the boxes frozen there: a pull onto another
// square makes a position that no line searched meets.
uint8_t box_reach[GRID_SIZE];
uint32_t seen[GRID_SIZE];
uint32_t seen_stamp = 0;
int32_t flood_list[GRID_SIZE];
int32_t region_list[GRID_SIZE];
uint32_t in_region[GRID_SIZE];  // the squares of the region pulled from
uint32_t region_mark = 0;
int16_t from_boxes[GRID_SIZE];
// The pulls from one position, while it grows: at most four from each
// square of the region.
struct Pull {
    uint64_t key;
    uint32_t check;
    int16_t box, to, man;
};
Pull *pull_list = nullptr;

// The man's squares from from with the boxes at box, in flood_list (*count
// of them); his smallest square.
int walk(int from, const int16_t *box, int *count) {
    return walk_man(from, box, box_count, seen, seen_stamp, flood_list, count, [](int) { return false; });
}

bool grow_table() {
    const uint64_t slots = perimeter_mask + 1;
    if (perimeter_slots != nullptr && slots * 2 > budget_items(4, sizeof(PerimeterSlot))) return false;
    const uint64_t wider = perimeter_slots == nullptr ? FIRST_SLOTS : slots * 2;
    auto *fresh = static_cast<PerimeterSlot *>(std::calloc(wider, sizeof(PerimeterSlot)));
    if (fresh == nullptr) return false;
    // Its stores and lookups land anywhere in it.
    advise_large_pages(fresh, wider * sizeof(PerimeterSlot));
    for (uint64_t i = 0; perimeter_slots != nullptr && i < slots; ++i) {
        const PerimeterSlot &s = perimeter_slots[i];
        if (s.used == 0) continue;
        uint64_t j = s.key & (wider - 1);
        while (fresh[j].used != 0) j = (j + 1) & (wider - 1);
        fresh[j] = s;
    }
    std::free(perimeter_slots);
    perimeter_slots = fresh;
    perimeter_mask = wider - 1;
    return true;
}

// 1 when stored anew, 0 when already there, -1 without room.
int store(uint64_t key, uint32_t check, int pushes) {
    uint64_t i = key & perimeter_mask;
    for (; perimeter_slots[i].used != 0; i = (i + 1) & perimeter_mask)
        if (perimeter_slots[i].key == key && perimeter_slots[i].check == check) return 0;
    if ((perimeter_positions + 1) * 2 > perimeter_mask + 1) {
        if (!grow_table()) return -1;
        for (i = key & perimeter_mask; perimeter_slots[i].used != 0; i = (i + 1) & perimeter_mask) {
        }
    }
    perimeter_slots[i] = PerimeterSlot{key, check, static_cast<uint16_t>(pushes), 1};
    ++perimeter_positions;
    return 1;
}

// Room for one more position at the tail; null without it.
uint8_t *queue_tail() {
    if (tail == queue_room) {
        const uint64_t wider = queue_room == 0 ? FIRST_SLOTS : queue_room * 2;
        if (wider > budget_items(4, entry_bytes())) return nullptr;
        void *grown = std::realloc(queue, wider * entry_bytes());
        if (grown == nullptr) return nullptr;
        queue = static_cast<uint8_t *>(grown);
        queue_room = wider;
    }
    return queue_at(tail++);
}

void stop() {
    stopped = true;
    std::free(queue);
    std::free(pull_list);
    queue = nullptr;
    pull_list = nullptr;
    queue_room = head = layer_end = tail = 0;
}

// Layer 0: the boxes on the targets, the man in each region they leave.
bool start() {
    stopped = true;
    if (target_count != box_count || box_count == 0) return false;
    // Its positions are named as the searches name them, whichever made
    // the keys first.
    search_detail::ensure_check_tables();
    box_checks = perimeter_checks != nullptr ? perimeter_checks : search_detail::check_box;
    width = box_count + 1;
    square_bytes = square_code_bytes();
    uint64_t key = 0;
    uint32_t check = 0;
    int16_t *const targets = from_boxes;
    int n = 0;
    for (int s = 0; s < GRID_SIZE; ++s) {
        occupied[s] = 0;
        if (square_number[s] >= 0 && (board[s] == CELL_TARGET || board[s] == CELL_BOX_ON_TARGET)) {
            occupied[s] = 1;
            targets[n++] = static_cast<int16_t>(s);
            key ^= box_keys[s];
            check ^= box_checks[s];
        }
    }
    pull_list = static_cast<Pull *>(std::malloc(sizeof(Pull) * 4 * static_cast<size_t>(numbered)));
    if (n != box_count || pull_list == nullptr || !grow_table()) {
        stop();
        return false;
    }
    stopped = false;
    for (int s = 0; s < GRID_SIZE && !stopped; ++s) {
        if (square_number[s] < 0 || occupied[s] != 0) continue;
        int count;
        const int man = walk(s, targets, &count);
        for (int k = 0; k < count; ++k) occupied[flood_list[k]] = 2;
        uint8_t *p = store(key ^ man_keys[man], check, 0) == 1 ? queue_tail() : nullptr;
        if (p == nullptr) {
            stopped = true;
            break;
        }
        for (int b = 0; b < box_count; ++b) put_square(p, b, targets[b]);
        put_square(p, box_count, man);
    }
    for (int s = 0; s < GRID_SIZE; ++s)
        if (occupied[s] == 2) occupied[s] = 0;
    for (int b = 0; b < box_count; ++b) occupied[targets[b]] = 0;
    if (stopped || tail == 0) {
        stop();
        return false;
    }
    perimeter_depth = 0;
    layer = 0;
    head = 0;
    layer_end = tail;
    return true;
}

// A square the man may walk on, as his walk has it.
inline bool open_square(int q) { return board[q] != CELL_WALL && occupied[q] == 0; }

// The smallest of least and the free squares outside the region before
// that the man reaches from box through them: box is free now.
int beyond_box(int box, int least) {
    if (++seen_stamp == 0) {
        std::memset(seen, 0, sizeof seen);
        seen_stamp = 1;
    }
    int head = 0, tail = 0;
    flood_list[tail++] = box;
    seen[box] = seen_stamp;
    while (head < tail) {
        const int q = flood_list[head++];
        if (q < least) least = q;
        for (int e = 0; e < 4; ++e) {
            const int n = q + DIR_STEP[e];
            if (seen[n] == seen_stamp || !open_square(n) || in_region[n] == region_mark) continue;
            seen[n] = seen_stamp;
            flood_list[tail++] = n;
        }
    }
    return least;
}

// The region the man stands in, searched depth first from his square:
// the squares in the order met (region_list), each one's place in it
// (order), the place after its subtree (order_end), the smallest square of
// its subtree, the least place its subtree meets by one step off the tree
// (low), the square it was met from; and the smallest square of the
// places before each and from each on. The region less a square s parts
// into each subtree of a square met from s whose low is not before s, and
// the rest.
int16_t order[GRID_SIZE], order_end[GRID_SIZE], low[GRID_SIZE], tree_parent[GRID_SIZE], tree_least[GRID_SIZE];
int16_t least_before[GRID_SIZE + 1], least_from[GRID_SIZE + 1];
int16_t tree_stack[GRID_SIZE];
int8_t tree_next[GRID_SIZE];

// The region's squares, marked in in_region; their number.
int search_region(int man) {
    if (++region_mark == 0) {
        std::memset(in_region, 0, sizeof in_region);
        region_mark = 1;
    }
    int n = 0, depth = 0;
    in_region[man] = region_mark;
    order[man] = low[man] = static_cast<int16_t>(n);
    tree_least[man] = static_cast<int16_t>(man);
    tree_parent[man] = -1;
    region_list[n++] = man;
    tree_stack[depth] = static_cast<int16_t>(man);
    tree_next[depth++] = 0;
    while (depth > 0) {
        const int v = tree_stack[depth - 1];
        if (tree_next[depth - 1] < 4) {
            const int w = v + DIR_STEP[tree_next[depth - 1]++];
            if (!open_square(w)) continue;
            if (in_region[w] != region_mark) {
                in_region[w] = region_mark;
                order[w] = low[w] = static_cast<int16_t>(n);
                tree_least[w] = static_cast<int16_t>(w);
                tree_parent[w] = static_cast<int16_t>(v);
                region_list[n++] = w;
                tree_stack[depth] = static_cast<int16_t>(w);
                tree_next[depth++] = 0;
            } else if (w != tree_parent[v] && order[w] < low[v]) {
                low[v] = order[w];
            }
            continue;
        }
        --depth;
        order_end[v] = static_cast<int16_t>(n);
        const int p = tree_parent[v];
        if (p >= 0) {
            if (low[v] < low[p]) low[p] = low[v];
            if (tree_least[v] < tree_least[p]) tree_least[p] = tree_least[v];
        }
    }
    least_before[0] = GRID_SIZE;
    for (int k = 0; k < n; ++k) {
        const int q = region_list[k];
        least_before[k + 1] = static_cast<int16_t>(q < least_before[k] ? q : least_before[k]);
    }
    least_from[n] = GRID_SIZE;
    for (int k = n - 1; k >= 0; --k) {
        const int q = region_list[k];
        least_from[k] = static_cast<int16_t>(q < least_from[k + 1] ? q : least_from[k + 1]);
    }
    return n;
}

// The part of the region less s that square q (in it) lies in: the square
// met from s whose subtree it is, or -1 for the rest.
inline int part_of(int q, int s) {
    if (order[q] <= order[s] || order[q] >= order_end[s]) return -1;
    for (int e = 0; e < 4; ++e) {
        const int c = s + DIR_STEP[e];
        if (in_region[c] == region_mark && tree_parent[c] == s && order[c] <= order[q] && order[q] < order_end[c])
            return low[c] >= order[s] ? c : -1;
    }
    return -1;
}

// The smallest square of a part of the region less s.
inline int part_least(int part, int s) {
    if (part >= 0) return tree_least[part];
    int least = least_before[order[s]] < least_from[order_end[s]] ? least_before[order[s]] : least_from[order_end[s]];
    for (int e = 0; e < 4; ++e) {
        const int c = s + DIR_STEP[e];
        if (in_region[c] == region_mark && tree_parent[c] == s && low[c] < order[s] && tree_least[c] < least)
            least = tree_least[c];
    }
    return least;
}

// The man's smallest square after the box on box was pulled onto s (on the
// board now) and he stepped to man, from the region before: the part of
// the region less s that he stands in, and when box touches it, box with
// every part it touches and what he reaches beyond box.
int region_after_pull(int box, int s, int man) {
    const int part = part_of(man, s);
    int least = part_least(part, s);
    bool joins = false, opens = false;
    int parts[4], count = 0;
    for (int e = 0; e < 4; ++e) {
        const int n = box + DIR_STEP[e];
        if (n == s || !open_square(n)) continue;
        if (in_region[n] != region_mark) {
            opens = true;
            continue;
        }
        const int p = part_of(n, s);
        if (p == part) joins = true;
        else parts[count++] = p;
    }
    if (!joins) return least;
    if (box < least) least = box;
    for (int k = 0; k < count; ++k) {
        const int other = part_least(parts[k], s);
        if (other < least) least = other;
    }
    return opens ? beyond_box(box, least) : least;
}

// Every pull from the position at the head; false when there was no room.
bool pull_on() {
    // The queue may move as it grows: the position is copied first.
    int16_t *const from = from_boxes;
    const uint8_t *const at = queue_at(head);
    for (int k = 0; k < width; ++k) from[k] = static_cast<int16_t>(get_square(at, k));
    uint64_t key = 0;
    uint32_t check = 0;
    for (int b = 0; b < box_count; ++b) {
        occupied[from[b]] = 1;
        key ^= box_keys[from[b]];
        check ^= box_checks[from[b]];
    }
    const int count = search_region(from[box_count]);
    // First every pull's position, loading the slots they are looked up
    // in; then they are stored in the same order.
    int pulls = 0;
    for (int k = 0; k < count; ++k) {
        const int s = region_list[k];
        for (int d = 0; d < 4; ++d) {
            const int box = s + DIR_STEP[d];
            const int man = s - DIR_STEP[d];
            if (occupied[box] != 1 || fixed_box[box] != 0 || box_reach[s] == 0 || square_number[man] < 0 ||
                occupied[man] != 0)
                continue;
            occupied[box] = 0;
            occupied[s] = 1;
            const int region = region_after_pull(box, s, man);
            Pull &pull = pull_list[pulls++];
            pull.key = key ^ box_keys[box] ^ box_keys[s] ^ man_keys[region];
            pull.check = check ^ box_checks[box] ^ box_checks[s];
            pull.box = static_cast<int16_t>(box);
            pull.to = static_cast<int16_t>(s);
            pull.man = static_cast<int16_t>(man);
            __builtin_prefetch(&perimeter_slots[pull.key & perimeter_mask]);
            occupied[s] = 0;
            occupied[box] = 1;
        }
    }
    bool room = true;
    for (int k = 0; k < pulls && room; ++k) {
        const Pull &pull = pull_list[k];
        const int stored = store(pull.key, pull.check, layer + 1);
        if (stored == 1) {
            uint8_t *p = queue_tail();
            if (p == nullptr) {
                room = false;
            } else {
                for (int b = 0; b < box_count; ++b) put_square(p, b, from[b] == pull.box ? pull.to : from[b]);
                put_square(p, box_count, pull.man);
            }
        } else if (stored < 0) {
            room = false;
        }
    }
    for (int b = 0; b < box_count; ++b) occupied[from[b]] = 0;
    return room;
}

// The boxes frozen on targets and the squares the others reach, from the
// boxes on the board.
void mark_start_boxes() {
    std::memset(fixed_box, 0, sizeof fixed_box);
    std::memset(box_reach, 0, sizeof box_reach);
    if (!perimeter_start_cuts) {
        for (int s = 0; s < GRID_SIZE; ++s) box_reach[s] = 1;
        return;
    }
    boxes_from_board();
    freeze_on_targets();
    for (int k = 0; k < frozen_count; ++k) fixed_box[frozen_list[k]] = 1;
    drop_frozen(frozen_count);
    auto open = [](int q) { return square_number[q] >= 0 && fixed_box[q] == 0; };
    int head = 0, tail = 0;
    for (int s = 0; s < GRID_SIZE; ++s) {
        if ((board[s] != CELL_BOX && board[s] != CELL_BOX_ON_TARGET) || fixed_box[s] != 0) continue;
        box_reach[s] = 1;
        flood_list[tail++] = s;
    }
    while (head < tail) {
        const int q = flood_list[head++];
        for (int d = 0; d < 4; ++d) {
            const int n = q + DIR_STEP[d];
            if (box_reach[n] != 0 || !open(n) || !open(q - DIR_STEP[d])) continue;
            box_reach[n] = 1;
            flood_list[tail++] = n;
        }
    }
}

}  // namespace

void perimeter_reset() {
    mark_start_boxes();
    perimeter_checks = nullptr;
    std::free(perimeter_slots);
    perimeter_slots = nullptr;
    perimeter_mask = 0;
    perimeter_depth = -1;
    perimeter_whole = false;
    perimeter_positions = 0;
    stop();
    stopped = false;
    layer = 0;
    grown_nodes = grown_raises = 0;
    perimeter_defer = false;
    perimeter_pending = 0;
    perimeter_next_look = perimeter_first_nodes;
}

void perimeter_extend(uint64_t most) {
    if (stopped || perimeter_whole) return;
    if (perimeter_depth < 0 && !start()) return;
    while (perimeter_positions < most) {
        if (!pull_on()) {
            stop();
            return;
        }
        if (++head < layer_end) continue;
        // Layer layer is pulled on from: every position one push further is stored.
        perimeter_depth = layer + 1;
        if (tail == layer_end) {
            perimeter_whole = true;
            stop();
            return;
        }
        if (perimeter_depth >= LAST_LAYER) {
            stop();
            return;
        }
        const uint64_t next = tail - layer_end;
        std::memmove(queue, queue_at(layer_end), next * entry_bytes());
        head = 0;
        layer_end = tail = next;
        ++layer;
    }
}

void perimeter_grow(uint64_t nodes_searched) {
    if (nodes_searched < perimeter_first_nodes) return;
    uint64_t most = nodes_searched / 8;
    if (perimeter_depth >= 0) {
        const uint64_t searched = nodes_searched - grown_nodes;
        if ((perimeter_raises - grown_raises) * PERIMETER_WORTH < searched) {
            if (perimeter_positions >= nodes_searched / 8) return;
        } else {
            most = nodes_searched < PERIMETER_SHORT_RUN ? nodes_searched / 2 : nodes_searched * PERIMETER_TIMES;
        }
    }
    grown_nodes = nodes_searched;
    grown_raises = perimeter_raises;
    if (most < perimeter_least) most = perimeter_least;
    if (perimeter_defer) {
        if (most > perimeter_pending) perimeter_pending = most;
        return;
    }
    perimeter_extend(most);
}

bool perimeter_grow_pending(uint64_t step) {
    if (perimeter_pending <= perimeter_positions) {
        perimeter_pending = 0;
        return false;
    }
    const uint64_t before = perimeter_positions;
    const uint64_t most = perimeter_pending - before > step ? before + step : perimeter_pending;
    perimeter_extend(most);
    if (perimeter_positions == before || perimeter_positions >= perimeter_pending) {
        perimeter_pending = 0;
        return false;
    }
    return true;
}

}  // namespace bound_detail
}  // namespace soko
