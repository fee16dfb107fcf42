// The second objective's search (see best.h).
#include "bound/best.h"

#include <cstdlib>

#include "common/alloc.h"
#include "common/mix.h"
#include "hash/keys.h"
#include "hash/tt.h"
#include "bound/bound.h"
#include "bound/internal.h"
#include "bound/walks.h"
#include "search/internal.h"
#include "search/search.h"

namespace soko {

BestCounters best_counters = {0, 0, 0};

namespace {

using search_detail::DIR_STEP;
using bound_detail::Matching;

// The table: buckets of four entries, one cache line each. An entry holds
// the first count made (pushes, or moves with -m) when the position was
// reached and the fewest of the second still needed from there with the
// optimum, NONE when no solution goes on from it; 0 in both halves of the
// name when empty.
struct Entry {
    uint64_t key;
    uint32_t check;  // the lowest bit set in every entry in use
    uint16_t first;
    uint16_t rest;
};
constexpr int WAYS = 4;
constexpr int NONE = 0xFFFF;
// Set in check when rest is only a lower bound.
constexpr uint32_t AT_LEAST = 2;
Entry *table = nullptr;
uint64_t buckets = 0;

// A second, independent name of the position, the search's own.
uint32_t check_box[GRID_SIZE];
uint32_t check_man[GRID_SIZE];
bool check_tables = false;
uint32_t check_boxes = 0;

// A push and the man's walk to it.
struct Step {
    PushCode code;
    uint16_t walk;
};
Step *lists = nullptr;  // one list of push_list_size per push made
PushCode *line = nullptr;       // the pushes of the current line
PushCode *best_line = nullptr;  // those of the best solution
int line_room = 0;
int list_size = 0;  // push_list_size when the lists were made
int best_count = 0;  // pushes of the best solution, 0: none better

bool by_pushes = true;  // the first count is pushes
int optimum = 0;
// A solution matters when its second count is below this: at first that of
// the deepening's, then one more than the best one met. In the moves mode
// only: the walks still needed are bounded too loosely for the cuts to pay
// for the positions they make the search meet again.
int upper = 0;
int found_moves = 0, found_pushes = 0;

using bound_detail::walk_last;
using bound_detail::walk_length;
using bound_detail::walk_queue;
// The man's walks try the directions in the order of their codes.
constexpr int CODE_ORDER[4] = {0, 1, 2, 3};

void make_check_tables() {
    uint64_t x = 0x452821E638D01377ull;  // fixed, so runs are repeatable
    for (uint32_t &c : check_box) c = next_check_key(&x);
    for (uint32_t &c : check_man) c = next_check_key(&x);
    check_tables = true;
}

// The pushes that lose no box, nearest first.
int list_pushes(int man, Step *list) {
    const int reached = bound_detail::walks_from(man, CODE_ORDER);
    int count = 0;
    for (int i = 0; i < reached; ++i) {
        const int s = walk_queue[i];
        for (int dir = 0; dir < 4; ++dir) {
            const int box = s + DIR_STEP[dir];
            if (board[box] != CELL_BOX && board[box] != CELL_BOX_ON_TARGET) continue;
            const int dest = box + DIR_STEP[dir];
            if (board[dest] <= CELL_BOX_ON_TARGET || box_allowed[dest] == 0) continue;
            if (search_detail::locked_at(dest, dir)) continue;
            list[count].code = static_cast<PushCode>(box << 2 | dir);
            list[count].walk = static_cast<uint16_t>(walk_length[s]);
            ++count;
        }
    }
    return count;
}

// The rest of the second count known for the position reached with this
// first count, or -1: the exact rest, or a lower bound on it when that is
// at least `needed`. One reached before with fewer lies on no optimal
// solution: the optimum leaves the first count no room to spare, so only
// the fewest with which the start reaches a position can go on to it.
int known_rest(uint64_t key, uint32_t check, int first, int needed) {
    const Entry *const bucket = table + ((static_cast<uint64_t>(static_cast<uint32_t>(key)) * buckets) >> 32) * WAYS;
    for (int w = 0; w < WAYS; ++w) {
        const Entry &e = bucket[w];
        if (e.key != key || (e.check & ~AT_LEAST) != check) continue;
        if (e.first < first) return NONE;
        if (e.first > first) return -1;
        return (e.check & AT_LEAST) == 0 || e.rest >= needed ? e.rest : -1;
    }
    return -1;
}

// Notes the rest, exact or (at_least) a lower bound.
void keep_rest(uint64_t key, uint32_t check, int first, int rest, bool at_least) {
    Entry *const bucket = table + ((static_cast<uint64_t>(static_cast<uint32_t>(key)) * buckets) >> 32) * WAYS;
    Entry *spare = nullptr;
    for (int w = 0; w < WAYS && spare == nullptr; ++w)
        if (bucket[w].key == key && (bucket[w].check & ~AT_LEAST) == check) spare = &bucket[w];
    // Else an empty entry, else the one with the fewest pushes or moves
    // left: the cheapest to search again.
    for (int w = 0; w < WAYS && (spare == nullptr || spare->check != 0); ++w) {
        Entry &e = bucket[w];
        if (spare == nullptr || e.check == 0 || (spare->key != key && e.first > spare->first)) spare = &e;
    }
    spare->key = key;
    spare->check = check | (at_least ? AT_LEAST : 0);
    spare->first = static_cast<uint16_t>(first);
    spare->rest = static_cast<uint16_t>(rest < NONE ? rest : at_least ? NONE - 1 : NONE);
}

// The position after `pushes` pushes and `moves` moves, man on his square;
// its matching is that of level `pushes`, or when row is not 0 that of the
// level before with box row moved, still to repair. The fewest moves
// (pushes) that finish from it within the optimum, NONE when none do; a
// rest that would not make a solution below `upper` may be given as a
// lower bound instead (one that does not either). With follow not -1 (the
// rest of the position, known), the pushes of one way with that rest are
// written to line instead.
int best_rest(int pushes, int moves, int row, int follow) {
    if (row != 0 && bound_detail::repair_matching(bound_detail::level_matching(pushes - 1),
                                                  bound_detail::level_matching(pushes), row) >= BOUND_INFINITE)
        return NONE;
    const int bound = *bound_detail::level_matching(pushes).cost;
    const int man = square_index(man_row, man_col);
    const uint64_t key = hash_key ^ man_keys[man];
    const uint32_t check = ((check_boxes ^ check_man[man]) | 1u) & ~AT_LEAST;
    const int first_count = by_pushes ? pushes : moves;
    const int second_made = by_pushes ? moves : pushes;
    if (follow < 0) {
        const int known = known_rest(key, check, first_count, upper - second_made);
        if (known >= 0) {
            ++best_counters.known;
            return known;
        }
        ++best_counters.positions;
    }
    Step *const list = lists + static_cast<size_t>(pushes) * push_list_size;
    const int count = list_pushes(man, list);
    // The walk to the nearest push comes first.
    if (count == 0 || (!by_pushes && moves + bound + list[0].walk > optimum)) {
        ++best_counters.cutoffs;
        keep_rest(key, check, first_count, NONE, false);
        return NONE;
    }
    // In the pushes mode every solution from here makes exactly the pushes
    // the optimum leaves, and walks first.
    const int least = by_pushes ? optimum - pushes + list[0].walk : bound;
    if (follow < 0 && second_made + least >= upper) {
        ++best_counters.cutoffs;
        keep_rest(key, check, first_count, least, true);
        return least;
    }
    const uint64_t saved_key = hash_key;
    const uint32_t saved_check = check_boxes;
    const int32_t saved_on_target = boxes_on_target;
    const Matching parent = bound_detail::level_matching(pushes);
    const Matching child = bound_detail::level_matching(pushes + 1);
    int rest = NONE;
    for (int i = 0; i < count && rest != follow; ++i) {
        const int box = list[i].code >> 2;
        const int dir = list[i].code & 3;
        const int dest = box + DIR_STEP[dir];
        const int made = moves + list[i].walk + 1;
        const int step = by_pushes ? list[i].walk + 1 : 1;
        // The list is nearest first: the rest walk as far or farther.
        if (!by_pushes && made > optimum) {
            ++best_counters.cutoffs;
            break;
        }
        if (by_pushes && second_made + step + (optimum - pushes - 1) >= upper) {
            ++best_counters.cutoffs;
            if (step + (optimum - pushes - 1) < rest) rest = step + (optimum - pushes - 1);
            break;
        }
        const int32_t box_code = board[box];
        const int32_t dest_code = board[dest];
        line[pushes] = list[i].code;
        if (box_code == CELL_BOX && dest_code == CELL_TARGET && saved_on_target == box_count_less_one) {
            if (step < rest) rest = step;
            if (!by_pushes && second_made + step < upper) upper = second_made + step + 1;
            continue;
        }
        hash_key = saved_key ^ box_keys[box] ^ box_keys[dest];
        check_boxes = saved_check ^ check_box[box] ^ check_box[dest];
        board[box] = box_code + 2;
        board[dest] = dest_code - 2;
        if (dest_code == CELL_TARGET) {
            if (box_code == CELL_BOX) ++boxes_on_target;
        } else if (box_code == CELL_BOX_ON_TARGET) {
            --boxes_on_target;
        }
        const int moved = bound_detail::box_at[box];
        bound_detail::move_box(box, dest);
        const bound_detail::ChildBound found =
            bound_detail::child_bound(parent, child, moved, dest, hash_key, check_boxes);
        const int b = found.bound;
        if (b >= BOUND_INFINITE || (by_pushes ? pushes + 1 + b > optimum : made + b > optimum)) {
            ++best_counters.cutoffs;
        } else if (!by_pushes && follow < 0 && second_made + 1 + b >= upper) {
            ++best_counters.cutoffs;
            if (1 + b < rest) rest = 1 + b;
        } else {
            man_row = box / GRID_DIM;
            man_col = box % GRID_DIM;
            const int pending = found.known ? moved : 0;
            const int after = best_rest(pushes + 1, made, pending, -1);
            if (after < NONE && step + after < rest) {
                rest = step + after;
                // The way goes on through this child.
                if (rest == follow) best_rest(pushes + 1, made, pending, after);
            }
            man_row = man / GRID_DIM;
            man_col = man % GRID_DIM;
        }
        bound_detail::drop_frozen(found.added);
        bound_detail::move_box(dest, box);
        board[box] = box_code;
        board[dest] = dest_code;
        hash_key = saved_key;
        check_boxes = saved_check;
        boxes_on_target = saved_on_target;
    }
    // Exact below what a better solution needs; else a lower bound.
    if (follow < 0) keep_rest(key, check, first_count, rest, rest < NONE && second_made + rest >= upper);
    return rest;
}

int reserve(int pushes) {
    if (pushes + 1 <= line_room && list_size == push_list_size) return 0;
    std::free(lists);
    std::free(line);
    std::free(best_line);
    line_room = list_size = 0;
    lists = static_cast<Step *>(zero_alloc(static_cast<size_t>(pushes + 1) * push_list_size, sizeof(Step)));
    line = static_cast<PushCode *>(zero_alloc(static_cast<size_t>(pushes + 1), sizeof(PushCode)));
    best_line = static_cast<PushCode *>(zero_alloc(static_cast<size_t>(pushes + 1), sizeof(PushCode)));
    if (lists == nullptr || line == nullptr || best_line == nullptr) return 1;
    line_room = pushes + 1;
    list_size = push_list_size;
    return 0;
}

}  // namespace

int search_best(int pushes_mode, int optimum_count, int other) {
    by_pushes = pushes_mode != 0;
    optimum = optimum_count;
    upper = pushes_mode ? NONE + 1 : other;
    best_count = 0;
    found_moves = found_pushes = 0;
    // As many entries as the transposition table has bytes over 16, backed
    // by memory only as they fill.
    std::free(table);
    buckets = table_bytes() / (sizeof(Entry) * WAYS);
    if (buckets < 1) buckets = 1;
    if (buckets > 0xFFFFFFFFull) buckets = 0xFFFFFFFFull;
    table = static_cast<Entry *>(zero_alloc(static_cast<size_t>(buckets) * WAYS, sizeof(Entry)));
    // A line makes at most as many pushes as the optimum allows: each push
    // is a move.
    const int most_pushes = optimum_count;
    if (push_list_size < 4 * box_count) size_push_lists();
    if (table == nullptr || reserve(most_pushes) != 0 || bound_detail::reserve_levels(most_pushes + 2) != 0)
        return 1;
    if (!check_tables) make_check_tables();
    check_boxes = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int q = square_index(r, c);
            if (board[q] == CELL_BOX || board[q] == CELL_BOX_ON_TARGET) check_boxes ^= check_box[q];
        }
    int rest = NONE;
    if (bound_detail::start_frozen(bound_of_board()) < BOUND_INFINITE) rest = best_rest(0, 0, 0, -1);
    if (rest < other) {
        // The way there, pushes into line from the start.
        bound_detail::start_frozen(bound_of_board());
        best_rest(0, 0, 0, rest);
        best_count = pushes_mode ? optimum_count : rest;
        for (int i = 0; i < best_count; ++i) best_line[i] = line[i];
        found_moves = pushes_mode ? rest : optimum_count;
        found_pushes = pushes_mode ? optimum_count : rest;
    }
    bound_detail::drop_frozen(bound_detail::frozen_count);
    return 0;
}

