// The pruned searches on several processors (-j), run as the program: the
// optima of one processor in both modes with solutions that replay, the option's
// messages, the statistics of the threads, and no worker left after a
// signal in the middle of an iteration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "board/prepare.h"
#include "board/reader.h"
#include "hash/tt.h"
#include "run/run.h"
#include "bound/bound.h"
#include "bound/fringe.h"
#include "bound/parallel.h"
#include "bound/perimeter.h"
#include "support/run_program.h"
#include "test_search_board.h"

using namespace soko;
using namespace soko_test;

namespace {

int processors() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : static_cast<int>(n);
}

// What follows "prefix" up to the end of its line, "" when no line has it.
std::string line_after(const std::string &text, const std::string &prefix) {
    const size_t at = text.find(prefix);
    if (at == std::string::npos) return "";
    const size_t from = at + prefix.size();
    return text.substr(from, text.find('\n', from) - from);
}

// The board of a level file as the start-up prepares it, with its keys.
void load_level(const std::string &path, long number) {
    std::memset(board, 0, sizeof board);
    std::memset(box_allowed, 0, sizeof box_allowed);
    std::memset(man_dist, 0, sizeof man_dist);
    ASSERT_EQ(read_board(path.c_str(), number), 0);
    floor_count -= prune_unreachable(0);
    shift_board(0);
    box_count_less_one = box_count - 1;
    mark_box_allowed();
    ready_search();
}

const std::string SAMPLE = std::string(FIXTURE_DIR) + "/microban_sample.levels";

}  // namespace

TEST(ParallelSearch, OptimaOfOneProcessorWithSolutionsThatReplay) {
    // Fewest pushes and fewest moves from the table of optimal solutions
    // published for the collection.
    const struct Case {
        long board;
        int pushes, moves;
    } cases[] = {
        {1, 8, 33},   {3, 13, 41},  {6, 29, 107},  {10, 21, 89},  {13, 21, 52},  {29, 22, 104},
        {47, 22, 83}, {62, 30, 64}, {65, 41, 138}, {91, 14, 45},  {107, 10, 38}, {119, 18, 131},
        {129, 22, 99}, {149, 35, 94}, {26, 10, 41}, {70, 26, 78},
    };
    for (const bool moves : {false, true}) {
        for (int threads : {1, 2, 8}) {
            threads = std::min(threads, processors());
            for (const Case &c : cases) {
                const std::string number = std::to_string(c.board);
                const std::string what = number + (moves ? " -m" : "") + " -j " + std::to_string(threads);
                std::vector<std::string> args = {SAMPLE, number, "-a", "-q", "-t"};
                if (moves) args.push_back("-m");
                std::vector<std::string> with = args;
                with.insert(with.end(), {"-j", std::to_string(threads)});
                const RunResult r = run_program(with);
                ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
                EXPECT_EQ(r.err, "");
                const std::string text = line_after(r.out, "Solution: ");
                ASSERT_GT(text.size(), 2u) << what << "\n" << r.out;
                load_level(SAMPLE, c.board);
                const Replay played = replay(text.substr(0, text.size() - 2));  // less " !"
                EXPECT_TRUE(played.legal && played.solved) << what << ": " << text;
                EXPECT_EQ(moves ? played.moves : played.pushes, moves ? c.moves : c.pushes) << what;
                EXPECT_EQ(line_after(r.out, "Solved with "),
                          std::to_string(played.moves) + " moves and " + std::to_string(played.pushes) + " pushes !");
                // One processor is the search without the option, to the byte.
                if (threads == 1) {
                    EXPECT_EQ(r.out, run_program(args).out) << what;
                }
            }
        }
    }
}

