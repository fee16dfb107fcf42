// Push-optimal search pruned with the lower bound: the plain push search,
// with every child tested before it is entered. A child whose bound says it
// needs more pushes than remain, or that a freeze or the matching shows to
// be dead, is cut without a breadth-first search or a table lookup; the
// smallest pushes made + bound among the cut children is the next limit.
#include <cstdlib>

#include "common/alloc.h"
#include "hash/keys.h"
#include "hash/tt.h"
#include "bound/bound.h"
#include "bound/internal.h"
#include "bound/memo.h"
#include "bound/fringe.h"
#include "bound/parallel.h"
#include "bound/perimeter.h"
#include "bound/tunnels.h"
#include "bound/walk.h"
#include "search/internal.h"
#include "search/search.h"

namespace soko {

namespace {

using namespace search_detail;
using bound_detail::Matching;

constexpr char PUSH_CHAR[4] = {'U', 'R', 'D', 'L'};
// The memo holds the lists cut down by corrals, not those of the plain search.
constexpr int MEMO_CORRAL_PUSHES = 3;

int root_remaining = 0;

// The push from box to dest in direction dir is on the board; the man stands
// where the rest of the solution starts. Writes the walk from box to there
// and the push letter, and takes the push back.
// A push through a tunnel writes one letter per square.
void write_success(int box, int dest, int dir, int32_t dest_code) {
    const int target = square_index(man_row, man_col);
    const int after = dest - DIR_STEP[dir];
    if (target != after) {
        man_row = norm_row = after / GRID_DIM;
        man_col = norm_col = after % GRID_DIM;
        normalise_man(board, last_row, last_col, &norm_row, &norm_col);
        trace_walk(target / GRID_DIM, target % GRID_DIM);
    }
    board[box] -= 2;
    board[dest] = dest_code;
    for (int s = box; s != dest; s += DIR_STEP[dir]) solution[solution_pos--] = PUSH_CHAR[dir];
    const int from = box - DIR_STEP[dir];
    man_row = from / GRID_DIM;
    man_col = from % GRID_DIM;
}


// A child cut by the bound while the table is consulted: it counts as cut
// only when the table did not know it. The man stands on the pushing square.
bool known_to_table(int remaining, PushCode *list) {
    bound_memo::MemoEntry *entry;
    int count;
    const int region = bound_memo::memo_node_region<collect_pushes>(list, &entry, &count);
    const uint64_t key = hash_key ^ man_keys[region];
    if (tt_visit(remaining, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32))) {
        ++hash_cutoffs;
        return true;
    }
    return false;
}

// Set while the depth-first search runs after the fringe: a position the
// fringe reached with fewer pushes lies on no shortest solution from here.
bool dominated_by_fringe = false;

// The fringe node whose push solved the board in the last fringe
// iteration, and that push, through a tunnel to solved_dest.
int solved_node = fringe_detail::NIL;
int solved_box = 0, solved_dir = 0, solved_dest = 0;

// A position that passed its bound test; its matching is that of level, or
// when row is not 0 that of level - 1 with box row moved, still to repair:
// a position cut by the table never needs it.
int bounded_node(int remaining, int level, int row) {
    PushCode *const list = level_list(remaining);
    bound_memo::MemoEntry *entry;
    int count;
    const int region = bound_memo::memo_node_region<collect_pushes>(list, &entry, &count);
    const uint64_t key = hash_key ^ man_keys[region];
    // Within the perimeter's depth of the limit, a position it does not
    // hold, or holds further away, cannot be solved in time. Not while
    // the iteration asks the table about its cuts.
    if (bound_detail::perimeter_near(remaining + 1, bound_check_table)) {
        const int pushes = bound_detail::perimeter_bound(key, check_key, 0);
        if (pushes > remaining + 1) {
            ++bound_detail::perimeter_cutoffs;
            ++bound_detail::perimeter_raises;
            if (pushes < BOUND_INFINITE) bound_detail::note_cut(root_remaining - remaining + pushes);
            return 0;
        }
    }
    if (dominated_by_fringe) {
        int j;
        fringe_detail::fringe_slot(hash_key, check_key, static_cast<uint16_t>(region), &j);
        const int made = root_remaining - remaining + fringe_task_moves;
        // Searching from fringe nodes, a node reached with as many pushes
        // is searched from there, or from the nodes kept below it.
        if (j != fringe_detail::NIL && (fringe_detail::fringe[j].moves < made ||
                                        (fringe_tasks && fringe_detail::fringe[j].moves == made && j != fringe_task_node))) {
            bound_detail::note_cut(root_remaining + 2);
            return 0;
        }
    }
    ++nodes_searched;
    if (bound_use_fringe) bound_detail::perimeter_look(nodes_searched);
    if (tt_visit(remaining, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32))) {
        ++hash_cutoffs;
        return 0;
    }
    const uint64_t saved_key = hash_key;
    const uint32_t saved_check = check_key;
    const int32_t saved_on_target = boxes_on_target;
    // A list just made waits for its corral test until the node is expanded.
    if (count >= 0) count = bound_detail::corral_filter(list, count);
    count = bound_memo::memo_list(entry, list, count, bound_detail::corral_pushes);
    if (remaining <= 0) {
        // Only a push that completes the board is made at the last ply; any
        // other is cut by the limit.
        if (saved_on_target == box_count_less_one) {
            for (int i = 0; i < count; ++i) {
                const int box = list[i] >> 2;
                const int dir = list[i] & 3;
                const int dest = box + DIR_STEP[dir];
                if (board[box] == CELL_BOX && board[dest] == CELL_TARGET) {
                    board[box] = CELL_FLOOR;
                    board[dest] = CELL_BOX_ON_TARGET;
                    man_row = box / GRID_DIM;
                    man_col = box % GRID_DIM;
                    write_success(box, dest, dir, CELL_TARGET);
                    return 1;
                }
            }
        }
        if (count > 0) bound_detail::note_cut(root_remaining + 2);
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        const int box = list[i] >> 2;
        const int dest = box + DIR_STEP[list[i] & 3];
        const uint64_t boxes = saved_key ^ box_keys[box] ^ box_keys[dest];
        __builtin_prefetch(&bound_memo::memo_line(boxes ^ man_keys[box]));
        __builtin_prefetch(&bound_detail::bound_memo_at(boxes));
    }
    const Matching parent = bound_detail::level_matching(level);
    // A bound met before may hide that the boxes have no complete matching:
    // then the position is dead.
    if (row != 0 && bound_detail::repair_matching(bound_detail::level_matching(level - 1), parent, row) >= BOUND_INFINITE)
        return 0;
    const Matching child = bound_detail::level_matching(level + 1);
    // The child may make remaining pushes; pushes made + its bound is this.
    const int made = root_remaining - remaining + 1;
    for (int i = 0; i < count; ++i) {
        const int box = list[i] >> 2;
        const int dir = list[i] & 3;
        const int dest = bound_detail::tunnel_end(box + DIR_STEP[dir], dir, DIR_STEP[dir]);
        // Pushes beyond the first, through a tunnel; all must fit the limit.
        const int extra = (dest - box) / DIR_STEP[dir] - 1;
        if (extra > remaining) {
            ++bound_cutoffs;
            bound_detail::note_cut(made + extra);
            continue;
        }
        const int32_t box_code = board[box];
        const int32_t dest_code = board[dest];
        hash_key = saved_key ^ box_keys[box] ^ box_keys[dest];
        man_row = (dest - DIR_STEP[dir]) / GRID_DIM;
        man_col = (dest - DIR_STEP[dir]) % GRID_DIM;
        board[box] = box_code + 2;
        board[dest] = dest_code - 2;
        if (dest_code == CELL_TARGET) {
            if (box_code == CELL_BOX && ++boxes_on_target >= box_count) {
                boxes_on_target = saved_on_target;
                hash_key = saved_key;
                write_success(box, dest, dir, dest_code);
                return 1;
            }
        } else if (box_code == CELL_BOX_ON_TARGET) {
            --boxes_on_target;
        }
        const int moved = bound_detail::box_at[box];
        bound_detail::move_box(box, dest);
        check_key = saved_check ^ check_box[box] ^ check_box[dest];
        mark_push(box, dest);
        // A bound met before decides at once, and the child repairs its
        // matching only when it is expanded; unless boxes froze on targets.
        const bound_detail::ChildBound found_bound =
            bound_detail::child_bound(parent, child, moved, dest, hash_key, check_key);
        const int bound = found_bound.bound;
        const int pending = found_bound.known ? moved : 0;
        const int added = found_bound.added;
        int found = 0;
        const int left = remaining - extra;  // pushes the child may make
        if (bound > left) {
            ++bound_cutoffs;
            if (bound < BOUND_INFINITE &&
                !(bound_check_table && left > 0 && known_to_table(left - 1, level_list(left - 1))))
                bound_detail::note_cut(made + extra + bound);
        } else {
            bound_detail::tunnel_pushes += static_cast<uint64_t>(extra);
            found = bounded_node(left - 1, level + 1, pending);
        }
        bound_detail::drop_frozen(added);
        mark_unpush(box, dest);
        bound_detail::move_box(dest, box);
        if (found) {
            boxes_on_target = saved_on_target;
            hash_key = saved_key;
            check_key = saved_check;
            write_success(box, dest, dir, dest_code);
            return 1;
        }
        board[box] = box_code;
        board[dest] = dest_code;
        hash_key = saved_key;
        check_key = saved_check;
        boxes_on_target = saved_on_target;
    }
    return 0;
}

