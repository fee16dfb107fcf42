// A plain breadth-first solver for the fuzz targets' small boards, sharing
// no code with the program: no dead squares, no frozen boxes, no table.
#pragma once

#include <cstdint>

namespace soko_fuzz {

enum class OracleVerdict {
    SOLVED,   // in `count`, the fewest within the limit
    DEAD,     // every position reachable was seen, none solved
    BEYOND,   // none within the limit
    TOO_BIG,  // more positions than the oracle keeps
};

struct OracleResult {
    OracleVerdict verdict;
    int count;
};

// The board as a grid of board codes (walls around the area in use) and the
// man's square; at most 4 boxes and 31 squares that are not wall, else
// TOO_BIG. Fewest pushes (moves 0) or moves (moves 1) up to the limit.
OracleResult oracle_solve(const int32_t *grid, int man, bool moves, int limit);

}  // namespace soko_fuzz
