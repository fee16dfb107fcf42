// The command line and the start-up sequence.
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/compare.h"
#include "board/prepare.h"
#include "board/reader.h"
#include "hash/keys.h"
#include "hash/tt.h"
#include "run/run.h"
#include "bound/bound.h"
#include "bound/parallel.h"
#include "search/search.h"

namespace soko {

namespace {

// Follows the specific message of a command line error, and stands alone when the program gets no
// arguments. It goes to standard error, so it does not mix with the results.
void print_usage(const char *program) {
    fprintf(stderr, "Usage: %s <board file> [<board number>] [-<options>]\n", program);
    fputs("Legal options are:\n"
          "   -a: Prune with a lower bound on the pushes still needed\n"
          "   -b: Print the board after reading it\n"
          "   -c <file>: Compare with board in <file>\n"
          "   -d: Print board and quit\n"
          "   -f <file>: Give file with 64-bit random values\n"
          "   -h: Output all hash size info\n"
          "   -i <hval>: Seed random function with hex value <hval>\n"
          "   -j <threads>: With -a, search with <threads> processors\n"
          "   -l <size>: Set bucket size to <size>\n"
          "   -m: Solve with a minimum of moves\n"
          "   -o: With -a, fewest moves of the optimal solutions (with -m: pushes)\n"
          "   -p <path>: Backsolve solved board to find boards with a maximum number of\n"
          "              pushes from the given board. Save the boards to <path>nnnn\n"
          "   -q: Don't output progress\n"
          "   -s <n>: Try to solve the puzzle starting with ply <n>\n"
          "      For option -p, give start level for saving boards\n"
          "   -t: Don't output time used\n"
          "   -v: Verbose\n"
          "   -x <bits>: Set number of bits used for hash index to <bits>\n",
          stderr);
}

constexpr unsigned long LARGEST_BOARD_NUMBER = 2147483647UL;

// Options with a decimal value and their ranges.
int decimal_option(char letter, const char *arg, unsigned long lo, unsigned long hi,
                   unsigned long *value) {
    // Two failures with different messages: text that is no 32-bit decimal number, and a number
    // outside lo..hi. In the second case *value is already overwritten, so callers use it only
    // after a 0.
    if (parse_decimal(arg, value) != 0) {
        fprintf(stderr, "Illegal argument for option %c: %s !\n", letter, arg);
        return 1;
    }
    if (*value < lo || *value > hi) {
        fprintf(stderr, "Illegal value for option %c: %lu !\n", letter, *value);
        return 1;
    }
    return 0;
}

// Reads the options and positional words; 0 when the run may go on.
int read_command_line(int argc, char **argv) {
    // Used when -x and -l are absent. Both are kept here until the end of the loop, so the two
    // options may come in either order.
    unsigned long hash_bits = 19, slots = 4;
    for (int i = 1; i < argc; ++i) {
        const char *word = argv[i];
        if (word[0] != '-') {
            if (board_file == nullptr) {
                board_file = word;
                continue;
            }
            // The first plain word is the board file, the second the number. The number starts at
            // -1, so 0 or more means that it was already given and this word is a third.
            if (board_number >= 0) {
                fprintf(stderr, "Excessive parameter: %s !\n", word);
                return 1;
            }
            unsigned long number;
            // Numbers beyond 31 bits would turn negative when compared with headers.
            if (parse_decimal(word, &number) != 0 || number > LARGEST_BOARD_NUMBER) {
                fprintf(stderr, "Illegal board number argument: %s !\n", word);
                return 1;
            }
            board_number = static_cast<long>(number);
            continue;
        }
        if (word[1] == '\0') {
            fprintf(stderr, "Missing option character !\n");
            return 1;
        }
        // Letters can share one word: -bv sets both flags. A letter with an argument ends the
        // group, so -vx20 sets verbose and then gives 20 to x.
        for (const char *p = word + 1; *p; ++p) {
            char letter = *p;
            switch (letter) {
                // In these flag cases continue goes to the next letter of the word, while the
                // break of the letters with arguments leads to the code below the switch.
                case 'a': bound_mode = 1; continue;
                case 'b': print_after_reading = 1; continue;
                case 'd': print_and_quit = 1; continue;
                case 'h': show_statistics = 1; continue;
                case 'm': pushes_mode = 0; continue;
                case 'o': best_mode = 1; continue;
                case 'q': progress = 0; continue;
                case 't': no_time = 1; continue;
                case 'v': verbose = 1; continue;
                case 'c': case 'f': case 'i': case 'j': case 'l': case 'p': case 's': case 'x': break;
                default:
                    fprintf(stderr, "Illegal option: %c !\n", letter);
                    return 1;
            }
            // The rest of the word is the argument, else the next word.
            const char *arg = p + 1;
            if (*arg == '\0') {
                if (i + 1 >= argc) {
                    fprintf(stderr, "Missing argument for option %c !\n", letter);
                    return 1;
                }
                // The next word is taken whatever it looks like, even with a leading '-'.
                // Advancing i keeps the outer loop from reading it again as an option or a file
                // name.
                arg = argv[++i];
            }
            unsigned long value;
            switch (letter) {
                case 'c': compare_file = arg; break;
                case 'f':
                    // The file is read while the options are still being parsed, so an unreadable
                    // one ends the run before the board is opened. The flag keeps run_start_up
                    // from filling the keys from the seed.
                    if (read_key_file(arg) != 0) return 1;
                    keys_from_file = 1;
                    break;
                case 'i':
                    if (parse_hex(arg, &value) != 0) {
                        fprintf(stderr, "Illegal argument for option %c: %s !\n", 'i', arg);
                        return 1;
                    }
                    seed = static_cast<uint32_t>(value);
                    printf("Seeding random function with 0x%08lX !\n", value);
                    break;
                case 'j':
                    // The upper end of the range is what processor_count() reports, so more
                    // threads than that are refused rather than reduced.
                    if (decimal_option('j', arg, 1, static_cast<unsigned long>(processor_count()), &value)) return 1;
                    search_threads = static_cast<int>(value);
                    break;
                case 'l':
                    if (decimal_option('l', arg, 1, 127, &value)) return 1;
                    slots = value;
                    break;
                case 'p':
                    pulls_mode = 1;
                    save_prefix = arg;
                    break;
                case 's':
                    if (decimal_option('s', arg, 1, 5000, &value)) return 1;
                    // depth holds one less than the first limit to search: -s 10 stores 9, and the
                    // start message prints depth + 1, which is 10 again.
                    depth = static_cast<int>(value) - 1;
                    break;
                case 'x':
                    if (decimal_option('x', arg, 8, 31, &value)) return 1;
                    hash_bits = value;
                    break;
            }
            break;  // the argument used up the word
        }
    }
    // Must come before run_start_up asks for table_bytes(), which is used for the bound's budget
    // and the statistics ahead of the table's allocation.
    set_table_sizes(static_cast<int>(hash_bits), slots);
    if (board_file == nullptr) {
        fprintf(stderr, "Missing parameter(s) !\n");
        return 1;
    }
    return 0;
}

// Needs mark_box_allowed() to have run, and floor_count without the pruned floors, since both
// enter the printed counts.
void print_start_statistics() {
    int allowed_squares = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) allowed_squares += box_allowed[square_index(r, c)] == 1;
    if (verbose) {
        printf("Found board of size %d:%d with %d boxes and %d targets !\n", row_count, max_width,
               box_count, target_count);
        printf("The map has %d squares of which %d are targets and %d can have a box !\n",
               target_count + floor_count, target_count, allowed_squares);
    }
    // Binomial coefficient of allowed squares over boxes; with fewer squares
    // than boxes no placement exists and the bound is 0.
    uint64_t v = 1;
    // Stays set once a product has wrapped: v is meaningless from then on, and the loop merely
    // runs out.
    bool overflow = false;
    if (allowed_squares < box_count) {
        v = 0;
    } else {
        for (int j = 1; j <= box_count; ++j) {
            uint64_t m = static_cast<uint64_t>(allowed_squares - j + 1);
            // m is at least 1 here because there are no fewer squares than boxes, so the division
            // is defined. The product is tested before dividing by j, so overflow can be reported
            // although the quotient would have fitted.
            if (v > UINT64_MAX / m) overflow = true;
            // After step j, v is the number of ways to place j boxes, so the division leaves no
            // remainder. With 5 squares and 2 boxes: 5 / 1 = 5, then 5 * 4 / 2 = 10.
            v = (v * m) / static_cast<uint64_t>(j);
        }
    }
    if (!verbose) {
        uint64_t entries = static_cast<uint64_t>(hashsize) * lsize;
        printf("The hash table can store %lu positions", static_cast<unsigned long>(entries));
        // Adding half a megabyte first rounds to the nearest one: 1572864 bytes, which is 1.5,
        // prints as 2.
        printf(", allocating %lu Mbytes for it !\n",
               static_cast<unsigned long>((table_bytes() + 524288) / 1048576));
    }
    if (overflow) {
        printf("Overflow in number of possible configurations calculations !\n");
        return;
    }
    printf("An upper bound for the number of possible box configurations are ");
    print_u64(0, v);
    printf(" !\n");
    // Places left for the man once the boxes stand: 20 floors and targets with 3 boxes leave 17.
    uint64_t u = static_cast<uint64_t>(floor_count + target_count - box_count);
    // v is 0 when there are fewer allowed squares than boxes; the first test then avoids a
    // division by zero.
    if (v != 0 && u > UINT64_MAX / v) {
        printf("Overflow in number of possible configurations calculations !\n");
        return;
    }
    printf("An upper bound for the number of possible configurations are ");
    print_u64(0, u * v);
    printf(" !\n");
}

}  // namespace