TEST(ParallelSearch, APerimeterBuiltBeforeTheWorkersSearchedKeepsTheOptima) {
    // Boards of some 30,000 to 100,000 nodes: the perimeter is built in
    // the process that runs the fringe and splits the iterations, and the
    // workers cut by it. The fewest pushes are those of the published
    // table.
    const std::string levels = std::string(FIXTURE_DIR) + "/microban_perimeter.levels";
    const struct Case {
        long board;
        int pushes;
    } cases[] = {{112, 94}, {122, 90}, {138, 54}};
    for (const Case &c : cases) {
        const std::string number = std::to_string(c.board);
        const RunResult r = run_program({levels, number, "-a", "-q", "-t", "-h", "-j", "2"});
        ASSERT_EQ(r.status, 0) << number << "\n" << r.err;
        EXPECT_NE(r.out.find("The perimeter holds "), std::string::npos) << number;
        const std::string text = line_after(r.out, "Solution: ");
        ASSERT_GT(text.size(), 2u) << number << "\n" << r.out;
        load_level(levels, c.board);
        const Replay played = replay(text.substr(0, text.size() - 2));
        EXPECT_TRUE(played.legal && played.solved) << number;
        EXPECT_EQ(played.pushes, c.pushes) << number;
    }
}

// The deepening of the driver with -a and search_threads workers, in the
// moves or the pushes mode, from the board as loaded: the solution's text,
// "" when none was found.
std::string parallel_run(bool moves) {
    pushes_mode = moves ? 0 : 1;
    pulls_mode = 0;
    bound_mode = 1;
    depth = 0;
    EXPECT_EQ(bound_start(), 0);
    if (bound_first_depth() != 0) return "";
    const int start_row = man_row, start_col = man_col;
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(reserve_search_room(depth, moves ? 0 : 1), 0);
        man_row = start_row;
        man_col = start_col;
        const uint32_t used = entries_used;
        const uint64_t reused = entries_reused;
        int found;
        if (moves) {
            const uint64_t key = hash_key ^ man_keys[square_index(man_row, man_col)];
            tt_visit(depth, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
            std::memset(solution, 0xFF, static_cast<size_t>(depth) + 1);
            found = search_parallel_moves(depth);
        } else {
            solution[solution_size - 1] = 0;
            solution_pos = solution_size - 2;
            found = search_parallel_pushes(depth);
        }
        EXPECT_GE(found, 0);
        if (found != 0 && moves) {
            std::string text;
            for (int j = depth; j >= 0 && static_cast<unsigned char>(solution[j]) != 0xFF; --j)
                text += move_letters[static_cast<int>(solution[j])];
            return text;
        }
        if (found != 0) {
            // The man on the square of the first push: his walk there.
            const int push_row = man_row, push_col = man_col;
            man_row = norm_row = start_row;
            man_col = norm_col = start_col;
            normalise_man(board, last_row, last_col, &norm_row, &norm_col);
            trace_walk(push_row, push_col);
            return std::string(solution + solution_pos + 1);
        }
        if (bound_next_depth(entries_used == used && entries_reused == reused) != 0) break;
    }
    return "";
}

// Boards of the sample whose split iterations the pushes mode's tests
// vary, with their fewest pushes from the table of optimal solutions.
const struct PushesCase {
    long board;
    int pushes;
} SPLIT_CASES[] = {{6, 29}, {10, 21}, {29, 22}, {62, 30}, {65, 41}, {119, 18}, {129, 22}, {149, 35}};

