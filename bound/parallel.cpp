// The pruned push and move searches on several processors. An iteration
// is split into tasks: the positions a few pushes from the start (in the
// moves mode those of the fewest moves), expanded with the bound's cuts, a
// position met again dropped. Worker
// processes, forked for the iteration, take the tasks in order from a
// shared counter and search each depth first as the search of one
// processor would, with the table in shared memory. An entry another
// worker made for a position it is still searching cuts that position
// here too: that worker finds whatever lies below it within the limit, so
// an iteration that finds nothing has still proved that nothing lies
// within its limit. The iteration ends when every task is done, or at the
// first solution, all of whose length is the limit's: the other workers are
// stopped. Waiting for the tasks below the one solved, for the solution of
// the lowest, would not make runs alike (which task finds a solution
// depends on which worker entered a position first) and held iterations up
// by ten times and more. The fringe serves the iterations first, in this
// process: in the moves mode as long as it has room; in the pushes mode
// until an iteration passes fringe_split_nodes, when a crew of workers
// grows it together (below), or, without shared memory for it, its
// waiting nodes become the tasks of that iteration and the later ones.
#include "bound/parallel.h"
#include "bound/perimeter.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "board/board.h"
#include "common/alloc.h"
#include "hash/keys.h"
#include "hash/tt.h"
#include "bound/bound.h"
#include "bound/conflicts.h"
#include "bound/corral_dead.h"
#include "bound/fringe.h"
#include "bound/groups.h"
#include "bound/internal.h"
#include "bound/patterns.h"
#include "bound/penalties.h"
#include "bound/rooms.h"
#include "bound/tunnels.h"
#include "search/internal.h"
#include "search/search.h"

namespace soko {

int search_threads = 1;
uint64_t fringe_split_nodes = 30000;
bool fringe_crew = true;
uint64_t large_tasks_expanded = 0;
// When the fringe stops within an iteration, the nodes it leaves waiting
// for each worker, at least: till then it walks on breadth first.
constexpr int PAUSE_WIDTH = 16;
// Positions the perimeter grows by between two looks at the workers.
constexpr uint64_t PERIMETER_STEP = 4096;
constexpr uint64_t PERIMETER_TIMES_CREW = 8;
int fringe_first = 0;
int fringe_solved_node = 0;
PushCode fringe_solved_push = 0;
WorkerTotals worker_totals[MOST_THREADS];
uint64_t parallel_millis = 0;
uint64_t parallel_tasks = 0;
uint64_t split_millis = 0;

int processor_count() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : n > MOST_THREADS ? MOST_THREADS : static_cast<int>(n);
}

namespace {

using search_detail::DIR_STEP;

constexpr char PUSH_CHAR[4] = {'U', 'R', 'D', 'L'};
// Many small tasks: their sizes differ by orders of magnitude, and an
// iteration lasts as long as its last task. The split goes deep where few
// positions lie within the limit, and expands at most four times as many
// positions as it wants tasks, each child's bound solved afresh.
constexpr int MOST_SPLIT = 48;  // pushes from the start to a task at most
constexpr int TASKS_PER_WORKER = 256;
constexpr uint64_t NODES_PER_TASK = 256;
uint64_t last_nodes = 0;  // of the last iteration split

// made: pushes, or in the moves mode moves, from the start.
struct Task {
    int made;
    int pushes;
    uint32_t order;  // made in this order, which breaks ties of made
    PushCode path[MOST_SPLIT];
};

// The run's counters that the workers add to.
struct Counters {
    uint64_t nodes, hits, hash_cut, reused, used, locked, bound_cut, pattern_cut, corral_dead, tunnel, penalty, group,
        conflict, perimeter_cut, perimeter_raise, room;
};

Counters counters_now() {
    return Counters{nodes_searched, hash_hits, hash_cutoffs, entries_reused, entries_used, locked_block_cutoffs,
                    bound_cutoffs, bound_detail::pattern_cutoffs, bound_detail::corral_dead_cutoffs, bound_detail::tunnel_pushes,
                    bound_detail::penalty_raises, bound_detail::group_raises, bound_detail::pattern_raises,
                    bound_detail::perimeter_cutoffs, bound_detail::perimeter_raises, bound_detail::room_raises};
}

void add_counters(const Counters &d) {
    nodes_searched += d.nodes;
    hash_hits += d.hits;
    hash_cutoffs += d.hash_cut;
    entries_reused += d.reused;
    entries_used += static_cast<uint32_t>(d.used);
    locked_block_cutoffs += static_cast<uint32_t>(d.locked);
    bound_cutoffs += d.bound_cut;
    bound_detail::pattern_cutoffs += d.pattern_cut;
    bound_detail::corral_dead_cutoffs += d.corral_dead;
    bound_detail::tunnel_pushes += d.tunnel;
    bound_detail::penalty_raises += d.penalty;
    bound_detail::group_raises += d.group;
    bound_detail::pattern_raises += d.conflict;
    bound_detail::perimeter_cutoffs += d.perimeter_cut;
    bound_detail::perimeter_raises += d.perimeter_raise;
    bound_detail::room_raises += d.room;
}

Counters counters_since(const Counters &a) {
    const Counters b = counters_now();
    return Counters{b.nodes - a.nodes,     b.hits - a.hits,           b.hash_cut - a.hash_cut, b.reused - a.reused,
                    b.used - a.used,       b.locked - a.locked,       b.bound_cut - a.bound_cut,
                    b.pattern_cut - a.pattern_cut, b.corral_dead - a.corral_dead, b.tunnel - a.tunnel, b.penalty - a.penalty, b.group - a.group,
                    b.conflict - a.conflict, b.perimeter_cut - a.perimeter_cut, b.perimeter_raise - a.perimeter_raise,
                    b.room - a.room};
}

// One worker's part, in memory shared with it.
struct WorkerSlot {
    std::atomic<int> current;  // the task it searches, -1: none
    int found;                 // the task it solved, -1: none
    int failed;
    int cut_limit;             // smallest pushes made + bound it cut
    int text_length;
    uint64_t tasks, busy_millis;
    Counters done;
};
struct Control {
    std::atomic<int> next_task;
    std::atomic<int> best_task;  // a task solved (the lowest of those by then)
    WorkerSlot worker[MOST_THREADS];
};

uint64_t millis_now() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<uint64_t>(tv.tv_sec) * 1000 + static_cast<uint64_t>(tv.tv_usec) / 1000;
}

// The start position, which tasks are made from.
int32_t *start_cells = nullptr;
uint64_t start_key = 0;
int start_man = 0, start_on_target = 0;

