// Tunnels of the pushes mode: squares where a box pushed in can only be
// pushed on the same way, so that the push goes on through them in one ply.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "bound/internal.h"

namespace soko {
namespace bound_detail {

// Bit d of a square number's byte: a box pushed onto it in direction d is
// pushed on in direction d (tunnels.cpp). One byte per square of the area.
extern uint8_t *tunnel_ways;
// Squares with a tunnel push, and the pushes made through tunnels.
extern int tunnel_squares;
extern uint64_t tunnel_pushes;
// For the prepared board; 1 when out of memory.
int tunnels_prepare();

// The square a box pushed onto dest by step (direction dir) ends on, pushed
// on through tunnel squares while the square ahead is free and allowed.
inline int tunnel_end(int dest, int dir, int step) {
    while ((tunnel_ways[square_number[dest]] >> dir & 1) && board[dest + step] > CELL_BOX_ON_TARGET &&
           box_allowed[dest + step] == 1)
        dest += step;
    return dest;
}

}  // namespace bound_detail
}  // namespace soko
