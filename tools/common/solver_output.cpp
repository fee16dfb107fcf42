// Reading the result of one solver run from what it printed.
#include "tools/common/solver_output.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/common/text.h"

namespace soko {

namespace {
// Turns the printed lines of a solver run into one SolverReport. parse_solver_output first scans
// all lines and only notes what it finds, then picks the result, so the order of the lines does
// not matter. The report starts as RUN_ERROR and keeps that unless the findings add up to a
// result.
bool starts_with(const std::string &s, const char *prefix) {
    return s.compare(0, strlen(prefix), prefix) == 0;
}
bool ends_with(const std::string &s, const char *suffix) {
    const size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}
}  // namespace

void parse_solver_output(const std::string &out, SolverReport *rep) {
    rep->result = RUN_ERROR;
    rep->moves = rep->pushes = 0;
    rep->have_nodes = false;
    rep->nodes = 0;
    rep->solution.clear();
    rep->note.clear();
    bool have_solution = false, have_counts = false, unsolvable = false, already = false;
    std::vector<std::string> lines;
    split_lines(out, &lines);
    for (const std::string &line : lines) {
        long moves, pushes;
        uint64_t nodes;
        if (starts_with(line, "Solution: ") && ends_with(line, " !")) {
            // Drops the 10 characters of "Solution: " and the 2 of " !", 12 in all: "Solution: lR
            // !" has 14, which leaves the 2 letters "lR".
            rep->solution = line.substr(10, line.size() - 12);
            have_solution = true;
        } else if (sscanf(line.c_str(), "Solved with %ld moves and %ld pushes !", &moves, &pushes) == 2) {
            rep->moves = moves;
            rep->pushes = pushes;
            have_counts = true;
        } else if (line == "***** This map can NOT be solved ! *****") {
            unsolvable = true;
        } else if (line == "Already solved !") {
            already = true;
        } else if (sscanf(line.c_str(), "Searched %" SCNu64 " nodes", &nodes) == 1) {
            rep->nodes = nodes;
            rep->have_nodes = true;
        }
    }
    // Checked first, so it overrides anything else found and clears a solution or counts already
    // stored. Otherwise a solved result needs both the solution line and the counts line.
    if (already) {
        rep->result = RUN_SOLVED;
        rep->solution.clear();
        rep->moves = rep->pushes = 0;
        rep->have_nodes = true;  // nothing was searched
        rep->nodes = 0;
    } else if (have_solution && have_counts) {
        rep->result = RUN_SOLVED;
    } else if (unsolvable) {
        rep->result = RUN_UNSOLVABLE;
    } else {
        // At most one of the two was found here, and the result is still the RUN_ERROR set at the
        // start.
        rep->note = have_solution || have_counts ? "incomplete solution report" : "no result in the output";
    }
}

}  // namespace soko
