// Penalty patterns: sets of two to four boxes found in each other's way
// where the search meets them, whose penalty is kept and added wherever
// the set stands again.
#pragma once

#include <cstdint>

#include "bound/groups.h"
#include "bound/internal.h"

namespace soko {
namespace bound_detail {

// A set with a penalty (or GROUP_DEAD): its squares sorted, and the next
// pattern whose first square is the same (-1 for none).
struct PenaltyPattern {
    int16_t box[GROUP_MAX];
    int16_t count;
    int16_t penalty;
    int32_t next;
};
extern PenaltyPattern *penalty_patterns;
// By square number: the first pattern whose smallest square it is, -1 for none.
extern int32_t *pattern_head;

// For the prepared board (after the groups); 1 when out of memory.
int conflicts_prepare();
// The box of row was just pushed, and m is the matching of the position:
// the boxes in the way of its cheapest pushes to its target, and in the way
// of theirs, are searched with it as a set while the searches' budget has
// room, and kept as a pattern when they cost more than their matching.
void conflicts_find(const Matching &m, int row);

// Patterns kept, and bounds raised (or positions cut) by them.
extern int patterns_kept;
extern uint64_t pattern_raises;

}  // namespace bound_detail
}  // namespace soko
