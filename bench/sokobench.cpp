// Benchmark: runs the solver on a fixed set of boards in the pushes mode and
// the moves mode, plain and pruned with the lower bound (-a), and prints pushes, moves, nodes, seconds (wall clock and
// processor), nodes per second (wall clock) and the peak resident memory of
// each run, with a total per mode. The
// optimal counts are checked when a table of them stands beside the level
// file.
//
//     sokobench [-r RUNS] [-p BOARDS] [-m BOARDS] [-P BOARDS] [-M BOARDS] [PROGRAM ...]
//
// -r runs every board RUNS times and reports the median time (and the
// largest peak memory); -p and -m replace the board lists of the two modes,
// -P and -M those of the two modes with -a (comma-separated numbers, "-" for
// none). With several programs the runs
// alternate between them, so a busy machine slows all alike, each board gets
// one line per program with its speed relative to the first, and a program
// whose output differs from the first one's counts as a failure.
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Result {
    bool ok = false;
    int pushes = 0;
    int moves = 0;
    unsigned long long nodes = 0;
    double seconds = 0;  // wall clock
    double cpu = 0;      // user and system time of the run
    long peak_kib = 0;  // largest resident set of the run
    std::string output;
};

bool readable(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

// Runs the program with its standard output and error in one pipe, and takes
// the run's own resource use from wait4.
Result solve(const std::string &program, const std::string &levels, int board, bool moves_mode,
             bool bounded) {
    Result r;
    const std::string number = std::to_string(board);
    std::vector<const char *> args = {program.c_str(), levels.c_str(), number.c_str(), "-t", "-q",
                                      "-h"};
    if (moves_mode) args.push_back("-m");
    if (bounded) args.push_back("-a");
    args.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return r;
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(program.c_str(), const_cast<char *const *>(args.data()));
        _exit(127);
    }
    close(fds[1]);
    char chunk[1 << 16];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0) r.output.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return r;
    r.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.peak_kib = usage.ru_maxrss;  // KiB on Linux
    bool solved = false, searched = false;
    for (size_t from = 0; from < r.output.size();) {
        size_t to = r.output.find('\n', from);
        if (to == std::string::npos) to = r.output.size();
        const std::string line = r.output.substr(from, to - from);
        if (std::sscanf(line.c_str(), "Solved with %d moves and %d pushes", &r.moves, &r.pushes) == 2)
            solved = true;
        if (std::sscanf(line.c_str(), "Searched %llu nodes", &r.nodes) == 1) searched = true;
        from = to + 1;
    }
    r.ok = solved && searched && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// Optimal pushes and moves per board from a tab-separated table: board,
// boxes, min_pushes, moves of it, min_moves, ...; -1 where a field is not a
// number (an unknown optimum).
bool optimum(const std::string &table, int board, int *pushes, int *moves) {
    FILE *f = std::fopen(table.c_str(), "r");
    if (f == nullptr) return false;
    char line[1 << 16];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f) != nullptr) {
        int field[5] = {-1, -1, -1, -1, -1};
        char *p = line;
        for (int i = 0; i < 5 && p != nullptr; ++i) {
            char *end;
            const long v = std::strtol(p, &end, 10);
            if (end != p && (*end == '\t' || *end == '\n' || *end == 0))
                field[i] = static_cast<int>(v);
            p = std::strchr(p, '\t');
            if (p != nullptr) ++p;
        }
        if (field[0] == board) {
            *pushes = field[2];
            *moves = field[4];
            found = true;
        }
    }
    std::fclose(f);
    return found;
}

int count_boards(const std::string &levels) {
    FILE *f = std::fopen(levels.c_str(), "r");
    if (f == nullptr) return 0;
    char line[4096];
    int n = 0;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (line[0] == '>') ++n;
    std::fclose(f);
    return n;
}

// "1,2,3" or "-" (none); false on anything else.
bool parse_boards(const char *text, std::vector<int> *boards) {
    boards->clear();
    if (std::strcmp(text, "-") == 0) return true;
    const char *p = text;
    for (;;) {
        char *end;
        const long v = std::strtol(p, &end, 10);
        if (end == p || v < 1 || v > 1000000) return false;
        boards->push_back(static_cast<int>(v));
        if (*end == 0) return true;
        if (*end != ',') return false;
        p = end + 1;
    }
}

