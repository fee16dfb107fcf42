// Deep searches: limits past what an 8-byte table entry holds, up to the
// largest limit of 65535, a small stack, and standard output that cannot be
// written. Solutions are replayed on their boards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "hash/tt.h"
#include "run/run.h"
#include "support/run_program.h"
#include "test_search_board.h"

using namespace soko;
using namespace soko_test;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOKO_DEEP_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SOKO_DEEP_ASAN 1
#endif

namespace {

const std::string FIX = FIXTURE_DIR;

// How the program is started: its standard output (a file by default), a
// soft stack limit, a cap on its memory.
struct Start {
    std::string out_path;     // empty: a scratch file
    int out_fd = -1;          // a descriptor to use instead
    rlim_t stack_soft = 0;    // 0: as inherited
    size_t memory_mb = 0;     // 0: no cap
    unsigned alarm_seconds = 0;  // 0: none; else the program is ended by SIGALRM
};

struct Ended {
    std::string out, err;
    int wait_status;
    bool exited(int status) const { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == status; }
};

Ended start_program(const std::vector<std::string> &args, const Start &how = Start()) {
    const std::string out_path = how.out_path.empty() ? scratch_dir() + "/deep_stdout.txt" : how.out_path;
    const std::string err_path = scratch_dir() + "/deep_stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        int fo = how.out_fd >= 0 ? how.out_fd : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fe = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fo < 0 || fe < 0) _exit(127);
        dup2(fo, 1);
        dup2(fe, 2);
        if (how.stack_soft != 0) {
            rlimit r;
            getrlimit(RLIMIT_STACK, &r);
            r.rlim_cur = how.stack_soft;
            if (setrlimit(RLIMIT_STACK, &r) != 0) _exit(126);
        }
        if (how.memory_mb != 0) {
#ifdef SOKO_DEEP_ASAN
            // The address space of an instrumented program cannot be capped;
            // its allocator refuses large requests instead.
            const char *old = getenv("ASAN_OPTIONS");
            std::string options = old ? std::string(old) + ":" : std::string();
            options += "allocator_may_return_null=1:max_allocation_size_mb=" + std::to_string(how.memory_mb);
            setenv("ASAN_OPTIONS", options.c_str(), 1);
#else
            rlimit r;
            getrlimit(RLIMIT_AS, &r);
            r.rlim_cur = static_cast<rlim_t>(how.memory_mb) << 20;
            if (setrlimit(RLIMIT_AS, &r) != 0) _exit(126);
#endif
        }
        if (how.alarm_seconds != 0) alarm(how.alarm_seconds);  // kept across exec
        exec_program(args);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    Ended e{how.out_fd >= 0 || !how.out_path.empty() ? std::string() : read_file(out_path), read_file(err_path),
            wstatus};
    // An instrumented program may add its allocator's warning in front.
    while (e.err.compare(0, 2, "==") == 0) e.err.erase(0, e.err.find('\n') + 1);
    return e;
}

// A corridor one square wide winding through `rows` rows of 124 squares,
// from the man's square at the top left; in the last row a box at box_col
// with its target on its right.
std::string winding_corridor(int rows, int box_col) {
    std::vector<std::string> lines(1, std::string(126, '#'));
    for (int k = 0; k < rows; ++k) {
        std::string row(126, '#');
        const int last = k < rows - 1 ? 124 : box_col + 1;
        for (int c = 1; c <= last; ++c) row[c] = ' ';
        lines.push_back(row);
        if (k < rows - 1) {
            std::string wall(126, '#');
            wall[k % 2 == 0 ? 124 : 1] = ' ';
            lines.push_back(wall);
        }
    }
    lines.push_back(std::string(126, '#'));
    lines[1][1] = '@';
    lines[lines.size() - 2][box_col] = '$';
    lines[lines.size() - 2][box_col + 1] = '.';
    std::string text;
    for (const std::string &l : lines) text += l + "\n";
    return text;
}

// The fewest moves of a board with one box that a single push can solve:
// the man's shortest walk to the square behind the box, and the push.
int fewest_moves_one_push(const std::string &text) {
    EXPECT_EQ(load_prepared(text), 0);
    int box = -1, target = -1;
    for (int s = 0; s < GRID_SIZE; ++s) {
        if (board[s] == CELL_BOX) box = s;
        if (board[s] == CELL_TARGET) target = s;
    }
    const int behind = box - (target - box);
    std::vector<int> dist(GRID_SIZE, -1);
    std::vector<int> queue = {square_index(man_row, man_col)};
    dist[queue[0]] = 0;
    for (size_t i = 0; i < queue.size(); ++i)
        for (int step : {STEP_LEFT, STEP_RIGHT, STEP_UP, STEP_DOWN}) {
            const int n = queue[i] + step;
            if (dist[n] >= 0 || board[n] <= CELL_BOX_ON_TARGET) continue;
            dist[n] = dist[queue[i]] + 1;
            queue.push_back(n);
        }
    return dist[behind] + 1;
}

struct Solved {
    std::string text;
    int moves = -1, pushes = -1;  // as the program reports them
};

Solved solution_of(const std::string &out) {
    Solved s;
    const std::string head = "\nSolution: ";
    const size_t at = out.find(head);
    if (at == std::string::npos) return s;
    const size_t end = out.find(" !\n", at + head.size());
    s.text = out.substr(at + head.size(), end - at - head.size());
    sscanf(out.c_str() + end + 3, "Solved with %d moves and %d pushes !", &s.moves, &s.pushes);
    return s;
}

// The solution replays on the board, solves it, and has the counts reported.
Replay replayed(const std::string &board_text, const Solved &s) {
    EXPECT_EQ(load_prepared(board_text), 0);
    const Replay r = replay(s.text);
    EXPECT_TRUE(r.legal) << s.text;
    EXPECT_TRUE(r.solved) << s.text;
    EXPECT_EQ(r.moves, s.moves);
    EXPECT_EQ(r.pushes, s.pushes);
    return r;
}

// The progress lines (ended by a carriage return) and the other lines of the
// output in order; a progress line is given by its limit column.
std::vector<std::string> output_lines(const std::string &out) {
    std::vector<std::string> lines;
    std::string line;
    for (char ch : out) {
        if (ch == '\r') {
            lines.push_back("limit " + std::to_string(std::atoi(line.substr(24, 6).c_str())));
            line.clear();
        } else if (ch == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += ch;
        }
    }
    return lines;
}

// The switch line stands between the progress lines of limits 511 and 512.
void expect_switch_after_511(const std::string &out) {
    const std::vector<std::string> lines = output_lines(out);
    const std::string wide = "The hash table now uses 16-byte entries, allocating 32 Mbytes for it !";
    size_t at = 0;
    int seen = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == wide) {
            at = i;
            ++seen;
        }
    ASSERT_EQ(seen, 1);
    ASSERT_GT(at, 0u);
    ASSERT_LT(at + 1, lines.size());
    EXPECT_EQ(lines[at - 1], "limit 511");
    EXPECT_EQ(lines[at + 1], "limit 512");
}

