// sokoverify: replays a solution on a board of a level file and says whether
// every step is legal and the board ends solved.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/collection.h"
#include "tools/common/level_input.h"
#include "tools/common/levelfile.h"
#include "tools/common/output.h"
#include "tools/common/picture.h"
#include "tools/common/replay.h"
#include "tools/common/text.h"

namespace soko {
namespace {

// Replays solutions on boards and reports the result as text and as an exit status. verify_main
// handles a single board, optionally drawing it through the show_step callback while the replay
// runs, and hands --all to verify_all, which pairs boards and solutions by position. Both load a
// board, replay on it and let verdict word the outcome. The replay changes the board it is given,
// so a picture of the start must be taken before it and each replay needs a freshly loaded board.
void usage(FILE *to) {
    fputs("Usage: sokoverify [--show[=all]] LEVELFILE [BOARD] SOLUTION\n"
          "       sokoverify --all LEVELFILE SOLUTIONS\n"
          "Replays SOLUTION (LURD letters: l u r d walk, L U R D push; or @FILE to\n"
          "read them from FILE, @- from standard input) on board BOARD of LEVELFILE,\n"
          "a level file or a collection in the common text form (boards 1, 2, ...).\n"
          "Exit status 0 when every step is legal and the board ends solved, else 1.\n"
          "   --all       check every solution of SOLUTIONS (a solutions file of\n"
          "               sokobatch, a line per board; or a collection with a\n"
          "               \"Solution\" after each board) on the boards of LEVELFILE\n"
          "   --show      print the board before the first step and after each push\n"
          "   --show=all  print the board before the first step and after every step\n",
          to);
}

// SHOW_NONE is never seen by show_step, because verify_main then passes no callback at all.
constexpr int SHOW_NONE = 0;
constexpr int SHOW_PUSHES = 1;
constexpr int SHOW_ALL = 2;

// Prints the board after a step when the show setting asks for it.
void show_step(const ToolBoard &b, const ReplayResult &r, char letter, void *context) {
    // The context is the address of the show variable in verify_main, which outlives the replay.
    const int show = *static_cast<const int *>(context);
    // Case alone tells a push from a walk, as in the LURD notation.
    const bool push = letter >= 'A' && letter <= 'Z';
    const std::string what = describe_char(letter);
    // The leading count follows the setting. For a push that is step 5 and the second push,
    // --show=all starts with "Step 5" and ends with "(push 2)", while --show starts with "Push 2"
    // and ends with "(step 5)". A walking step under --show returns before the picture is drawn.
    if (show == SHOW_ALL && push)
        printf("Step %ld %s (push %ld)\n", r.step, what.c_str(), r.pushes);
    else if (show == SHOW_ALL)
        printf("Step %ld %s\n", r.step, what.c_str());
    else if (push)
        printf("Push %ld %s (step %ld)\n", r.pushes, what.c_str(), r.step);
    else
        return;
    printf("%s\n", board_picture(b).c_str());
}

// Accepts decimal digits only, up to 2147483647; an empty string, a sign or a space is refused.
// For "12" the value goes from 1 to 1 * 10 + 2 = 12. Since no negative number can come out, the
// caller can keep -1 for "no number given", and *value is written only on success.
bool parse_board_number(const char *s, long *value) {
    if (*s == '\0') return false;
    unsigned long v = 0;
    for (const char *p = s; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<unsigned long>(*p - '0');
        if (v > 2147483647ul) return false;
    }
    *value = static_cast<long>(v);
    return true;
}

// Picks the plural by the last letter, which suits the nouns used here: "box" and "push" take
// "es", "move" and "board" take "s". Zero counts as plural, so 0 gives "0 moves" and 1 gives "1
// move".
std::string count_of(long n, const char *noun) {
    const size_t len = strlen(noun);
    const bool es = len > 0 && (noun[len - 1] == 'x' || noun[len - 1] == 'h');
    return std::to_string(n) + " " + noun + (n == 1 ? "" : es ? "es" : "s");
}

// The verdict line of a replay on the board called which; 0 when it solves.
int verdict(const std::string &which, const ReplayResult &r, std::string *line) {
    const std::string counts = count_of(r.moves, "move") + " and " + count_of(r.pushes, "push");
    // snprintf cuts a line that would not fit, so a very long reason shortens the message and does
    // not overrun the buffer.
    char buf[512];
    if (r.verdict == REPLAY_ILLEGAL) {
        snprintf(buf, sizeof buf, "Illegal step %ld %s on %s, after %s: %s", r.step,
                 describe_char(r.letter).c_str(), which.c_str(), counts.c_str(), r.why);
    } else if (r.verdict == REPLAY_UNSOLVED) {
        snprintf(buf, sizeof buf, "Legal but does not solve %s: %s not on a target after %s",
                 which.c_str(), count_of(r.boxes_off, "box").c_str(), counts.c_str());
    } else {
        snprintf(buf, sizeof buf, "Solves %s with %s", which.c_str(), counts.c_str());
    }
    *line = buf;
    return r.verdict == REPLAY_SOLVED ? 0 : 1;
}

// A negative number means that no board number is known, so the verdict then speaks of "the
// board".
std::string board_name(long number) {
    return number >= 0 ? "board " + std::to_string(number) : "the board";
}

// The board of a collection as the solver reads it, for a comparison.
std::string collection_board_picture(const CollectionBoard &cb) {
    // The board is written out as a one-board level file and loaded back, so both sides of the
    // comparison in verify_all have passed through the same loader and the same drawing, and
    // differences in how the source text spells a board drop out. A board that fails to load
    // yields an empty picture.
    static ToolBoard b;
    std::string error;
    if (load_level_board(format_level_file({cb}), 1, &b, &error) != 0) return "";
    return board_picture(b);
}

// --all: every solution of the file at solutions_path on its board of the
// level file; a verdict line per board and a summary line.
int verify_all(const char *level_path, const char *solutions_path) {
    LevelInput input;
    std::string error, text;
    if (read_level_input(level_path, &input, &error) != 0) {
        fprintf(stderr, "sokoverify: %s\n", error.c_str());
        return 1;
    }
    if (read_whole_file(solutions_path, &text, &error) != 0) {
        fprintf(stderr, "sokoverify: %s\n", error.c_str());
        return 1;
    }
    std::vector<long> numbers;
    list_level_boards(input.text, &numbers);
    // A collection with its solutions, or else a line per board.
    std::vector<CollectionBoard> given;
    CollectionError problem;
    // Text with a header line is not tried as a collection. A failed parse is not an error either:
    // problem is ignored and the text is read as one solution per line.
    const bool collection = !has_header_line(text) && parse_collection(text, &given, &problem) == 0;
    std::vector<std::string> solutions;
    // Kept apart from the text, so that in a collection an empty solution that is present differs
    // from one that is absent. In the line form a line of blanks counts as absent.
    std::vector<bool> have;
    if (collection) {
        // Pairing goes by position, so a collection must have exactly as many boards as the level
        // file. The line form below may be shorter, but not longer.
        if (given.size() != numbers.size()) {
            fprintf(stderr, "sokoverify: %s has %zu board%s, %s %zu\n", solutions_path, given.size(),
                    given.size() == 1 ? "" : "s", level_path, numbers.size());
            return 1;
        }
        for (const CollectionBoard &cb : given) {
            solutions.push_back(cb.solution);
            have.push_back(cb.solution_first != 0);
        }
    } else {
        split_lines(text, &solutions);
        if (solutions.size() > numbers.size()) {
            fprintf(stderr, "sokoverify: %s has %zu lines, %s %zu board%s\n", solutions_path,
                    solutions.size(), level_path, numbers.size(), numbers.size() == 1 ? "" : "s");
            return 1;
        }
        for (const std::string &line : solutions) have.push_back(line.find_first_not_of(" \t") != std::string::npos);
    }
    long solved = 0, failed = 0, missing = 0, other = 0;
    for (size_t k = 0; k < numbers.size(); k++) {
        static ToolBoard b;
        const std::string which = board_name(numbers[k]);
        // A board that does not load ends the whole run without a summary, though verdict lines
        // for earlier boards may already be printed.
        if (load_level_board(input.text, numbers[k], &b, &error) != 0) {
            fprintf(stderr, "sokoverify: %s: %s\n", level_path, error.c_str());
            return 1;
        }
        // Done before the replay, while b still shows the starting position.
        if (collection && collection_board_picture(given[k]) != board_picture(b)) {
            printf("Board %zu of %s is not %s\n", k + 1, solutions_path, which.c_str());
            other++;
            continue;
        }
        // With 5 boards and 3 lines, boards 4 and 5 get an empty solution here and are treated as
        // having none.
        const std::string solution = k < solutions.size() ? solutions[k] : std::string();
        ReplayResult r;
        replay_solution(&b, solution.data(), solution.size(), &r);
        // The size test must come first, since have can be shorter than numbers. A board that is
        // already solved falls through and is counted as solved.
        if (k >= have.size() || !have[k]) {
            // An empty line stands for no step: right for a board already solved.
            if (r.verdict != REPLAY_SOLVED) {
                printf("No solution for %s\n", which.c_str());
                missing++;
                continue;
            }
        }
        std::string line;
        if (verdict(which, r, &line) == 0) solved++;
        else failed++;
        printf("%s\n", line.c_str());
    }
    // Each board that reaches the summary has raised exactly one counter, so solved, failed,
    // missing and other add up to the number of boards.
    printf("%s: %ld solved, %ld failed, %ld without a solution", count_of(static_cast<long>(numbers.size()), "board").c_str(),
           solved, failed, missing);
    if (other > 0) printf(", %ld not the board of %s", other, level_path);
    printf("\n");
    if (finish_standard_output("sokoverify") != 0) return 1;
    // Missing solutions are reported but do not change the status; a failed replay or a board that
    // does not match does.
    return failed == 0 && other == 0 ? 0 : 1;
}

int verify_main(int argc, char **argv) {
    // Options may stand anywhere among the words, and only a leading "--" marks one. Of several
    // --show forms the last one wins.
    std::vector<const char *> words;
    int show = SHOW_NONE;
    bool all = false;
    for (int k = 1; k < argc; k++) {
        if (strcmp(argv[k], "-h") == 0 || strcmp(argv[k], "--help") == 0) {
            usage(stdout);
            return finish_standard_output("sokoverify");
        }
        if (strcmp(argv[k], "--all") == 0) {
            all = true;
        } else if (strcmp(argv[k], "--show") == 0) {
            show = SHOW_PUSHES;
        } else if (strcmp(argv[k], "--show=all") == 0) {
            show = SHOW_ALL;
        } else if (strncmp(argv[k], "--", 2) == 0) {
            fprintf(stderr, "sokoverify: unknown option %s\n", argv[k]);
            usage(stderr);
            return 1;
        } else {
            words.push_back(argv[k]);
        }
    }
    if (all) {
        // Here --show is refused, because verify_all replays without a callback.
        if (words.size() != 2 || show != SHOW_NONE) {
            usage(stderr);
            return 1;
        }
        return verify_all(words[0], words[1]);
    }
    if (words.size() < 2 || words.size() > 3) {
        usage(stderr);
        return 1;
    }
    const char *level_path = words[0];
    const char *solution_arg = words.back();
    // Stays -1 unless a number is given or found in a header on the first line.
    long board_number = -1;
    if (words.size() == 3 && !parse_board_number(words[1], &board_number)) {
        fprintf(stderr, "sokoverify: board number must be a decimal number: %s\n", words[1]);
        return 1;
    }

    LevelInput input;
    std::string error;
    if (read_level_input(level_path, &input, &error) != 0) {
        fprintf(stderr, "sokoverify: %s\n", error.c_str());
        return 1;
    }
    const std::string &level_text = input.text;
    // Without a number the board is the one at the start of the file; a file
    // that starts with a numbered header then means its first board.
    if (board_number < 0) {
        std::vector<LevelHeader> headers;
        list_level_headers(level_text, &headers);
        // A file whose first line is a header with number 7 is read as if 7 had been asked for,
        // and the verdict then names board 7. Otherwise -1 goes on to the loader.
        if (!headers.empty() && headers[0].line == 1) board_number = headers[0].number;
    }
    static ToolBoard b;
    if (load_level_board(level_text, board_number, &b, &error) != 0) {
        fprintf(stderr, "sokoverify: %s: %s\n", level_path, error.c_str());
        return 1;
    }

    std::string solution;
    if (solution_arg[0] == '@') {
        const char *path = solution_arg + 1;
        // Each branch of the conditional has its own comparison with 0, so the whole condition is
        // true when the chosen reader failed.
        if (strcmp(path, "-") == 0 ? read_standard_input(&solution, &error) != 0
                                   : read_whole_file(path, &solution, &error) != 0) {
            fprintf(stderr, "sokoverify: %s\n", error.c_str());
            return 1;
        }
    } else {
        solution = solution_arg;
    }

    // Printed ahead of the replay, which moves the pieces on this same board.
    if (show != SHOW_NONE) printf("Start\n%s\n", board_picture(b).c_str());
    ReplayResult r;
    replay_solution(&b, solution.data(), solution.size(), &r, show != SHOW_NONE ? show_step : nullptr,
                    &show);
    std::string line;
    const int rc = verdict(board_name(board_number), r, &line);
    printf("%s\n", line.c_str());
    // A failure to write the output gives status 1 even when the board was solved, so a 0 also
    // means that the verdict got out.
    return finish_standard_output("sokoverify") != 0 ? 1 : rc;
}

}  // namespace
}  // namespace soko

int main(int argc, char **argv) { return soko::verify_main(argc, argv); }
