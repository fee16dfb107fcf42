// Move-optimal search pruned with the lower bound. One ply is one push with
// the man's shortest walk to it, so that the walks between pushes cost one
// breadth-first search instead of a node per step; a push costs its walk
// and itself. Every push is a move, so the push bound, with the man's walk
// to his nearest box at the start, bounds the moves still needed.
//
// The pushes of a position are tried in the order of their move letters
// (walk, then push), each walk the first in that order among the shortest:
// the order in which a search of single steps (left, right, up, down) meets
// them. Cuts never remove a solution within the limit, so the first
// solution found is the one that search finds.
#include <cstdlib>

#include "common/alloc.h"
#include "common/mix.h"
#include "hash/keys.h"
#include "hash/tt.h"
#include "bound/bound.h"
#include "bound/corral_dead.h"
#include "bound/internal.h"
#include "bound/walks.h"
#include "bound/fringe.h"
#include "bound/parallel.h"
#include "bound/perimeter.h"
#include "search/internal.h"
#include "search/search.h"

namespace soko {

namespace {

using namespace fringe_detail;
using search_detail::DIR_STEP;

// Letter indices into move_letters, by PushCode direction.
constexpr int WALK_LETTER[4] = {0, 3, 1, 2};  // u r d l
constexpr int PUSH_LETTER[4] = {4, 7, 5, 6};  // U R D L
// Directions in the order of their letters' search: left, right, up, down.
constexpr int LETTER_ORDER[4] = {DIR_LEFT, DIR_RIGHT, DIR_UP, DIR_DOWN};

using bound_detail::walk_last;
using bound_detail::walk_length;
using bound_detail::walk_mark;
using bound_detail::walk_queue;
using bound_detail::walk_stamp;
// The walks' tree: by place in walk_queue, the letters (bit k for
// LETTER_ORDER[k]) that push from its square, and those (bit 4 + k) that
// step to a square first met from it; by square, the pushes below it and
// the place in the list of the first of them.
uint8_t walk_pushes[GRID_SIZE];
int32_t walk_below[GRID_SIZE];
int32_t walk_first[GRID_SIZE];

// A push and the length of the walk before it.
struct Step {
    PushCode code;
    uint16_t walk;
};
Step *step_pool = nullptr;
int step_levels = 0;
int step_list_size = 0;

int root_remaining = 0;

// Most positions are met again in every iteration, so their lists are kept
// by exact position (boxes and the man's square), and the bound by boxes,
// each named by its 64-bit key and a second 32-bit key. Entries of an
// older generation (another board) count as empty; when the list store is
// full the lists start again. The memo takes a thirty-second of the
// budget, the store a sixteenth (1M entries and 16M steps at the
// defaults); one entry and no store when there is no room.
struct ListMemo {
    uint64_t key;
    uint32_t check;
    uint32_t generation;
    uint32_t at;  // index of the count in the store
    uint32_t store_round;
    int32_t first_walk;  // the shortest walk to a push, BOUND_INFINITE: no push
    int32_t least;       // the smallest square of the man's region
};
ListMemo fallback_list_memo[1];
ListMemo *list_memo = fallback_list_memo;
uint32_t list_memo_mask = 0;
Step *step_store = nullptr;
uint32_t step_store_size = 0;
uint64_t memo_budget = 0;
uint32_t store_top = 0;
uint32_t store_round = 0;
uint32_t generation = 0;
uint64_t memo_signature = 0;
uint32_t check_square[GRID_SIZE];
uint32_t check_man[GRID_SIZE];
uint32_t check_boxes = 0;

void prepare_memo() {
    static bool tables = false;
    if (!tables) {
        uint64_t x = 0x9E3779B97F4A7C15ull;  // fixed, so runs are repeatable
        for (uint32_t &c : check_square) c = next_check_key(&x);
        for (uint32_t &c : check_man) c = next_check_key(&x);
        tables = true;
    }
    if (memo_budget != bound_budget()) {
        memo_budget = bound_budget();
        if (list_memo != fallback_list_memo) std::free(list_memo);
        std::free(step_store);
        // Its entries land anywhere from the first nodes on: a larger memo
        // would cost every run its pages.
        uint64_t entries = bound_detail::budget_items(4, sizeof(ListMemo)) / 2;
        if (entries > (uint64_t{1} << 31)) entries = uint64_t{1} << 31;
        void *block = entries > 1 ? bound_detail::budget_alloc(&entries, sizeof(ListMemo), 2) : nullptr;
        list_memo = block != nullptr ? static_cast<ListMemo *>(block) : fallback_list_memo;
        list_memo_mask = block != nullptr ? static_cast<uint32_t>(entries - 1) : 0;
        uint64_t steps = bound_detail::budget_items(4, sizeof(Step));
        if (steps > (uint64_t{1} << 31)) steps = uint64_t{1} << 31;
        step_store = steps > 1 ? static_cast<Step *>(bound_detail::budget_alloc(&steps, sizeof(Step), 4096)) : nullptr;
        step_store_size = step_store != nullptr ? static_cast<uint32_t>(steps) : 0;
        generation = 0;
    }
    // Walls, targets and box_allowed: what the lists and bounds depend on.
    uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
    mix(static_cast<uint64_t>(first_row) << 48 | static_cast<uint64_t>(last_row) << 32 |
        static_cast<uint64_t>(first_col) << 16 | static_cast<uint64_t>(last_col));
    for (int r = first_row - 1; r <= last_row + 1; ++r)
        for (int c = first_col - 1; c <= last_col + 1; ++c) {
            const int q = square_index(r, c);
            const int32_t code = board[q];
            mix(static_cast<uint64_t>(code == CELL_WALL ? 0 : (code == CELL_TARGET || code == CELL_BOX_ON_TARGET) ? 1 : 2) |
                static_cast<uint64_t>(box_allowed[q] != 0) << 2 | static_cast<uint64_t>(q) << 3);
        }
    mix(bound_detail::bound_generation);
    if (h != memo_signature || generation == 0) {
        memo_signature = h;
        if (bound_detail::busy_board) {
            advise_large_pages(list_memo, sizeof(ListMemo) * (uint64_t{list_memo_mask} + 1));
            advise_large_pages(step_store, sizeof(Step) * step_store_size);
        }
        ++generation;
        store_top = 0;
        ++store_round;
    }
    check_boxes = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            const int q = square_index(r, c);
            if (board[q] == CELL_BOX || board[q] == CELL_BOX_ON_TARGET) check_boxes ^= check_square[q];
        }
}

}  // namespace