// The normalised square of the man's region, by a breadth-first search
// over the square marks that looks for nothing else.
int region_of(int man) {
    const uint32_t stamp = next_mark_stamp();
    int32_t *queue = frontier_rows[0];
    int head = 0, tail = 0, best = man;
    queue[tail++] = man;
    square_mark[man] = stamp;
    auto visit = [&](int n) {
        if (square_mark[n] < stamp) {
            square_mark[n] = stamp;
            queue[tail++] = n;
            if (n < best) best = n;
        }
    };
    while (head < tail) {
        const int s = queue[head++];
        visit(s + DIR_STEP[0]);
        visit(s + DIR_STEP[1]);
        visit(s + DIR_STEP[2]);
        visit(s + DIR_STEP[3]);
    }
    return best;
}

// The man's region of the node being expanded, marked with its own stamp,
// and the second smallest square of it (GRID_SIZE when there is none).
uint32_t region_stamp[GRID_SIZE];
uint32_t region_mark = 0;
int region_second = GRID_SIZE;

// Worked out when the man's breadth-first search over the square marks
// has just listed the pushes: its queue starts with the squares of the
// region, each marked with the stamp of his own square.
int mark_listed_region(int man) {
    if (++region_mark == 0) {
        for (uint32_t &m : region_stamp) m = 0;
        region_mark = 1;
    }
    const uint32_t stamp = square_mark[man];
    const int32_t *queue = frontier_rows[0];
    int best = GRID_SIZE, second = GRID_SIZE;
    // Beyond the search's own entries, older ones of squares in the region
    // may follow; the first of another square ends it.
    for (int k = 0; k < FRONTIER_CAPACITY && square_mark[queue[k]] == stamp; ++k) {
        const int n = queue[k];
        if (region_stamp[n] == region_mark) continue;
        region_stamp[n] = region_mark;
        if (n < best) {
            second = best;
            best = n;
        } else if (n < second) {
            second = n;
        }
    }
    region_second = second;
    return best;
}