// The steps depend on each other: the board is read, pruned and shifted before squares are marked
// and counted, and the keys are filled before the start key and the search. A step that fails ends
// the run with status 1.
int run_start_up(int argc, char **argv) {
    const char *program = argc > 0 ? argv[0] : "sokosolve";
    if (argc < 2 || read_command_line(argc, argv) != 0) {
        print_usage(program);
        return 1;
    }

    // Comparing is a run of its own: the result becomes the exit status, and no table or search is
    // set up.
    if (compare_file != nullptr)
        return compare_boards(compare_file, -1, board_file, board_number, verbose, print_after_reading) == 0 ? 0 : 1;

    if (read_board(board_file, board_number) != 0) return 1;
    if (verbose)
        printf("The area in use is row %d : %d, and column %d : %d !\n", first_row, last_row, first_col,
               last_col);
    int removed = prune_unreachable(verbose);
    if (verbose && removed != 0) printf("Removed %d unnecessary floors !\n", removed);
    // Keeps the count in step with the pruned board; the bound on configurations is worked out
    // from it.
    floor_count -= removed;
    shift_board(verbose);
    // The messages and loops that follow take the area as starting at row 1 and column 1, so the
    // run stops if the shift did not bring it there.
    if (first_row != 1 || first_col != 1) return 1;
    if (verbose)
        printf("After moving, the area in use is row %d : %d, and column %d : %d !\n", 1, last_row, 1,
               last_col);
    box_count_less_one = box_count - 1;
    // Has to precede bound_start(), because the push distances skip squares where a box is not
    // allowed.
    mark_box_allowed();
    // Printing the board and quitting needs no bound, so -d saves the work of the distances.
    const bool bounded = bound_active() && !print_and_quit;
    set_bound_budget(table_bytes());
    if (bounded && bound_start() != 0) return 1;
    if (progress || verbose) {
        print_start_statistics();
        if (bounded) print_start_bound();
    }

    // Leaves before the hash table is allocated, so showing a board does not need the memory of a
    // search.
    if (print_and_quit) {
        if (verbose) print_hash_info();
        print_board(1);
        return 0;
    }

    if (bound_mode && pulls_mode) fprintf(stderr, "Option -a is ignored with -p !\n");
    if (best_mode && (!bound_mode || pulls_mode))
        fprintf(stderr, "Option -o is ignored %s !\n", bound_mode ? "with -p" : "without -a");
    // Threads serve only the search with the bound. Setting the count back to 1 makes the rest of
    // the run see a single thread, not just the warning.
    if (search_threads > 1 && (!bound_mode || pulls_mode)) {
        fprintf(stderr, "Option -j is ignored %s !\n", !bound_mode ? "without -a" : "with -p");
        search_threads = 1;
    }
    if (tt_allocate() != 0) return 1;
    memo_allocate(table_bytes());
    if (verbose) print_hash_info();
    // Box keys are drawn before man keys from one generator, so swapping the two calls would give
    // other keys for the same seed.
    if (!keys_from_file) {
        mt_seed(seed);
        fill_keys(box_keys);
        fill_keys(man_keys);
    }
    compute_start_key();
    if (print_after_reading) {
        print_board(0);
        // Kept when the search is stopped from outside.
        if (flush_stdout() != 0) return 1;
    }
    nodes_searched = 0;
    entries_used = 0;
    entries_reused = 0;
    hash_hits = 0;
    hash_cutoffs = 0;
    locked_block_cutoffs = 0;
    bound_cutoffs = 0;
    if (depth > 0 && !pulls_mode) printf("Starting search with %d moves !\n", depth + 1);
    size_push_lists();
    return run_deepening(progress, pushes_mode, pulls_mode, show_statistics, no_time);
}

}  // namespace soko
