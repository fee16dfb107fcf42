// The second objective: once the deepening has proved the fewest pushes
// (moves), the fewest moves (pushes) among all solutions with that many.
//
// Depth first over pushes, each with the man's shortest walk to it (a
// solution that walks farther than needed between two pushes is never the
// best), with a table keyed on the position with the man's square that
// keeps the fewest moves (pushes) that finish from it: every position is
// expanded once, and its children's results give its own. A position is
// entered only while its pushes made + its bound stay within the optimum
// (pushes mode), or its moves made + its move bound do (moves mode). Since
// the first count is optimal, a position lies on an optimal solution only
// when reached with the fewest pushes (moves) the start can reach it with,
// so one reached with more than before is cut: the search covers the
// positions on optimal paths and their neighbours within the bound. In the
// moves mode a position is cut too when its pushes made + bound reach the
// fewest pushes of a solution met so far; its entry then keeps a lower
// bound, used again only while it still cuts.
#pragma once

#include <cstdint>

namespace soko {

struct BestCounters {
    uint64_t positions;  // expanded
    uint64_t known;      // cut by the table: met before with as few
    uint64_t cutoffs;    // pushes and positions cut by the bounds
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