// Tasks of the layer being made and of the next; a set of the positions
// met (the boxes' key with the man's normalised square).
Task *layer = nullptr, *next_layer = nullptr;
int layer_room = 0, next_room = 0;
uint64_t *seen = nullptr;
uint32_t seen_mask = 0, seen_count = 0;
PushCode *push_list = nullptr;
uint16_t *walk_list = nullptr;

// In the pushes mode, once the fringe's iterations grow long, the tasks
// are its nodes that wait for a limit, in its order: the workers search
// below them, and nothing above them is searched again.
int *node_tasks = nullptr;
// By fringe node, the nodes its task searched in the last split iteration
// that ended (0: none yet).
uint32_t *node_work = nullptr;
int node_work_room = 0;
uint32_t *task_work = nullptr;  // by task, shared with the workers
int node_task_room = 0;
bool by_nodes = false;

// The fringe's nodes within the limit as tasks (their number, -1 when out
// of memory); those beyond it lower *cut.
int fringe_tasks_of(int limit, int *cut) {
    using namespace fringe_detail;
    if (fringe_nodes() > node_work_room) {
        const int grown = fringe_nodes() < 1024 ? 1024 : 2 * fringe_nodes();
        uint32_t *w = static_cast<uint32_t *>(std::realloc(node_work, sizeof(uint32_t) * static_cast<size_t>(grown)));
        if (w == nullptr) return -1;
        std::memset(w + node_work_room, 0, sizeof(uint32_t) * static_cast<size_t>(grown - node_work_room));
        node_work = w;
        node_work_room = grown;
    }
    int n = 0;
    for (int l : {NOW, fringe_later})
        for (int i = fringe_head[l]; i != NIL; i = fringe[i].next) {
            const int f = fringe[i].moves + fringe[i].bound;
            if (f > limit) {
                if (f < *cut) *cut = f;
                continue;
            }
            if (n == node_task_room) {
                const int grown = node_task_room < 1024 ? 1024 : 2 * node_task_room;
                int *t = static_cast<int *>(std::realloc(node_tasks, sizeof(int) * static_cast<size_t>(grown)));
                if (t == nullptr) return -1;
                node_tasks = t;
                node_task_room = grown;
            }
            node_tasks[n++] = i;
        }
    return n;
}

int grow_tasks(Task **tasks, int *room, int needed) {
    if (needed <= *room) return 0;
    int grown = *room < 256 ? 256 : *room;
    while (grown < needed) grown *= 2;
    Task *t = static_cast<Task *>(std::realloc(*tasks, sizeof(Task) * static_cast<size_t>(grown)));
    if (t == nullptr) return 1;
    *tasks = t;
    *room = grown;
    return 0;
}

// 1 when the key is new (it is added), 0 when met before or no room.
int add_seen(uint64_t key) {
    if (key == 0) key = 1;
    if (2 * (seen_count + 1) > seen_mask + 1) {
        const uint32_t slots = seen_mask == 0 ? 1024 : 2 * (seen_mask + 1);
        uint64_t *grown = static_cast<uint64_t *>(std::calloc(slots, sizeof(uint64_t)));
        if (grown == nullptr) return 1;  // met again or not: searching it twice is only slower
        for (uint32_t i = 0; seen != nullptr && i <= seen_mask; ++i) {
            if (seen[i] == 0) continue;
            uint32_t at = static_cast<uint32_t>(seen[i] ^ (seen[i] >> 32)) & (slots - 1);
            while (grown[at] != 0) at = (at + 1) & (slots - 1);
            grown[at] = seen[i];
        }
        std::free(seen);
        seen = grown;
        seen_mask = slots - 1;
    }
    uint32_t at = static_cast<uint32_t>(key ^ (key >> 32)) & seen_mask;
    while (seen[at] != 0) {
        if (seen[at] == key) return 0;
        at = (at + 1) & seen_mask;
    }
    seen[at] = key;
    ++seen_count;
    return 1;
}

// The start position with the first pushes of a path made: board, key,
// boxes on targets and the man.
void place_path(const PushCode *path, int pushes) {
    std::memcpy(board, start_cells, sizeof(int32_t) * GRID_SIZE);
    hash_key = start_key;
    boxes_on_target = start_on_target;
    int man = start_man;
    for (int k = 0; k < pushes; ++k) {
        const int box = path[k] >> 2;
        const int dest = box + DIR_STEP[path[k] & 3];
        boxes_on_target += (board[dest] == CELL_TARGET) - (board[box] == CELL_BOX_ON_TARGET);
        board[box] += 2;
        board[dest] -= 2;
        hash_key ^= box_keys[box] ^ box_keys[dest];
        man = box;
    }
    man_row = man / GRID_DIM;
    man_col = man % GRID_DIM;
}

// The pushes of the position on the board, and whether it is new.
int listed_pushes(int *count) {
    *count = gen_pushes(push_list);
    return add_seen(hash_key ^ man_keys[square_index(norm_row, norm_col)]);
}

// The tasks of an iteration whose positions may make limit pushes: 1 when
// a position met solves the board (its path in *solved), else 0 with the
// tasks in layer and their number in *count; a position cut lowers *cut.
// -1 when out of memory.
// Drops the tasks from..to - 1 of the layer whose positions were met before
// (with as few pushes), moving the rest of the layer down; its new size.
int drop_met(int from, int to, int n) {
    int kept = from;
    for (int i = from; i < to; ++i) {
        place_path(layer[i].path, layer[i].pushes);
        int pushes;
        if (listed_pushes(&pushes)) layer[kept++] = layer[i];
    }
    for (int i = to; i < n; ++i) layer[kept++] = layer[i];
    return kept;
}

