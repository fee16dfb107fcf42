// The second objective: once the deepening has proved the fewest pushes
// (moves), the fewest moves (pushes) among all solutions with that many.
//
// A branch and bound, depth first over pushes, each with the man's shortest
// walk to it: a solution that walks farther than needed between two pushes
// is never the best. A position is entered only while its pushes made + its
// bound stay within the optimum (pushes mode), or its moves made + its move
// bound do (moves mode), and while the other count made + its own bound
// stays below that of the best solution known. A table keyed on the
// position with the man's square keeps the fewest counts it was reached
// with, so that it is expanded again only with fewer: since the first count
// is optimal, a position lies on an optimal solution only when reached with
// the fewest pushes (moves) of all, and one reached with more is cut.
#pragma once

#include <cstdint>

namespace soko {

struct BestCounters {
    uint64_t positions;  // expanded
    uint64_t known;      // cut by the table: met before with as few
    uint64_t cutoffs;    // pushes and positions cut by the bounds
    uint32_t better;     // solutions better than the one before
};
extern BestCounters best_counters;

// From the start position on the board (man on his square, the bound
// prepared with bound_prepare): the solutions with `optimum` pushes
// (pushes_mode) or moves, searched for one with fewer than `other` moves
// (pushes), the count of the solution the deepening found. 0, or 1 when
// the table cannot be allocated (after the message). The board is left as
// it was.
int search_best(int pushes_mode, int optimum, int other);
// Moves and pushes of the solution found, 0 and 0 when none was better.
int best_moves();
int best_pushes();
// Its text (walks udlr, pushes UDLR) from the start position into text,
// which has room for best_moves() + 1 bytes.
void best_solution_text(char *text);

}  // namespace soko
