// Run control: settings, start-up sequence, deepening driver and reports.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/alloc.h"
#include "common/settings.h"

namespace soko {

// Settings from the command line.
extern const char *board_file;
extern long board_number;  // -1: none
extern const char *compare_file;
extern int print_after_reading;
extern int print_and_quit;
extern int keys_from_file;
extern int show_statistics;
extern uint32_t seed;
extern int pushes_mode;
extern int pulls_mode;
extern const char *save_prefix;
extern int progress;
extern int no_time;
extern int show_solution;
extern int bound_mode;  // -a: prune with the lower bound (pushes and moves modes)
extern int best_mode;   // -o: with -a, the fewest of the other count too

// 0 and the value when text is decimal digits only and fits in 32 bits, else 1.
int parse_decimal(const char *text, unsigned long *result);
int parse_hex(const char *text, unsigned long *result);

// The whole program; the result is the exit status.
int run_start_up(int argc, char **argv);

// Returns 0 when the run ended normally, 1 when a board file could not be
// written or a limit could not be searched.
int run_deepening(int progress, int pushes_mode, int pulls_mode, int show_statistics,
                  int no_time);

// Flushes standard output; when it cannot be written, says so on standard
// error (once per run) and returns 1.
int flush_stdout();
// Raises the stack's soft limit for searches `plies` deep when needed; 1 when
// the hard limit does not allow it, with the plies that fit in *most_plies.
int reserve_stack(int plies, int *most_plies);

void print_u64(int width, uint64_t value);
struct WallTime {
    long seconds;
    long millis;
};
WallTime wall_now();
void print_time_used(WallTime start, WallTime end);
void print_hash_info();

// The lower bound in the driver (bounded.cpp), for runs with -a outside the
// pulls mode. bound_start works out the push distances and the start
// position's bound; 1 when out of memory.
bool bound_active();
int bound_start();
void print_start_bound();
// Raises depth to the first limit; 1 when the start position is dead.
int bound_first_depth();
// After an unsuccessful iteration: depth becomes the next limit less one;
// 1 when the iteration proved that the board cannot be solved.
int bound_next_depth(bool added_nothing);
void print_bound_statistics();
// Whether a solution of count pushes (moves) found now is proven to have the
// fewest: an iteration failed before, or the count is the start's bound.
// Without either, a first limit from -s may have let in a longer one.
bool bound_proves(int count);

// The second objective (best.cpp), for runs with -o and -a outside the
// pulls mode.
bool best_active();
// After the deepening's solution (push_text: its text in the pushes mode,
// with the walk from the start; the moves mode's stands in solution): the
// second search, then the solution and the line on that search. 1 when
// the search could not be made (the deepening's solution is printed).
int print_best_solution(const char *push_text);
void print_best_statistics();
// The deepening's solution (driver.cpp).
void print_solution(const char *text);
void print_move_solution();
// The moves of the moves mode's solution, and its pushes in *pushes.
int move_solution_counts(int *pushes);

}  // namespace soko
