// The second objective's part of a run: the search after the deepening's
// solution, its solution and its statistics.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "common/alloc.h"
#include "run/run.h"
#include "bound/best.h"

namespace soko {

namespace {
// Set only once the second search has returned 0, since best_active() also holds for runs that
// ended unsolved, refused -o or ran out of memory.
bool searched = false;
}  // namespace

bool best_active() { return best_mode && bound_active(); }

// In moves mode the caller passes null for push_text, so it may be read only under pushes_mode. A
// result of 1 becomes the run's exit status.
int print_best_solution(const char *push_text) {
    int moves, pushes = 0;
    if (pushes_mode) {
        moves = static_cast<int>(strlen(push_text));
        // Capitals are pushes: "rrUUl" counts 5 moves and 2 pushes.
        for (const char *p = push_text; *p; ++p) pushes += (*p >= 'A' && *p <= 'Z');
    } else {
        moves = move_solution_counts(&pushes);
    }
    const int optimum = pushes_mode ? pushes : moves;
    // With a start bound of 20 and a first limit of 30, a solution of 24 found at once is
    // unproven, as no lower limit has failed.
    if (!bound_proves(optimum)) {
        flush_stdout();
        fputs("Option -o is ignored when the first limit may lie above the optimum !\n", stderr);
        if (pushes_mode) print_solution(push_text);
        else print_move_solution();
        return 0;
    }
    // Without room the deepening's solution stands, and the run fails.
    char *text = nullptr;
    // The order matters: best_moves() is read only after the search succeeded. When it is 0, text
    // stays null and the deepening's solution is printed below.
    if (search_best(pushes_mode, optimum, pushes_mode ? moves : pushes) != 0 ||
        (best_moves() > 0 && (text = static_cast<char *>(zero_alloc(static_cast<size_t>(best_moves()) + 1, 1))) == nullptr)) {
        flush_stdout();
        fputs("Couldn't allocate the room for option -o !\n", stderr);
        if (pushes_mode) print_solution(push_text);
        else print_move_solution();
        return 1;
    }
    searched = true;
    if (text != nullptr) {
        best_solution_text(text);
        print_solution(text);
        std::free(text);
    } else if (pushes_mode) {
        print_solution(push_text);
    } else {
        print_move_solution();
    }
    printf("Searched ");
    print_u64(0, best_counters.positions);
    if (pushes_mode) printf(" positions for the fewest moves with %d pushes !\n", optimum);
    else printf(" positions for the fewest pushes with %d moves !\n", optimum);
    return 0;
}

void print_best_statistics() {
    if (!searched) return;
    printf("The second search hit ");
    print_u64(0, best_counters.known);
    printf(" old positions and got ");
    print_u64(0, best_counters.cutoffs);
    printf(" bound cutoffs !\n");
}

}  // namespace soko
