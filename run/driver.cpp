// The iterative-deepening driver and its reports.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "board/board.h"
#include "hash/keys.h"
#include "hash/tt.h"
#include "run/run.h"
#include "bound/bound.h"
#include "bound/parallel.h"
#include "search/search.h"

namespace soko {

namespace {

constexpr int NO_SAVE_LEVEL = 1000000;
constexpr int MOST_PLIES = 65535;  // the largest limit of any mode
constexpr unsigned char UNWRITTEN = 0xFF;  // moves-mode slot the search did not write

// The processor time of the run; with -j that of the workers too, once
// they have ended.
unsigned long clock_millis() {
    uint64_t millis = static_cast<uint64_t>(clock()) * 1000 / CLOCKS_PER_SEC;
    if (search_threads > 1) {
        rusage workers;
        if (getrusage(RUSAGE_CHILDREN, &workers) == 0)
            millis += static_cast<uint64_t>(workers.ru_utime.tv_sec + workers.ru_stime.tv_sec) * 1000 +
                      static_cast<uint64_t>(workers.ru_utime.tv_usec + workers.ru_stime.tv_usec) / 1000;
    }
    return static_cast<unsigned long>(millis);
}

// 1 when standard output could not be written.
int print_progress_line(unsigned long now, unsigned long start, unsigned long last) {
    unsigned long total = now - start, diff = now - last;
    printf("%7lu.%03lu ", total / 1000, total % 1000);
    printf("%6lu.%03lu  %-6d ", diff / 1000, diff % 1000, depth + 1);
    print_u64(11, nodes_searched);
    printf("%-10lu", static_cast<unsigned long>(entries_used));
    print_u64(11, entries_reused);
    printf("\r");
    return flush_stdout();
}

// The text of the pushes mode's solution, with the walk from the start in front.
const char *push_solution_text(int start_row, int start_col) {
    int first_push_row = man_row, first_push_col = man_col;
    man_row = start_row;
    man_col = start_col;
    norm_row = start_row;
    norm_col = start_col;
    normalise_man(board, last_row, last_col, &norm_row, &norm_col);
    trace_walk(first_push_row, first_push_col);
    return solution + solution_pos + 1;
}

}  // namespace

void print_solution(const char *text) {
    int moves = static_cast<int>(strlen(text));
    int pushes = 0;
    for (const char *p = text; *p; ++p) pushes += (*p >= 'A' && *p <= 'Z');
    if (show_solution) printf("\nSolution: %s !\n", text);
    else printf("\n");
    printf("Solved with %d moves and %d pushes !\n", moves, pushes);
}

int move_solution_counts(int *pushes) {
    int moves = 0;
    *pushes = 0;
    for (int i = depth; i >= 0 && static_cast<unsigned char>(solution[i]) != UNWRITTEN; --i) {
        ++moves;
        *pushes += solution[i] >= 4;
    }
    return moves;
}

void print_move_solution() {
    // A success above the last ply leaves the lower slots unwritten; only the
    // moves actually made are printed and counted.
    int moves = 0;
    unsigned pushes = 0;
    if (show_solution) printf("\nSolution: ");
    for (int i = depth; i >= 0 && static_cast<unsigned char>(solution[i]) != UNWRITTEN; --i) {
        if (show_solution) putchar(move_letters[static_cast<int>(solution[i])]);
        ++moves;
        pushes += solution[i] >= 4;
    }
    if (show_solution) printf(" !\n");
    else printf("\n");
    printf("Solved with %d moves and %u pushes !\n", moves, pushes);
}

void print_u64(int width, uint64_t value) {
    char digits[24];
    int n = snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    fputs(digits, stdout);
    for (int i = n; i < width; ++i) putchar(' ');
}

WallTime wall_now() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return WallTime{static_cast<long>(tv.tv_sec), static_cast<long>(tv.tv_usec / 1000)};
}

