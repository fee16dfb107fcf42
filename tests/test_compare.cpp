// Board comparison under the eight turns and mirrorings.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "board/board.h"
#include "board/compare.h"
#include "run/run.h"
#include "search/search.h"

using namespace soko;

namespace {

std::string fixture(const char *name) { return std::string(FIXTURE_DIR) + "/" + name; }

struct Outcome {
    int result;
    std::string out;
    std::string err;
};

// Compares board `number` of `path` with the first board of `compare_name`.
Outcome run_compare(const char *compare_name, const char *name, long number, int verbose_flag = 0,
                    int print_flag = 0) {
    const std::string compare_path = fixture(compare_name);
    const std::string path = fixture(name);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome o;
    o.result = compare_boards(compare_path.c_str(), -1, path.c_str(), number, verbose_flag, print_flag);
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

int count_of(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const std::string DIFFERENT = "The two boards are different !\n";
const std::string CHECKING = "\nChecking equal to:\n";

}  // namespace

// Each turn or mirroring of an asymmetric board matches its own candidate and
// no other. Boards 3 and 7 also sit elsewhere in their file, board 6 has the
// man on another square of his region. One board per test: the comparison
// leaves its boards in the globals.
class EachTransform : public testing::TestWithParam<int> {};

TEST_P(EachTransform, MatchesItsCandidate) {
    const char *texts[8] = {
        "",
        "rotated 90 degrees clockwise ",
        "rotated 180 degrees clockwise ",
        "rotated 270 degrees clockwise ",
        "rotated 270 degrees clockwise and mirrored along the vertical axis ",
        "mirrored along the vertical axis ",
        "rotated 90 degrees clockwise and mirrored along the vertical axis ",
        "rotated 180 degrees clockwise and mirrored along the vertical axis ",
    };
    const int k = GetParam();
    Outcome o = run_compare("cmp_asym.lvl", "cmp_asym_turns.levels", k);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.out, std::string("The board is equal to the compare board ") + texts[k - 1] + "!\n");
    EXPECT_EQ(o.err, "");
}

// With -v every candidate tried is printed, the wrong-sized ones too, and
// the search stops at the first match.
TEST_P(EachTransform, VerbosePrintsCandidatesUpToTheMatch) {
    const int k = GetParam();
    Outcome o = run_compare("cmp_asym.lvl", "cmp_asym_turns.levels", k, 1);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(count_of(o.out, CHECKING), k);
    EXPECT_EQ(count_of(o.out, "The board is equal"), 1);
}

INSTANTIATE_TEST_SUITE_P(Candidates, EachTransform, testing::Range(1, 9));

// The board is symmetric under reversing its columns, so its half turn is also
// its upside-down form: candidates 3 and 6 both fit and 3 is reported.
TEST(CompareBoards, SymmetricBoardReportsFirstMatch) {
    Outcome o = run_compare("cmp_mirror_sym.lvl", "cmp_mirror_sym_turned.lvl", -1);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.out, "The board is equal to the compare board rotated 180 degrees clockwise !\n");
}

TEST(CompareBoards, SymmetricBoardVerboseStopsAtMatch) {
    Outcome o = run_compare("cmp_mirror_sym.lvl", "cmp_mirror_sym_turned.lvl", -1, 1);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(count_of(o.out, CHECKING), 3);
    const std::string verdict =
        "The board is equal to the compare board rotated 180 degrees clockwise !\n";
    ASSERT_GE(o.out.size(), verdict.size());
    EXPECT_EQ(o.out.substr(o.out.size() - verdict.size()), verdict);
    // The last candidate printed is the half turn, man at the bottom.
    EXPECT_NE(o.out.find(CHECKING + "####### 0\n#     # 1\n#  #  # 2\n#.$@$.# 3\n####### 4\n0123456\n" +
                         verdict),
              std::string::npos)
        << o.out;
}

// A box and a target walled off from the man, the board placed lower and
// further right, and the man elsewhere in his region: still the same board.
TEST(CompareBoards, CutOffSquaresAndManSquareDoNotMatter) {
    Outcome o = run_compare("cmp_asym.lvl", "cmp_asym_cutoff.lvl", -1);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.out,
              "Warning: Removing unreachable box at (3, 15) !\n"
              "Warning: Removing unreachable target at (3, 16) !\n"
              "The board is equal to the compare board !\n");
}

TEST(CompareBoards, ManInAnotherRegionIsDifferent) {
    Outcome o = run_compare("cmp_asym.lvl", "cmp_other_region.lvl", -1);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.out, DIFFERENT);
}

