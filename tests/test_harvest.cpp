// Harvest mode: pull generation, the backward search, and the board files
// that the driver writes, read back and solved to the given board.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "run/run.h"
#include "search/internal.h"
#include "support/run_program.h"
#include "test_search_board.h"

using namespace soko_test;

namespace {

const std::string FIX = FIXTURE_DIR;

// ---- in-process helpers ----

// 72 boxes on targets, three squares apart, with two free squares between a
// box and the wall: every box can be pulled in all four directions.
std::vector<std::string> lattice_rows() {
    std::vector<std::string> rows(31, std::string(28, '#'));
    for (int r = 1; r <= 29; ++r)
        for (int c = 1; c <= 26; ++c) rows[r][c] = (r % 3 == 0 && c % 3 == 0) ? '*' : ' ';
    rows[1][1] = '@';
    return rows;
}

std::string text_of(const std::vector<std::string> &rows) {
    std::string text;
    for (const std::string &r : rows) text += r + "\n";
    return text;
}

// A position as the table sees it: the box squares and the normalised man square.
struct Position {
    std::vector<int> boxes;
    int man;
    bool operator<(const Position &o) const { return boxes != o.boxes ? boxes < o.boxes : man < o.man; }
    bool operator==(const Position &o) const { return boxes == o.boxes && man == o.man; }
};

Position position_at(int row, int col) {
    Position p;
    for (int s = 0; s < GRID_SIZE; ++s)
        if (board[s] == CELL_BOX || board[s] == CELL_BOX_ON_TARGET) p.boxes.push_back(s);
    int32_t r = row, c = col;
    normalise_man(board, last_row, last_col, &r, &c);
    p.man = square_index(r, c);
    return p;
}

// Reads and prepares a level file as the program does.
Position load_file(const std::string &path) {
    EXPECT_EQ(load_prepared(read_file(path)), 0) << path;
    return position_at(man_row, man_col);
}

// ---- helpers that run the program ----

std::string fresh_dir(const std::string &name) {
    std::string dir = scratch_dir() + "/" + name;
    mkdir(dir.c_str(), 0700);
    return dir;
}

// The files prefix0000.out, prefix0001.out, ... in the folder, checked to be
// numbered without a gap.
std::vector<std::string> written(const std::string &dir, const std::string &prefix) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() == prefix.size() + 8 && n.compare(0, prefix.size(), prefix) == 0 &&
            n.compare(n.size() - 4, 4, ".out") == 0)
            names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i < names.size(); ++i) {
        char want[16];
        snprintf(want, sizeof want, "%04d.out", static_cast<int>(i));
        EXPECT_EQ(names[i], prefix + want);
        names[i] = dir + "/" + names[i];
    }
    return names;
}

// Solves the board file push-optimally with the program, replays the
// solution on the file's board and checks that it ends on the given position.
// Returns the number of pushes.
int solve_back(const std::string &file, const Position &given) {
    RunResult r = run_program({file, "-q", "-t"});
    EXPECT_EQ(r.status, 0) << file;
    if (r.out == "Already solved !\n") {
        EXPECT_TRUE(load_file(file) == given) << file;
        return 0;
    }
    const std::string head = "\nSolution: ";
    const size_t end = r.out.find(" !\n", head.size());
    EXPECT_EQ(r.out.compare(0, head.size(), head), 0) << r.out;
    if (end == std::string::npos) return -1;
    const std::string text = r.out.substr(head.size(), end - head.size());
    load_file(file);
    int man = square_index(man_row, man_col);
    Replay played = replay(text);
    EXPECT_TRUE(played.legal && played.solved) << file << ": " << text;
    for (char ch : text) {
        switch (ch) {
            case 'u': case 'U': man += STEP_UP; break;
            case 'd': case 'D': man += STEP_DOWN; break;
            case 'l': case 'L': man += STEP_LEFT; break;
            default: man += STEP_RIGHT; break;
        }
    }
    EXPECT_TRUE(position_at(man / GRID_DIM, man % GRID_DIM) == given) << file;
    char line[80];
    snprintf(line, sizeof line, "Solved with %d moves and %d pushes !\n", played.moves, played.pushes);
    EXPECT_EQ(r.out.substr(end + 3), line);
    return played.pushes;
}