void print_time_used(WallTime start, WallTime end) {
    long s = end.seconds - start.seconds;
    long ms = end.millis - start.millis;
    if (ms < 0) {
        s -= 1;
        ms += 1000;
    }
    unsigned long h = s / 3600, m = (s % 3600) / 60, sec = s % 60;
    printf("Time used: ");
    if (h > 0) printf("%lu:%02lu:%02lu.%03lu\n", h, m, sec, static_cast<unsigned long>(ms));
    else if (m > 0) printf("%lu:%02lu.%03lu\n", m, sec, static_cast<unsigned long>(ms));
    else printf("%lu.%03lu\n", sec, static_cast<unsigned long>(ms));
}

void print_hash_info() {
    uint64_t entries = static_cast<uint64_t>(hashsize) * lsize;
    uint64_t bytes = table_bytes();
    uint64_t total = bytes + hashsize + 516096;
    printf("hashbits = %d, lsize = %lu  => hashsize = %lu (%lX) !\n", hashbits, lsize, hashsize, hashsize);
    printf("   -> hash table can store %lu positions !\n", static_cast<unsigned long>(entries));
    printf("hashmask = %08lX, hashhigh = %08lX %08lX !\n", static_cast<unsigned long>(hashmask),
           static_cast<unsigned long>(hashhigh_high), static_cast<unsigned long>(hashhigh_low));
    printf("Allocated %lu bytes for the hash table !\n", static_cast<unsigned long>(bytes));
    printf("Allocated a total of %lu bytes (%luK) for arrays !\n", static_cast<unsigned long>(total),
           static_cast<unsigned long>((total + 512) / 1024));
}

