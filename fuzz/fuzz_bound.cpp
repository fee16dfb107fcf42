// Any bytes as a level file: a small board that reads and prepares is solved
// by iterative deepening up to a small limit with the plain and the pruned
// (-a) push searches and the plain and the pruned moves searches, the pruned
// ones once more with a fringe that fills. Every search of a mode must find
// the same optimum, the plain ones that of an oracle that sees the board
// alone; every solution must replay on the start board with the count it was
// found at; a board one search proves dead must be dead, or beyond the limit,
// for the others. The bound of every position on a push-optimal line must
// not exceed the pushes still to make there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/prepare.h"
#include "board/reader.h"
#include "bound/bound.h"
#include "bound/fringe.h"
#include "fuzz/oracle.h"
#include "fuzz/support.h"
#include "hash/keys.h"
#include "hash/tt.h"
#include "run/run.h"
#include "search/search.h"

using namespace soko;
using soko_fuzz::fail;

namespace {

// Small enough that the six deepenings and the oracle take milliseconds.
constexpr int MAX_BOXES = 4;
constexpr int MAX_SQUARES = 28;  // not wall, in the prepared area
constexpr int PUSH_LIMIT = 12;
constexpr int MOVE_LIMIT = 30;
constexpr int TABLE_BITS = 14;
constexpr unsigned long TABLE_SLOTS = 2;
constexpr unsigned char UNWRITTEN = 0xFF;
constexpr int TEXT_SIZE = 8192;
// The fringe of the pruned searches: far more room than these boards fill
// (less than the program's default, which would cost its allocation at every
// input), and room for a few nodes only, so that it fills and the
// depth-first search takes over.
constexpr size_t ROOMY_FRINGE = size_t{1} << 22;
constexpr size_t TIGHT_FRINGE = 1500;

soko_fuzz::MemFile level_file;
int32_t start_board[GRID_SIZE];
int start_row, start_col;
uint64_t start_key;
int32_t start_on_target;

enum Verdict { SOLVED, DEAD, BEYOND };

struct Outcome {
    Verdict verdict;
    int count;  // pushes or moves of the solution, as the search found it
    soko_fuzz::Replay played;
    char text[TEXT_SIZE];
};
Outcome plain_pushes, pruned_pushes, plain_moves, pruned_moves, tight_pushes, tight_moves;
const char PLAIN_PUSHES[] = "pushes";
const char PRUNED_PUSHES[] = "pushes -a";
const char TIGHT_PUSHES[] = "pushes -a, a full fringe";
const char PLAIN_MOVES[] = "moves";
const char PRUNED_MOVES[] = "moves -a";
const char TIGHT_MOVES[] = "moves -a, a full fringe";

void clear_table() {
    memset(hash_table, 0, sizeof(HashEntry) * hashsize * lsize);
    memset(bucket_cursor, 0, hashsize);
    entries_used = 0;
    entries_reused = hash_hits = hash_cutoffs = 0;
}

void restore_start() {
    memcpy(board, start_board, sizeof board);
    hash_key = start_key;
    boxes_on_target = start_on_target;
    man_row = start_row;
    man_col = start_col;
}

void check_unchanged(const char *what) {
    if (memcmp(board, start_board, sizeof board) != 0) fail(what);
    if (hash_key != start_key || boxes_on_target != start_on_target) fail(what);
}

void keep_text(Outcome *out, const char *text) {
    const size_t n = strlen(text);
    if (n >= TEXT_SIZE) fail("solution text too long to keep");
    memcpy(out->text, text, n + 1);
    out->played = soko_fuzz::replay_solution(start_board, square_index(start_row, start_col), out->text);
    if (!out->played.solved) fail("solution does not replay");
}

// The pushes-mode text of a success, with the walk from the start in front.
void keep_push_text(Outcome *out) {
    const int first_row_push = man_row, first_col_push = man_col;
    man_row = norm_row = start_row;
    man_col = norm_col = start_col;
    normalise_man(board, last_row, last_col, &norm_row, &norm_col);
    trace_walk(first_row_push, first_col_push);
    keep_text(out, solution + solution_pos + 1);
    if (out->played.pushes != out->count) fail("push solution of another length than its limit");
}

void keep_move_text(Outcome *out) {
    char letters[MOVE_LIMIT + 1];
    int n = 0;
    for (int i = depth; i >= 0 && static_cast<unsigned char>(solution[i]) != UNWRITTEN; ++n, --i)
        letters[n] = move_letters[static_cast<int>(solution[i])];
    letters[n] = '\0';
    keep_text(out, letters);
    if (out->played.moves > depth + 1) fail("moves solution longer than its limit");
    out->count = out->played.moves;
}

// The deepening of the driver in one mode, plain or pruned.
void deepen(bool moves, bool pruned, Outcome *out) {
    const int limit = moves ? MOVE_LIMIT : PUSH_LIMIT;
    clear_table();
    restore_start();
    pushes_mode = moves ? 0 : 1;
    bound_mode = pruned ? 1 : 0;
    depth = 0;
    out->verdict = BEYOND;
    out->count = 0;
    out->text[0] = '\0';
    if (pruned) {
        if (bound_start() != 0) fail("bound_start out of memory");
        if (bound_first_depth() != 0) {
            out->verdict = DEAD;
            return;
        }
    }
    while (depth < limit) {
        if (reserve_search_room(depth, moves ? 0 : 1) != 0) fail("reserve_search_room");
        if (!moves) {
            solution[solution_size - 1] = 0;
            solution_pos = solution_size - 2;
        }
        const uint32_t used = entries_used;
        const uint64_t reused = entries_reused;
        man_row = start_row;
        man_col = start_col;
        int found;
        if (moves) {
            ++nodes_searched;
            const uint64_t key = hash_key ^ man_keys[square_index(man_row, man_col)];
            tt_visit(depth, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
            memset(solution, UNWRITTEN, static_cast<size_t>(depth) + 1);
            found = pruned ? search_bounded_moves(depth) : search_moves(depth);
        } else {
            found = pruned ? search_bounded_pushes(depth) : search_pushes(depth);
        }
        if (found) {
            out->verdict = SOLVED;
            out->count = depth + 1;
            if (moves) keep_move_text(out);
            else keep_push_text(out);
            break;
        }
        check_unchanged("an iteration changed the position");
        const bool added_nothing = entries_used == used && entries_reused == reused;
        if (pruned) {
            if (bound_next_depth(added_nothing) != 0) {
                out->verdict = DEAD;
                break;
            }
        } else {
            if (added_nothing) {
                out->verdict = DEAD;
                break;
            }
            ++depth;
        }
    }
    depth = 0;
    bound_mode = 0;
    restore_start();
}

// Two searches of one mode, named a and b: the same optimum, and a board
// that one proves dead is dead or beyond the limit for the other.
void compare(const Outcome &a, const Outcome &b, const char *a_name, const char *b_name) {
    char why[160];
    if (a.verdict == SOLVED && b.verdict == SOLVED) {
        if (a.count == b.count) return;
        snprintf(why, sizeof why, "%s: optimum %d, %s: %d", a_name, a.count, b_name, b.count);
        fail(why);
    }
    if (a.verdict == SOLVED || b.verdict == SOLVED) {
        const bool a_solved = a.verdict == SOLVED;
        const Outcome &other = a_solved ? b : a;
        snprintf(why, sizeof why, "%s: solved in %d, %s: %s", a_solved ? a_name : b_name,
                 a_solved ? a.count : b.count, a_solved ? b_name : a_name,
                 other.verdict == DEAD ? "dead" : "beyond the limit");
        fail(why);
    }
}

// The plain search against the oracle, which sees the board alone: the same
// optimum, and no solution where the oracle proves there is none.
void compare_oracle(const soko_fuzz::OracleResult &oracle, const Outcome &plain, const char *name) {
    using soko_fuzz::OracleVerdict;
    char why[160];
    if (oracle.verdict == OracleVerdict::SOLVED) {
        if (plain.verdict == SOLVED && plain.count == oracle.count) return;
        snprintf(why, sizeof why, "oracle: optimum %d, %s: %s %d", oracle.count, name,
                 plain.verdict == SOLVED ? "optimum" : plain.verdict == DEAD ? "dead" : "beyond the limit",
                 plain.count);
        fail(why);
    }
    if (plain.verdict == SOLVED && oracle.verdict != OracleVerdict::TOO_BIG) {
        snprintf(why, sizeof why, "oracle: %s, %s: optimum %d",
                 oracle.verdict == OracleVerdict::DEAD ? "dead" : "beyond the limit", name, plain.count);
        fail(why);
    }
}

// A fringe that fills changes no optimum. In the moves mode it changes
// not the text found either: the depth-first search that takes over writes
// what the fringe would have; the push search reads its solution from the
// fringe, another of as many pushes. It may need more iterations to prove
// a board dead, which can take it past the limit.
void compare_tight(const Outcome &roomy, const Outcome &tight, const char *roomy_name, const char *tight_name,
                   bool same_text) {
    compare(roomy, tight, roomy_name, tight_name);
    if (same_text && roomy.verdict == SOLVED && strcmp(roomy.text, tight.text) != 0) {
        char why[160];
        snprintf(why, sizeof why, "%s: %s, %s: %s", roomy_name, roomy.text, tight_name, tight.text);
        fail(why);
    }
}

// Across the modes: a solution of one bounds the optimum of the other, and
// a board dead in one mode is dead in the other.
void compare_modes(const Outcome &pushes, const Outcome &moves) {
    if (pushes.verdict == SOLVED && pushes.played.moves <= MOVE_LIMIT) {
        if (moves.verdict != SOLVED) fail("a push solution within the moves limit, but no moves solution");
        if (moves.count > pushes.played.moves) fail("a push solution with fewer moves than the moves optimum");
    }
    if (moves.verdict == SOLVED) {
        if (pushes.verdict == DEAD) fail("solved with moves, dead with pushes");
        if (moves.played.pushes <= PUSH_LIMIT && pushes.verdict != SOLVED)
            fail("a moves solution within the push limit, but no push solution");
        if (pushes.verdict == SOLVED && pushes.count > moves.played.pushes)
            fail("a moves solution with fewer pushes than the push optimum");
    }
    if (pushes.verdict == SOLVED && moves.verdict == DEAD) fail("solved with pushes, dead with moves");
}

// The bound from scratch of every position on the push-optimal line, against
// the pushes left there; at the start in the moves mode, against the moves.
void check_bound_on_line(const Outcome &pushes, const Outcome &moves) {
    bound_mode = 1;
    pushes_mode = 1;
    restore_start();
    if (bound_prepare() != 0) fail("bound_prepare out of memory");
    if (moves.verdict == SOLVED && bound_moves_of_board() > moves.count) fail("start bound above the fewest moves");
    if (pushes.verdict != SOLVED) return;
    int man = square_index(start_row, start_col);
    int left = pushes.count;
    for (const char *p = pushes.text;; ++p) {
        man_row = man / GRID_DIM;
        man_col = man % GRID_DIM;
        if (bound_of_board() > left) fail("bound above the pushes left on an optimal line");
        if (*p == '\0') break;
        const int step = (*p | 0x20) == 'u' ? STEP_UP : (*p | 0x20) == 'd' ? STEP_DOWN
                         : (*p | 0x20) == 'l' ? STEP_LEFT : STEP_RIGHT;
        man += step;
        if (*p < 'a') {
            board[man] += 2;
            board[man + step] -= 2;
            --left;
        }
    }
    bound_mode = 0;
    restore_start();
}

// With FUZZ_BOUND_SHOW set, each outcome on standard error, to look at an input.
void show(const Outcome &o, const char *name) {
    static const char *const verdicts[] = {"solved", "dead", "beyond the limit"};
    fprintf(stderr, "%-26s %s", name, verdicts[o.verdict]);
    if (o.verdict == SOLVED) fprintf(stderr, " %d: %s (%d moves, %d pushes)", o.count, o.text, o.played.moves, o.played.pushes);
    fprintf(stderr, "\n");
}

void show_oracle(const soko_fuzz::OracleResult &o, const char *name) {
    static const char *const verdicts[] = {"solved", "dead", "beyond the limit", "too many positions"};
    fprintf(stderr, "%-26s %s", name, verdicts[static_cast<int>(o.verdict)]);
    if (o.verdict == soko_fuzz::OracleVerdict::SOLVED) fprintf(stderr, " %d", o.count);
    fprintf(stderr, "\n");
}

// The board of the input prepared as the start-up prepares it; 0 when it
// does not read, is too large, or is solved already.
int prepare(const uint8_t *data, size_t size) {
    soko_fuzz::fill_mem_file(level_file, data, size);
    soko_fuzz::reset_state();
    set_table_sizes(TABLE_BITS, TABLE_SLOTS);
    if (read_board(level_file.path, -1) != 0) return 0;
    floor_count -= prune_unreachable(0);
    shift_board(0);
    if (first_row != 1 || first_col != 1) return 0;
    box_count_less_one = box_count - 1;
    mark_box_allowed();
    if (box_count == 0 || box_count > MAX_BOXES || boxes_on_target >= box_count) return 0;
    int squares = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) squares += board[square_index(r, c)] != CELL_WALL;
    if (squares > MAX_SQUARES) return 0;
    compute_start_key();
    size_push_lists();
    memcpy(start_board, board, sizeof board);
    start_row = man_row;
    start_col = man_col;
    start_key = hash_key;
    start_on_target = boxes_on_target;
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    soko_fuzz::silence_stdout();
    level_file = soko_fuzz::make_mem_file("level");
    set_table_sizes(TABLE_BITS, TABLE_SLOTS);
    if (tt_allocate() != 0) fail("table");
    mt_seed(0x12345678);
    fill_keys(box_keys);
    fill_keys(man_keys);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!prepare(data, size)) return 0;
    fringe_detail::set_fringe_bytes(ROOMY_FRINGE);
    deepen(false, false, &plain_pushes);
    deepen(false, true, &pruned_pushes);
    deepen(true, false, &plain_moves);
    deepen(true, true, &pruned_moves);
    fringe_detail::set_fringe_bytes(TIGHT_FRINGE);
    deepen(false, true, &tight_pushes);
    deepen(true, true, &tight_moves);
    const int man = square_index(start_row, start_col);
    const soko_fuzz::OracleResult oracle_pushes = soko_fuzz::oracle_solve(start_board, man, false, PUSH_LIMIT);
    const soko_fuzz::OracleResult oracle_moves = soko_fuzz::oracle_solve(start_board, man, true, MOVE_LIMIT);
    if (getenv("FUZZ_BOUND_SHOW") != nullptr) {
        show_oracle(oracle_pushes, "oracle pushes");
        show_oracle(oracle_moves, "oracle moves");
        show(plain_pushes, PLAIN_PUSHES);
        show(pruned_pushes, PRUNED_PUSHES);
        show(plain_moves, PLAIN_MOVES);
        show(pruned_moves, PRUNED_MOVES);
        show(tight_pushes, TIGHT_PUSHES);
        show(tight_moves, TIGHT_MOVES);
    }
    compare_oracle(oracle_pushes, plain_pushes, PLAIN_PUSHES);
    compare_oracle(oracle_moves, plain_moves, PLAIN_MOVES);
    compare(plain_pushes, pruned_pushes, PLAIN_PUSHES, PRUNED_PUSHES);
    compare(plain_moves, pruned_moves, PLAIN_MOVES, PRUNED_MOVES);
    compare_tight(pruned_pushes, tight_pushes, PRUNED_PUSHES, TIGHT_PUSHES, false);
    compare_tight(pruned_moves, tight_moves, PRUNED_MOVES, TIGHT_MOVES, true);
    compare_modes(plain_pushes, plain_moves);
    compare_modes(pruned_pushes, pruned_moves);
    check_bound_on_line(plain_pushes, plain_moves);
    return 0;
}