inline bool free_square(int s) { return board[s] > CELL_BOX_ON_TARGET; }

// The region of the man on box, the box pushed from there to dest, when
// all the squares next to dest may still meet: a breadth-first search from
// box that stops once it met them all, the region then being the one
// before less dest and with box (normalised square cheap); else the whole
// region's.
int region_unless_joined(int box, int dest, int cheap) {
    // The squares wanted get a stamp newer than the search's own: not
    // entered as seen, they are told apart when it meets them.
    uint32_t stamp = next_mark_stamp();
    uint32_t wanted = next_mark_stamp();
    if (wanted < stamp) {  // the stamps started again
        stamp = wanted;
        wanted = next_mark_stamp();
    }
    int pending = 0;
    for (int e = 0; e < 4; ++e) {
        const int n = dest + DIR_STEP[e];
        if (n != box && free_square(n)) {
            square_mark[n] = wanted;
            ++pending;
        }
    }
    int32_t *queue = frontier_rows[0];
    int head = 0, tail = 0, best = box;
    queue[tail++] = box;
    square_mark[box] = stamp;
    // 1 when the last square wanted is met.
    auto visit = [&](int n) {
        const uint32_t m = square_mark[n];
        if (m < stamp) {
            square_mark[n] = stamp;
            queue[tail++] = n;
            if (n < best) best = n;
        } else if (m == wanted) {
            square_mark[n] = stamp;
            queue[tail++] = n;
            if (n < best) best = n;
            return --pending == 0;
        }
        return false;
    };
    while (head < tail) {
        const int s = queue[head++];
        if (visit(s + DIR_STEP[0]) || visit(s + DIR_STEP[1]) || visit(s + DIR_STEP[2]) || visit(s + DIR_STEP[3]))
            return cheap;
    }
    return best;
}

// The smallest of least and the squares outside the region before
// (marked) that the man reaches from box, free now, over free squares.
int beyond_region(int box, int least) {
    const uint32_t stamp = next_mark_stamp();
    int32_t *queue = frontier_rows[0];
    int head = 0, tail = 0;
    queue[tail++] = box;
    square_mark[box] = stamp;
    if (box < least) least = box;
    while (head < tail) {
        const int s = queue[head++];
        for (int e = 0; e < 4; ++e) {
            const int n = s + DIR_STEP[e];
            if (square_mark[n] >= stamp || region_stamp[n] == region_mark) continue;
            square_mark[n] = stamp;
            queue[tail++] = n;
            if (n < least) least = n;
        }
    }
    return least;
}