// ---- the change of layout in the middle of a deepening ----

// Boards with more positions than a table of 2^8 single-slot buckets holds,
// so that entries are replaced while pushing or moving.
const std::vector<std::vector<std::string>> PRESSED_BOARDS = {
    {"#######", "###  ####", "#     $ #", "# #  #$ #", "# . .#@ #", "#########"},
    {"########", "#      #", "# .**$@#", "#      #", "#####  #", "########"},
    {"####", "# .#", "#  ###", "#*@  #", "#  $ #", "#  ###", "####"},
};

struct Counts {
    int found;
    uint64_t nodes, hits, cutoffs, reused;
    uint32_t used;
    std::string text;
    bool operator==(const Counts &o) const {
        return found == o.found && nodes == o.nodes && hits == o.hits && cutoffs == o.cutoffs &&
               reused == o.reused && used == o.used && text == o.text;
    }
};

enum class Mode { PUSHES, MOVES, PULLS };

// Deepens as the driver does on a small table, turning it wide before
// iteration widen_at (-1: never); the counts after every iteration. A
// harvest ends with the clearing of the last level (its message kept as the
// text) and the research.
std::vector<Counts> deepen_small_table(const std::vector<std::string> &rows, Mode mode, int widen_at) {
    load(rows);
    if (mode == Mode::PULLS) {
        // Pull from the board with every box on a target.
        for (int32_t &cell : board)
            if (cell == CELL_BOX) cell = CELL_FLOOR;
        for (int s = 0; s < GRID_SIZE; ++s)
            if (board[s] == CELL_TARGET) board[s] = CELL_BOX_ON_TARGET;
        boxes_on_target = box_count = target_count;
        compute_start_key();
    }
    if (mode == Mode::PULLS) set_table_sizes(10, 4);  // room for every position
    else set_table_sizes(8, 1);
    EXPECT_EQ(tt_allocate(), 0);
    reserve_search_room(200, 1);
    const int start_row = man_row, start_col = man_col;
    std::vector<Counts> out;
    for (depth = 0; depth < 200; ++depth) {
        if (depth == widen_at) {
            EXPECT_EQ(tt_widen(), 0);
        }
        const uint32_t used = entries_used;
        const uint64_t reused = entries_reused;
        man_row = start_row;
        man_col = start_col;
        int found = 0;
        std::string text;
        solution[solution_size - 1] = 0;
        solution_pos = solution_size - 2;
        if (mode == Mode::PUSHES) {
            found = search_pushes(depth);
            if (found) text = solution + solution_pos + 1;
        } else if (mode == Mode::MOVES) {
            const uint64_t key = hash_key ^ man_keys[square_index(man_row, man_col)];
            tt_visit(depth, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
            found = search_moves(depth);
            for (int i = depth; found && i >= 0; --i) text += move_letters[static_cast<int>(solution[i])];
        } else {
            search_pulls(depth);
        }
        const bool added_nothing = entries_used == used && entries_reused == reused;
        if (mode == Mode::PULLS && added_nothing) {
            testing::internal::CaptureStdout();
            tt_clear_level(depth - 1);
            text = testing::internal::GetCapturedStdout();
            man_row = start_row;
            man_col = start_col;
            search_pulls(depth + 1);
        }
        out.push_back({found, nodes_searched, hash_hits, hash_cutoffs, entries_reused, entries_used, text});
        if (found || added_nothing) break;
    }
    depth = 0;
    return out;
}

}  // namespace

