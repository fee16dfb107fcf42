// sokoverify: replays a solution on a board of a level file and says whether
// every step is legal and the board ends solved.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/level_input.h"
#include "tools/levelfile.h"
#include "tools/replay.h"
#include "tools/text.h"

namespace soko {
namespace {

void usage(FILE *to) {
    fputs("Usage: sokoverify LEVELFILE [BOARD] SOLUTION\n"
          "Replays SOLUTION (LURD letters: l u r d walk, L U R D push; or @FILE to\n"
          "read them from FILE, @- from standard input) on board BOARD of LEVELFILE.\n"
          "Exit status 0 when every step is legal and the board ends solved, else 1.\n",
          to);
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

int read_stdin(std::string *text) {
    char chunk[65536];
    size_t got;
    text->clear();
    while ((got = fread(chunk, 1, sizeof chunk, stdin)) > 0) text->append(chunk, got);
    return ferror(stdin) ? 1 : 0;
}

int verify_main(int argc, char **argv) {
    std::vector<const char *> words;
    for (int k = 1; k < argc; k++) {
        if (strcmp(argv[k], "-h") == 0 || strcmp(argv[k], "--help") == 0) {
            usage(stdout);
            return 0;
        }
        words.push_back(argv[k]);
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
        if (strcmp(path, "-") == 0 ? read_stdin(&solution) != 0
                                   : read_whole_file(path, &solution, &error) != 0) {
            fprintf(stderr, "sokoverify: %s\n",
                    strcmp(path, "-") == 0 ? "cannot read standard input" : error.c_str());
            return 1;
        }
    } else {
        solution = solution_arg;
    }

    ReplayResult r;
    replay_solution(&b, solution.data(), solution.size(), &r);
    const std::string which = board_number >= 0 ? "board " + std::to_string(board_number) : "the board";
    const std::string counts = count_of(r.moves, "move") + " and " + count_of(r.pushes, "push");
    if (r.verdict == REPLAY_ILLEGAL) {
        printf("Illegal step %ld %s on %s, after %s: %s\n", r.step, describe_char(r.letter).c_str(),
               which.c_str(), counts.c_str(), r.why);
        return 1;
    }
    if (r.verdict == REPLAY_UNSOLVED) {
        printf("Legal but does not solve %s: %s not on a target after %s\n", which.c_str(),
               count_of(r.boxes_off, "box").c_str(), counts.c_str());
        return 1;
    }
    printf("Solves %s with %s\n", which.c_str(), counts.c_str());
    return 0;
}

}  // namespace
}  // namespace soko

int main(int argc, char **argv) { return soko::verify_main(argc, argv); }