// The region after the box on box went to dest (on the board), from the
// region before (marked, normalised square norm): the one before with box,
// less dest if dest was in it, and what the man at box reaches outside it,
// when dest was not in it or the squares round dest still meet without
// dest around it (or further off, when box opens onto nothing outside);
// else a search of its own.
int region_after(int box, int dest, int norm) {
    bool opens = false;
    for (int e = 0; e < 4 && !opens; ++e) {
        const int n = box + DIR_STEP[e];
        opens = n != dest && free_square(n) && region_stamp[n] != region_mark;
    }
    if (region_stamp[dest] != region_mark) {
        const int cheap = box < norm ? box : norm;
        return opens ? beyond_region(box, cheap) : cheap;
    }
    const int rest = norm != dest ? norm : region_second;  // the smallest square but dest
    const int cheap = box < rest ? box : rest;
    // The free squares round dest, in turn round it, must form one
    // run through the corners between them.
    if (bound_detail::joined_round(dest, free_square)) return opens ? beyond_region(box, cheap) : cheap;
    return opens ? region_of(box) : region_unless_joined(box, dest, cheap);
}

// The children a fringe node keeps, gathered before they are kept: room
// for one push list, grown with it (4 bytes a square per box at most).
struct KeptChild {
    uint64_t key;
    uint32_t check;
    int box, dest, region, made, bound, moved;
};
KeptChild *keep_list = nullptr;
int keep_room = 0;