int make_tasks(int limit, int wanted, int *count, Task *solved, int *cut) {
    seen_count = 0;
    if (seen != nullptr) std::memset(seen, 0, sizeof(uint64_t) * (uint64_t{seen_mask} + 1));
    if (grow_tasks(&layer, &layer_room, 1) != 0) return -1;
    layer[0].made = 0;
    layer[0].pushes = 0;
    int n = drop_met(0, 1, 1), expanded = 0;
    for (int made = 0; n < wanted && made < MOST_SPLIT && n > 0 && expanded < 4 * wanted; ++made) {
        expanded += n;
        int next = 0, fresh = -1;
        for (int i = 0; i < n; ++i) {
            const Task &t = layer[i];
            if (next >= wanted) {
                // Enough: the rest of the layer are tasks as they stand.
                if (grow_tasks(&next_layer, &next_room, next + n - i) != 0) return -1;
                fresh = next;
                for (int j = i; j < n; ++j) next_layer[next++] = layer[j];
                break;
            }
            place_path(t.path, t.pushes);
            const int pushes = gen_pushes(push_list);
            ++nodes_searched;
            if (grow_tasks(&next_layer, &next_room, next + pushes) != 0) return -1;
            for (int k = 0; k < pushes; ++k) {
                const int box = push_list[k] >> 2;
                const int dest = box + DIR_STEP[push_list[k] & 3];
                const int32_t box_code = board[box], dest_code = board[dest];
                const int on = boxes_on_target + (dest_code == CELL_TARGET) - (box_code == CELL_BOX_ON_TARGET);
                board[box] = box_code + 2;
                board[dest] = dest_code - 2;
                Task child = t;
                child.made = child.pushes = made + 1;
                child.path[made] = push_list[k];
                if (on == box_count) {
                    *solved = child;
                    board[box] = box_code;
                    board[dest] = dest_code;
                    return 1;
                }
                const int bound = freeze_dead(dest) ? BOUND_INFINITE : bound_of_board();
                if (bound >= BOUND_INFINITE || child.made + bound > limit) {
                    ++bound_cutoffs;
                    if (bound < BOUND_INFINITE && child.made + bound < *cut) *cut = child.made + bound;
                } else {
                    next_layer[next++] = child;
                }
                board[box] = box_code;
                board[dest] = dest_code;
            }
        }
        Task *swap = layer;
        layer = next_layer;
        next_layer = swap;
        const int room = layer_room;
        layer_room = next_room;
        next_room = room;
        if (fresh >= 0) {
            n = drop_met(0, fresh, next);
            break;
        }
        n = drop_met(0, next, next);
    }
    *count = n;
    return 0;
}

bool earlier(const Task &a, const Task &b) { return a.made != b.made ? a.made < b.made : a.order < b.order; }
bool later(const Task &a, const Task &b) { return earlier(b, a); }

// The same in the moves mode, where the pushes of a position cost moves by
// their walks: the positions are expanded in the order of their moves from
// the start (the layer a heap of them), so that a position met again has as
// many moves or more. The positions 48 pushes deep wait in next_layer. The
// tasks are in the order of their moves, the larger first.
int make_move_tasks(int limit, int wanted, int *count, Task *solved, int *cut) {
    seen_count = 0;
    if (seen != nullptr) std::memset(seen, 0, sizeof(uint64_t) * (uint64_t{seen_mask} + 1));
    if (grow_tasks(&layer, &layer_room, 1) != 0) return -1;
    layer[0].made = layer[0].pushes = 0;
    layer[0].order = 0;
    uint32_t order = 1;
    int n = 1, deep = 0, expanded = 0;
    while (n > 0 && n + deep < wanted && expanded < 4 * wanted) {
        std::pop_heap(layer, layer + n, later);
        const Task t = layer[--n];
        place_path(t.path, t.pushes);
        if (t.pushes >= MOST_SPLIT) {
            if (grow_tasks(&next_layer, &next_room, deep + 1) != 0) return -1;
            next_layer[deep++] = t;
            continue;
        }
        const int man = square_index(man_row, man_col);
        if (!add_seen(hash_key ^ man_keys[man])) continue;
        ++expanded;
        ++nodes_searched;
        const int steps = bound_detail::split_steps(man, push_list, walk_list);
        if (grow_tasks(&layer, &layer_room, n + steps) != 0) return -1;
        for (int k = 0; k < steps; ++k) {
            const int box = push_list[k] >> 2;
            const int dest = box + DIR_STEP[push_list[k] & 3];
            const int made = t.made + walk_list[k] + 1;
            const int32_t box_code = board[box], dest_code = board[dest];
            const int on = boxes_on_target + (dest_code == CELL_TARGET) - (box_code == CELL_BOX_ON_TARGET);
            Task child = t;
            child.made = made;
            child.pushes = t.pushes + 1;
            child.order = order++;
            child.path[t.pushes] = push_list[k];
            if (on == box_count) {
                if (made <= limit) {
                    *solved = child;
                    return 1;
                }
                if (made < *cut) *cut = made;
                continue;
            }
            // Each push needs one move more at least.
            if (made >= limit) {
                if (made + 1 < *cut) *cut = made + 1;
                continue;
            }
            board[box] = box_code + 2;
            board[dest] = dest_code - 2;
            const int bound = freeze_dead(dest) ? BOUND_INFINITE : bound_of_board();
            board[box] = box_code;
            board[dest] = dest_code;
            if (bound >= BOUND_INFINITE || made + bound > limit) {
                ++bound_cutoffs;
                if (bound < BOUND_INFINITE && made + bound < *cut) *cut = made + bound;
            } else {
                layer[n++] = child;
                std::push_heap(layer, layer + n, later);
            }
        }
    }
    if (grow_tasks(&layer, &layer_room, n + deep) != 0) return -1;
    for (int i = 0; i < deep; ++i) layer[n++] = next_layer[i];
    std::sort(layer, layer + n, earlier);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        place_path(layer[i].path, layer[i].pushes);
        if (add_seen(hash_key ^ man_keys[square_index(man_row, man_col)])) layer[kept++] = layer[i];
    }
    *count = kept;
    return 0;
}

// Writes, in front of the text from solution_pos + 1 on, the pushes of the
// path with the walks between them, leaving the start position on the
// board and the man on the square of the first push.
void write_path(const Task &t) {
    for (int k = t.pushes - 1; k >= 0; --k) {
        place_path(t.path, k);
        const int box = t.path[k] >> 2;
        const int dir = t.path[k] & 3;
        solution[solution_pos--] = PUSH_CHAR[dir];
        const int from = box - DIR_STEP[dir];
        if (k > 0) {
            norm_row = man_row;
            norm_col = man_col;
            normalise_man(board, last_row, last_col, &norm_row, &norm_col);
            trace_walk(from / GRID_DIM, from % GRID_DIM);
        }
        man_row = from / GRID_DIM;
        man_col = from % GRID_DIM;
    }
    if (t.pushes == 0) place_path(t.path, 0);
}

// The moves mode's: the walks and pushes of the path into the slots from
// remaining down, the board left with the path made; 0 when a push cannot
// be made there or the moves do not fit.
int write_move_pushes(const PushCode *path, int pushes, int remaining) {
    for (int k = 0; k < pushes; ++k) {
        place_path(path, k);
        const int walk = bound_detail::write_split_push(square_index(man_row, man_col), path[k], remaining);
        if (walk < 0) return 0;
        remaining -= walk + 1;
    }
    return 1;
}

