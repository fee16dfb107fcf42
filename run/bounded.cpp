// The lower bound's part of a run: the start position's bound, the limits
// of the deepening and the cutoff count.
#include <cstdio>

#include "board/board.h"
#include "run/run.h"
#include "bound/bound.h"
#include "bound/conflicts.h"
#include "bound/corral_dead.h"
#include "bound/parallel.h"
#include "bound/patterns.h"
#include "bound/groups.h"
#include "bound/penalties.h"
#include "bound/rooms.h"
#include "bound/perimeter.h"
#include "bound/tunnels.h"

namespace soko {

namespace {
int start_bound = BOUND_INFINITE;
bool iteration_failed = false;  // the limits below the current one are done
// The parity of every solution's pushes, or -1 when it has none. Each push
// moves one box to a square of the other colour of the chessboard, so the
// boxes on dark squares change by one; when every target is filled at the
// end, their number there is known, and so is the parity.
int push_parity = -1;

int solution_push_parity() {
    if (target_count != box_count) return -1;
    int dark = 0;
    for (int s = 0; s < GRID_SIZE; ++s) {
        if (((s / GRID_DIM + s % GRID_DIM) & 1) == 0) continue;
        dark += board[s] == CELL_BOX || board[s] == CELL_BOX_ON_TARGET;
        dark += board[s] == CELL_TARGET || board[s] == CELL_BOX_ON_TARGET;
    }
    return dark & 1;
}

// The limit (depth + 1) raised to the parity of the solutions.
void round_to_parity() {
    if (pushes_mode && push_parity >= 0 && ((depth + 1) & 1) != push_parity) ++depth;
}
}  // namespace

bool bound_active() { return bound_mode && !pulls_mode; }

int bound_start() {
    if (bound_prepare() != 0) return 1;
    start_bound = pushes_mode ? bound_of_board() : bound_moves_of_board();
    push_parity = solution_push_parity();
    return 0;
}

void print_start_bound() {
    const char *unit = pushes_mode ? "pushes" : "moves";
    if (start_bound >= BOUND_INFINITE)
        printf("The lower bound for the number of %s is infinite !\n", unit);
    else
        printf("The lower bound for the number of %s is %d !\n", unit, start_bound);
    printf("Found %d deadlock patterns of two boxes and %d of three !\n", bound_detail::pattern_pairs,
           bound_detail::pattern_triples);
    if (pushes_mode) printf("Found %d squares in tunnels !\n", bound_detail::tunnel_squares);
}

int bound_first_depth() {
    if (start_bound >= BOUND_INFINITE) return 1;
    if (start_bound - 1 > depth) depth = start_bound - 1;
    if (depth < 0) depth = 0;
    round_to_parity();
    bound_check_table = 0;
    return 0;
}

int bound_next_depth(bool added_nothing) {
    // Nothing cut: the iteration saw every position it could reach.
    if (bound_cut_limit >= BOUND_INFINITE) return 1;
    iteration_failed = true;
    depth = bound_cut_limit - 1 > depth + 1 ? bound_cut_limit - 1 : depth + 1;
    // A limit of the other parity has no solution to find.
    round_to_parity();
    if (pushes_mode) bound_detail::perimeter_grow(nodes_searched);
    // Once an iteration finds no new position, the next one asks the table
    // about the children it cuts, so that a search that has seen everything
    // ends.
    bound_check_table = added_nothing ? 1 : 0;
    return 0;
}

bool bound_proves(int count) { return iteration_failed || count <= start_bound; }

namespace {
void print_seconds(uint64_t millis) {
    printf("%lu.%03lu", static_cast<unsigned long>(millis / 1000), static_cast<unsigned long>(millis % 1000));
}

// What each worker of -j did over the split iterations.
void print_thread_statistics() {
    printf("Split %lu positions among %d threads in ", static_cast<unsigned long>(parallel_tasks), search_threads);
    print_seconds(split_millis);
    printf(" seconds, searching for ");
    print_seconds(parallel_millis);
    printf(" seconds !\n");
    for (int w = 0; w < search_threads; ++w) {
        const WorkerTotals &t = worker_totals[w];
        const uint64_t idle = parallel_millis > t.busy_millis ? parallel_millis - t.busy_millis : 0;
        printf("Thread %d searched %lu nodes of %lu positions, idle for ", w + 1,
               static_cast<unsigned long>(t.nodes), static_cast<unsigned long>(t.tasks));
        print_seconds(idle);
        printf(" seconds !\n");
    }
}
}  // namespace

void print_bound_statistics() {
    printf("Lower bound testing caused cutoff %lu times !\n", static_cast<unsigned long>(bound_cutoffs));
    printf("Deadlock pattern testing caused cutoff %lu times !\n",
           static_cast<unsigned long>(bound_detail::pattern_cutoffs));
    printf("Corral deadlock testing caused cutoff %lu times !\n",
           static_cast<unsigned long>(bound_detail::corral_dead_cutoffs));
    if (pushes_mode) printf("Tunnel pushing saved %lu plies !\n", static_cast<unsigned long>(bound_detail::tunnel_pushes));
    printf("Perimeter testing caused cutoff %lu times !\n", static_cast<unsigned long>(bound_detail::perimeter_cutoffs));
    if (bound_detail::perimeter_depth >= 0)
        printf("The perimeter holds %lu positions up to %d pushes from solved !\n",
               static_cast<unsigned long>(bound_detail::perimeter_positions), bound_detail::perimeter_depth);
    printf("Penalties of %d pairs of boxes raised the lower bound %lu times !\n", bound_detail::penalty_pairs,
           static_cast<unsigned long>(bound_detail::penalty_raises));
    printf("Penalties of %d groups of three or four boxes raised the lower bound %lu times !\n",
           bound_detail::group_penalties + bound_detail::group_deadlocks,
           static_cast<unsigned long>(bound_detail::group_raises));
    printf("Penalties of %d patterns of boxes in each other's way raised the lower bound %lu times !\n",
           bound_detail::patterns_kept, static_cast<unsigned long>(bound_detail::pattern_raises));
    printf("Tables of %d rooms of targets raised the lower bound %lu times !\n", bound_detail::room_tables,
           static_cast<unsigned long>(bound_detail::room_raises));
    if (search_threads > 1) print_thread_statistics();
}

}  // namespace soko