// Expands fringe node i (see fringe.h).
int fringe_expand(int i, int limit, int *next_limit) {
    using namespace fringe_detail;
    place_node(i, true);
    check_key = fringe[i].check;
    ++nodes_searched;
    bound_detail::perimeter_look(nodes_searched);
    // Near the limit the perimeter may put the node beyond it: it is named
    // by its region, so the perimeter is asked before its pushes are listed,
    // once (what it says of a bound b is the larger of b and its floor).
    const bool perimeter_asked = bound_detail::perimeter_near(limit - fringe[i].moves);
    const int perimeter_floor =
        perimeter_asked ? bound_detail::perimeter_bound(hash_key ^ man_keys[fringe[i].man], check_key, 0) : 0;
    if (perimeter_asked) {
        const int least = perimeter_floor > fringe[i].bound ? perimeter_floor : fringe[i].bound;
        if (fringe[i].moves + least > limit) {
            ++bound_detail::perimeter_cutoffs;
            bound_detail::perimeter_raises += least > fringe[i].bound;
            if (least >= BOUND_INFINITE) return 0;
            fringe[i].bound = least;
            return 2;
        }
    }
    const int made = fringe[i].moves + 1;
    PushCode *const list = level_list(0);
    // A position is expanded once from the fringe (again only when reached
    // with fewer pushes, or when its bound turned out too high): the memo
    // would seldom give its list back, so the list is made here.
    uint32_t refused;
    int count = collect_pushes(list, &refused);
    locked_block_cutoffs += refused;
    count = bound_detail::corral_filter(list, count);
    for (int k = 0; k < count; ++k) {
        const int box = list[k] >> 2;
        __builtin_prefetch(&bound_detail::bound_memo_at(hash_key ^ box_keys[box] ^ box_keys[box + DIR_STEP[list[k] & 3]]));
    }
    const int man_square = square_index(man_row, man_col);
    const int norm = mark_listed_region(man_square);
    const Matching parent = bound_detail::level_matching(0);
    const Matching child = bound_detail::level_matching(1);
    int pushes = fringe_detail::node_matching(i);
    if (perimeter_asked && pushes < BOUND_INFINITE) {
        const int least = perimeter_floor > pushes ? perimeter_floor : pushes;
        if (fringe[i].moves + least > limit) ++bound_detail::perimeter_cutoffs;
        bound_detail::perimeter_raises += least > pushes;
        pushes = least;
    }
    if (pushes >= BOUND_INFINITE) {
        bound_detail::drop_frozen(bound_detail::frozen_count);
        return 0;
    }
    if (fringe[i].moves + pushes > limit) {
        fringe[i].bound = pushes;
        bound_detail::drop_frozen(bound_detail::frozen_count);
        return 2;
    }
    const uint64_t saved_key = hash_key;
    const uint32_t saved_check = check_key;
    const int32_t saved_on_target = boxes_on_target;
    int last = i, result = 0;
    int beyond = BOUND_INFINITE;  // smallest pushes made + bound of children not kept
    const bool roomy = fringe_roomy();
    // First the children's regions, loading their places in the fringe's
    // index; then the bounds of those it does not hold with as few pushes,
    // loading their places in the perimeter; then they are kept, in the
    // same order.
    int listed = 0;
    for (int k = 0; k < count && result == 0; ++k) {
        const int box = list[k] >> 2;
        const int dir = list[k] & 3;
        const int dest = bound_detail::tunnel_end(box + DIR_STEP[dir], dir, DIR_STEP[dir]);
        const int extra = (dest - box) / DIR_STEP[dir] - 1;  // through a tunnel
        const int32_t box_code = board[box];
        const int32_t dest_code = board[dest];
        const bool completes = box_code == CELL_BOX && dest_code == CELL_TARGET && saved_on_target == box_count_less_one;
        if (completes) {
            if (made + extra <= limit) {
                result = 1;
                solved_node = i;
                solved_box = box;
                solved_dir = dir;
                solved_dest = dest;
            } else if (made + extra < beyond) {
                beyond = made + extra;
            }
            continue;
        }
        board[box] = box_code + 2;
        board[dest] = dest_code - 2;
        mark_push(box, dest);
        // The child is named by its region, which its man stands in.
        const int region = extra == 0 ? region_after(box, dest, norm) : region_of(dest - DIR_STEP[dir]);
        mark_unpush(box, dest);
        board[box] = box_code;
        board[dest] = dest_code;
        const uint64_t key = saved_key ^ box_keys[box] ^ box_keys[dest];
        fringe_prefetch(key, static_cast<uint16_t>(region));
        keep_list[listed++] =
            KeptChild{key, saved_check ^ check_box[box] ^ check_box[dest], box, dest, region, made + extra, 0, 0};
    }
    for (int k = 0; k < listed; ++k)
        fringe_prefetch_node(keep_list[k].key, keep_list[k].check, static_cast<uint16_t>(keep_list[k].region));
    int kept = 0;
    for (int k = 0; k < listed; ++k) {
        KeptChild c = keep_list[k];
        // A position the fringe holds with as few pushes is its own node's.
        if (fringe_holds(c.key, c.check, static_cast<uint16_t>(c.region), c.made)) continue;
        const int box = c.box, dest = c.dest;
        const int32_t box_code = board[box];
        const int32_t dest_code = board[dest];
        hash_key = c.key;
        check_key = c.check;
        board[box] = box_code + 2;
        board[dest] = dest_code - 2;
        mark_push(box, dest);
        const int moved = bound_detail::box_at[box];
        bound_detail::move_box(box, dest);
        const bound_detail::ChildBound found_bound =
            bound_detail::child_bound(parent, child, moved, dest, hash_key, check_key);
        bound_detail::drop_frozen(found_bound.added);
        if (found_bound.dead) ++bound_cutoffs;
        const int bound = found_bound.bound;
        if (bound < BOUND_INFINITE && c.made + bound > limit && !roomy) {
            // Not kept when room runs short: the node comes back when the
            // limit reaches it.
            ++bound_cutoffs;
            if (c.made + bound < beyond) beyond = c.made + bound;
        } else if (bound < BOUND_INFINITE) {
            if (bound_detail::perimeter_depth >= 0)
                __builtin_prefetch(bound_detail::perimeter_slot(hash_key ^ man_keys[c.region]));
            c.bound = bound;
            c.moved = moved;
            keep_list[kept++] = c;
        }
        mark_unpush(box, dest);
        bound_detail::move_box(dest, box);
        board[box] = box_code;
        board[dest] = dest_code;
    }
    const int first_result = result;
    result = 0;
    for (int k = 0; k < kept && result == 0; ++k) {
        KeptChild &c = keep_list[k];
        // The perimeter knows more of a child than its bound.
        if (bound_detail::perimeter_depth >= 0) {
            const int least = bound_detail::perimeter_bound(c.key ^ man_keys[c.region], c.check, c.bound);
            bound_detail::perimeter_raises += least > c.bound;
            c.bound = least;
            if (c.bound >= BOUND_INFINITE) {
                ++bound_detail::perimeter_cutoffs;
                continue;
            }
        }
        bound_detail::tunnel_pushes += static_cast<uint64_t>(c.made - made);
        bound_detail::move_box(c.box, c.dest);
        result = fringe_keep(c.key, c.check, c.region, c.made, c.bound, i, c.moved, limit, &last, next_limit);
        bound_detail::move_box(c.dest, c.box);
    }
    if (result == 0) result = first_result;
    hash_key = saved_key;
    check_key = saved_check;
    boxes_on_target = saved_on_target;
    bound_detail::drop_frozen(bound_detail::frozen_count);
    // The node waits for the limit that lets in the children it did not keep.
    if (result == 0 && beyond < BOUND_INFINITE) {
        fringe[i].bound = beyond - fringe[i].moves;
        return 2;
    }
    return result;
}