std::string corridor(int box_col, int man_col) {
    std::string row = "#." + std::string(9, ' ') + "#";
    row[box_col] = box_col == 1 ? '*' : '$';
    row[man_col] = '@';
    return "############\n" + row + "\n############\n";
}

std::string research_lines(int largest, int positions, int cleared, int saved) {
    char text[400];
    snprintf(text, sizeof text,
             "\nA maximum of %d pushes can be done from the initial position giving %d positions !\n"
             "Clearing last level hash entries !\nCleared %d entries !\nResearching: \n"
             "Saved %d boards which can be reached with %d pushes or more !\n",
             largest, positions, cleared, saved, largest);
    return text;
}

}  // namespace

// ---- pull generation ----

TEST(GenPulls, ListsEachPullWhoseManHasRoomBehindHim) {
    load({
        "#######",
        "#  $x #",
        "# *@  #",
        "#     #",
        "#######",
    });
    const std::vector<int32_t> before = board_copy();
    std::vector<PushCode> list(push_list_size);
    const int count = gen_pulls(list.data());
    // From the man's own square: the box on his left pulled right, the box
    // above pulled down. The box on the target has a wall behind the man on its
    // other two sides; the box in the top row is reached from three sides, one
    // of which pulls it onto a square where no box may stand.
    const std::vector<PushCode> want = {
        make_push_code(2, 2, DIR_RIGHT),
        make_push_code(1, 3, DIR_DOWN),
        make_push_code(1, 3, DIR_RIGHT),
        make_push_code(1, 3, DIR_LEFT),
    };
    ASSERT_EQ(count, 4);
    EXPECT_EQ(std::vector<PushCode>(list.begin(), list.begin() + count), want);
    EXPECT_EQ(norm_row, 1);
    EXPECT_EQ(norm_col, 1);
    EXPECT_EQ(board_copy(), before);
    EXPECT_EQ(man_row, 2);
    EXPECT_EQ(man_col, 3);
    EXPECT_EQ(nodes_searched, 0u);
}

TEST(GenPulls, ManShutInBetweenBoxesAndWalls) {
    load({
        "#####",
        "#$@$#",
        "#####",
    });
    std::vector<PushCode> list(push_list_size);
    EXPECT_EQ(gen_pulls(list.data()), 0);
    EXPECT_EQ(norm_row, 1);
    EXPECT_EQ(norm_col, 2);
}

TEST(GenPulls, MoreThan64BoxesFitTheList) {
    load(lattice_rows());
    ASSERT_EQ(box_count, 72);
    ASSERT_GE(push_list_size, 4 * box_count);
    std::vector<PushCode> list(push_list_size + 16, 0xFFFF);
    const int count = gen_pulls(list.data());
    ASSERT_EQ(count, 288);
    for (size_t i = push_list_size; i < list.size(); ++i) EXPECT_EQ(list[i], 0xFFFF);
    std::set<PushCode> distinct(list.begin(), list.begin() + count);
    EXPECT_EQ(distinct.size(), 288u);
    for (int i = 0; i < count; ++i) {
        const int box = list[i] >> 2;
        const int step = search_detail::DIR_STEP[list[i] & 3];
        EXPECT_EQ(board[box], CELL_BOX_ON_TARGET);
        EXPECT_GT(board[box + step], CELL_BOX_ON_TARGET);
        EXPECT_GT(board[box + 2 * step], CELL_BOX_ON_TARGET);
    }
}

// ---- the backward search ----

TEST(SearchPulls, LastPlyIsCountedAndRecordedButNotExpanded) {
    load({
        "######",
        "#*@  #",
        "######",
    });
    const std::vector<int32_t> before = board_copy();
    search_pulls(0);
    EXPECT_EQ(nodes_searched, 1u);
    EXPECT_EQ(entries_used, 1u);
    EXPECT_EQ(board_copy(), before);
    EXPECT_EQ(man_col, 2);
    search_pulls(0);  // the same position again: cut off
    EXPECT_EQ(nodes_searched, 2u);
    EXPECT_EQ(hash_cutoffs, 1u);
    EXPECT_EQ(entries_used, 1u);
}

