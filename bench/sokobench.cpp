// Benchmark: runs the solver on a fixed set of boards in the pushes mode and
// the moves mode, plain and pruned with the lower bound (-a), and prints
// pushes, moves, nodes, seconds and nodes per second for each, with a total
// per mode. The optimal counts are checked when a table of them stands
// beside the level file.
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
    double seconds = 0;
};

bool readable(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

Result solve(const std::string &levels, int board, bool moves_mode, bool bounded) {
    Result r;
    std::string command = std::string("'") + SOKOSOLVE_PATH + "' '" + levels + "' " +
                          std::to_string(board) + " -t -q -h" + (moves_mode ? " -m" : "") +
                          (bounded ? " -a" : "") + " 2>&1";
    const auto start = std::chrono::steady_clock::now();
    FILE *out = popen(command.c_str(), "r");
    if (out == nullptr) return r;
    char line[1 << 16];
    bool solved = false, searched = false;
    while (std::fgets(line, sizeof line, out) != nullptr) {
        if (std::sscanf(line, "Solved with %d moves and %d pushes", &r.moves, &r.pushes) == 2)
            solved = true;
        if (std::sscanf(line, "Searched %llu nodes", &r.nodes) == 1) searched = true;
    }
    const int status = pclose(out);
    r.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.ok = solved && searched && status == 0;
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

}  // namespace

int main() {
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
        pushes_set = {36, 78, 106, 109, 138, 143, 98, 150, 117, 122, 99, 112, 111, 105, 123};
        moves_set = {1, 10, 36, 78, 106, 109};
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
    std::printf("Levels: %s\n\n", levels.c_str());
    std::printf("%-7s %-6s %7s %7s %13s %9s %13s  %s\n", "board", "mode", "pushes", "moves",
                "nodes", "seconds", "nodes/s", "optimum");
    int failures = 0;
    for (int mode = 0; mode < 4; ++mode) {
        const bool moves_mode = mode % 2 == 1;
        const bool bounded = mode >= 2;
        const char *name = bounded ? (moves_mode ? "a-move" : "a-push") : moves_mode ? "moves" : "pushes";
        const std::vector<int> &set =
            bounded ? (moves_mode ? bound_moves_set : bound_pushes_set) : moves_mode ? moves_set : pushes_set;
        unsigned long long total_nodes = 0;
        double total_seconds = 0;
        for (int board : set) {
            const Result r = solve(levels, board, moves_mode, bounded);
            std::string check = "-";
            int best_pushes, best_moves;
            if (!r.ok) {
                check = "FAILED";
                ++failures;
            } else if (optimum(table, board, &best_pushes, &best_moves)) {
                const int best = moves_mode ? best_moves : best_pushes;
                if (best >= 0) {
                    const bool right = (moves_mode ? r.moves : r.pushes) == best;
                    check = right ? "ok" : "WRONG";
                    if (!right) ++failures;
                }
            }
            std::printf("%-7d %-6s %7d %7d %13llu %9.3f %13.0f  %s\n", board, name, r.pushes,
                        r.moves, r.nodes, r.seconds, r.seconds > 0 ? r.nodes / r.seconds : 0.0,
                        check.c_str());
            std::fflush(stdout);
            total_nodes += r.nodes;
            total_seconds += r.seconds;
        }
        std::printf("%-7s %-6s %7s %7s %13llu %9.3f %13.0f\n\n", "total", name, "", "",
                    total_nodes, total_seconds,
                    total_seconds > 0 ? total_nodes / total_seconds : 0.0);
    }
    return failures == 0 ? 0 : 1;
}
