// The rooms' bound. Split the pushes of any solution into those that move a
// box between two squares that are not targets, and those that start or end
// on a target. A box now off the targets makes, before it first reaches one,
// at least its outside distance of the first kind. Those of the second kind,
// cut down to one room, play the room's own game: boxes come in by a push
// from outside, are pushed about on its targets and out again, with the man
// free anywhere outside (the other boxes taken off) and walking on its empty
// targets. So they are at least what that game costs from the room's boxes,
// whatever his square. No push starts or ends on targets of two rooms, so
// the rooms and the outside distances add up.
#include "bound/rooms.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "bound/bound.h"
#include "bound/internal.h"
#include "common/alloc.h"
#include "search/internal.h"

namespace soko {
namespace bound_detail {

int room_tables = 0;
uint64_t room_raises = 0;

namespace {

using search_detail::DIR_STEP;

struct Room {
    int n;  // targets
    int16_t square[ROOM_MAX];
    uint8_t *least;  // by set of filled targets, the fewest pushes; null: no table
    int slot;        // its place among the rooms with a table
};
Room *rooms = nullptr;
int room_count = 0;
bool usable = false;
uint16_t *outside = nullptr;  // by square number
int16_t *room_at = nullptr;   // by square number: the room of a target, else -1
uint8_t *bit_at = nullptr;    // by square number: the target's bit in its room
// By square number: the place of a room with a table among them (tabled),
// else NOT_TARGET, or COUNTED for a target of a room without one.
int16_t *slot_at = nullptr;
constexpr int16_t NOT_TARGET = -1, COUNTED = -2;
Room **tabled = nullptr;
int counted_targets = 0;      // the targets of rooms without a table
uint32_t *filled = nullptr;   // by place among the tabled: scratch of rooms_bound

constexpr uint8_t UNKNOWN_COST = 0xFF;
constexpr int WALL = -1, FLOOR = -2;  // else the square is the room's target of that bit

void release() {
    for (int r = 0; r < room_count && rooms != nullptr; ++r) std::free(rooms[r].least);
    release_stores(rooms, outside, room_at, bit_at, slot_at, tabled, filled);
    room_count = 0;
    counted_targets = 0;
    usable = false;
}

// What square q is to room r: a wall, a floor square outside it, or one of
// its targets (the bit).
int square_kind(int r, int q) {
    if (board[q] == CELL_WALL || square_number[q] < 0) return WALL;
    const int num = square_number[q];
    return room_at[num] == r ? bit_at[num] : FLOOR;
}

// The room's game, breadth first backwards from the room filled with the man
// outside: a state is the set of filled targets and his square, a target or
// outside (bit n); walks cost nothing, pushes one. Then its least cost over
// his squares, by set. 1 when out of memory.
int fill_table(int r) {
    Room &room = rooms[r];
    const int n = room.n, out = n, width = n + 1;
    const uint32_t full = (1u << n) - 1;
    const size_t states = (size_t{1} << n) * static_cast<size_t>(width);
    // Of target i in direction d: the squares one and two steps on, and back.
    int ahead[ROOM_MAX][4], back[ROOM_MAX][4], back2[ROOM_MAX][4];
    bool opens_out[ROOM_MAX];
    for (int i = 0; i < n; ++i) {
        opens_out[i] = false;
        for (int d = 0; d < 4; ++d) {
            const int t = room.square[i];
            ahead[i][d] = square_kind(r, t + DIR_STEP[d]);
            back[i][d] = square_kind(r, t - DIR_STEP[d]);
            back2[i][d] = back[i][d] == WALL ? WALL : square_kind(r, t - 2 * DIR_STEP[d]);
            if (ahead[i][d] == FLOOR) opens_out[i] = true;
        }
    }
    auto *cost = static_cast<uint8_t *>(std::malloc(states));
    auto *now = static_cast<uint32_t *>(std::malloc(states * sizeof(uint32_t)));
    auto *next = static_cast<uint32_t *>(std::malloc(states * sizeof(uint32_t)));
    room.least = static_cast<uint8_t *>(std::malloc(size_t{1} << n));
    if (cost == nullptr || now == nullptr || next == nullptr || room.least == nullptr) {
        std::free(cost);
        std::free(now);
        std::free(next);
        return 1;
    }
    std::memset(cost, UNKNOWN_COST, states);
    size_t now_n = 0, next_n = 0;
    cost[full * width + out] = 0;
    now[now_n++] = full * width + out;
    for (int k = 0; now_n > 0 && k < UNKNOWN_COST - 1; ++k) {
        auto free_for_man = [&](uint32_t set, int kind) { return kind == FLOOR ? out : (set >> kind & 1) ? -1 : kind; };
        // A walk keeps the cost, a push adds one; each state enters a layer once.
        auto walk = [&](uint32_t set, int man) {
            uint8_t &c = cost[set * width + man];
            if (c > k) {
                c = static_cast<uint8_t>(k);
                now[now_n++] = set * width + man;
            }
        };
        auto push = [&](uint32_t set, int man) {
            if (man < 0) return;
            uint8_t &c = cost[set * width + man];
            if (c > k + 1) {
                c = static_cast<uint8_t>(k + 1);
                next[next_n++] = set * width + man;
            }
        };
        for (size_t q = 0; q < now_n; ++q) {
            const uint32_t state = now[q];
            if (cost[state] != k) continue;
            const uint32_t set = state / width;
            const int man = static_cast<int>(state % width);
            if (man == out) {
                for (int i = 0; i < n; ++i)
                    if (!(set >> i & 1) && opens_out[i]) walk(set, i);
                // Taken back: a box pushed in onto target i from outside.
                for (int i = 0; i < n; ++i) {
                    if (!(set >> i & 1)) continue;
                    for (int d = 0; d < 4; ++d)
                        if (back[i][d] == FLOOR && back2[i][d] != WALL)
                            push(set & ~(1u << i), free_for_man(set & ~(1u << i), back2[i][d]));
                }
                continue;
            }
            const int u = man;
            if (opens_out[u]) walk(set, out);
            for (int d = 0; d < 4; ++d) {
                const int a = ahead[u][d];
                if (a >= 0 && !(set >> a & 1)) walk(set, a);
                if (back[u][d] == WALL) continue;
                // Taken back: the box ahead pushed there from u, or a box
                // pushed out from u, the man behind it.
                if (a >= 0 && (set >> a & 1)) {
                    const uint32_t before = (set & ~(1u << a)) | 1u << u;
                    push(before, free_for_man(before, back[u][d]));
                } else if (a == FLOOR) {
                    const uint32_t before = set | 1u << u;
                    push(before, free_for_man(before, back[u][d]));
                }
            }
        }
        std::swap(now, next);
        now_n = next_n;
        next_n = 0;
    }
    for (uint32_t set = 0; set <= full; ++set) {
        uint8_t best = cost[set * width + out];
        for (int i = 0; i < n; ++i)
            if (!(set >> i & 1) && cost[set * width + i] < best) best = cost[set * width + i];
        room.least[set] = best;
    }
    std::free(cost);
    std::free(now);
    std::free(next);
    return 0;
}

}  // namespace

int rooms_prepare() {
    release();
    room_tables = 0;
    room_raises = 0;
    const int targets = columns;
    if (targets != box_count || box_count == 0) return 0;
    const size_t count = static_cast<size_t>(numbered) + 1;
    outside = static_cast<uint16_t *>(zero_alloc(count, sizeof(uint16_t)));
    room_at = static_cast<int16_t *>(zero_alloc(count, sizeof(int16_t)));
    bit_at = static_cast<uint8_t *>(zero_alloc(count, 1));
    rooms = static_cast<Room *>(zero_alloc(static_cast<size_t>(targets), sizeof(Room)));
    slot_at = static_cast<int16_t *>(zero_alloc(count, sizeof(int16_t)));
    tabled = static_cast<Room **>(zero_alloc(static_cast<size_t>(targets), sizeof(Room *)));
    filled = static_cast<uint32_t *>(zero_alloc(static_cast<size_t>(targets), sizeof(uint32_t)));
    if (outside == nullptr || room_at == nullptr || bit_at == nullptr || rooms == nullptr || slot_at == nullptr ||
        tabled == nullptr || filled == nullptr)
        return 1;
    outside_distances(outside);
    // The rooms: targets joined side by side, flooded one room at a time.
    for (int i = 0; i < numbered; ++i) room_at[i] = -1;
    int32_t *flood = static_cast<int32_t *>(zero_alloc(count, sizeof(int32_t)));
    if (flood == nullptr) return 1;
    for (int i = 0; i < numbered; ++i) {
        const int first = numbered_square[i];
        if (!is_target(first) || room_at[i] >= 0) continue;
        const int r = room_count++;
        int head = 0, tail = 0;
        flood[tail++] = first;
        room_at[i] = static_cast<int16_t>(r);
        while (head < tail) {
            const int s = flood[head++];
            for (int d = 0; d < 4; ++d) {
                const int q = s + DIR_STEP[d];
                if (is_target(q) && room_at[square_number[q]] < 0) {
                    room_at[square_number[q]] = static_cast<int16_t>(r);
                    flood[tail++] = q;
                }
            }
        }
        rooms[r].n = tail;
        for (int k = 0; k < tail && tail <= ROOM_MAX; ++k) {
            rooms[r].square[k] = static_cast<int16_t>(flood[k]);
            bit_at[square_number[flood[k]]] = static_cast<uint8_t>(k);
        }
    }
    std::free(flood);
    for (int r = 0; r < room_count; ++r) {
        if (rooms[r].n < 2 || rooms[r].n > ROOM_MAX) {
            counted_targets += rooms[r].n;
            continue;
        }
        if (fill_table(r) != 0) return 1;
        rooms[r].slot = room_tables;
        tabled[room_tables++] = &rooms[r];
    }
    for (int i = 0; i < numbered; ++i) {
        const int r = room_at[i];
        slot_at[i] = static_cast<int16_t>(r < 0 ? NOT_TARGET : rooms[r].least != nullptr ? rooms[r].slot : COUNTED);
    }
    // Without a table the bound is each box's outside distance and one push
    // onto a target, which its matched distance never falls below: the
    // matching is never raised, so the bound is not worked out.
    usable = room_tables > 0;
    return 0;
}

int rooms_bound() {
    if (!usable) return 0;
    std::memset(filled, 0, sizeof(uint32_t) * static_cast<size_t>(room_tables));
    // Each empty target of a room without a table takes a push at least.
    int total = counted_targets;
    for (int b = 1; b <= box_count; ++b) {
        const int num = square_number[box_square[b]];
        const int k = slot_at[num];
        if (k >= 0) {
            filled[k] |= 1u << bit_at[num];
        } else if (k == COUNTED) {
            --total;
        } else {
            if (outside[num] == NO_DISTANCE) return 0;  // the matching says dead
            total += outside[num];
        }
    }
    for (int k = 0; k < room_tables; ++k) {
        const Room &room = *tabled[k];
        const uint8_t known = room.least[filled[k]];
        total += known != UNKNOWN_COST ? known : room.n - __builtin_popcount(filled[k]);
    }
    return total;
}

}  // namespace bound_detail
}  // namespace soko