// A push of a solution read from the fringe: the box on from pushed steps
// squares in direction dir.
struct ReadPush {
    int from, dir, steps;
};
ReadPush *read_pushes = nullptr;
int32_t *read_chain = nullptr;
int32_t *parent_boxes = nullptr;  // by square
int32_t *read_list = nullptr;     // by box number
int read_room = 0, read_boxes = 0;

// The square the box of push p ends on.
inline int read_end(const ReadPush &p) { return p.from + p.steps * DIR_STEP[p.dir]; }

// The stores of the boxes' squares, for box_count boxes; false when out of
// memory.
bool read_boxes_ready() {
    if (parent_boxes != nullptr && read_boxes == box_count) return true;
    release_stores(parent_boxes, read_list);
    read_boxes = box_count;
    parent_boxes = static_cast<int32_t *>(zero_alloc(GRID_SIZE, sizeof(int32_t)));
    read_list = static_cast<int32_t *>(zero_alloc(static_cast<size_t>(box_count) + 1, sizeof(int32_t)));
    if (parent_boxes != nullptr && read_list != nullptr) return true;
    release_stores(parent_boxes, read_list);
    return false;
}

// The push from fringe node p to its child i: each node lies one push (a
// tunnel's pushes) beyond its parent, found by the boxes' squares, as a
// node reached again takes its new parent's numbering. False when the two
// do not differ so. Leaves node i on the board (with its square marks when
// marks is set).
bool read_push(int p, int i, bool marks, ReadPush *push) {
    using namespace fringe_detail;
    const int stamp = p + 1;  // the parent's boxes, marked
    place_node(p, marks);
    for (int b = 1; b <= box_count; ++b) {
        read_list[b] = bound_detail::box_square[b];
        parent_boxes[read_list[b]] = stamp;
    }
    place_node(i, marks);
    int from = -1, to = -1, left = 0, came = 0;
    // All of the child's boxes are looked up before the marks go: the two
    // may number them differently.
    for (int b = 1; b <= box_count; ++b) {
        if (parent_boxes[bound_detail::box_square[b]] != stamp) {
            to = bound_detail::box_square[b];
            ++came;
        }
    }
    for (int b = 1; b <= box_count; ++b) {
        const int was = read_list[b];
        parent_boxes[was] = 0;
        if (board[was] != CELL_BOX && board[was] != CELL_BOX_ON_TARGET) {
            from = was;
            ++left;
        }
    }
    const int apart = to - from;
    const int dir = left != 1 || came != 1           ? -1
                    : from / GRID_DIM == to / GRID_DIM ? (apart > 0 ? DIR_RIGHT : DIR_LEFT)
                    : apart % GRID_DIM == 0            ? (apart > 0 ? DIR_DOWN : DIR_UP)
                                                       : -1;
    if (dir < 0) return false;
    *push = ReadPush{from, dir, apart / DIR_STEP[dir]};
    return true;
}

// The solution of an iteration the fringe solved, read from the chain of
// its nodes back to the start, with the man's shortest walks between the
// pushes. Leaves what the depth-first search leaves: the text in front of
// solution_pos, the start on the board and the man on the square of the
// first push. 0, with nothing written, when a step does not check out or
// there is no room; the depth-first search then writes it.
int read_fringe_solution(int node, bool solving_push, int limit);
int fringe_solution(int limit) { return read_fringe_solution(solved_node, true, limit); }