void write_move_path(const Task &t, int remaining) { write_move_pushes(t.path, t.pushes, remaining); }

// The fringe's solution in the moves mode: the pushes from the start along
// the fringe nodes that reached the one solved, each the push of the box
// that stands on a square of its parent's and not of its own, and the push
// that solved it, with the man's shortest walks; their moves are at most
// those of the node. 0 when out of memory or the nodes do not make such a
// path: the iteration is then split.
PushCode *fringe_path = nullptr;
int *fringe_chain = nullptr;
int32_t *parent_boxes = nullptr;
int fringe_room = 0;

bool is_box(int square) { return board[square] == CELL_BOX || board[square] == CELL_BOX_ON_TARGET; }

int fringe_solution(int remaining) {
    using namespace fringe_detail;
    const int limit = remaining + 1;
    if (parent_boxes == nullptr) {
        parent_boxes = static_cast<int32_t *>(zero_alloc(static_cast<size_t>(box_count) + 1, sizeof(int32_t)));
        if (parent_boxes == nullptr) return 0;
    }
    if (fringe_room < limit + 1) {
        std::free(fringe_path);
        std::free(fringe_chain);
        fringe_path = static_cast<PushCode *>(zero_alloc(static_cast<size_t>(limit) + 1, sizeof(PushCode)));
        fringe_chain = static_cast<int *>(zero_alloc(static_cast<size_t>(limit) + 1, sizeof(int)));
        fringe_room = fringe_path != nullptr && fringe_chain != nullptr ? limit + 1 : 0;
        if (fringe_room == 0) return 0;
    }
    // Each node lies a push beyond its parent. The boxes' numbers are no
    // help: a node reached again with fewer moves takes its new parent's,
    // which its children do not have.
    int nodes = 0;
    for (int j = fringe_solved_node; j > 0 && nodes < limit; j = fringe[j].parent) fringe_chain[nodes++] = j;
    int pushes = 0, parent = 0;
    bool pushed = true;
    for (int k = nodes - 1; k >= 0 && pushed; --k) {
        const int child = fringe_chain[k];
        place_node(parent, false);
        for (int b = 1; b <= box_count; ++b) parent_boxes[b] = bound_detail::box_square[b];
        place_node(child, false);
        int from = -1;
        for (int b = 1; b <= box_count && from < 0; ++b)
            if (!is_box(parent_boxes[b])) from = parent_boxes[b];
        pushed = false;
        for (int d = 0; d < 4 && from >= 0 && !pushed; ++d) {
            const int to = from + DIR_STEP[d];
            bool was_box = false;
            for (int b = 1; b <= box_count; ++b) was_box = was_box || parent_boxes[b] == to;
            if (is_box(to) && !was_box) {
                fringe_path[pushes++] = static_cast<PushCode>(from << 2 | d);
                pushed = true;
            }
        }
        parent = child;
    }
    place_node(0, false);
    int result = 0;
    if (pushed) {
        fringe_path[pushes++] = fringe_solved_push;
        result = write_move_pushes(fringe_path, pushes, remaining);
    }
    // The slots stay unwritten for the split.
    if (result == 0) std::memset(solution, 0xFF, static_cast<size_t>(remaining) + 1);
    place_path(nullptr, 0);
    hash_key = start_key;
    return result;
}

// The man's walk from his square man to where the solution just found
// makes its first push, in front of its text.
void walk_to_first_push(int man) {
    const int push_row = man_row, push_col = man_col;
    man_row = norm_row = man / GRID_DIM;
    man_col = norm_col = man % GRID_DIM;
    normalise_man(board, last_row, last_col, &norm_row, &norm_col);
    trace_walk(push_row, push_col);
}

// A worker's solution of task k: its text for the run, and the task as
// the lowest solved unless a lower one was; a text without room fails.
void hand_over(const char *from, int length, bool fits, int k, WorkerSlot &slot, Control *control, char *text) {
    if (!fits) {
        slot.failed = 1;
        return;
    }
    std::memcpy(text, from, static_cast<size_t>(length));
    slot.text_length = length;
    slot.found = k;
    int best = control->best_task.load();
    while (k < best && !control->best_task.compare_exchange_weak(best, k)) {
    }
}

// A worker: takes tasks until none is left or one was solved.
[[noreturn]] void work(int w, int remaining, int tasks, bool moves, Control *control, char *text,
                       int text_room, pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    WorkerSlot &slot = control->worker[w];
    const Counters before = counters_now();
    // The workers share the budget: each memo is made again for its part
    // (the fringe, its half, is not used), and the bounds met before keep
    // the part of the memo that was made before they split.
    share_bound_budget(search_threads);
    const uint64_t entries = bound_detail::bound_memo_items();
    if (entries > 0 && entries - 1 < bound_detail::bound_memo_mask)
        bound_detail::bound_memo_mask = static_cast<uint32_t>(entries - 1);
    bound_detail::frozen_tables_prepare();
    int cut = BOUND_INFINITE;
    // Placing a fringe node keeps the square marks: they are made for the
    // whole grid once.
    if (by_nodes) {
        fringe_detail::place_node(0, false);
        search_detail::marks_from_board();
        marks_kept = true;
    }
    for (;;) {
        const int k = control->next_task.fetch_add(1);
        if (k >= tasks) break;
        slot.current.store(k);
        if (control->best_task.load() < tasks) break;
        const uint64_t started = millis_now();
        const uint64_t nodes_before = nodes_searched;
        // The pushes made to the task's position, and the man's square there.
        int made = 0, man = start_man, found = 0;
        if (by_nodes) {
            const int node = node_tasks[k];
            man = fringe_node_man(node, start_man);
            made = fringe_detail::fringe[node].moves;
            man_row = man / GRID_DIM;
            man_col = man % GRID_DIM;
            search_detail::check_key = fringe_detail::fringe[node].check;
            fringe_tasks = true;
            fringe_task_moves = made;
            fringe_task_node = node;
            // As after the fringe in one process: the fringe, not the
            // table, tells what was seen.
            bound_check_table = 0;
            found = search_bounded_pushes(remaining - made);
        } else {
            const Task &t = layer[k];
            place_path(t.path, t.pushes);
            made = t.made;
            if (t.pushes > 0) man = t.path[t.pushes - 1] >> 2;
            if (!moves) {
                found = search_bounded_pushes(remaining - t.made);
            } else {
                // The moves search looks a position up before it enters it;
                // the start position the run did.
                const uint64_t key = hash_key ^ man_keys[square_index(man_row, man_col)];
                ++nodes_searched;
                if (t.made > 0 &&
                    tt_visit(remaining - t.made, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32))) {
                    ++hash_cutoffs;
                    bound_cut_limit = BOUND_INFINITE;
                } else {
                    found = search_bounded_moves(remaining - t.made);
                }
            }
        }
        slot.busy_millis += millis_now() - started;
        if (task_work != nullptr) {
            const uint64_t searched = nodes_searched - nodes_before;
            task_work[k] = searched == 0 ? 1 : searched > UINT32_MAX - 1 ? UINT32_MAX - 1 : static_cast<uint32_t>(searched);
        }
        ++slot.tasks;
        if (found < 0) {
            slot.failed = 1;
            break;
        }
        if (bound_cut_limit < BOUND_INFINITE && bound_cut_limit + made < cut) cut = bound_cut_limit + made;
        if (found > 0 && moves) {
            // The slots of the moves below the task's.
            const int length = remaining - made + 1;
            hand_over(solution, length, length <= text_room, k, slot, control, text);
            break;
        }
        if (found > 0) {
            // The walk from the task's position to its first push.
            walk_to_first_push(man);
            const int length = solution_size - 2 - solution_pos;
            hand_over(solution + solution_pos + 1, length, length < text_room, k, slot, control, text);
            break;
        }
    }
    slot.cut_limit = cut;
    slot.done = counters_since(before);
    slot.current.store(-1);
    _exit(0);
}

}  // namespace