TEST(TableSwitch, DeepeningGoesOnAsIfTheTableHadAlwaysBeenWide) {
    // Every entry keeps its slot and every cursor its place, so the counts
    // of each iteration are those of the 8-byte table throughout.
    for (const auto &rows : PRESSED_BOARDS) {
        for (Mode mode : {Mode::PUSHES, Mode::MOVES, Mode::PULLS}) {
            const std::vector<Counts> narrow = deepen_small_table(rows, mode, -1);
            const std::string label = rows[1] + (mode == Mode::PUSHES ? " pushes" : mode == Mode::MOVES ? " moves" : " pulls");
            ASSERT_GE(narrow.size(), 4u) << label;
            if (mode == Mode::PULLS) {
                EXPECT_EQ(narrow.back().reused, 0u) << label;
                EXPECT_NE(narrow.back().text, "Cleared 0 entries !\n") << label;
            } else {
                EXPECT_GT(narrow.back().reused, 0u) << label;
                EXPECT_EQ(narrow.back().found, 1) << label;
            }
            // In mid-deepening, and before the last iteration (of a harvest:
            // before the clearing and the research).
            for (int at : {static_cast<int>(narrow.size() / 2), static_cast<int>(narrow.size()) - 1}) {
                const std::vector<Counts> switched = deepen_small_table(rows, mode, at);
                ASSERT_EQ(switched.size(), narrow.size()) << label << ' ' << at;
                for (size_t i = 0; i < narrow.size(); ++i)
                    EXPECT_TRUE(switched[i] == narrow[i]) << label << " widened at " << at << ", iteration " << i;
            }
        }
    }
}