int best_moves() { return found_moves; }
int best_pushes() { return found_pushes; }

void best_solution_text(char *text) {
    constexpr char WALK[4] = {'u', 'r', 'd', 'l'};
    constexpr char PUSH[4] = {'U', 'R', 'D', 'L'};
    const int start = square_index(man_row, man_col);
    int man = start, at = 0;
    for (int i = 0; i < best_count; ++i) {
        const int box = best_line[i] >> 2;
        const int dir = best_line[i] & 3;
        const int from = box - DIR_STEP[dir];
        bound_detail::walks_from(man, CODE_ORDER);
        const int walk = walk_length[from];
        for (int s = from, j = walk - 1; s != man; s -= DIR_STEP[walk_last[s]], --j)
            text[at + j] = WALK[walk_last[s]];
        at += walk;
        text[at++] = PUSH[dir];
        board[box] += 2;
        board[box + DIR_STEP[dir]] -= 2;
        man = box;
    }
    text[at] = 0;
    for (int i = best_count - 1; i >= 0; --i) {
        const int box = best_line[i] >> 2;
        board[box] -= 2;
        board[box + DIR_STEP[best_line[i] & 3]] += 2;
    }
    man_row = start / GRID_DIM;
    man_col = start % GRID_DIM;
}

}  // namespace soko