// The pushes mode's deepening on a board of levels with search_threads
// workers says nothing, and its solution replays with the fewest pushes.
void expect_fewest_pushes(const std::string &levels, long board, int pushes, const std::string &what) {
    load_level(levels, board);
    testing::internal::CaptureStdout();
    const std::string text = parallel_run(false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << what;
    load_level(levels, board);
    const Replay played = replay(text);
    EXPECT_TRUE(played.legal && played.solved) << what << ": " << text;
    EXPECT_EQ(played.pushes, pushes) << what;
}

TEST(ParallelSearch, ThePushesModeSplitsTheFringesNodesOnceAnIterationGrowsLong) {
    if (processors() < 2) GTEST_SKIP() << "one processor";
    // The fringe stops after a node, a few dozen or a few hundred of an
    // iteration: the workers grow it together from the nodes it left
    // waiting (with 8 of them, most are dealt few or none and take nodes
    // from the others), or search depth first below them, in that
    // iteration and the later ones; a solution found below one of them
    // follows the fringe's pushes to it. Fewest pushes from the table of
    // optimal solutions.
    const uint64_t split_nodes = fringe_split_nodes;
    for (const bool crew : {true, false}) {
        fringe_crew = crew;
        for (const int threads : {2, 8}) {
            search_threads = std::min(threads, processors());
            for (const uint64_t nodes : {uint64_t{1}, uint64_t{40}, uint64_t{300}}) {
                fringe_split_nodes = nodes;
                for (const PushesCase &c : SPLIT_CASES)
                    expect_fewest_pushes(SAMPLE, c.board, c.pushes,
                                         std::to_string(c.board) + ", " + std::to_string(nodes) + " nodes, " +
                                             std::to_string(search_threads) + " threads" + (crew ? ", crew" : ""));
            }
        }
    }
    fringe_crew = true;
    fringe_split_nodes = split_nodes;
    search_threads = 1;
}

TEST(ParallelSearch, ACrewWhoseFringeFillsLeavesTheRestToTheSplit) {
    if (processors() < 2) GTEST_SKIP() << "one processor";
    // A fringe of 40,000 bytes (some 550 nodes) stopped after its first
    // node: the crew fills it, says so once, and the split from the start
    // searches that iteration again and the later ones. Fewest pushes from
    // the table of optimal solutions.
    const uint64_t split_nodes = fringe_split_nodes;
    fringe_split_nodes = 1;
    search_threads = 2;
    fringe_detail::set_fringe_bytes(40000);
    int filled = 0;
    for (const PushesCase &c : SPLIT_CASES) {
        load_level(SAMPLE, c.board);
        testing::internal::CaptureStdout();
        const std::string text = parallel_run(false);
        const std::string said = testing::internal::GetCapturedStdout();
        if (!said.empty()) {
            EXPECT_EQ(said, "The fringe is full, going on depth first !\n") << c.board;
            ++filled;
        }
        load_level(SAMPLE, c.board);
        const Replay played = replay(text);
        EXPECT_TRUE(played.legal && played.solved) << c.board << ": " << text;
        EXPECT_EQ(played.pushes, c.pushes) << c.board;
    }
    EXPECT_GE(filled, 3);
    fringe_detail::set_fringe_bytes(0);
    fringe_split_nodes = split_nodes;
    search_threads = 1;
}

TEST(ParallelSearch, TheTasksThatSearchedMostAreExpandedByTheFringe) {
    if (processors() < 2) GTEST_SKIP() << "one processor";
    // From the second split iteration on, the tasks that searched the most
    // nodes in the one before are expanded in this process, their
    // children within the limit tasks in their place (and so on for a few
    // of theirs): nothing below an expanded node is lost, and a solution
    // found below one of its children still follows the fringe's pushes.
    // Fewest pushes from the table of optimal solutions.
    const uint64_t split_nodes = fringe_split_nodes;
    const uint64_t expanded = large_tasks_expanded;
    fringe_split_nodes = 1;
    fringe_crew = false;
    for (const int threads : {2, 8}) {
        search_threads = std::min(threads, processors());
        for (const PushesCase &c : SPLIT_CASES)
            expect_fewest_pushes(SAMPLE, c.board, c.pushes,
                                 std::to_string(c.board) + ", " + std::to_string(search_threads) + " threads");
        // A board of many split iterations.
        expect_fewest_pushes(std::string(FIXTURE_DIR) + "/microban_split.levels", 123, 101,
                             "123, " + std::to_string(search_threads) + " threads");
    }
    EXPECT_GT(large_tasks_expanded, expanded + 16);
    fringe_crew = true;
    fringe_split_nodes = split_nodes;
    search_threads = 1;
}

TEST(ParallelSearch, ThePerimeterGrowsWhileTheWorkersSearch) {
    if (processors() < 2) GTEST_SKIP() << "one processor";
    // The perimeter is built from the first iteration on and every
    // iteration after the first node is split: it grows in this process
    // while the workers search with the one they were forked with, a few
    // positions to thousands at a time. Fewest pushes from the table of
    // optimal solutions.
    const uint64_t split_nodes = fringe_split_nodes;
    const uint64_t first_nodes = bound_detail::perimeter_first_nodes;
    fringe_split_nodes = 1;
    fringe_crew = false;
    bound_detail::perimeter_first_nodes = 0;
    search_threads = 2;
    int grown = 0;
    for (const uint64_t least : {uint64_t{30}, uint64_t{3000}}) {
        bound_detail::perimeter_least = least;
        for (const PushesCase &c : SPLIT_CASES) {
            expect_fewest_pushes(SAMPLE, c.board, c.pushes, std::to_string(c.board) + ", " + std::to_string(least) + " positions");
            grown += bound_detail::perimeter_defer && bound_detail::perimeter_positions > 0;
        }
    }
    EXPECT_GT(grown, 8);
    fringe_crew = true;
    fringe_split_nodes = split_nodes;
    bound_detail::perimeter_first_nodes = first_nodes;
    bound_detail::perimeter_least = 0;
    search_threads = 1;
}

TEST(ParallelSearch, TheMovesModeSplitsOnceTheFringeIsFull) {
    if (processors() < 2) GTEST_SKIP() << "one processor";
    // The fringe serves the moves mode's iterations while it has room; no
    // room for it, or room for a few hundred nodes, leaves every iteration,
    // or those from a later one on, to the split. Fewest moves from the
    // table of optimal solutions.
    const struct Case {
        long board;
        int moves;
    } cases[] = {{6, 107}, {62, 64}, {65, 138}, {129, 99}, {149, 94}};
    search_threads = 2;
    for (const size_t bytes : {size_t{100}, size_t{20000}}) {
        for (const Case &c : cases) {
            fringe_detail::set_fringe_bytes(bytes);
            load_level(SAMPLE, c.board);
            testing::internal::CaptureStdout();
            const std::string text = parallel_run(true);
            const std::string said = testing::internal::GetCapturedStdout();
            EXPECT_EQ(said, bytes < 1000 ? "" : "The fringe is full, going on depth first !\n")
                << c.board << ", " << bytes << " bytes";
            load_level(SAMPLE, c.board);
            const Replay played = replay(text);
            EXPECT_TRUE(played.legal && played.solved) << c.board << ", " << bytes << " bytes: " << text;
            EXPECT_EQ(played.moves, c.moves) << c.board << ", " << bytes << " bytes";
        }
    }
    fringe_detail::set_fringe_bytes(0);
    search_threads = 1;
}

TEST(ParallelSearch, TheSharedTableGrowsIntoTheFringesRoom) {
    if (processors() < 2) GTEST_SKIP() << "one processor";
    // A shared table of 2^4 buckets of 4 (512 bytes): once the moves mode's
    // fringe of 20,000 bytes is full and given back, the table grows to the
    // largest size whose 16-byte form fits in both (2^8 buckets: 16,384 of
    // some 20,500 bytes) and stays shared.
    load_level(SAMPLE, 129);
    const int bits = hashbits;
    const unsigned long slots = lsize;
    search_threads = 2;
    fringe_detail::set_fringe_bytes(20000);
    load_level(SAMPLE, 129);
    set_table_sizes(4, 4);
    ASSERT_EQ(tt_allocate(), 0);
    testing::internal::CaptureStdout();
    const std::string text = parallel_run(true);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(hashbits, 8);
    load_level(SAMPLE, 129);
    const Replay played = replay(text);
    EXPECT_TRUE(played.legal && played.solved) << text;
    EXPECT_EQ(played.moves, 99);
    fringe_detail::set_fringe_bytes(0);
    search_threads = 1;
    set_table_sizes(bits, slots);
    ASSERT_EQ(tt_allocate(), 0);
}

TEST(ParallelSearch, AnUnsolvableBoardIsProvedSo) {
    if (processors() < 2) GTEST_SKIP() << "one processor";
    // The man can push only the left box, which then stands against the
    // right one; the bound (4) says nothing of that.
    const std::string corridor = write_file("corridor.lvl", "#########\n#.@$ $ .#\n#########\n");
    for (const char *mode : {"-a", "-m"}) {
        const RunResult r = run_program({corridor, "-a", mode, "-q", "-t", "-j", "2"});
        EXPECT_EQ(r.out, "***** This map can NOT be solved ! *****\n") << mode;
        EXPECT_EQ(r.err, "") << mode;
        EXPECT_EQ(r.status, 0) << mode;
    }
}

TEST(ParallelSearch, EveryLimitHasTheParityOfTheSolutions) {
    // Each push takes one box to a square of the other colour, so with every
    // target filled at the end a solution's pushes are even here. The split
    // iterations cut positions at the last ply at the limit + 1, which used
    // to make the next limit odd (17, an iteration for nothing).
    const std::string cross = write_file("cross.lvl",
                                         "  ####\n  #  #\n  #  ####\n###$.$  #\n#  .@.  #\n#  $.$###\n"
                                         "####  #\n   #  #\n   ####\n");
    for (const char *threads : {"1", "2"}) {
        const RunResult r = run_program({cross, "-a", "-t", "-j", threads});
        ASSERT_EQ(r.status, 0) << r.err;
        // The progress lines, each written over the last: time, its
        // difference, the limit, nodes and the table's two counters.
        const size_t from = r.out.find("Reused\n"), to = r.out.find("\nSolution: ");
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << r.out;
        std::istringstream fields(r.out.substr(from + 7, to - from - 7));
        std::vector<int> limits;
        std::string field;
        for (int i = 0; fields >> field; ++i)
            if (i % 6 == 2) limits.push_back(std::stoi(field));
        ASSERT_FALSE(limits.empty()) << r.out;
        for (const int limit : limits) EXPECT_EQ(limit % 2, 0) << "-j " << threads << "\n" << r.out;
        EXPECT_EQ(limits.back(), 20) << r.out;
        const std::string text = line_after(r.out, "Solution: ");
        ASSERT_GT(text.size(), 2u) << r.out;
        load_level(cross, -1);
        const Replay played = replay(text.substr(0, text.size() - 2));
        EXPECT_TRUE(played.legal && played.solved) << text;
        EXPECT_EQ(played.pushes, 20);
    }
}

TEST(ParallelSearch, StatisticsSayWhatEachThreadDid) {
    if (processors() < 2) GTEST_SKIP() << "one processor";
    // A board whose iterations outgrow the fringe of this process: the
    // workers search the rest.
    const std::string levels = std::string(FIXTURE_DIR) + "/microban_split.levels";
    const RunResult r = run_program({levels, "123", "-a", "-j", "2", "-q", "-t", "-h"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(line_after(r.out, "Split "), "");
    EXPECT_NE(line_after(r.out, "positions among 2 threads in "), "") << r.out;
    EXPECT_NE(line_after(r.out, " seconds, searching for "), "") << r.out;
    unsigned long total = 0, sum = 0;
    ASSERT_EQ(sscanf(line_after(r.out, "Searched ").c_str(), "%lu", &total), 1) << r.out;
    for (int w = 1; w <= 2; ++w) {
        unsigned long nodes = 0, positions = 0;
        const std::string line = line_after(r.out, "Thread " + std::to_string(w) + " searched ");
        ASSERT_EQ(sscanf(line.c_str(), "%lu nodes of %lu positions, idle for", &nodes, &positions), 2) << r.out;
        EXPECT_NE(line.find(" seconds !"), std::string::npos) << line;
        sum += nodes;
    }
    EXPECT_EQ(line_after(r.out, "Thread 3 "), "");
    // The rest are the nodes of the positions the iterations were split into.
    EXPECT_LE(sum, total);
    EXPECT_GT(sum, 0u);
    const std::string text = line_after(r.out, "Solution: ");
    ASSERT_GT(text.size(), 2u) << r.out;
    load_level(levels, 123);
    const Replay played = replay(text.substr(0, text.size() - 2));
    EXPECT_TRUE(played.legal && played.solved) << text;
    EXPECT_EQ(played.pushes, 101);
}

TEST(ParallelOption, IgnoredOutsideThePrunedSearches) {
    if (processors() < 2) GTEST_SKIP() << "one processor";
    const struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{SAMPLE, "65", "-q", "-t"}, "Option -j is ignored without -a !\n"},
        {{SAMPLE, "3", "-q", "-t", "-m"}, "Option -j is ignored without -a !\n"},
        {{"harvest_corridor.lvl", "-q", "-t", "-a", "-p", scratch_dir() + "/far"},
         "Option -a is ignored with -p !\nOption -j is ignored with -p !\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> with;
        with.insert(with.end(), c.args.begin(), c.args.end());
        const RunResult without = run_program(with);
        with.push_back("-j2");
        const RunResult r = run_program(with);
        EXPECT_EQ(r.err, c.message) << c.args[1];
        EXPECT_EQ(r.out, without.out);
        EXPECT_EQ(r.status, 0);
    }
}

TEST(ParallelSearch, ASignalInAnIterationLeavesNoWorker) {
    if (processors() < 2) GTEST_SKIP() << "one processor";
    // The workers of a solver that dies come to this process, which waits
    // for them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::string slow = std::string(FIXTURE_DIR) + "/microban_144.levels";
    // In the moves mode the workers start once the fringe is full, early
    // with the least budget.
    const std::vector<std::vector<std::string>> runs = {
        {slow, "144", "-a", "-j", "2", "-q"},
        {slow, "144", "-a", "-m", "-x", "10", "-l", "1", "-j", "2", "-q"},
    };
    for (const std::vector<std::string> &args : runs) {
        for (int sig : {SIGINT, SIGTERM, SIGALRM}) {
            const pid_t pid = fork();
            if (pid == 0) {
                setpgid(0, 0);
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                exec_program(args);
            }
            setpgid(pid, pid);
            // The workers exist only during an iteration; in the moves mode
            // they start after a few seconds, many more under a sanitizer.
            const std::string children = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
            bool working = false;
            for (int i = 0; i < 18000 && !working; ++i) {
                usleep(10000);
                FILE *f = fopen(children.c_str(), "r");
                if (f == nullptr) continue;
                int child;
                working = fscanf(f, "%d", &child) == 1;
                fclose(f);
            }
            if (!working) {
                // Nothing may outlive the test: the solver holds its output.
                kill(-pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                FAIL() << "no worker started (" << args[3] << ")";
            }
            kill(pid, sig);
            int status;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
            // Every worker ends with it, in the middle of its task.
            int left = 1, workers = 0;
            for (int i = 0; i < 500 && left > 0; ++i) {
                pid_t worker;
                while ((worker = waitpid(-pid, &status, WNOHANG)) > 0) {
                    ++workers;
                    // Killed with it, or, when forked or done just as it died,
                    // ended by itself.
                    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
                    EXPECT_TRUE(killed || WIFEXITED(status)) << args[3] << ", signal " << sig << ": " << status;
                }
                left = kill(-pid, 0) == 0 ? 1 : 0;
                if (left > 0) usleep(10000);
            }
            EXPECT_EQ(left, 0) << "a worker outlived the solver (" << args[3] << ", signal " << sig << ")";
            EXPECT_EQ(errno, ESRCH);
            EXPECT_GT(workers, 0);
        }
    }
}