// The same for the pushes from the start to node, the text after them
// already in place (it starts with the man's walk from where the last of
// them leaves him).
int read_fringe_solution(int node, bool solving_push, int limit) {
    using namespace fringe_detail;
    if (node == NIL || !read_boxes_ready()) return 0;
    if (read_room < limit + 2) {
        release_stores(read_pushes, read_chain);
        read_pushes = static_cast<ReadPush *>(zero_alloc(static_cast<size_t>(limit) + 2, sizeof(ReadPush)));
        read_chain = static_cast<int32_t *>(zero_alloc(static_cast<size_t>(limit) + 2, sizeof(int32_t)));
        read_room = read_pushes != nullptr && read_chain != nullptr ? limit + 2 : 0;
        if (read_room == 0) return 0;
    }
    int nodes = 0;
    for (int j = node; j != NIL; j = fringe[j].parent) {
        if (nodes > limit) return 0;
        read_chain[nodes++] = j;
    }
    int n = 0;
    for (int k = nodes - 1; k > 0; --k) {
        if (!read_push(read_chain[k], read_chain[k - 1], false, &read_pushes[n++])) {
            place_node(0, false);
            return 0;
        }
    }
    if (solving_push) read_pushes[n++] = ReadPush{solved_box, solved_dir, (solved_dest - solved_box) / DIR_STEP[solved_dir]};
    // Written from the last push back, each on the position before it.
    const int saved_pos = solution_pos;
    bool sound = true;
    for (int m = n - 1; m >= 0 && sound; --m) {
        place_node(read_chain[nodes - 1 - m], false);
        const ReadPush &p = read_pushes[m];
        const int step = DIR_STEP[p.dir];
        sound = p.steps >= 1 && (board[p.from] == CELL_BOX || board[p.from] == CELL_BOX_ON_TARGET) &&
                solution_pos - p.steps >= 0;
        for (int k = 1; k <= p.steps && sound; ++k) sound = board[p.from + k * step] > CELL_BOX_ON_TARGET;
        if (!sound) break;
        for (int k = 0; k < p.steps; ++k) solution[solution_pos--] = PUSH_CHAR[p.dir];
        const int behind = p.from - step;
        if (m == 0) {
            man_row = behind / GRID_DIM;
            man_col = behind % GRID_DIM;
            break;
        }
        const ReadPush &q = read_pushes[m - 1];
        const int man = read_end(q) - DIR_STEP[q.dir];
        norm_row = man / GRID_DIM;
        norm_col = man % GRID_DIM;
        normalise_man(board, last_row, last_col, &norm_row, &norm_col);
        sound = man_dist[behind] > 0 && solution_pos - man_dist[behind] >= 0;
        if (sound) trace_walk(behind / GRID_DIM, behind % GRID_DIM);
    }
    place_node(0, false);
    if (!sound) {
        solution_pos = saved_pos;
        return 0;
    }
    return 1;
}

}  // namespace

int fringe_chain_text(int node, int limit) { return read_fringe_solution(node, false, limit); }

int fringe_node_man(int node, int start_man) {
    using namespace fringe_detail;
    const int p = fringe[node].parent;
    ReadPush push;
    if (p == NIL || !read_boxes_ready() || !read_push(p, node, true, &push)) {
        place_node(node, true);
        return p == NIL ? start_man : fringe[node].man;
    }
    return read_end(push) - DIR_STEP[push.dir];
}

uint64_t fringe_room_left = 0;

int expand_fringe_nodes(const int *nodes, int count, int limit) {
    using namespace fringe_detail;
    const uint64_t start_key = hash_key;
    const uint32_t start_check = check_key;
    const int start_row = man_row, start_col = man_col;
    const size_t used = fringe_used_bytes();
    fringe_forget_matching();
    int expanded = 0;
    // Each node's children within the limit are expanded in turn, breadth
    // first, to EXPAND_EACH nodes in all.
    constexpr int EXPAND_EACH = 16, QUEUE = 256;
    int queue[QUEUE];
    for (int k = 0; k < count && expanded >= 0; ++k) {
        int head = 0, tail = 0, done = 0;
        queue[tail++] = nodes[k];
        while (head < tail && done < EXPAND_EACH) {
            const int i = queue[head++];
            // Room for the children of one push list at most.
            if (fringe_used_bytes() - used + fringe_growth_bytes(push_list_size) > fringe_room_left) break;
            place_node(i, true);
            if (boxes_on_target > box_count - 2 || fringe[i].bound < 2 || fringe[i].list == 0 ||
                fringe[i].moves + fringe[i].bound > limit)
                continue;
            const int first_child = fringe_nodes();
            fringe_unlink(i);
            fringe_append(NOW, i);
            int next_limit = BOUND_INFINITE;
            if (fringe_expand_in_place(i, limit, fringe_expand, &next_limit) != 0) {
                fringe_append(NOW, i);
                expanded = -1;
                break;
            }
            ++expanded;
            ++done;
            for (int c = first_child; c < fringe_nodes() && tail < QUEUE; ++c) queue[tail++] = c;
        }
    }
    const size_t grown = fringe_used_bytes() - used;
    fringe_room_left = fringe_room_left > grown ? fringe_room_left - grown : 0;
    place_node(0, true);
    hash_key = start_key;
    check_key = start_check;
    man_row = start_row;
    man_col = start_col;
    return expanded;
}

