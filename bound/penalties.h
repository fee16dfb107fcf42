// Penalties that raise the bound: pairs and groups of touching boxes whose
// pushes cost more than their share of the matching, searched when first met.
#pragma once

#include <cstdint>

namespace soko {
namespace bound_detail {

// For the prepared board (after the distances); 1 when out of memory.
int penalties_prepare();
// The sum of the penalties of touching pairs, groups of three or four and
// the patterns that stand, with no box in common, for the boxes as
// box_square and the board hold them, on top of the matching made with
// table (the plain distances or those with the frozen boxes as walls);
// BOUND_INFINITE when a group or pattern is dead.
int position_penalty(const uint16_t *table);

// Pairs found with a penalty, and bounds raised by one.
extern int penalty_pairs;
extern uint64_t penalty_raises;

}  // namespace bound_detail
}  // namespace soko
