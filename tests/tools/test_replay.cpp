// Replaying LURD solutions: legal solutions, each kind of illegal step, and
// the reference solutions of the shared Microban table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/levelfile.h"
#include "tools/common/replay.h"
#include "tools/common/text.h"

using namespace soko;

namespace {

// Loads the board of a one-board level text.
void load(const char *rows, ToolBoard *b) {
    std::string error;
    ASSERT_EQ(load_level_board(std::string(">1\n") + rows, 1, b, &error), 0) << error;
}

ReplayResult replay(ToolBoard *b, const std::string &s) {
    ReplayResult r;
    replay_solution(b, s.data(), s.size(), &r);
    return r;
}

// Row 2: a box on each side of the man, the right one against another box.
const char *MIXED =
    "#######\n"
    "#.$@$$#\n"
    "#.  . #\n"
    "#######\n";

}  // namespace

TEST(Replay, LegalSolutionsCountMovesAndPushes) {
    static ToolBoard b;
    struct {
        const char *board;
        const char *solution;
        int verdict;
        long moves, pushes;
        int boxes_off;
    } cases[] = {
        {"#####\n#@$.#\n#####\n", "R", REPLAY_SOLVED, 1, 1, 0},
        {"#####\n#@$.#\n#####\n", "Rl", REPLAY_SOLVED, 2, 1, 0},      // the end position counts
        {"#####\n#@*.#\n#####\n", "", REPLAY_SOLVED, 0, 0, 0},         // already solved
        {"######\n#@* .#\n######\n", "R", REPLAY_UNSOLVED, 1, 1, 1},   // pushed off its target
        {"######\n#@* .#\n######\n", "RR", REPLAY_SOLVED, 2, 2, 0},
        {MIXED, "d l\nr u", REPLAY_UNSOLVED, 4, 0, 3},                   // blanks and line ends skipped
        {MIXED, "Ld", REPLAY_UNSOLVED, 2, 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.board) + c.solution);
        load(c.board, &b);
        ReplayResult r = replay(&b, c.solution);
        EXPECT_EQ(r.verdict, c.verdict);
        EXPECT_EQ(r.moves, c.moves);
        EXPECT_EQ(r.pushes, c.pushes);
        EXPECT_EQ(r.boxes_off, c.boxes_off);
    }
}

TEST(Replay, FirstIllegalStepIsNamedAndNotMade) {
    struct {
        const char *solution;
        long step;
        char letter;
        const char *why;
        long moves, pushes;
    } cases[] = {
        {"u", 1, 'u', "walk into a wall", 0, 0},
        {"l", 1, 'l', "walk into a box (a push is written in upper case)", 0, 0},
        {"d\nu l", 3, 'l', "walk into a box (a push is written in upper case)", 2, 0},
        {"U", 1, 'U', "push with no box (a wall is there)", 0, 0},
        {"D", 1, 'D', "push with no box (a walk is written in lower case)", 0, 0},
        {"LL", 2, 'L', "push of a box into a wall", 1, 1},
        {"R", 1, 'R', "push of a box into another box", 0, 0},
        {"dx", 2, 'x', "not a move letter (l, u, r, d walk; L, U, R, D push)", 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.solution);
        static ToolBoard b, before;
        load(MIXED, &b);
        // The position just before the failing step, made by the legal prefix.
        load(MIXED, &before);
        std::string prefix(c.solution);
        prefix = prefix.substr(0, prefix.find_last_not_of(" \n") + 1);
        prefix.pop_back();
        ReplayResult pr = replay(&before, prefix);
        ASSERT_NE(pr.verdict, REPLAY_ILLEGAL);

        ReplayResult r = replay(&b, c.solution);
        EXPECT_EQ(r.verdict, REPLAY_ILLEGAL);
        EXPECT_EQ(r.step, c.step);
        EXPECT_EQ(r.letter, c.letter);
        EXPECT_STREQ(r.why, c.why);
        EXPECT_EQ(r.moves, c.moves);
        EXPECT_EQ(r.pushes, c.pushes);
        EXPECT_EQ(b.man, before.man);
        EXPECT_EQ(memcmp(b.cell, before.cell, sizeof b.cell), 0);
    }
}

// The reference table gives, per Microban board, a push-optimal and a
// move-optimal solution with their counts; each must replay and solve.
TEST(Replay, MicrobanReferenceSolutionsSolve) {
    struct stat st;
    if (stat(SHARED_LEVELS_DIR, &st) != 0) GTEST_SKIP() << SHARED_LEVELS_DIR << " is absent";
    std::string levels, table, error;
    ASSERT_EQ(read_whole_file(SHARED_LEVELS_DIR "/microban.levels", &levels, &error), 0) << error;
    ASSERT_EQ(read_whole_file(SHARED_LEVELS_DIR "/microban_optimal.tsv", &table, &error), 0) << error;
    std::vector<std::string> lines;
    split_lines(table, &lines);
    int replayed = 0;
    for (size_t i = 1; i < lines.size(); i++) {
        std::vector<std::string> f;
        size_t start = 0;
        for (;;) {
            size_t tab = lines[i].find('\t', start);
            f.push_back(lines[i].substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        ASSERT_EQ(f.size(), 8u) << lines[i];
        const long board = atol(f[0].c_str());
        // Columns: pushes and moves of the push solution (2, 3), moves and
        // pushes of the move solution (4, 5), then the two solutions.
        const struct {
            const std::string &solution, &moves, &pushes;
        } sols[] = {{f[6], f[3], f[2]}, {f[7], f[4], f[5]}};
        for (const auto &s : sols) {
            if (s.moves == "cap" || s.pushes == "cap" || s.solution.empty() || s.solution == "cap") continue;
            SCOPED_TRACE("board " + f[0] + ": " + s.solution);
            static ToolBoard b;
            ASSERT_EQ(load_level_board(levels, board, &b, &error), 0) << error;
            ReplayResult r = replay(&b, s.solution);
            EXPECT_EQ(r.verdict, REPLAY_SOLVED);
            EXPECT_EQ(r.moves, atol(s.moves.c_str()));
            EXPECT_EQ(r.pushes, atol(s.pushes.c_str()));
            replayed++;
        }
    }
    EXPECT_GT(replayed, 250);
}
