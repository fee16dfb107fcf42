// Preparation of a board after reading: pruning, shifting, dead squares.
#pragma once

namespace soko {

// Turns squares the man can never reach into wall; returns the removed floors.
int prune_unreachable(int verbose);
// Moves the area in use to row 1, column 1.
void shift_board(int verbose);
// Fills box_allowed with the dead-square analysis along the walls.
void mark_box_allowed();

}  // namespace soko
