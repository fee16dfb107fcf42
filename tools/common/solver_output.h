// Reading the result of one solver run from what it printed.
#pragma once

#include <cstdint>
#include <string>

namespace soko {

constexpr int RUN_SOLVED = 0;
constexpr int RUN_UNSOLVABLE = 1;
constexpr int RUN_TIMEOUT = 2;
constexpr int RUN_ERROR = 3;

struct SolverReport {
    int result;            // RUN_SOLVED, RUN_UNSOLVABLE or RUN_ERROR
    long moves, pushes;    // RUN_SOLVED
    bool have_nodes;
    uint64_t nodes;
    std::string solution;  // RUN_SOLVED; empty for a board already solved
    std::string note;      // RUN_ERROR: what went wrong
};

// Reads the solver's standard output of a run with -q -h -t.
void parse_solver_output(const std::string &out, SolverReport *rep);

}  // namespace soko