TEST(DeepSearch, MovesPast511OnAWindingCorridor) {
    const std::string text = winding_corridor(5, 20);
    const int fewest = fewest_moves_one_push(text);
    ASSERT_EQ(fewest, 519);
    const std::string file = write_file("corridor519.lvl", text);
    const Ended e = start_program({file, "-m", "-t"});
    EXPECT_TRUE(e.exited(0));
    EXPECT_EQ(e.err, "");
    expect_switch_after_511(e.out);
    const Solved s = solution_of(e.out);
    EXPECT_EQ(s.moves, fewest);
    EXPECT_EQ(s.pushes, 1);
    replayed(text, s);
}

TEST(DeepSearch, PushesPast511OnAMicrobanBoard) {
    // Microban II, board 135: 591 pushes.
    const std::string text = read_file(FIX + "/microban2_135.lvl");
    const Ended e = start_program({FIX + "/microban2_135.lvl", "-t"});
    EXPECT_TRUE(e.exited(0));
    EXPECT_EQ(e.err, "");
    expect_switch_after_511(e.out);
    const Solved s = solution_of(e.out);
    EXPECT_EQ(s.pushes, 591);
    replayed(text, s);
}

TEST(DeepSearch, SmallStackIsRaisedForADeepSearch) {
    // 5011 moves one ply each: several times what a stack of 256 KiB holds.
    const std::string text = winding_corridor(41, 12);
    const int fewest = fewest_moves_one_push(text);
    ASSERT_EQ(fewest, 5011);
    const std::string file = write_file("corridor5011.lvl", text);
    Start how;
    how.stack_soft = 256 << 10;
    const Ended e = start_program({file, "-m", "-s", "5000", "-q", "-t"}, how);
    EXPECT_TRUE(e.exited(0)) << e.wait_status;
    EXPECT_EQ(e.err, "");
    const std::string head =
        "Starting search with 5000 moves !\n"
        "The hash table now uses 16-byte entries, allocating 32 Mbytes for it !\n";
    EXPECT_EQ(e.out.substr(0, head.size()), head);
    const Solved s = solution_of(e.out);
    EXPECT_EQ(s.moves, fewest);
    replayed(text, s);
}