TEST(SearchPulls, RestoresBoardAndKeyAndLeavesBoxesOnTarget) {
    load({
        "########",
        "#*@    #",
        "#      #",
        "#      #",
        "#      #",
        "#      #",
        "#      #",
        "########",
    });
    const std::vector<int32_t> before = board_copy();
    const uint64_t key = hash_key;
    search_pulls(4);
    // Within 4 pulls of the corner the box stands on 1 + 2 + 3 + 4 + 5 squares.
    EXPECT_EQ(entries_used, 15u);
    EXPECT_EQ(entries_reused, 0u);
    EXPECT_EQ(board_copy(), before);
    EXPECT_EQ(hash_key, key);
    EXPECT_EQ(boxes_on_target, 1);
}

TEST(SearchPulls, MoreThan64BoxesSearchTwoPullsDeep) {
    load(lattice_rows());
    set_table_sizes(20, 4);  // room for every position without replacement
    ASSERT_EQ(tt_allocate(), 0);
    const std::vector<int32_t> before = board_copy();
    const uint64_t key = hash_key;
    search_pulls(2);
    // Counted by an independent breadth-first enumeration of the pulls:
    // 1 + 288 + 41057 positions, each with its own man region.
    EXPECT_EQ(entries_used, 41346u);
    EXPECT_EQ(entries_reused, 0u);
    EXPECT_EQ(board_copy(), before);
    EXPECT_EQ(hash_key, key);
}

TEST(SearchPulls, PositionReachedTwiceIsWrittenOnce) {
    // The corner ring: boxes on two opposite corners, the man between them.
    load({
        "#####",
        "#*@ #",
        "# # #",
        "#  *#",
        "#####",
    });
    const std::string dir = fresh_dir("twice");
    ASSERT_EQ(set_save_prefix((dir + "/p").c_str()), 0);
    save_boards = 1;
    search_pulls(2);
    // The start, its two pulls, and the position that both of them lead to;
    // its second visit is cut off.
    EXPECT_EQ(nodes_searched, 5u);
    EXPECT_EQ(hash_cutoffs, 1u);
    EXPECT_EQ(saved_boards, 4);
    const std::vector<std::string> files = written(dir, "p");
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(read_file(files[0]), "#####\n#*@ #\n# # #\n#  *#\n#####\n");
    EXPECT_EQ(read_file(files[1]), "#####\n#.$@#\n# # #\n#  *#\n#####\n");
    EXPECT_EQ(read_file(files[2]), "#####\n#.$@#\n# #$#\n#  .#\n#####\n");
    EXPECT_EQ(read_file(files[3]), "#####\n#* @#\n# #$#\n#  .#\n#####\n");
}

// ---- the harvest through the program ----