int usage() {
    std::fprintf(stderr, "usage: sokobench [-r RUNS] [-p BOARDS] [-m BOARDS] [-P BOARDS] [-M BOARDS] [PROGRAM ...]\n");
    return 2;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string source = SOURCE_DIR;
    std::string levels, table;
    std::vector<int> pushes_set, moves_set, bound_pushes_set, bound_moves_set;
    for (const char *dir : {"/../shared/levels", "/../../shared/levels"}) {
        if (readable(source + dir + "/microban.levels")) {
            levels = source + dir + "/microban.levels";
            table = source + dir + "/microban_optimal.tsv";
            break;
        }
    }
    if (!levels.empty()) {
        // Boards that take from a tenth of a second to some seconds.
        pushes_set = {36, 78, 106, 109, 138, 143, 98, 150, 117, 122, 99, 112, 111, 105, 123, 140};
        moves_set = {1, 10, 36, 78, 106, 109, 137, 140};
        // The same with -a, and boards the plain search takes long over.
        bound_pushes_set = pushes_set;
        for (int b : {145, 146}) bound_pushes_set.push_back(b);
        bound_moves_set = moves_set;
        for (int b : {60, 80, 125, 136}) bound_moves_set.push_back(b);
    } else {
        levels = source + "/examples/microban.levels";
        if (!readable(levels)) levels = source + "/examples/small.levels";
        const int n = count_boards(levels);
        for (int b = 1; b <= n; ++b) {
            pushes_set.push_back(b);
            moves_set.push_back(b);
        }
        bound_pushes_set = pushes_set;
        bound_moves_set = moves_set;
    }
    int runs = 1;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-r" || arg == "-p" || arg == "-m" || arg == "-P" || arg == "-M") {
            if (++i >= argc) return usage();
            std::vector<int> *set = arg == "-p"   ? &pushes_set
                                    : arg == "-m" ? &moves_set
                                    : arg == "-P" ? &bound_pushes_set
                                                  : &bound_moves_set;
            if (arg == "-r") {
                runs = std::atoi(argv[i]);
                if (runs < 1 || runs > 1000) return usage();
            } else if (!parse_boards(argv[i], set)) {
                return usage();
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            programs.push_back(arg);
        }
    }
    if (programs.empty()) programs.push_back(SOKOSOLVE_PATH);
    const size_t count = programs.size();

    std::printf("Levels: %s\n", levels.c_str());
    for (size_t p = 0; p < count; ++p) std::printf("Program %zu: %s\n", p + 1, programs[p].c_str());
    if (runs > 1) std::printf("Median of %d runs, alternating\n", runs);
    std::printf("\n%-7s %-6s %4s %7s %7s %13s %9s %7s %13s %9s %6s  %s\n", "board", "mode", "prog",
                "pushes", "moves", "nodes", "seconds", "cpu s", "nodes/s", "peak KiB", "speed",
                "optimum");
    int failures = 0;
    for (int mode = 0; mode < 4; ++mode) {
        const bool moves_mode = mode % 2 == 1;
        const bool bounded = mode >= 2;
        const char *name = bounded ? (moves_mode ? "a-move" : "a-push") : moves_mode ? "moves" : "pushes";
        const std::vector<int> &set =
            bounded ? (moves_mode ? bound_moves_set : bound_pushes_set) : moves_mode ? moves_set : pushes_set;
        std::vector<unsigned long long> total_nodes(count, 0);
        std::vector<double> total_seconds(count, 0);
        std::vector<long> total_peak(count, 0);
        for (int board : set) {
            std::vector<std::vector<double>> times(count), cpu_times(count);
            std::vector<Result> last(count);
            std::vector<long> peak(count, 0);
            std::vector<bool> failed(count, false);
            for (int run = 0; run < runs; ++run) {
                for (size_t p = 0; p < count; ++p) {
                    Result r = solve(programs[p], levels, board, moves_mode, bounded);
                    if (!r.ok || (run > 0 && r.output != last[p].output)) failed[p] = true;
                    times[p].push_back(r.seconds);
                    cpu_times[p].push_back(r.cpu);
                    peak[p] = std::max(peak[p], r.peak_kib);
                    last[p] = std::move(r);
                }
            }
            double first_speed = 0;
            for (size_t p = 0; p < count; ++p) {
                const Result &r = last[p];
                const double seconds = median(times[p]);
                const double cpu = median(cpu_times[p]);
                const double speed = seconds > 0 ? r.nodes / seconds : 0.0;
                if (p == 0) first_speed = speed;
                std::string check = "-";
                int best_pushes, best_moves;
                if (failed[p]) {
                    check = "FAILED";
                    ++failures;
                } else if (p > 0 && r.output != last[0].output) {
                    check = "DIFFERS";
                    ++failures;
                } else if (optimum(table, board, &best_pushes, &best_moves)) {
                    const int best = moves_mode ? best_moves : best_pushes;
                    if (best >= 0) {
                        const bool right = (moves_mode ? r.moves : r.pushes) == best;
                        check = right ? "ok" : "WRONG";
                        if (!right) ++failures;
                    }
                }
                std::printf("%-7d %-6s %4zu %7d %7d %13llu %9.3f %7.3f %13.0f %9ld %6.2f  %s\n",
                            board, name, p + 1, r.pushes, r.moves, r.nodes, seconds, cpu, speed,
                            peak[p],
                            first_speed > 0 ? speed / first_speed : 0.0, check.c_str());
                std::fflush(stdout);
                total_nodes[p] += r.nodes;
                total_seconds[p] += seconds;
                total_peak[p] = std::max(total_peak[p], peak[p]);
            }
        }
        for (size_t p = 0; p < count; ++p) {
            const double speed = total_seconds[p] > 0 ? total_nodes[p] / total_seconds[p] : 0.0;
            const double first =
                total_seconds[0] > 0 ? total_nodes[0] / total_seconds[0] : 0.0;
            std::printf("%-7s %-6s %4zu %7s %7s %13llu %9.3f %7s %13.0f %9ld %6.2f\n", "total", name,
                        p + 1, "", "", total_nodes[p], total_seconds[p], "", speed, total_peak[p],
                        first > 0 ? speed / first : 0.0);
        }
        std::printf("\n");
    }
    return failures == 0 ? 0 : 1;
}