int bound_detail::reserve_steps(int levels) {
    if (levels <= step_levels && step_list_size == push_list_size) return 0;
    // Doubling keeps a slow deepening from growing the lists at every iteration.
    int grown = step_list_size == push_list_size && step_levels * 2 > levels ? step_levels * 2 : levels;
    Step *pool = static_cast<Step *>(zero_alloc(static_cast<size_t>(grown) * push_list_size, sizeof(Step)));
    if (pool == nullptr) return 1;
    std::free(step_pool);
    step_pool = pool;
    step_levels = grown;
    step_list_size = push_list_size;
    return 0;
}

namespace {

// The pushes in the order of their letters: the walks form a tree, read
// depth first with the directions of each square in letter order; a box
// met on the way is a push, after the walk to the square in front of it.
// The breadth-first search that finds the walks notes each square's
// pushes; the pushes below each square, counted from the leaves up, then
// give where its own go, so the tree is never read depth first. *least,
// when asked for, is the smallest square of the man's region.
int list_steps(int man, Step *list, int *least) {
    const int tail = bound_detail::walk_squares(man, LETTER_ORDER, [](int i, int s, unsigned stepped, unsigned boxed) {
        unsigned pushes = 0;
        for (; boxed != 0; boxed &= boxed - 1) {
            const int k = __builtin_ctz(boxed);
            const int dir = LETTER_ORDER[k];
            const int dest = s + 2 * DIR_STEP[dir];
            if (board[dest] <= CELL_BOX_ON_TARGET || box_allowed[dest] == 0) continue;
            if (search_detail::locked_at(dest, dir)) {
                ++locked_block_cutoffs;
                continue;
            }
            pushes |= 1u << k;
        }
        walk_pushes[i] = static_cast<uint8_t>(pushes | stepped << 4);
        walk_below[s] = __builtin_popcount(pushes);
    });
    for (int i = tail - 1; i > 0; --i) {
        const int n = walk_queue[i];
        walk_below[n - DIR_STEP[walk_last[n]]] += walk_below[n];
    }
    walk_first[man] = 0;
    int smallest = man;
    for (int i = 0; i < tail; ++i) {
        const int s = walk_queue[i];
        if (s < smallest) smallest = s;
        int at = walk_first[s];
        const unsigned both = walk_pushes[i];
        for (unsigned ks = (both | both >> 4) & 15u; ks != 0; ks &= ks - 1) {
            const int k = __builtin_ctz(ks);
            const int dir = LETTER_ORDER[k];
            const int n = s + DIR_STEP[dir];
            if (both >> k & 1u) {
                list[at].code = static_cast<PushCode>((n << 2) | dir);
                list[at].walk = static_cast<uint16_t>(walk_length[s]);
                ++at;
            } else {
                walk_first[n] = at;
                at += walk_below[n];
            }
        }
    }
    if (least != nullptr) *least = smallest;
    return walk_below[man];
}

// Writes the walk from man to the pushing square and the push, made with
// remaining count remaining for the first step; the board is the node's.
void write_moves(int man, int box, int dir, int remaining) {
    bound_detail::walks_from(man, LETTER_ORDER);
    const int from = box - DIR_STEP[dir];
    const int walk = walk_length[from];
    solution[remaining - walk] = static_cast<char>(PUSH_LETTER[dir]);
    int index = remaining - walk + 1;
    for (int s = from; s != man; s -= DIR_STEP[walk_last[s]]) solution[index++] = static_cast<char>(WALK_LETTER[walk_last[s]]);
}

}  // namespace

