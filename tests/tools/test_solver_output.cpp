// Reading the result of a solver run from its output.
#include <gtest/gtest.h>

#include "tools/common/solver_output.h"

using namespace soko;

// Each case hands a run's whole output to the parser and compares the result, counts, solution and
// note of the report. The cases cover solved, unsolvable and already solved runs, and outputs that
// lack a result or the counts of a solution. Two of them share one statistics text, in which only
// the 123 is the node count.
TEST(SolverOutput, ResultsOfTheSolver) {
    const char *stats =
        "Searched 123 nodes, Used 5 and reused 0 hash entries !\n"
        "Hit 1 old, got 0 cutoffs and 1 researches !\n"
        "Locked block formation testing caused cutoff 0 times !\n";
    struct {
        const char *name;
        std::string out;
        int result;
        long moves, pushes;
        // Tells a count of 0 from no count: the already solved case expects true with 0 nodes,
        // while the case with progress lines has no statistics and expects false.
        bool have_nodes;
        uint64_t nodes;
        // An incomplete report keeps what was read: the solution stays R although the result is
        // RUN_ERROR.
        const char *solution, *note;
    } cases[] = {
        {"solved", std::string("\nSolution: rddLruulDuullddR !\nSolved with 16 moves and 3 pushes !\n") + stats,
         RUN_SOLVED, 16, 3, true, 123, "rddLruulDuullddR", ""},
        {"solved with progress lines",
         "\n  Time used (Time diff) Pushes Nodes      Inhash    Reused\n"
         "      0.000       0.000  1      1          1          0          \r"
         "\nSolution: R !\nSolved with 1 moves and 1 pushes !\nClock: 0, Time used: 0.000\n",
         RUN_SOLVED, 1, 1, false, 0, "R", ""},
        {"unsolvable", std::string("***** This map can NOT be solved ! *****\n") + stats, RUN_UNSOLVABLE, 0,
         0, true, 123, "", ""},
        {"already solved", "Already solved !\n", RUN_SOLVED, 0, 0, true, 0, "", ""},
        {"no result", "Warning: Less boxes than targets !\n", RUN_ERROR, 0, 0, false, 0, "",
         "no result in the output"},
        {"solution without its counts", "\nSolution: R !\n", RUN_ERROR, 0, 0, false, 0, "R",
         "incomplete solution report"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SolverReport rep;
        parse_solver_output(c.out, &rep);
        EXPECT_EQ(rep.result, c.result);
        EXPECT_EQ(rep.moves, c.moves);
        EXPECT_EQ(rep.pushes, c.pushes);
        EXPECT_EQ(rep.have_nodes, c.have_nodes);
        EXPECT_EQ(rep.nodes, c.nodes);
        EXPECT_EQ(rep.solution, c.solution);
        EXPECT_EQ(rep.note, c.note);
    }
}
