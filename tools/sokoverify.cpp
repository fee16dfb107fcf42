// sokoverify: replays a solution on a board of a level file and says whether
// every step is legal and the board ends solved.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/level_input.h"
#include "tools/common/levelfile.h"
#include "tools/common/output.h"
#include "tools/common/picture.h"
#include "tools/common/replay.h"
#include "tools/common/text.h"

namespace soko {
namespace {

void usage(FILE *to) {
    fputs("Usage: sokoverify [--show[=all]] LEVELFILE [BOARD] SOLUTION\n"
          "Replays SOLUTION (LURD letters: l u r d walk, L U R D push; or @FILE to\n"
          "read them from FILE, @- from standard input) on board BOARD of LEVELFILE,\n"
          "a level file or a collection in the common text form (boards 1, 2, ...).\n"
          "Exit status 0 when every step is legal and the board ends solved, else 1.\n"
          "   --show      print the board before the first step and after each push\n"
          "   --show=all  print the board before the first step and after every step\n",
          to);
}

constexpr int SHOW_NONE = 0;
constexpr int SHOW_PUSHES = 1;
constexpr int SHOW_ALL = 2;

// Prints the board after a step when the show setting asks for it.
void show_step(const ToolBoard &b, const ReplayResult &r, char letter, void *context) {
    const int show = *static_cast<const int *>(context);
    const bool push = letter >= 'A' && letter <= 'Z';
    const std::string what = describe_char(letter);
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

std::string count_of(long n, const char *noun) {
    const size_t len = strlen(noun);
    const bool es = len > 0 && (noun[len - 1] == 'x' || noun[len - 1] == 'h');
    return std::to_string(n) + " " + noun + (n == 1 ? "" : es ? "es" : "s");
}

int verify_main(int argc, char **argv) {
    std::vector<const char *> words;
    int show = SHOW_NONE;
    for (int k = 1; k < argc; k++) {
        if (strcmp(argv[k], "-h") == 0 || strcmp(argv[k], "--help") == 0) {
            usage(stdout);
            return finish_standard_output("sokoverify");
        }
        if (strcmp(argv[k], "--show") == 0) {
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
    if (words.size() < 2 || words.size() > 3) {
        usage(stderr);
        return 1;
    }
    const char *level_path = words[0];
    const char *solution_arg = words.back();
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
        if (strcmp(path, "-") == 0 ? read_standard_input(&solution, &error) != 0
                                   : read_whole_file(path, &solution, &error) != 0) {
            fprintf(stderr, "sokoverify: %s\n", error.c_str());
            return 1;
        }
    } else {
        solution = solution_arg;
    }

    if (show != SHOW_NONE) printf("Start\n%s\n", board_picture(b).c_str());
    ReplayResult r;
    replay_solution(&b, solution.data(), solution.size(), &r, show != SHOW_NONE ? show_step : nullptr,
                    &show);
    const std::string which = board_number >= 0 ? "board " + std::to_string(board_number) : "the board";
    const std::string counts = count_of(r.moves, "move") + " and " + count_of(r.pushes, "push");
    int rc = 1;
    if (r.verdict == REPLAY_ILLEGAL) {
        printf("Illegal step %ld %s on %s, after %s: %s\n", r.step, describe_char(r.letter).c_str(),
               which.c_str(), counts.c_str(), r.why);
    } else if (r.verdict == REPLAY_UNSOLVED) {
        printf("Legal but does not solve %s: %s not on a target after %s\n", which.c_str(),
               count_of(r.boxes_off, "box").c_str(), counts.c_str());
    } else {
        printf("Solves %s with %s\n", which.c_str(), counts.c_str());
        rc = 0;
    }
    return finish_standard_output("sokoverify") != 0 ? 1 : rc;
}

}  // namespace
}  // namespace soko

int main(int argc, char **argv) { return soko::verify_main(argc, argv); }