int bound_detail::split_steps(int man, PushCode *codes, uint16_t *walks) {
    const int count = list_steps(man, step_pool, nullptr);
    for (int i = 0; i < count; ++i) {
        codes[i] = step_pool[i].code;
        walks[i] = step_pool[i].walk;
    }
    return count;
}

int bound_detail::write_split_push(int man, PushCode push, int remaining) {
    const int box = push >> 2, dir = push & 3;
    const int from = box - DIR_STEP[dir];
    bound_detail::walks_from(man, LETTER_ORDER);
    if (walk_stamp[from] != walk_mark || board[box] > CELL_BOX_ON_TARGET || board[box] == CELL_WALL ||
        board[box + DIR_STEP[dir]] <= CELL_BOX_ON_TARGET || walk_length[from] > remaining)
        return -1;
    write_moves(man, box, dir, remaining);
    return walk_length[from];
}

namespace {

inline int visit_key(int remaining, uint64_t key) {
    return tt_visit(remaining, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
}

inline ListMemo *known_list(int man) {
    const uint64_t key = hash_key ^ man_keys[man];
    ListMemo &m = list_memo[static_cast<uint32_t>(key) & list_memo_mask];
    if (m.generation == generation && m.key == key && m.check == (check_boxes ^ check_man[man]) &&
        m.store_round == store_round)
        return &m;
    return nullptr;
}

// The pushes still needed by the position, the man's region named by its
// smallest square least, beside its matching's pushes: the perimeter's
// count where it holds the position, more than its depth where it does
// not, BOUND_INFINITE where a whole one does not.
inline int perimeter_pushes_of(int least, int matched) {
    const int known = bound_detail::perimeter_bound(hash_key ^ man_keys[least], check_boxes, matched);
    bound_detail::perimeter_raises += known > matched;
    return known;
}

// Set while the depth-first search runs after the fringe: a position the
// fringe reached with fewer moves lies on no shortest solution from here.
bool dominated_by_fringe = false;
bool fringe_dominates(int man, int made);

// The list of the position, from the memo or made and kept there; *first
// is the shortest walk to one of its pushes, *least the smallest square of
// the man's region.
int position_steps(int man, Step *list, int *first, int *least) {
    if (const ListMemo *known = known_list(man)) {
        const int count = step_store[known->at].code;
        for (int i = 0; i < count; ++i) list[i] = step_store[known->at + 1 + i];
        *first = known->first_walk;
        *least = known->least;
        return count;
    }
    const uint64_t key = hash_key ^ man_keys[man];
    const uint32_t check = check_boxes ^ check_man[man];
    ListMemo &m = list_memo[static_cast<uint32_t>(key) & list_memo_mask];
    int count = list_steps(man, list, least);
    // A corral that can never be resolved leaves nothing to push.
    // Its verdicts are kept by the region's smallest square, which the man's
    // other squares in it share.
    if (count > 0 && bound_detail::corrals_dead(bound_detail::walk_stamp, bound_detail::walk_mark, *least)) count = 0;
    int shortest = BOUND_INFINITE;
    for (int i = 0; i < count; ++i)
        if (list[i].walk < shortest) shortest = list[i].walk;
    *first = shortest;
    if (1u + count > step_store_size) return count;
    m.first_walk = shortest;
    m.least = *least;
    if (store_top + 1 + count > step_store_size) {
        store_top = 0;
        ++store_round;
    }
    m.key = key;
    m.check = check;
    m.generation = generation;
    m.store_round = store_round;
    m.at = store_top;
    step_store[store_top].code = static_cast<PushCode>(count);
    for (int i = 0; i < count; ++i) step_store[store_top + 1 + i] = list[i];
    store_top += 1 + count;
    return count;
}

// A position right after a push (or the start), already looked up; it may
// make remaining + 1 more moves. level is the number of pushes made; when
// row is not 0, the matching of level is that of level - 1 with box row
// moved, still to repair.
int moves_node(int remaining, int level, int row) {
    // A bound met before may hide that the boxes have no complete matching:
    // then the position is dead, with nothing to cut at a finite limit.
    if (row != 0 && bound_detail::repair_matching(bound_detail::level_matching(level - 1),
                                                  bound_detail::level_matching(level), row) >= BOUND_INFINITE)
        return 0;
    const int man = square_index(man_row, man_col);
    Step *const list = step_pool + static_cast<size_t>(remaining) * step_list_size;
    int first_walk, least;
    const int count = position_steps(man, list, &first_walk, &least);
    const uint32_t saved_check = check_boxes;
    const int made = root_remaining - remaining;
    // The man walks at least to the nearest push before the first. Within
    // the perimeter's depth of the limit it may know that more pushes are
    // needed (not while the iteration asks the table about its cuts).
    if (remaining < BOUND_INFINITE - first_walk) {
        const int matched = *bound_detail::level_matching(level).cost;
        int pushes = matched;
        if (bound_detail::perimeter_near(remaining + 1 - first_walk, bound_check_table))
            pushes = perimeter_pushes_of(least, matched);
        const int bound = pushes + first_walk;
        if (bound > remaining + 1) {
            if (matched + first_walk > remaining + 1)
                ++bound_cutoffs;
            else
                ++bound_detail::perimeter_cutoffs;
            if (bound < BOUND_INFINITE) bound_detail::note_cut(made + bound);
            return 0;
        }
    }
    if (bound_use_fringe) bound_detail::perimeter_look(nodes_searched);
    const uint64_t saved_key = hash_key;
    const int32_t saved_on_target = boxes_on_target;
    // Start loading what the children look up.
    for (int i = 0; i < count; ++i) {
        const int box = list[i].code >> 2;
        const int dest = box + DIR_STEP[list[i].code & 3];
        const uint64_t boxes = saved_key ^ box_keys[box] ^ box_keys[dest];
        __builtin_prefetch(&bound_detail::bound_memo_at(boxes));
        __builtin_prefetch(&list_memo[static_cast<uint32_t>(boxes ^ man_keys[box]) & list_memo_mask]);
    }
    for (int i = 0; i < count; ++i) {
        const int box = list[i].code >> 2;
        const int dir = list[i].code & 3;
        const int walk = list[i].walk;
        const int dest = box + DIR_STEP[dir];
        const int32_t box_code = board[box];
        const int32_t dest_code = board[dest];
        const bool completes = box_code == CELL_BOX && dest_code == CELL_TARGET && saved_on_target == box_count_less_one;
        // Moves the position after this push may still make.
        const int allowed = remaining - walk;
        if (allowed < 0) {
            bound_detail::note_cut(made + walk + 1 + (completes ? 0 : 1));
            continue;
        }
        if (completes) {
            write_moves(man, box, dir, remaining);
            return 1;
        }
        hash_key = saved_key ^ box_keys[box] ^ box_keys[dest];
        board[box] = box_code + 2;
        board[dest] = dest_code - 2;
        if (dest_code == CELL_TARGET) {
            if (box_code == CELL_BOX) ++boxes_on_target;
        } else if (box_code == CELL_BOX_ON_TARGET) {
            --boxes_on_target;
        }
        const int moved = bound_detail::box_at[box];
        bound_detail::move_box(box, dest);
        check_boxes = saved_check ^ check_square[box] ^ check_square[dest];
        // A bound met before decides a cut at once; a position entered
        // needs its own matching.
        const bound_detail::Matching parent = bound_detail::level_matching(level);
        const bound_detail::Matching child = bound_detail::level_matching(level + 1);
        const bound_detail::ChildBound found_bound =
            bound_detail::child_bound(parent, child, moved, dest, hash_key, check_boxes);
        int bound = found_bound.bound;
        const int pending = found_bound.known ? moved : 0;
        const int added = found_bound.added;
        // The walk to the first push of a position met before counts too.
        if (bound <= allowed) {
            if (const ListMemo *next = known_list(box))
                bound = next->first_walk >= BOUND_INFINITE ? BOUND_INFINITE : bound + next->first_walk;
        }
        const uint64_t key = hash_key ^ man_keys[box];
        int found = 0;
        if (bound <= allowed && dominated_by_fringe && fringe_dominates(box, made + walk + 1)) {
            bound_detail::note_cut(made + walk + 1 + bound);
        } else if (bound > allowed) {
            ++bound_cutoffs;
            if (bound < BOUND_INFINITE) {
                if (bound_check_table && visit_key(allowed - 1, key))
                    ++hash_cutoffs;
                else
                    bound_detail::note_cut(made + walk + 1 + bound);
            }
        } else {
            ++nodes_searched;
            if (visit_key(allowed - 1, key)) {
                ++hash_cutoffs;
            } else {
                man_row = box / GRID_DIM;
                man_col = box % GRID_DIM;
                found = moves_node(allowed - 1, level + 1, pending);
                man_row = man / GRID_DIM;
                man_col = man % GRID_DIM;
            }
        }
        bound_detail::drop_frozen(added);
        bound_detail::move_box(dest, box);
        board[box] = box_code;
        board[dest] = dest_code;
        hash_key = saved_key;
        check_boxes = saved_check;
        boxes_on_target = saved_on_target;
        if (found) {
            write_moves(man, box, dir, remaining);
            return 1;
        }
    }
    return 0;
}


// Puts the node's position on the board, the man included.
void fringe_load(int i) {
    fringe_detail::place_node(i, false);
    check_boxes = fringe_detail::fringe[i].check;
}

// Expands node i within the limit: 1 when a push completes the board within
// it, -1 when the fringe is full, 2 when the node goes to the next
// iteration after all, else 0. *next_limit gathers what is kept for later.
int fringe_expand(int i, int limit, int *next_limit) {
    // The list of a node that came back is in the memo: its slot loads
    // while the node is placed and matched.
    __builtin_prefetch(&list_memo[static_cast<uint32_t>(fringe[i].key ^ man_keys[fringe[i].man]) & list_memo_mask]);
    fringe_load(i);
    ++nodes_searched;
    const int man = fringe[i].man;
    const int moves = fringe[i].moves;
    const bound_detail::Matching parent = bound_detail::level_matching(0);
    const bound_detail::Matching child = bound_detail::level_matching(1);
    bound_detail::perimeter_look(nodes_searched);
    int pushes = fringe_detail::node_matching(i);
    Step *const list = step_pool;
    int first_walk, least;
    const int count = position_steps(man, list, &first_walk, &least);
    if (pushes >= BOUND_INFINITE || first_walk >= BOUND_INFINITE) {
        bound_detail::drop_frozen(bound_detail::frozen_count);
        return 0;
    }
    // Near the limit the perimeter may know that more pushes are needed.
    if (bound_detail::perimeter_near(limit - moves - first_walk)) {
        const int known = perimeter_pushes_of(least, pushes);
        if (known > pushes && moves + known + first_walk > limit) ++bound_detail::perimeter_cutoffs;
        pushes = known;
        if (pushes >= BOUND_INFINITE) {
            bound_detail::drop_frozen(bound_detail::frozen_count);
            return 0;
        }
    }
    if (moves + pushes + first_walk > limit) {
        fringe[i].bound = pushes + first_walk;
        bound_detail::drop_frozen(bound_detail::frozen_count);
        return 2;
    }
    const uint64_t saved_key = hash_key;
    const uint32_t saved_check = check_boxes;
    const int32_t saved_on_target = boxes_on_target;
    int last = i;
    int result = 0;
    int beyond = BOUND_INFINITE;  // smallest pushes made + bound of children not kept
    const bool roomy = fringe_roomy();
    // Start loading the children's bounds and their places in the fringe.
    for (int k = 0; k < count; ++k) {
        const int box = list[k].code >> 2;
        const uint64_t boxes = saved_key ^ box_keys[box] ^ box_keys[box + DIR_STEP[list[k].code & 3]];
        __builtin_prefetch(&bound_detail::bound_memo_at(boxes));
        fringe_detail::fringe_prefetch(boxes, static_cast<uint16_t>(box));
    }
    for (int k = 0; k < count && result == 0; ++k) {
        const int box = list[k].code >> 2;
        const int dir = list[k].code & 3;
        const int dest = box + DIR_STEP[dir];
        const int made = moves + list[k].walk + 1;
        const int32_t box_code = board[box];
        const int32_t dest_code = board[dest];
        // A solved position is kept like any other, with bound 0.
        const bool completes = box_code == CELL_BOX && dest_code == CELL_TARGET && saved_on_target == box_count_less_one;
        if (completes) {
            if (made <= limit) {
                result = 1;
                fringe_solved_node = i;
                fringe_solved_push = list[k].code;
            } else if (made < beyond) {
                beyond = made;
            }
            continue;
        }
        hash_key = saved_key ^ box_keys[box] ^ box_keys[dest];
        check_boxes = saved_check ^ check_square[box] ^ check_square[dest];
        // A position the fringe holds with as few moves is its own node's.
        if (fringe_detail::fringe_holds(hash_key, check_boxes, static_cast<uint16_t>(box), made)) continue;
        board[box] = box_code + 2;
        board[dest] = dest_code - 2;
        const int moved = bound_detail::box_at[box];
        bound_detail::move_box(box, dest);
        const bound_detail::ChildBound found_bound =
            bound_detail::child_bound(parent, child, moved, dest, hash_key, check_boxes);
        bound_detail::drop_frozen(found_bound.added);
        const int bound = found_bound.bound;
        if (bound < BOUND_INFINITE && made + bound > limit && !roomy) {
            // Not kept when room runs short: the node comes back when the
            // limit reaches it.
            ++bound_cutoffs;
            if (made + bound < beyond) beyond = made + bound;
        } else if (bound < BOUND_INFINITE) {
            result = fringe_detail::fringe_keep(hash_key, check_boxes, box, made, bound, i, moved, limit, &last,
                                                next_limit);
        }
        bound_detail::move_box(dest, box);
        board[box] = box_code;
        board[dest] = dest_code;
    }
    hash_key = saved_key;
    check_boxes = saved_check;
    boxes_on_target = saved_on_target;
    bound_detail::drop_frozen(bound_detail::frozen_count);
    // The node waits for the limit that lets in the children it did not keep.
    if (result == 0 && beyond < BOUND_INFINITE) {
        fringe[i].bound = beyond - fringe[i].moves;
        return 2;
    }
    return result;
}

bool fringe_dominates(int man, int made) {
    int j;
    fringe_detail::fringe_slot(hash_key, check_boxes, static_cast<uint16_t>(man), &j);
    return j != NIL && fringe[j].moves < made;
}

// One iteration with the given limit (moves); 1 when a solution lies
// within it, -1 when the fringe is full, else 0 with bound_cut_limit set.
int fringe_iteration(int limit) {
    const int result = fringe_detail::fringe_iteration(limit, fringe_expand, &bound_cut_limit);
    fringe_load(0);
    return result;
}

// The start position's bound, its matching in level 0 and its frozen boxes.
int start_bound() {
    const int bound = bound_moves_of_board();
    if (bound == 0 || bound >= BOUND_INFINITE) return bound;
    const int pushes = bound_detail::start_frozen(*bound_detail::level_matching(0).cost);
    return pushes >= BOUND_INFINITE ? pushes : pushes + bound_detail::man_steps_to_boxes(square_index(man_row, man_col));
}

}  // namespace

int search_bounded_moves(int remaining) {
    bound_cut_limit = BOUND_INFINITE;
    root_remaining = remaining;
    if (push_list_size < 4 * box_count) size_push_lists();
    if (bound_reserve(remaining, 1) != 0) return -1;
    prepare_memo();
    // The perimeter's positions are named by this search's checks.
    bound_detail::perimeter_checks = check_square;
    int bound = start_bound();
    if (bound > remaining + 1) {
        if (bound < BOUND_INFINITE) bound_cut_limit = bound;
        bound_detail::drop_frozen(bound_detail::frozen_count);
        return 0;
    }
    // The fringe goes on from the last iteration of the same run.
    const int start_man = square_index(man_row, man_col);
    // A fringe that filled served its last iteration: its memory goes to
    // the table, for the depth-first searches of the rest of the run.
    if (fringe_filled() && !fringe_first) bound_detail::table_takes_room(fringe_release());
    const bool by_fringe = bound_use_fringe && fringe_continue(2, hash_key ^ man_keys[start_man], remaining + 1,
                                                               hash_key, check_boxes, start_man, bound);
    if (by_fringe) {
        bound_detail::drop_frozen(bound_detail::frozen_count);
        const int result = fringe_iteration(remaining + 1);
        if (result == 0) return 0;
        // Solved within the limit, or no room left: the depth-first search
        // of this limit, from the start position.
        if (result < 0) fringe_give_up();
        if (fringe_first) return result < 0 ? FRINGE_GONE : FRINGE_SOLVED;
        bound_cut_limit = BOUND_INFINITE;
        start_bound();
    } else if (fringe_first) {
        bound_detail::drop_frozen(bound_detail::frozen_count);
        return FRINGE_GONE;
    }
    const int check_table = bound_check_table;
    if (by_fringe) bound_check_table = 0;
    dominated_by_fringe = by_fringe;
    const int found = moves_node(remaining, 0, 0);
    dominated_by_fringe = false;
    bound_check_table = check_table;
    bound_detail::drop_frozen(bound_detail::frozen_count);
    return found;
}

}  // namespace soko