// Different counts or an area that fits neither way round: different at once,
// no candidate printed even with -v.
class CountsOrSize : public testing::TestWithParam<int> {};

TEST_P(CountsOrSize, DifferWithoutCandidates) {
    Outcome o = run_compare("cmp_asym.lvl", "cmp_differ.levels", GetParam(), 1);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(count_of(o.out, "Checking"), 0);
    EXPECT_EQ(count_of(o.out, "The "), 1);
    ASSERT_GE(o.out.size(), DIFFERENT.size());
    EXPECT_EQ(o.out.substr(o.out.size() - DIFFERENT.size()), DIFFERENT);
}

// 1: one more box and target, 2: one more floor, 3: one box less on a
// target, 4: the same counts on a wider area.
INSTANTIATE_TEST_SUITE_P(Boards, CountsOrSize, testing::Range(1, 5));

// A 1 x 3 board against its 3 x 1 quarter turn, everything printed.
TEST(CompareBoards, VerboseOutputExactly) {
    Outcome o = run_compare("cmp_line_across.lvl", "cmp_line_down.lvl", -1, 1);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.out,
              "Maximum distance from start pos = 2 !\n"
              "Moved the board 1 up and 1 left !\n"
              "Maximum distance from start pos = 2 !\n"
              "Moved the board 1 up and 1 left !\n"
              "\nChecking equal to:\n"
              "##### 0\n"
              "#@$.# 1\n"
              "##### 2\n"
              "01234\n"
              "\nChecking equal to:\n"
              "### 0\n"
              "#@# 1\n"
              "#$# 2\n"
              "#.# 3\n"
              "### 4\n"
              "012\n"
              "The board is equal to the compare board rotated 90 degrees clockwise !\n");
    EXPECT_EQ(verbose, 1);
}

// -b prints each prepared board with the man on his own square, then the
// normalised square.
TEST(CompareBoards, PrintFlagShowsBothBoards) {
    Outcome o = run_compare("cmp_asym.lvl", "cmp_asym_cutoff.lvl", -1, 0, 1);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.out,
              "######## 0\n"
              "#  #   # 1\n"
              "# $. @ # 2\n"
              "#  *$ .# 3\n"
              "##   ### 4\n"
              "######## 5\n"
              "01234567\n"
              "New man position is (1, 4) !\n"
              "Warning: Removing unreachable box at (3, 15) !\n"
              "Warning: Removing unreachable target at (3, 16) !\n"
              "######## 0\n"
              "#  #  @# 1\n"
              "# $.   # 2\n"
              "#  *$ .# 3\n"
              "##   ### 4\n"
              "######## 5\n"
              "01234567\n"
              "New man position is (1, 4) !\n"
              "The board is equal to the compare board !\n");
}

// The comparison leaves the main board in place.
TEST(CompareBoards, LeavesMainBoard) {
    Outcome o = run_compare("cmp_asym.lvl", "cmp_asym_turns.levels", 2);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(first_row, 1);
    EXPECT_EQ(first_col, 1);
    EXPECT_EQ(last_row, 6);
    EXPECT_EQ(last_col, 4);
    EXPECT_EQ(man_row, 5);
    EXPECT_EQ(man_col, 3);
    EXPECT_EQ(norm_row, 3);
    EXPECT_EQ(norm_col, 3);
    EXPECT_EQ(board[square_index(2, 3)], CELL_BOX);
    EXPECT_EQ(board[square_index(3, 2)], CELL_BOX_ON_TARGET);
    EXPECT_EQ(box_count, 3);
    EXPECT_EQ(boxes_on_target, 1);
    EXPECT_EQ(target_count, 3);
}

// An unreadable board, in either place: the reader's message, status 1 and no
// verdict.
struct UnreadableCase {
    const char *label;
    const char *compare_name;
    const char *name;
    long number;
    const char *message;
};

void PrintTo(const UnreadableCase &c, std::ostream *os) { *os << c.label; }

class Unreadable : public testing::TestWithParam<UnreadableCase> {};

