// The pruned searches in little memory: Microban boards solved by the
// program with -a and -a -m at the smallest table (-x 8 -l 1), a small one
// (-x 10 -l 1) and the defaults. The fewest pushes (-a) and moves (-a -m)
// are those of the table of optimal solutions published for the collection
// whatever the memory, and every solution replays on its board.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "test_search_board.h"

using namespace soko;
using namespace soko_test;

namespace {

struct Optimum {
    long board;
    int pushes;  // fewest pushes
    int moves;   // fewest moves
};

// The boards of the sample fixture.
const Optimum SAMPLE[] = {
    {1, 8, 33},    {3, 13, 41},   {6, 29, 107},  {10, 21, 89},  {13, 21, 52},  {26, 10, 41},
    {29, 22, 104}, {47, 22, 83},  {62, 30, 64},  {65, 41, 138}, {70, 26, 78},  {91, 14, 45},
    {107, 10, 38}, {119, 18, 131}, {129, 22, 99}, {149, 35, 94},
};

// Larger Microban boards: more boxes, longer solutions.
const char MEDIUM_LEVELS[] =
    ">7\n"
    "#######\n"
    "#     #\n"
    "# .$. #\n"
    "# $.$ #\n"
    "# .$. #\n"
    "# $.$ #\n"
    "#  @  #\n"
    "#######\n"
    ">35\n"
    "  ####\n"
    " ##  #\n"
    " #. $#\n"
    " #.$ #\n"
    " #.$ #\n"
    " #.$ #\n"
    " #. $##\n"
    " #   @#\n"
    " ##   #\n"
    "  #####\n"
    ">54\n"
    "      ######\n"
    "      #    #\n"
    "  ##### .  #\n"
    "###  ###.  #\n"
    "# $  $  . ##\n"
    "# @$$ # . #\n"
    "##    #####\n"
    " ######\n"
    ">78\n"
    " #######\n"
    "##     ##\n"
    "#  $ $  #\n"
    "# $ $ $ #\n"
    "## ### ####\n"
    " #@  .....#\n"
    " ##     ###\n"
    "  #######\n"
    ">106\n"
    " ########\n"
    " #      #\n"
    " #@   $ #\n"
    "## ###$ #\n"
    "# .....###\n"
    "# $ $ $  #\n"
    "###### # #\n"
    "     #   #\n"
    "     #####\n";
const Optimum MEDIUM[] = {
    {7, 6, 26}, {35, 31, 77}, {54, 30, 82}, {78, 33, 135}, {106, 50, 205},
};

struct Found {
    std::string text;
    int moves = -1, pushes = -1;  // as the program reports them
};

Found solution_in(const std::string &out) {
    Found f;
    const std::string head = "Solution: ";
    const size_t at = out.find(head);
    if (at == std::string::npos) return f;
    const size_t end = out.find(" !\n", at + head.size());
    if (end == std::string::npos) return f;
    f.text = out.substr(at + head.size(), end - at - head.size());
    sscanf(out.c_str() + end + 3, "Solved with %d moves and %d pushes !", &f.moves, &f.pushes);
    return f;
}

// The board as the start-up prepares it, for the replay.
void prepare_level(const std::string &path, long number) {
    for (int i = 0; i < GRID_SIZE; ++i) board[i] = box_allowed[i] = man_dist[i] = 0;
    ASSERT_EQ(read_board(path.c_str(), number), 0);
    floor_count -= prune_unreachable(0);
    shift_board(0);
    box_count_less_one = box_count - 1;
    mark_box_allowed();
}

// Each board in both modes with the memory settings given.
void expect_optima(const std::string &path, const Optimum *boards, size_t count,
                   const std::vector<std::string> &memory) {
    for (size_t i = 0; i < count; ++i) {
        const Optimum &o = boards[i];
        for (bool moves : {false, true}) {
            std::vector<std::string> args = {path, std::to_string(o.board), "-a", "-q", "-t"};
            if (moves) args.push_back("-m");
            args.insert(args.end(), memory.begin(), memory.end());
            std::string label = "board " + std::to_string(o.board) + (moves ? " -a -m" : " -a");
            for (const std::string &m : memory) label += " " + m;
            const RunResult r = run_program(args);
            EXPECT_EQ(r.status, 0) << label;
            EXPECT_EQ(r.err, "") << label;
            const Found f = solution_in(r.out);
            ASSERT_FALSE(f.text.empty()) << label << "\n" << r.out;
            if (moves) EXPECT_EQ(f.moves, o.moves) << label;
            else EXPECT_EQ(f.pushes, o.pushes) << label;
            prepare_level(path, o.board);
            const Replay played = replay(f.text);
            EXPECT_TRUE(played.legal) << label << ": " << f.text;
            EXPECT_TRUE(played.solved) << label << ": " << f.text;
            EXPECT_EQ(played.moves, f.moves) << label;
            EXPECT_EQ(played.pushes, f.pushes) << label;
        }
    }
}

void expect_all_optima(const std::vector<std::string> &memory) {
    const std::string sample = std::string(FIXTURE_DIR) + "/microban_sample.levels";
    expect_optima(sample, SAMPLE, sizeof SAMPLE / sizeof SAMPLE[0], memory);
    const std::string medium = write_file("microban_medium.levels", MEDIUM_LEVELS);
    expect_optima(medium, MEDIUM, sizeof MEDIUM / sizeof MEDIUM[0], memory);
}

}  // namespace

TEST(BoundBudget, SmallestTableKeepsTheOptima) { expect_all_optima({"-x", "8", "-l", "1"}); }

TEST(BoundBudget, SmallTableKeepsTheOptima) { expect_all_optima({"-x", "10", "-l", "1"}); }

TEST(BoundBudget, DefaultTableFindsTheOptima) { expect_all_optima({}); }