TEST(Harvest, StartLevelsOnACorridorOfEightPulls) {
    // The box can be pulled from the target at column 1 up to column 9.
    const std::string none = research_lines(8, 1, 1, 1);
    struct Case {
        std::vector<std::string> options;
        std::string out;
        int first_box;  // the files hold the boxes from this column to 9
    } cases[] = {
        {{}, none, 9},
        {{"-s", "1"}, none, 9},
        {{"-s", "5"},
         "\nStarting to output boards with at least 5 pushes !\n"
         "\nSaved 4 boards which can be reached with at least 5 pushes or more !\n",
         6},
        {{"-s", "8"},
         "\nStarting to output boards with at least 8 pushes !\n"
         "\nSaved 1 boards which can be reached with at least 8 pushes or more !\n",
         9},
        {{"-s", "9"},
         "\nStarting to output boards with at least 9 pushes !\n"
         "\nNo boards which can be reached with 9 pushes were found !\n",
         10},
        {{"-s", "10"}, "\nNo boards which can be reached with 10 pushes were found !\n", 10},
        {{"-s", "11"}, none, 9},
        {{"-s", "300"}, none, 9},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string dir = fresh_dir("corridor" + std::to_string(n++));
        std::vector<std::string> args = {FIX + "/harvest_corridor.lvl", "-p", dir + "/c", "-q", "-t"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult r = run_program(args);
        const std::string label = c.options.empty() ? "no -s" : c.options[1];
        EXPECT_EQ(r.status, 0) << label;
        EXPECT_EQ(r.err, "") << label;
        EXPECT_EQ(r.out, c.out) << label;
        const std::vector<std::string> files = written(dir, "c");
        ASSERT_EQ(static_cast<int>(files.size()), 10 - c.first_box) << label;
        for (size_t i = 0; i < files.size(); ++i) {
            const int box = c.first_box + static_cast<int>(i);
            EXPECT_EQ(read_file(files[i]), corridor(box, box + 1)) << label;
        }
    }
}

TEST(Harvest, StartLevelOneBehavesAsNone) {
    const std::string plain = fresh_dir("plain"), level1 = fresh_dir("level1");
    RunResult a = run_program({FIX + "/harvest_ring.lvl", "-p", plain + "/r", "-q", "-t", "-h"});
    RunResult b = run_program({FIX + "/harvest_ring.lvl", "-p", level1 + "/r", "-q", "-t", "-h", "-s", "1"});
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(a.out, b.out);
    const std::vector<std::string> fa = written(plain, "r"), fb = written(level1, "r");
    ASSERT_EQ(fa.size(), 2u);
    ASSERT_EQ(fb.size(), 2u);
    for (size_t i = 0; i < fa.size(); ++i) EXPECT_EQ(read_file(fa[i]), read_file(fb[i]));
}

TEST(Harvest, RoomFromLevelFiveWritesEachFarPositionOnce) {
    // One box in a 6 x 6 room, pulled from the corner (1, 1): it reaches every
    // square of rows and columns 1 to 5, (r, c) in (r - 1) + (c - 1) pulls.
    const std::string dir = fresh_dir("room");
    RunResult r = run_program({FIX + "/harvest_room.lvl", "-p", dir + "/f", "-s", "5", "-q", "-t"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "\nStarting to output boards with at least 5 pushes !\n"
              "\nSaved 10 boards which can be reached with at least 5 pushes or more !\n");
    const Position given = load_file(FIX + "/harvest_room.lvl");
    std::set<int> want, seen;
    for (int row = 1; row <= 5; ++row)
        for (int col = 1; col <= 5; ++col)
            if (row + col - 2 >= 5) want.insert(square_index(row, col));
    const std::vector<std::string> files = written(dir, "f");
    ASSERT_EQ(files.size(), want.size());
    for (const std::string &f : files) {
        const Position p = load_file(f);
        ASSERT_EQ(p.boxes.size(), 1u) << f;
        const int box = p.boxes[0];
        EXPECT_TRUE(want.count(box)) << f;
        EXPECT_TRUE(seen.insert(box).second) << f << " repeats a position";
        const int row = box / GRID_DIM, col = box % GRID_DIM;
        // The same position written by hand, compared by the program.
        std::vector<std::string> rows = {"########", "#.     #", "#      #", "#      #",
                                         "#      #", "#      #", "#      #", "########"};
        rows[row][col] = '$';
        rows[1][6] = '@';
        const std::string expected = write_file("expected_room.lvl", text_of(rows));
        EXPECT_EQ(run_program({expected, "-c", f}).out, "The board is equal to the compare board !\n") << f;
        EXPECT_EQ(solve_back(f, given), row + col - 2) << f;
    }
}

TEST(Harvest, FarthestBoardsSolveBackToTheGivenBoard) {
    struct Case {
        const char *fixture;
        int largest;
        size_t count;
    } cases[] = {
        {"harvest_no_pull.lvl", 0, 1},
        {"harvest_pillar.lvl", 2, 1},
        {"harvest_ring.lvl", 2, 2},
        {"harvest_snake254.lvl", 254, 1},
    };
    for (const Case &c : cases) {
        const std::string dir = fresh_dir(std::string("far_") + c.fixture);
        RunResult r = run_program({FIX + "/" + c.fixture, "-p", dir + "/f", "-q", "-t"});
        EXPECT_EQ(r.status, 0) << c.fixture;
        EXPECT_EQ(r.out, research_lines(c.largest, static_cast<int>(c.count), static_cast<int>(c.count),
                                        static_cast<int>(c.count)))
            << c.fixture;
        const Position given = load_file(FIX + "/" + c.fixture);
        const std::vector<std::string> files = written(dir, "f");
        ASSERT_EQ(files.size(), c.count) << c.fixture;
        std::set<Position> distinct;
        for (const std::string &f : files) {
            EXPECT_EQ(solve_back(f, given), c.largest) << f;
            distinct.insert(load_file(f));
        }
        EXPECT_EQ(distinct.size(), c.count) << c.fixture;
    }
}

TEST(Harvest, FullDiskStopsWithStatusOneAfterTheStatistics) {
    struct stat st;
    if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full";
    const std::string dir = fresh_dir("full");
    ASSERT_EQ(symlink("/dev/full", (dir + "/far0002.out").c_str()), 0);
    RunResult r = run_program({FIX + "/harvest_corridor.lvl", "-p", "far", "-s", "5", "-q", "-t", "-h"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Got error from close on far0002.out !\n");
    // The third board (box at column 8) fails in the iteration with limit 7;
    // no further board is written and none is announced.
    EXPECT_EQ(r.out,
              "\nStarting to output boards with at least 5 pushes !\n"
              "Searched 36 nodes, Used 8 and reused 0 hash entries !\n"
              "Hit 28 old, got 0 cutoffs and 28 researches !\n"
              "Locked block formation testing caused cutoff 0 times !\n");
    EXPECT_EQ(read_file(dir + "/far0000.out"), corridor(6, 7));
    EXPECT_EQ(read_file(dir + "/far0001.out"), corridor(7, 8));
    EXPECT_NE(access((dir + "/far0003.out").c_str(), F_OK), 0);
}

// The pull distance of every position of a board with one box, by a plain
// breadth-first search over (box square, man region) from the given position.
std::map<Position, int> pull_distances(const std::string &file) {
    const Position given = load_file(file);
    EXPECT_EQ(given.boxes.size(), 1u);
    auto region = [](int box, int man, std::vector<char> *reach) {
        std::vector<char> seen(GRID_SIZE, 0);
        std::vector<int> queue = {man};
        seen[man] = 1;
        int best = man;
        for (size_t i = 0; i < queue.size(); ++i)
            for (int step : {STEP_LEFT, STEP_RIGHT, STEP_UP, STEP_DOWN}) {
                const int n = queue[i] + step;
                if (seen[n] || board[n] == CELL_WALL || n == box) continue;
                seen[n] = 1;
                queue.push_back(n);
                best = std::min(best, n);
            }
        if (reach != nullptr) *reach = seen;
        return best;
    };
    std::map<Position, int> distance = {{given, 0}};
    std::vector<Position> layer = {given};
    for (int pulls = 1; !layer.empty(); ++pulls) {
        std::vector<Position> next;
        for (const Position &p : layer) {
            const int box = p.boxes[0];
            std::vector<char> reach;
            region(box, p.man, &reach);
            for (int step : {STEP_LEFT, STEP_RIGHT, STEP_UP, STEP_DOWN}) {
                const int man = box + step, to = man + step;
                if (!reach[man] || board[to] == CELL_WALL) continue;
                const Position q{{man}, region(man, to, nullptr)};
                if (distance.emplace(q, pulls).second) next.push_back(q);
            }
        }
        layer = next;
    }
    return distance;
}

struct Farthest {
    int pulls = 0;
    std::set<Position> positions;
};

Farthest farthest_one_box(const std::string &file) {
    Farthest far;
    for (const auto &[position, pulls] : pull_distances(file)) {
        if (pulls > far.pulls) far = Farthest{pulls, {}};
        if (pulls == far.pulls) far.positions.insert(position);
    }
    return far;
}

TEST(Harvest, WindingBoardsPastTheLevelFieldTurnTheTableWide) {
    // Snakes of corridors two squares wide: the farthest position lies 255
    // and 391 pulls away, so the harvest needs levels past 255.
    for (const char *fixture : {"harvest_snake255.lvl", "harvest_snake391.lvl"}) {
        const Farthest far = farthest_one_box(FIX + "/" + fixture);
        const int count = static_cast<int>(far.positions.size());
        const std::string dir = fresh_dir(std::string("deep_") + fixture);
        RunResult r = run_program({FIX + "/" + fixture, "-p", dir + "/f", "-q", "-t"});
        EXPECT_EQ(r.status, 0) << fixture;
        EXPECT_EQ(r.err, "") << fixture;
        EXPECT_EQ(r.out, "The hash table now uses 16-byte entries, allocating 32 Mbytes for it !\n" +
                             research_lines(far.pulls, count, count, count))
            << fixture;
        const Position given = load_file(FIX + "/" + fixture);
        std::set<Position> files;
        for (const std::string &f : written(dir, "f")) {
            EXPECT_EQ(solve_back(f, given), far.pulls) << f;
            files.insert(load_file(f));
        }
        EXPECT_TRUE(files == far.positions) << fixture;
    }
    EXPECT_EQ(farthest_one_box(FIX + "/harvest_snake255.lvl").pulls, 255);
    EXPECT_EQ(farthest_one_box(FIX + "/harvest_snake391.lvl").pulls, 391);
}

TEST(Harvest, StartLevelPastTheLevelField) {
    // Saving from 300 pulls on: every position 300 to 391 pulls away, once.
    const std::map<Position, int> distance = pull_distances(FIX + "/harvest_snake391.lvl");
    size_t far_ones = 0;
    for (const auto &entry : distance) far_ones += entry.second >= 300;
    const std::string dir = fresh_dir("deep_from_300");
    RunResult r = run_program({FIX + "/harvest_snake391.lvl", "-p", dir + "/f", "-s", "300", "-q", "-t"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "The hash table now uses 16-byte entries, allocating 32 Mbytes for it !\n"
              "\nStarting to output boards with at least 300 pushes !\n"
              "\nSaved " + std::to_string(far_ones) + " boards which can be reached with at least 300 pushes or more !\n");
    const Position given = load_file(FIX + "/harvest_snake391.lvl");
    const std::vector<std::string> files = written(dir, "f");
    ASSERT_EQ(files.size(), far_ones);
    std::set<Position> distinct;
    for (size_t i = 0; i < files.size(); ++i) {
        const Position p = load_file(files[i]);
        ASSERT_TRUE(distance.count(p)) << files[i];
        EXPECT_GE(distance.at(p), 300) << files[i];
        EXPECT_TRUE(distinct.insert(p).second) << files[i] << " repeats a position";
        if (i % 16 == 0) {
            EXPECT_EQ(solve_back(files[i], given), distance.at(p)) << files[i];
        }
    }
}

TEST(Harvest, TableThatOverflowsEndsAHarvestFromALevelToo) {
    // Two boxes in a 6 x 6 room: more positions than a table of 1024
    // entries holds, so every iteration overwrites entries and none ends
    // the harvest. A start level tolerates the reuse over the levels of
    // narrow entries; past them the harvest stops as it does without -s.
    // What it wrote are boards at least 5 pulls from the given one.
    const std::string text =
        "########\n#*     #\n#      #\n#      #\n#      #\n#     *#\n#@     #\n########\n";
    const std::string level = write_file("room_two.lvl", text);
    const std::string small = fresh_dir("overflow_small"), roomy = fresh_dir("overflow_roomy");
    RunResult r = run_program({level, "-p", small + "/f", "-s", "5", "-x", "8", "-l", "4", "-q", "-t"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "\nStarting to output boards with at least 5 pushes !\n"
              "The hash table now uses 16-byte entries, allocating 0 Mbytes for it !\n"
              "\nHad to reuse hash entries ! Cannot continue !\n"
              "Try to increase hash size with option -x (and -l) !\n"
              "or use option -s <n> to give start level for saving boards !\n");
    r = run_program({level, "-p", roomy + "/f", "-s", "5", "-q", "-t"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Had to reuse"), std::string::npos);
    std::set<Position> complete;
    for (const std::string &f : written(roomy, "f")) complete.insert(load_file(f));
    const std::vector<std::string> files = written(small, "f");
    EXPECT_FALSE(files.empty());
    for (const std::string &f : files) EXPECT_TRUE(complete.count(load_file(f))) << f << " is nearer than 5 pulls";
}

TEST(Harvest, PrefixInAMissingFolderIsRefusedBeforeTheSearch) {
    const std::string dir = fresh_dir("prefix_check");
    RunResult r = run_program({FIX + "/harvest_room.lvl", "-p", dir + "/none/f", "-q", "-t"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Couldn't open " + dir + "/none/f0000.out for write !\n");
    // A prefix that is a folder's name with its slash writes into it.
    r = run_program({FIX + "/harvest_room.lvl", "-p", dir + "/", "-q", "-t"});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(written(dir, "").empty());
}