namespace {

// The folder the board files go to, checked before the search: 1 after the
// message a file that cannot be opened gets.
int check_save_folder(const char *prefix) {
    const char *slash = strrchr(prefix, '/');
    const size_t length = slash == nullptr ? 1 : static_cast<size_t>(slash - prefix) + 1;
    char *folder = static_cast<char *>(zero_alloc(length + 1, 1));
    if (folder == nullptr) return 1;
    if (slash == nullptr) folder[0] = '.';
    else memcpy(folder, prefix, length);
    struct stat st;
    const bool usable = stat(folder, &st) == 0 && S_ISDIR(st.st_mode) && access(folder, W_OK | X_OK) == 0;
    free(folder);
    if (usable) return 0;
    flush_stdout();
    fprintf(stderr, "Couldn't open %s0000.out for write !\n", prefix);
    return 1;
}

// How an iteration ends: the deepening goes on, stops, or stops with status 1.
enum class Step { GO_ON, STOP, FAIL };

// What the deepening keeps between iterations.
struct Deepening {
    int start_row, start_col;
    int save_level;
    uint32_t used_snapshot, previous_used;
    uint64_t reused_snapshot;
    int pushes_mode, pulls_mode;
};

// The limit could not be searched: the largest one that can.
void refuse(const Deepening &run, int largest) {
    flush_stdout();
    fprintf(stderr, "Cannot search with more than %d %s !\n", largest,
            run.pulls_mode ? "pulls" : run.pushes_mode ? "pushes" : "moves");
}

// Lists, solution text and stack for a search from `remaining`; 1 after the refusal.
int search_room(const Deepening &run, int remaining, int largest) {
    int most_plies;
    if (reserve_search_room(remaining, run.pushes_mode && !run.pulls_mode) != 0) {
        refuse(run, largest);
        return 1;
    }
    if (reserve_stack(remaining + 1, &most_plies) != 0) {
        refuse(run, most_plies);
        return 1;
    }
    if (bound_active() && bound_reserve(remaining, !run.pushes_mode) != 0) {
        refuse(run, largest);
        return 1;
    }
    return 0;
}

// Readies the table and the room for the iteration of `depth`; 1 after the
// refusal. An 8-byte entry holds remaining depths up to 510 and levels up to
// 255, which only the harvest reads; past that the table turns wide.
int prepare_iteration(const Deepening &run) {
    if (depth >= MOST_PLIES) {
        refuse(run, MOST_PLIES);
        return 1;
    }
    const int narrow_limit = run.pulls_mode ? MAX_STORED_LEVEL : MAX_STORED_REMAINING;
    if (depth > narrow_limit && !wide_entries) {
        if (tt_widen() != 0) {
            refuse(run, narrow_limit + 1);
            return 1;
        }
        printf("The hash table now uses %d-byte entries, allocating %lu Mbytes for it !\n", entry_bytes(),
               static_cast<unsigned long>((table_bytes() + 524288) / 1048576));
    }
    if (search_room(run, depth, depth) != 0) return 1;
    if (run.pushes_mode && !run.pulls_mode) {
        // No iteration leaves text behind unless it ends the run.
        solution[solution_size - 1] = 0;
        solution_pos = solution_size - 2;
    }
    return 0;
}

bool iteration_added_nothing(const Deepening &run) {
    return entries_used == run.used_snapshot && entries_reused == run.reused_snapshot;
}

// The harvest's end: the farthest positions are those of the last level,
// which are cleared and searched again with saving on; or saving ran already.
Step finish_harvest(const Deepening &run, int d) {
    if (d < run.save_level) {
        printf("\nA maximum of %d pushes can be done from the initial position giving %lu positions !\n", d - 1,
               static_cast<unsigned long>(run.used_snapshot - run.previous_used));
        printf("Clearing last level hash entries !\n");
        tt_clear_level(d - 1);
        printf("Researching: \n");
        man_row = run.start_row;
        man_col = run.start_col;
        save_boards = 1;
        depth = d + 1;  // the start position's own entry holds d + 1
        if (search_room(run, depth, d + 1) != 0) return Step::FAIL;
        search_pulls(depth);
        if (save_failed) return Step::FAIL;
        if (saved_boards > 0)
            printf("Saved %d boards which can be reached with %d pushes or more !\n", saved_boards, d - 1);
        else
            printf("No boards which can be reached with %d pushes were found !\n", d - 1);
    } else if (saved_boards > 0) {
        printf("\nSaved %d boards which can be reached with at least %d pushes or more !\n", saved_boards,
               run.save_level + 1);
    } else {
        printf("\nNo boards which can be reached with %d pushes were found !\n", run.save_level + 1);
    }
    man_row = run.start_row;
    man_col = run.start_col;
    return Step::STOP;
}

// One pulls iteration and its checks, before the progress line.
Step pulls_iteration(const Deepening &run) {
    man_row = run.start_row;
    man_col = run.start_col;
    search_pulls(depth);
    if (save_failed) return Step::FAIL;
    // Past a reuse the table no longer knows every position it met, so a
    // board it takes for new may lie nearer. A start level lets the harvest
    // go on regardless, but only over the levels of narrow entries: a
    // harvest that goes on overwriting would never end.
    if (entries_reused != 0 && (run.save_level >= NO_SAVE_LEVEL || depth > MAX_STORED_LEVEL)) {
        printf("\nHad to reuse hash entries ! Cannot continue !\n");
        printf("Try to increase hash size with option -x (and -l) !\n");
        printf("or use option -s <n> to give start level for saving boards !\n");
        return Step::STOP;
    }
    if (iteration_added_nothing(run)) return finish_harvest(run, depth);
    if (depth >= run.save_level && !save_boards) {
        save_boards = 1;
        printf("\nStarting to output boards with at least %d pushes !\n", depth + 1);
    }
    return Step::GO_ON;
}

// One moves iteration: the start position is recorded first.
int moves_iteration() {
    nodes_searched += 1;
    uint64_t key = hash_key ^ man_keys[square_index(man_row, man_col)];
    tt_visit(depth, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
    memset(solution, UNWRITTEN, static_cast<size_t>(depth) + 1);
    if (!bound_mode) return search_moves(depth);
    return search_threads > 1 ? search_parallel_moves(depth) : search_bounded_moves(depth);
}

void print_end_statistics(int progress, int show_statistics) {
    if (!progress && show_statistics) {
        printf("Searched ");
        print_u64(0, nodes_searched);
        printf(" nodes, Used %lu and reused ", static_cast<unsigned long>(entries_used));
        print_u64(0, entries_reused);
        printf(" hash entries !\n");
    }
    if (show_statistics) {
        printf("Hit ");
        print_u64(0, hash_hits);
        printf(" old, got ");
        print_u64(0, hash_cutoffs);
        printf(" cutoffs and ");
        print_u64(0, hash_hits - hash_cutoffs);
        printf(" researches !\n");
        printf("Locked block formation testing caused cutoff %lu times !\n",
               static_cast<unsigned long>(locked_block_cutoffs));
        if (bound_active()) print_bound_statistics();
        if (best_active()) print_best_statistics();
    }
}

}  // namespace

int run_deepening(int progress, int pushes_mode, int pulls_mode, int show_statistics, int no_time) {
    if (!pulls_mode && boxes_on_target >= box_count) {
        printf("Already solved !\n");
        return 0;
    }
    Deepening run{man_row, man_col, NO_SAVE_LEVEL, 0, 0, 0, pushes_mode, pulls_mode};
    if (pulls_mode) {
        save_boards = 0;
        run.save_level = depth > 0 ? depth : NO_SAVE_LEVEL;
        if (check_save_folder(save_prefix) != 0) return 1;
        if (progress) printf("\n  Time used (Time diff) Pulls  Nodes      Inhash    Reused\n");
        if (set_save_prefix(save_prefix) != 0) return 1;
        depth = 0;
    } else if (pushes_mode) {
        if (progress) printf("\n  Time used (Time diff) Pushes Nodes      Inhash    Reused\n");
    } else {
        if (progress) printf("\n  Time used (Time diff) Moves  Nodes      Inhash    Reused\n");
    }
    // What was said so far stays said when the run is killed in its first
    // iteration.
    fflush(stdout);
    const WallTime start_wall = wall_now();
    const unsigned long start_clock = clock_millis();
    unsigned long last_clock = start_clock;

    int status = 0;
    const bool bounded = bound_active();
    const bool hopeless = bounded && bound_first_depth() != 0;
    if (hopeless) printf("***** This map can NOT be solved ! *****\n");
    while (!hopeless) {
        if (prepare_iteration(run) != 0) {
            status = 1;
            break;
        }
        run.previous_used = run.used_snapshot;
        run.used_snapshot = entries_used;
        run.reused_snapshot = entries_reused;
        int found = 0;
        if (pulls_mode) {
            const Step step = pulls_iteration(run);
            if (step == Step::FAIL) status = 1;
            if (step != Step::GO_ON) break;
        } else if (pushes_mode) {
            man_row = run.start_row;
            man_col = run.start_col;
            found = !bounded ? search_pushes(depth)
                    : search_threads > 1 ? search_parallel_pushes(depth)
                                         : search_bounded_pushes(depth);
        } else {
            found = moves_iteration();
        }
        if (found < 0) {
            // The pruned search had no room for this limit.
            refuse(run, depth);
            status = 1;
            break;
        }
        if (progress) {
            unsigned long now = clock_millis();
            if (print_progress_line(now, start_clock, last_clock) != 0) return 1;
            last_clock = now;
        }
        if (found) {
            const char *text = pushes_mode ? push_solution_text(run.start_row, run.start_col) : nullptr;
            if (best_active()) {
                if (print_best_solution(text) != 0) status = 1;
            } else if (pushes_mode) {
                print_solution(text);
            } else {
                print_move_solution();
            }
            depth = 0;
            break;
        }
        if (bounded) {
            if (bound_next_depth(iteration_added_nothing(run)) != 0) {
                printf("***** This map can NOT be solved ! *****\n");
                break;
            }
            continue;
        }
        if (iteration_added_nothing(run)) {
            printf("***** This map can NOT be solved ! *****\n");
            break;
        }
        depth += 1;
    }

    if (pushes_mode && !pulls_mode) {
        man_row = run.start_row;
        man_col = run.start_col;
    }
    print_end_statistics(progress, show_statistics);
    if (!no_time) {
        unsigned long end_clock = clock_millis();
        WallTime end_wall = wall_now();
        printf("Clock: %lu, ", end_clock - start_clock);
        print_time_used(start_wall, end_wall);
    }
    if (flush_stdout() != 0) status = 1;
    return status;
}

}  // namespace soko