TEST_P(Unreadable, GivesStatusOneAndNoVerdict) {
    const UnreadableCase &c = GetParam();
    Outcome o = run_compare(c.compare_name, c.name, c.number, 1, 1);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(count_of(o.out, "The "), 0) << o.out;
    EXPECT_EQ(count_of(o.out, "Checking"), 0);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Unreadable,
    testing::Values(
        UnreadableCase{"MissingMain", "cmp_asym.lvl", "cmp_missing.lvl", -1, "Got error from open on input file: "},
        UnreadableCase{"MissingCompare", "cmp_missing.lvl", "cmp_asym.lvl", -1, "Got error from open on input file: "},
        UnreadableCase{"NoMan", "cmp_asym.lvl", "cmp_no_man.levels", 1, "No man found !\n"},
        UnreadableCase{"NoSuchNumber", "cmp_asym.lvl", "cmp_no_man.levels", 9, "Couldn't find board number 9 in file "}),
    [](const testing::TestParamInfo<UnreadableCase> &info) { return std::string(info.param.label); });

// A quarter turn sends (r, c) to (c, R + 1 - r), frame included; four of them
// give back the grid, its size and the man's square.
TEST(RotateGrid, QuarterTurnAndFullCircle) {
    static int32_t a[GRID_SIZE], b[GRID_SIZE], original[GRID_SIZE];
    const int R = 3, W = 5;
    for (int r = 0; r <= R + 1; ++r)
        for (int c = 0; c <= W + 1; ++c) original[square_index(r, c)] = a[square_index(r, c)] = r * 10 + c;
    int rows = R, cols = W, mr = 1, mc = 4;
    rotate_grid(a, b, &rows, &cols, &mr, &mc);
    EXPECT_EQ(rows, W);
    EXPECT_EQ(cols, R);
    EXPECT_EQ(mr, 4);
    EXPECT_EQ(mc, 3);
    for (int r = 0; r <= R + 1; ++r)
        for (int c = 0; c <= W + 1; ++c)
            EXPECT_EQ(b[square_index(c, R + 1 - r)], r * 10 + c) << r << "," << c;
    rotate_grid(b, a, &rows, &cols, &mr, &mc);
    rotate_grid(a, b, &rows, &cols, &mr, &mc);
    rotate_grid(b, a, &rows, &cols, &mr, &mc);
    EXPECT_EQ(rows, R);
    EXPECT_EQ(cols, W);
    EXPECT_EQ(mr, 1);
    EXPECT_EQ(mc, 4);
    for (int r = 0; r <= R + 1; ++r)
        for (int c = 0; c <= W + 1; ++c) EXPECT_EQ(a[square_index(r, c)], original[square_index(r, c)]);
}

// The part of the old area that the turned one leaves out is cleared in
// man_dist; the rest is left alone.
TEST(RotateGrid, ClearsDistancesOutsideTheNewArea) {
    static int32_t a[GRID_SIZE], b[GRID_SIZE];
    for (int wide = 0; wide < 2; ++wide) {
        const int R = wide ? 2 : 4, W = wide ? 4 : 2;
        for (int i = 0; i < GRID_SIZE; ++i) man_dist[i] = 7;
        int rows = R, cols = W, mr = 1, mc = 1;
        rotate_grid(a, b, &rows, &cols, &mr, &mc);
        for (int r = 0; r <= 5; ++r)
            for (int c = 0; c <= 5; ++c) {
                bool old_area = r >= 1 && r <= R && c >= 1 && c <= W;
                bool new_area = r >= 1 && r <= W && c >= 1 && c <= R;
                EXPECT_EQ(man_dist[square_index(r, c)], old_area && !new_area ? 0 : 7)
                    << R << "x" << W << " at " << r << "," << c;
            }
    }
}

// Only the area in use is compared, never the frame; size and man square must
// agree first.
TEST(GridsEqual, AreaSizeAndManSquare) {
    static int32_t g[GRID_SIZE];
    first_row = first_col = 1;
    last_row = 2;
    last_col = 3;
    norm_row = 1;
    norm_col = 2;
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c) board[square_index(r, c)] = g[square_index(r, c)] = CELL_FLOOR;
    board[square_index(2, 3)] = g[square_index(2, 3)] = CELL_BOX;
    g[square_index(0, 0)] = CELL_FLOOR;  // the frame is not looked at
    g[square_index(3, 4)] = CELL_TARGET;
    EXPECT_EQ(grids_equal(g, 2, 3, 1, 2), 1);
    EXPECT_EQ(grids_equal(g, 3, 2, 1, 2), 0);
    EXPECT_EQ(grids_equal(g, 2, 3, 1, 1), 0);
    EXPECT_EQ(grids_equal(g, 2, 3, 2, 2), 0);
    g[square_index(2, 3)] = CELL_BOX_ON_TARGET;
    EXPECT_EQ(grids_equal(g, 2, 3, 1, 2), 0);
}