namespace {
// One iteration of the fringe, by this process or by a worker of the crew,
// from the start position on the board, which is placed again after it;
// its result, *read set when it solved the board and the solution was
// read (the man then on the square of its first push).
int fringe_pass(int limit, bool crew, bool *read) {
    const int start_row = man_row, start_col = man_col;
    const uint64_t start_key = hash_key;
    const uint32_t start_check = check_key;
    solved_node = fringe_detail::NIL;
    const int result = crew ? fringe_detail::fringe_crew_iteration(limit, fringe_expand, &bound_cut_limit)
                            : fringe_detail::fringe_iteration(limit, fringe_expand, &bound_cut_limit);
    fringe_detail::place_node(0, true);
    hash_key = start_key;
    check_key = start_check;
    man_row = start_row;
    man_col = start_col;
    *read = result == 1 && fringe_solution(limit);
    if (*read) {
        hash_key = start_key;
        check_key = start_check;
    } else {
        man_row = start_row;
        man_col = start_col;
    }
    return result;
}
}  // namespace

int fringe_part_iteration(int limit) {
    root_remaining = limit - 1;
    bound_cut_limit = BOUND_INFINITE;
    if (bound_reserve(limit - 1, 0) != 0) return -3;
    bool read;
    const int result = fringe_pass(limit, true, &read);
    if (result == 0 || result == -2) return result;
    if (result < 0) return -1;
    return read ? 1 : -3;
}

int bound_use_fringe = 1;
bool fringe_tasks = false;
int fringe_task_moves = 0, fringe_task_node = -1;
bool marks_kept = false;

int search_bounded_pushes(int remaining) {
    if (push_pool == nullptr) size_push_lists();
    if (keep_room < push_list_size) {
        std::free(keep_list);
        keep_list = static_cast<KeptChild *>(zero_alloc(static_cast<size_t>(push_list_size), sizeof(KeptChild)));
        if (keep_list == nullptr) std::exit(1);  // reported
        keep_room = push_list_size;
    }
    bound_memo::memo_prepare(MEMO_CORRAL_PUSHES);
    if (!marks_kept) marks_from_board();
    bound_cut_limit = BOUND_INFINITE;
    root_remaining = remaining;
    if (bound_reserve(remaining, 0) != 0) return -1;
    const int bound = bound_detail::start_frozen(bound_of_board());
    if (bound > remaining + 1) {
        if (bound < BOUND_INFINITE) bound_cut_limit = bound;
        bound_detail::drop_frozen(bound_detail::frozen_count);
        return 0;
    }
    // The fringe goes on from the last iteration of the same run; the start
    // position is named by its region.
    const int start_row = man_row, start_col = man_col;
    bound_memo::MemoEntry *entry;
    int count;
    const int region = bound_memo::memo_node_region<collect_pushes>(level_list(remaining), &entry, &count);
    // A fringe that filled served its last iteration: its memory goes to
    // the table, for the depth-first searches of the rest of the run.
    if (fringe_detail::fringe_filled() && !fringe_first) bound_detail::table_takes_room(fringe_detail::fringe_release());
    const bool by_fringe = bound_use_fringe && fringe_detail::fringe_continue(1, hash_key ^ man_keys[square_index(start_row, start_col)],
                                                         remaining + 1, hash_key, check_key, region, bound);
    if (!by_fringe && fringe_first) {
        bound_detail::drop_frozen(bound_detail::frozen_count);
        return FRINGE_GONE;
    }
    if (by_fringe) {
        bound_detail::drop_frozen(bound_detail::frozen_count);
        bool read;
        const int result = fringe_pass(remaining + 1, false, &read);
        if (result == 0) return 0;
        if (result == fringe_detail::FRINGE_PAUSE) return FRINGE_PAUSED;
        if (read) return 1;
        // Solved within the limit, or no room left: the depth-first search
        // of this limit; a full fringe passes what it knows to the table.
        if (result < 0) {
            fringe_detail::fringe_give_up();
            if (!fringe_first) fringe_detail::fringe_to_table(remaining + 1);
        }
        // The split searches the rest of this limit.
        if (fringe_first) return FRINGE_GONE;
        bound_cut_limit = BOUND_INFINITE;
        bound_detail::start_frozen(bound_of_board());
    }
    // After the fringe the table is not needed to tell whether everything
    // was seen.
    const int check_table = bound_check_table;
    if (by_fringe) bound_check_table = 0;
    dominated_by_fringe = (by_fringe && fringe_detail::fringe != nullptr) || fringe_tasks;
    const int found = bounded_node(remaining, 0, 0);
    dominated_by_fringe = false;
    bound_check_table = check_table;
    bound_detail::drop_frozen(bound_detail::frozen_count);
    return found;
}

}  // namespace soko