namespace {

// The pages of the perimeter (its positions and queue, a sixteenth of the
// budget each) that the process that splits copies when it grows it while
// the workers share them.
uint64_t perimeter_copies() { return bound_budget() / 8; }

// In the pushes mode, once the fringe stops, a crew of workers grows it
// together, its stores in memory shared with them: forked once, each is
// dealt every search_threads-th of the nodes that wait, and from then on
// expands, iteration after iteration, what lies below the nodes of its
// lists, as the fringe of one process would, the index telling them all
// which positions one of them holds already. A worker out of nodes takes
// half of another's. The process that splits starts each iteration and
// waits for all of them; the first solution ends the run, a solution is
// the limit's length. When the fringe fills, the crew is ended and the
// split from the start searches the rest of the run.
struct CrewSlot {
    std::atomic<int> done;  // the last limit searched
    // Its result: 1 solved, 0 none, -1 full, -2 stopped by another's end,
    // -3 its solution not read.
    int result;
    int cut;
    int text_length;
    int owned;
    uint64_t busy_millis;
    Counters counted;  // in that iteration
};
struct Crew {
    std::atomic<int> go;  // the limit to search, CREW_STOP to end
    CrewSlot worker[MOST_THREADS];
};
constexpr int CREW_STOP = -1;
Crew *crew = nullptr;
char *crew_texts = nullptr;
size_t crew_bytes = 0, crew_text_room = 0;
pid_t crew_pid[MOST_THREADS];
int crew_size = 0;
bool crew_off = false;  // the crew filled in this run: not started again

void crew_sleep() { usleep(200); }
// The workers sleep on the limit to search till it changes.
void crew_wait(std::atomic<int> *go, int seen) {
    syscall(SYS_futex, reinterpret_cast<int *>(go), FUTEX_WAIT, seen, nullptr, nullptr, 0);
}
void crew_wake(std::atomic<int> *go) {
    syscall(SYS_futex, reinterpret_cast<int *>(go), FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

// Worker w of the crew; dealt: its lists were dealt to it (else it goes on
// with those a crew before it left, and counts no positions handed out).
[[noreturn]] void crew_work(int w, pid_t parent, bool dealt) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    CrewSlot &slot = crew->worker[w];
    share_bound_budget(search_threads);
    const uint64_t entries = bound_detail::bound_memo_items();
    if (entries > 0 && entries - 1 < bound_detail::bound_memo_mask)
        bound_detail::bound_memo_mask = static_cast<uint32_t>(entries - 1);
    bound_detail::frozen_tables_prepare();
    // The perimeter grows in no worker: each would copy its pages.
    bound_detail::perimeter_next_look = UINT64_MAX;
    const int taken = fringe_detail::fringe_take_part(w);
    slot.owned = dealt ? taken : 0;
    int limit = 0;
    for (;;) {
        int go;
        while ((go = crew->go.load()) != CREW_STOP && go <= limit) crew_wait(&crew->go, go);
        if (go == CREW_STOP) _exit(0);
        limit = go;
        const Counters before = counters_now();
        const uint64_t started = millis_now();
        int result = -3;
        if (reserve_search_room(limit - 1, 1) == 0) {
            solution[solution_size - 1] = 0;
            solution_pos = solution_size - 2;
            result = fringe_part_iteration(limit);
        }
        if (result > 0) {
            walk_to_first_push(start_man);
            const int length = solution_size - 2 - solution_pos;
            if (static_cast<size_t>(length) < crew_text_room) {
                std::memcpy(crew_texts + static_cast<size_t>(w) * crew_text_room, solution + solution_pos + 1,
                            static_cast<size_t>(length));
                slot.text_length = length;
            } else {
                result = -3;
            }
        }
        slot.busy_millis += millis_now() - started;
        slot.counted = counters_since(before);
        slot.cut = bound_cut_limit;
        slot.result = result;
        slot.done.store(limit);
    }
}

// The crew's counters into the run's, and the crew ended; for good, or
// to be forked again.
void crew_end();
void crew_retire(bool for_good) {
    for (int w = 0; w < crew_size; ++w) {
        worker_totals[w].busy_millis += crew->worker[w].busy_millis;
        worker_totals[w].tasks += static_cast<uint64_t>(crew->worker[w].owned);
    }
    crew_end();
    crew_off = crew_off || for_good;
}

void crew_end() {
    if (crew == nullptr) return;
    crew->go.store(CREW_STOP);
    crew_wake(&crew->go);
    for (int w = 0; w < crew_size; ++w)
        if (crew_pid[w] > 0) kill(crew_pid[w], SIGKILL);
    for (int w = 0; w < crew_size; ++w)
        if (crew_pid[w] > 0) waitpid(crew_pid[w], nullptr, 0);
    munmap(crew, crew_bytes);
    crew = nullptr;
    crew_size = 0;
}

// Forks the crew from the fringe as it stopped (deal: its waiting nodes
// dealt out; else the lists it left), with the perimeter as it stands:
// 1 when it searches, 0 when it could not be had (the fringe as it was),
// -1 when its nodes were dealt out but a worker could not be forked (the
// crew ended).
int crew_start(bool deal) {
    // Room for texts of eight times the solution's room now: a text that
    // does not fit is searched again by the split.
    crew_text_room = static_cast<size_t>(solution_size) * 8;
    if (crew_text_room < (size_t{1} << 20)) crew_text_room = size_t{1} << 20;
    crew_bytes = sizeof(Crew) + crew_text_room * static_cast<size_t>(search_threads);
    void *shared = mmap(nullptr, crew_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (shared == MAP_FAILED) return deal ? 0 : -1;
    if (deal) {
        const int dealt = fringe_detail::fringe_deal(search_threads);
        if (dealt < 0) {
            munmap(shared, crew_bytes);
            return 0;
        }
        parallel_tasks += static_cast<uint64_t>(dealt);
        // The perimeter grows only while no crew is forked, which would
        // copy the pages it shares with the workers.
        bound_detail::perimeter_defer = true;
    }
    crew = new (shared) Crew;
    crew_texts = static_cast<char *>(shared) + sizeof(Crew);
    crew->go.store(0);
    for (int w = 0; w < search_threads; ++w) {
        crew->worker[w].done.store(0);
        crew->worker[w].result = 0;
        crew->worker[w].owned = 0;
        crew->worker[w].busy_millis = 0;
    }
    fflush(stdout);
    fflush(stderr);
    const pid_t parent = getpid();
    crew_size = search_threads;
    for (int w = 0; w < search_threads; ++w) {
        crew_pid[w] = fork();
        if (crew_pid[w] == 0) crew_work(w, parent, deal);
        if (crew_pid[w] < 0) {
            crew_size = w;
            crew_end();
            return -1;
        }
    }
    return 1;
}

// One iteration by the crew: 1 solved (the text in place), 0 none
// (bound_cut_limit the next limit), 2 when the crew could not search it
// (the fringe full, or a solution not read: it is ended, *full set for the
// first), -1 when a worker died.
int crew_iteration(int limit, bool *full) {
    const uint64_t started = millis_now();
    fringe_detail::fringe_crew_ready(crew_size);
    crew->go.store(limit);
    crew_wake(&crew->go);
    int solver = -1;
    bool failed = false, died = false;
    *full = false;
    for (;;) {
        int done = 0;
        for (int w = 0; w < crew_size; ++w) {
            const CrewSlot &s = crew->worker[w];
            if (s.done.load() != limit) continue;
            ++done;
            if (s.result > 0 && solver < 0) solver = w;
            if (s.result == -1) *full = true;
            if (s.result == -1 || s.result == -3) failed = true;
        }
        if (done == crew_size || solver >= 0 || failed) break;
        int status;
        if (waitpid(-1, &status, WNOHANG) > 0) {
            died = true;
            break;
        }
        crew_sleep();
    }
    parallel_millis += millis_now() - started;
    int result = 2, cut = BOUND_INFINITE;
    for (int w = 0; w < crew_size; ++w) {
        const CrewSlot &s = crew->worker[w];
        if (s.done.load() != limit) continue;
        add_counters(s.counted);
        worker_totals[w].nodes += s.counted.nodes;
        if (s.cut < cut) cut = s.cut;
    }
    if (solver >= 0) {
        const int length = crew->worker[solver].text_length;
        solution[solution_size - 1] = 0;
        solution_pos = solution_size - 2 - length;
        std::memcpy(solution + solution_pos + 1, crew_texts + static_cast<size_t>(solver) * crew_text_room,
                    static_cast<size_t>(length));
        place_path(nullptr, 0);
        result = 1;
    } else if (died) {
        result = -1;
    } else if (!failed) {
        bound_cut_limit = cut;
        result = 0;
    }
    if (result != 0) crew_retire(true);
    return result;
}

}  // namespace

namespace {

// A task that searched more than a LARGE_TASK_SHARE-th of a worker's share
// of the last iteration's nodes is expanded by the fringe (at most
// LARGE_TASKS_MOST a worker an iteration): a few such tasks would hold the
// iteration up while the other workers wait. The nodes expanded, -1 when
// the fringe is full (some may have been).
constexpr uint64_t LARGE_TASK_SHARE = 4;
constexpr int LARGE_TASKS_MOST = 4;

int split_large_tasks(int tasks, int limit) {
    uint64_t total = 0;
    for (int k = 0; k < tasks; ++k) total += node_work[node_tasks[k]];
    const uint64_t large = total / (static_cast<uint64_t>(search_threads) * LARGE_TASK_SHARE);
    if (large == 0) return 0;
    int large_tasks[LARGE_TASKS_MOST * MOST_THREADS];
    const int most = LARGE_TASKS_MOST * search_threads;
    int n = 0;
    for (int k = 0; k < tasks && n < most; ++k)
        if (node_work[node_tasks[k]] > large) large_tasks[n++] = node_tasks[k];
    if (n == 0) return 0;
    const int expanded = expand_fringe_nodes(large_tasks, n, limit);
    if (expanded > 0) large_tasks_expanded += static_cast<uint64_t>(expanded);
    for (int k = 0; k < n; ++k) node_work[large_tasks[k]] = 0;
    return expanded;
}

// In the moves mode, whose limits go up a move at a time, the fringe
// serves the iterations while it has room: the split expands every
// position within the limit again in each of them. In the pushes mode a
// split from the start was faster than the fringe from the first
// iteration on; a split from the fringe's nodes searches nothing above
// them again.
bool splitting = false;
size_t spare_room = 0;  // of the fringe's part, taken by none once the split serves
int run_limit = 0;
uint64_t run_start = 0;

// The crew could not search an iteration: the fringe's lists are the
// workers', so the split starts from the start from now on, with the
// fringe's memory for the table.
void crew_gone(bool full) {
    by_nodes = false;
    splitting = true;
    if (full) fringe_detail::fringe_give_up();
    fringe_detail::fringe_release();
    const size_t room = fringe_detail::fringe_room_bytes();
    bound_detail::table_takes_room(room / 2);
    spare_room = room - room / 2;
}

int search_parallel(int remaining, bool moves) {
    const int limit = remaining + 1;
    // A new run starts with the fringe.
    if (limit <= run_limit || hash_key != run_start) {
        crew_end();
        crew_off = false;
        fringe_detail::fringe_set_shared(!moves);
        splitting = false;
        by_nodes = false;
        if (node_work != nullptr) std::memset(node_work, 0, sizeof(uint32_t) * static_cast<size_t>(node_work_room));
        bound_detail::perimeter_defer = false;
        bound_detail::perimeter_pending = 0;
        spare_room = 0;
    }
    run_limit = limit;
    run_start = hash_key;
    bound_use_fringe = 0;
    bound_cut_limit = BOUND_INFINITE;
    if (search_detail::push_pool == nullptr || (moves && push_list_size < 4 * box_count)) size_push_lists();
    if (bound_reserve(remaining, moves ? 1 : 0) != 0) return -1;
    if (start_cells == nullptr) {
        start_cells = static_cast<int32_t *>(zero_alloc(GRID_SIZE, sizeof(int32_t)));
        push_list = static_cast<PushCode *>(zero_alloc(static_cast<size_t>(push_list_size), sizeof(PushCode)));
        walk_list = static_cast<uint16_t *>(zero_alloc(static_cast<size_t>(push_list_size), sizeof(uint16_t)));
        if (start_cells == nullptr || push_list == nullptr || walk_list == nullptr) return -1;
        // Without a shared table the workers keep tables of their own.
        tt_share();
    }
    std::memcpy(start_cells, board, sizeof(int32_t) * GRID_SIZE);
    start_key = hash_key;
    start_man = square_index(man_row, man_col);
    start_on_target = boxes_on_target;
    if (crew != nullptr) {
        // Once the perimeter is to grow to eight times its positions, the
        // crew is ended while it grows (in this process alone, copying no
        // page it shares with the workers) and forked again to search with
        // it. Growing it at each doubling made Box World 53 and Sasquatch
        // 19 with -j 15 3.1 and 3.2 s against 2.1 and 1.5 s; never, made
        // Microban 144 with -j 4 33 s against 2.9 s.
        int started = 1;
        if (bound_detail::perimeter_pending >= PERIMETER_TIMES_CREW * bound_detail::perimeter_positions + 1024) {
            crew_retire(false);
            while (bound_detail::perimeter_grow_pending(PERIMETER_STEP)) {
            }
            started = crew_start(false);
        }
        bool full = false;
        const int r = started > 0 ? crew_iteration(limit, &full) : 2;
        if (r != 2) return r;
        crew_gone(full);
    }
    if (!splitting && !by_nodes && moves) {
        fringe_first = 1;
        bound_use_fringe = 1;
        const int found = search_bounded_moves(remaining);
        fringe_first = 0;
        if (found == FRINGE_SOLVED && fringe_solution(remaining)) return 1;
        if (found != FRINGE_GONE && found != FRINGE_SOLVED) return found;
        // Full, or no room for it, or the solution not read from it: the
        // split from now on. The split never reads the fringe: its memory
        // goes to the table before the workers make their memos.
        splitting = true;
        bound_detail::table_takes_room(fringe_detail::fringe_release());
    } else if (!splitting && !by_nodes) {
        // The pushes mode's fringe, in this process, until an iteration
        // grows long: then its nodes are the tasks.
        fringe_first = 1;
        bound_use_fringe = 1;
        fringe_detail::fringe_pause_after = fringe_split_nodes;
        fringe_detail::fringe_pause_width = PAUSE_WIDTH * search_threads;
        const int found = search_bounded_pushes(remaining);
        fringe_detail::fringe_pause_after = 0;
        fringe_first = 0;
        if (found == FRINGE_PAUSED) {
            // The fringe grows no more: of what it leaves, at most half
            // its part, the shared table takes.
            by_nodes = true;
            const int started = crew_off || !fringe_crew ? 0 : crew_start(true);
            if (started != 0) {
                // The crew grows the fringe within its part; the table
                // gets the fringe's memory when it fills.
                bool full = false;
                const int r = started > 0 ? crew_iteration(limit, &full) : 2;
                if (r != 2) return r;
                crew_gone(full);
            } else {
                const size_t room = fringe_detail::fringe_room_bytes(), used = fringe_detail::fringe_used_bytes();
                const size_t left = room > used ? room - used : 0;
                const size_t taken = left < room / 2 ? left : room / 2;
                bound_detail::table_takes_room(taken);
                spare_room = left - taken;
                // What the fringe may still grow by, beside the perimeter's
                // copies while the workers search.
                fringe_room_left = spare_room >= perimeter_copies() ? spare_room - perimeter_copies() : spare_room;
            }
        } else if (found != FRINGE_GONE) {
            return found;
        } else {
            // Full, or no room for it: the split from the start from now
            // on. Half the fringe's memory goes to the table (a shared
            // table twice as large made the workers slower).
            splitting = true;
            fringe_detail::fringe_release();
            const size_t room = fringe_detail::fringe_room_bytes();
            bound_detail::table_takes_room(room / 2);
            spare_room = room - room / 2;
        }
    }
    bound_use_fringe = 0;
    bound_cut_limit = BOUND_INFINITE;
    // From now on every iteration is split: the perimeter grows while the
    // workers search, where what the fringe's part has left holds its
    // copies.
    bound_detail::perimeter_defer = !moves && spare_room >= perimeter_copies();
    const int start_bound = moves ? bound_moves_of_board() : bound_of_board();
    if (start_bound > limit) {
        if (start_bound < BOUND_INFINITE) bound_cut_limit = start_bound;
        return 0;
    }
    int tasks = 0, cut = BOUND_INFINITE;
    Task solved;
    const uint64_t split_started = millis_now();
    // An iteration like the last one of a few nodes a task would cost more
    // splitting than searching.
    int wanted = TASKS_PER_WORKER * search_threads;
    if (last_nodes > 0 && last_nodes / NODES_PER_TASK < static_cast<uint64_t>(wanted))
        wanted = static_cast<int>(last_nodes / NODES_PER_TASK) > 4 * search_threads
                     ? static_cast<int>(last_nodes / NODES_PER_TASK)
                     : 4 * search_threads;
    const uint64_t nodes_before = nodes_searched;
    int made = 0;
    if (by_nodes) {
        tasks = fringe_tasks_of(limit, &cut);
        // The tasks that searched most in the last iteration are expanded
        // by the fringe, their children tasks in their place. Any
        // expansion makes the tasks again: an expanded node's children,
        // reached with its pushes and one, are cut below it.
        if (tasks > 0 && split_large_tasks(tasks, limit) != 0) {
            cut = BOUND_INFINITE;
            tasks = fringe_tasks_of(limit, &cut);
        }
        if (tasks < 0) made = -1;
        // The nodes nearer the start first, as the split has them: in the
        // iteration that finds a solution, the workers found it sooner.
        // (The tasks that searched most in the last iteration first made
        // Box World 38 slower, 8.0 s against 6.9 s with -j 15.)
        if (tasks > 0)
            std::stable_sort(node_tasks, node_tasks + tasks, [](int a, int b) {
                return fringe_detail::fringe[a].moves < fringe_detail::fringe[b].moves;
            });
    } else {
        made = moves ? make_move_tasks(limit, wanted, &tasks, &solved, &cut)
                     : make_tasks(limit, wanted, &tasks, &solved, &cut);
    }
    split_millis += millis_now() - split_started;
    if (made < 0) return -1;
    if (made > 0) {
        // Solved within the first pushes: the text of the path alone.
        if (moves) {
            write_move_path(solved, remaining);
            place_path(nullptr, 0);
            hash_key = start_key;
            return 1;
        }
        solution[solution_size - 1] = 0;
        solution_pos = solution_size - 2;
        write_path(solved);
        return 1;
    }
    place_path(nullptr, 0);
    if (tasks == 0) {
        bound_cut_limit = cut;
        return 0;
    }
    parallel_tasks += static_cast<uint64_t>(tasks);

    const size_t control_bytes = sizeof(Control);
    const int text_room = solution_size;
    const int workers = search_threads < tasks ? search_threads : tasks;
    const size_t text_bytes = (static_cast<size_t>(text_room) * static_cast<size_t>(workers) + 7) / 8 * 8;
    // With the fringe's nodes as tasks, the nodes each task searched.
    const size_t work_bytes = by_nodes ? sizeof(uint32_t) * static_cast<size_t>(tasks) : 0;
    const size_t shared_bytes = control_bytes + text_bytes + work_bytes;
    void *shared = mmap(nullptr, shared_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        fprintf(stderr, "Not enough memory ! (error from calloc)\n");
        return -1;
    }
    Control *control = new (shared) Control;
    char *texts = static_cast<char *>(shared) + control_bytes;
    task_work = by_nodes ? reinterpret_cast<uint32_t *>(texts + text_bytes) : nullptr;
    control->next_task.store(0);
    control->best_task.store(tasks);
    for (int w = 0; w < workers; ++w) {
        WorkerSlot &s = control->worker[w];
        s.current.store(-1);
        s.found = -1;
        s.failed = 0;
        s.cut_limit = BOUND_INFINITE;
    }
    // Nothing written before may be written again by a worker.
    fflush(stdout);
    fflush(stderr);
    const uint64_t started = millis_now();
    const pid_t parent = getpid();
    pid_t pid[MOST_THREADS];
    bool live[MOST_THREADS], stopped[MOST_THREADS];
    int running = 0;
    for (int w = 0; w < workers; ++w) {
        pid[w] = fork();
        if (pid[w] == 0)
            work(w, remaining, tasks, moves, control, texts + static_cast<size_t>(w) * text_room, text_room, parent);
        live[w] = pid[w] > 0;
        stopped[w] = false;
        running += live[w];
    }
    bool failed = running == 0;
    bool growing = bound_detail::perimeter_pending > 0;
    while (running > 0) {
        int status;
        pid_t done;
        // A solution found ends the growth: the run ends with it.
        if (growing && control->best_task.load() < tasks) growing = false;
        if (growing) {
            growing = bound_detail::perimeter_grow_pending(PERIMETER_STEP);
            done = waitpid(-1, &status, WNOHANG);
            if (done == 0) continue;
        } else {
            done = waitpid(-1, &status, 0);
        }
        if (done < 0) break;
        for (int w = 0; w < workers; ++w) {
            if (!live[w] || pid[w] != done) continue;
            live[w] = false;
            --running;
            if (!stopped[w] && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) failed = true;
        }
        // Once a task is solved the others are stopped.
        const int best = control->best_task.load();
        for (int w = 0; w < workers; ++w) {
            if (live[w] && !stopped[w] && best < tasks) {
                kill(pid[w], SIGKILL);
                stopped[w] = true;
            }
        }
        // A worker's end without a solution while none was solved: when
        // others failed, those still searching are stopped too.
        if (failed) {
            for (int w = 0; w < workers; ++w) {
                if (live[w] && !stopped[w]) {
                    kill(pid[w], SIGKILL);
                    stopped[w] = true;
                }
            }
        }
    }
    const uint64_t elapsed = millis_now() - started;
    parallel_millis += elapsed;
    int best = tasks, best_worker = -1;
    for (int w = 0; w < workers; ++w) {
        const WorkerSlot &s = control->worker[w];
        if (!stopped[w]) add_counters(s.done);
        worker_totals[w].nodes += s.done.nodes;
        worker_totals[w].tasks += s.tasks;
        worker_totals[w].busy_millis += s.busy_millis;
        if (s.failed) failed = true;
        if (s.cut_limit < cut) cut = s.cut_limit;
        if (s.found >= 0 && s.found < best) {
            best = s.found;
            best_worker = w;
        }
    }
    int result = 0;
    if (best_worker >= 0 && moves) {
        const int length = control->worker[best_worker].text_length;
        std::memcpy(solution, texts + static_cast<size_t>(best_worker) * text_room, static_cast<size_t>(length));
        write_move_path(layer[best], remaining);
        result = 1;
    } else if (best_worker >= 0) {
        const int length = control->worker[best_worker].text_length;
        solution[solution_size - 1] = 0;
        solution_pos = solution_size - 2 - length;
        std::memcpy(solution + solution_pos + 1, texts + static_cast<size_t>(best_worker) * text_room,
                    static_cast<size_t>(length));
        result = 1;
        if (!by_nodes) {
            write_path(layer[best]);
        } else if (node_tasks[best] == 0) {
            place_path(nullptr, 0);
        } else if (!fringe_chain_text(node_tasks[best], limit)) {
            // Some table entries now stand for searches the workers were
            // stopped in: no other search of this limit may trust them.
            result = -1;
        }
    } else if (failed) {
        result = -1;
    } else {
        bound_cut_limit = cut;
    }
    if (result == 0 && by_nodes)
        for (int k = 0; k < tasks; ++k) node_work[node_tasks[k]] = task_work[k];
    task_work = nullptr;
    munmap(shared, shared_bytes);
    last_nodes = nodes_searched - nodes_before;
    if (result != 1 || moves) place_path(nullptr, 0);
    hash_key = start_key;
    return result;
}

}  // namespace

int search_parallel_pushes(int remaining) { return search_parallel(remaining, false); }

int search_parallel_moves(int remaining) { return search_parallel(remaining, true); }

}  // namespace soko