TEST(DeepSearch, WideTableThatCannotBeAllocatedEndsTheRun) {
    // 512 MiB of 8-byte entries fit under the cap, the 1 GiB of wide ones not.
    const std::string file = write_file("one_push.lvl", "#####\n#@$.#\n#####\n");
    const std::string head =
        "The hash table can store 67108864 positions, allocating 512 Mbytes for it !\n"
        "An upper bound for the number of possible box configurations are 2 !\n"
        "An upper bound for the number of possible configurations are 4 !\n"
        "Starting search with 600 moves !\n\n";
    const std::string statistics =
        "Hit 0 old, got 0 cutoffs and 0 researches !\n"
        "Locked block formation testing caused cutoff 0 times !\n";
    Start how;
    how.memory_mb = 900;
    struct Case {
        std::vector<std::string> mode;
        std::string header, refusal;
    } cases[] = {
        {{}, "  Time used (Time diff) Pushes Nodes      Inhash    Reused\n",
         "Cannot search with more than 511 pushes !\n"},
        {{"-m"}, "  Time used (Time diff) Moves  Nodes      Inhash    Reused\n",
         "Cannot search with more than 511 moves !\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {file, "-x", "24", "-s", "600", "-h"};
        args.insert(args.end(), c.mode.begin(), c.mode.end());
        std::vector<std::string> timed = args;
        args.push_back("-t");
        Ended e = start_program(args, how);
        EXPECT_TRUE(e.exited(1)) << e.wait_status;
        EXPECT_EQ(e.err, "Not enough memory ! (error from calloc)\n" + c.refusal);
        EXPECT_EQ(e.out, head + c.header + statistics);
        // Without -t the time follows the statistics.
        e = start_program(timed, how);
        EXPECT_TRUE(e.exited(1)) << e.wait_status;
        ASSERT_GT(e.out.size(), head.size() + c.header.size() + statistics.size());
        const std::string tail = e.out.substr(head.size() + c.header.size() + statistics.size());
        EXPECT_EQ(tail.compare(0, 7, "Clock: "), 0) << tail;
        EXPECT_NE(tail.find(", Time used: "), std::string::npos) << tail;
    }
    // A harvest past 256 pulls: no board is written.
    const std::string dir = scratch_dir() + "/no_wide_harvest";
    mkdir(dir.c_str(), 0700);
    const Ended e = start_program({FIX + "/harvest_snake255.lvl", "-x", "24", "-p", dir + "/f", "-q", "-t", "-h"}, how);
    EXPECT_TRUE(e.exited(1)) << e.wait_status;
    EXPECT_EQ(e.err, "Not enough memory ! (error from calloc)\nCannot search with more than 256 pulls !\n");
    EXPECT_EQ(e.out.compare(0, 9, "Searched "), 0) << e.out;
    EXPECT_NE(e.out.find(" hash entries !\nHit "), std::string::npos) << e.out;
    EXPECT_EQ(read_file(dir + "/f0000.out"), "");
}

// The driver in-process, at the largest limit and one past it.
TEST(DeepSearch, LimitOf65535IsSearchedAndOnePastIsRefused) {
    struct Case {
        int pushes_mode;
        const char *refusal;
    } cases[] = {
        {1, "Cannot search with more than 65535 pushes !\n"},
        {0, "Cannot search with more than 65535 moves !\n"},
    };
    for (const Case &c : cases) {
        load({"#####", "#@$.#", "#####"});
        depth = 65534;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(run_deepening(0, c.pushes_mode, 0, 0, 1), 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "The hash table now uses 16-byte entries, allocating 8 Mbytes for it !\n"
                  "\nSolution: R !\nSolved with 1 moves and 1 pushes !\n");
        EXPECT_EQ(err, "");
        EXPECT_EQ(wide_entries, 1);

        load({"#####", "#@$.#", "#####"});  // the moves search leaves the board solved
        depth = 65535;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(run_deepening(0, c.pushes_mode, 0, 0, 1), 1);
        err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(err, c.refusal);
    }
}

TEST(Output, FullStandardOutputIsAnError) {
    struct stat st;
    if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full";
    const std::string dir = scratch_dir() + "/full_harvest";
    mkdir(dir.c_str(), 0700);
    const std::vector<std::vector<std::string>> cases = {
        {"simple.lvl"},                       // fails at the first progress line
        {"simple.lvl", "-q", "-t"},           // fails at the end
        {"simple.lvl", "-m", "-q", "-t"},
        {"simple.lvl", "-d"},
        {"simple.lvl", "-c", "simple.lvl"},
        {"harvest_corridor.lvl", "-p", dir + "/f", "-q", "-t"},
        {"simple.lvl", "-s", "600", "-q", "-t"},  // the switch line alone
    };
    for (const auto &args : cases) {
        std::vector<std::string> full;
        for (const std::string &a : args) {
            const bool fixture = a.find('/') == std::string::npos && a.find('.') != std::string::npos;
            full.push_back(fixture ? FIX + "/" + a : a);
        }
        Start how;
        how.out_path = "/dev/full";
        const Ended e = start_program(full, how);
        EXPECT_TRUE(e.exited(1)) << args.back() << ' ' << e.wait_status;
        EXPECT_EQ(e.err, "Couldn't write to standard output !\n") << args.back();
    }
}

TEST(Output, ClosedPipeEndsTheProgramBySignal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    Start how;
    how.out_fd = fds[1];
    const Ended e = start_program({FIX + "/simple.lvl", "-t"}, how);
    close(fds[1]);
    EXPECT_TRUE(WIFSIGNALED(e.wait_status)) << e.wait_status;
    if (WIFSIGNALED(e.wait_status)) {
        EXPECT_EQ(WTERMSIG(e.wait_status), SIGPIPE);
    }
    EXPECT_EQ(e.err, "");
}

// ---- memory that runs out ----

// n corridors joined in a zigzag, each with a box to push d squares to its
// target at the other end, and above them a row of `held` boxes on targets
// against the wall, which never move but widen every matching. Through a
// corridor the man pushes its box to the end, steps two squares down into
// the next and pushes that box back: n * d pushes, and n * d + 2 * (n - 1)
// moves, as the man must walk down through each of the n - 1 joints.
std::string zigzag(int n, int d, int held) {
    const int a = 2, b = a + 1 + d, width = std::max(b + 2, held + 2);
    std::vector<std::string> g(2 * n + 2, std::string(width, '#'));
    for (int c = 1; c <= held; ++c) g[1][c] = '*';
    for (int i = 0; i < n; ++i) {
        std::string &row = g[2 * i + 2];
        if (i % 2 == 0) {
            for (int c = a; c <= b; ++c) row[c] = ' ';
            row[a + 1] = '$';
            row[b] = '.';
            if (i + 1 < n) g[2 * i + 3][b - 1] = ' ';
        } else {
            for (int c = a - 1; c < b; ++c) row[c] = ' ';
            row[b - 2] = '$';
            row[a - 1] = '.';
            if (i + 1 < n) g[2 * i + 3][a] = ' ';
        }
    }
    g[2][a] = '@';
    std::string text;
    for (const std::string &l : g) text += l + "\n";
    return text;
}

TEST(MemoryCap, EveryRunEndsSolvedOrRefusedNeverUnsolvable) {
    // Deep boards under caps from far too little to enough: each run either
    // finds the optimum or stops with status 1 and a message; a store that
    // failed never turns into a verdict.
    const std::string zig = zigzag(12, 60, 120);
    const std::string corridor = winding_corridor(5, 20);
    struct Case {
        std::string text;
        std::vector<std::string> options;
        int moves, pushes;  // -1: not fixed
    } cases[] = {
        {zig, {"-a"}, -1, 720},
        {zig, {"-a", "-m"}, 720 + 2 * 11, 720},
        {read_file(FIX + "/microban2_135.lvl"), {}, -1, 591},
        {corridor, {"-m"}, fewest_moves_one_push(corridor), 1},
    };
    for (const Case &c : cases) {
        const std::string file = write_file("capped.lvl", c.text);
        int solved = 0, refused = 0;
#ifdef SOKO_DEEP_ASAN
        // Instrumented runs are many times slower and their caps bound each
        // allocation only: fewer caps say as much.
        const size_t step = 1;
#else
        const size_t step = 6;
#endif
        for (size_t cap = 6; cap <= 400; cap += cap / step) {
            std::vector<std::string> args = {file, "-x", "12", "-q", "-t"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            Start how;
            how.memory_mb = cap;
            const Ended e = start_program(args, how);
            if (e.exited(127)) continue;  // too little even to load the program
            const std::string label = c.options.empty() ? std::string("plain") : c.options.back();
            const std::string at = label + " under " + std::to_string(cap) + " MB";
            EXPECT_EQ(e.out.find("can NOT"), std::string::npos) << at;
            if (e.exited(0)) {
                ++solved;
                const Solved s = solution_of(e.out);
                EXPECT_EQ(s.pushes, c.pushes) << at;
                if (c.moves >= 0) {
                    EXPECT_EQ(s.moves, c.moves) << at;
                }
                replayed(c.text, s);
            } else {
                ++refused;
                EXPECT_TRUE(e.exited(1)) << at << ' ' << e.wait_status;
                EXPECT_NE(e.err.find("Not enough memory ! (error from calloc)\n"), std::string::npos) << at;
                EXPECT_EQ(e.out.find("Solved"), std::string::npos) << at;
            }
        }
        EXPECT_GT(solved, 0);
#ifndef SOKO_DEEP_ASAN
        EXPECT_GT(refused, 0);
#endif
    }
}

TEST(Output, BoardOfMinusBIsWrittenBeforeTheSearchEvenWhenQuiet) {
    // A search that would run for hours, stopped from outside: the board is
    // in the output already.
    const std::string text =
        "##########\n#@       #\n# $ $ $  #\n# $ $ $  #\n#        #\n#   .... #\n#   ..   #\n##########\n";
    const std::string file = write_file("long_search.lvl", text);
    Start how;
    how.alarm_seconds = 1;
    const Ended e = start_program({file, "-b", "-q", "-t"}, how);
    ASSERT_TRUE(WIFSIGNALED(e.wait_status)) << e.wait_status << e.out;
    EXPECT_EQ(WTERMSIG(e.wait_status), SIGALRM);
    // Each row with its number, then the column numbers' last digits.
    std::string board;
    size_t width = 0;
    int row = 0;
    for (size_t at = 0; at < text.size(); ++row) {
        const size_t end = text.find('\n', at);
        board += text.substr(at, end - at) + " " + std::to_string(row) + "\n";
        width = end - at;
        at = end + 1;
    }
    for (size_t c = 0; c < width; ++c) board += static_cast<char>('0' + c % 10);
    board += "\n";
    EXPECT_EQ(e.out, board);
}

TEST(Output, StartUpLinesAreWrittenBeforeAFirstIterationThatIsStopped) {
    // Started at 30 pushes, the first iteration runs for hours; stopped from
    // outside with the output in a file, the lines before it are there.
    const std::string file = write_file(
        "long_first.lvl", "##########\n#@       #\n# $ $ $  #\n# $ $ $  #\n#        #\n#   .... #\n#   ..   #\n##########\n");
    Start how;
    how.alarm_seconds = 1;
    const Ended e = start_program({file, "-s", "30", "-t"}, how);
    ASSERT_TRUE(WIFSIGNALED(e.wait_status)) << e.wait_status << e.out;
    EXPECT_EQ(WTERMSIG(e.wait_status), SIGALRM);
    // C(30, 6) placements of the boxes on the squares they may stand on,
    // each with 42 free squares for the man.
    EXPECT_EQ(e.out,
              "The hash table can store 2097152 positions, allocating 16 Mbytes for it !\n"
              "An upper bound for the number of possible box configurations are 593775 !\n"
              "An upper bound for the number of possible configurations are 24938550 !\n"
              "Starting search with 30 moves !\n"
              "\n"
              "  Time used (Time diff) Pushes Nodes      Inhash    Reused\n");
}

TEST(MemoryCap, DefaultTableStartsAndSolvesUnder150MB) {
    // The table of 16 MiB and little else at the start; with -a the stores
    // fit what the cap leaves, and the optima stay: 21 pushes, 52 moves.
    const std::string file = FIX + "/microban_sample.levels";
    for (bool moves : {false, true}) {
        for (bool bounded : {false, true}) {
            std::vector<std::string> args = {file, "13", "-q", "-t"};
            if (bounded) args.push_back("-a");
            if (moves) args.push_back("-m");
            Start how;
            how.memory_mb = 146;
            const Ended e = start_program(args, how);
            const std::string label = std::string(bounded ? "-a " : "") + (moves ? "-m" : "pushes");
            EXPECT_TRUE(e.exited(0)) << label << ' ' << e.wait_status << e.err;
            EXPECT_EQ(e.err, "") << label;
            const Solved s = solution_of(e.out);
            EXPECT_EQ(moves ? s.moves : s.pushes, moves ? 52 : 21) << label;
        }
    }
}
