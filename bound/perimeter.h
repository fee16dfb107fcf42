// The perimeter: the positions a few pushes from solved, found by pulls
// from every solved position, breadth first, each with its fewest pushes
// to solved. A position not in it is further from solved than its depth.
#pragma once

#include <cstdint>

#include "bound/bound.h"

namespace soko {
namespace bound_detail {

// Every position within perimeter_depth pushes of solved that a search from
// the start can meet is stored (-1: none is). perimeter_whole: every such
// position that can be solved is stored, so any other is dead.
extern int perimeter_depth;
extern bool perimeter_whole;
// Positions stored, and the positions cut because of them.
extern uint64_t perimeter_positions;
extern uint64_t perimeter_cutoffs;
// Bounds it raised (positions cut included): what it is worth.
extern uint64_t perimeter_raises;
// The checks of the boxes' squares that name its positions, when the search
// that looks them up has its own (set before the perimeter is first
// extended; null: the push searches').
extern const uint32_t *perimeter_checks;
// Whether pulls keep to the positions a search from the start can meet
// (set before perimeter_reset; on by default).
extern bool perimeter_start_cuts;

struct PerimeterSlot {
    uint64_t key;    // the boxes' keys with the key of the man's normalised square
    uint32_t check;  // the boxes' check
    uint16_t pushes;
    uint16_t used;
};
extern PerimeterSlot *perimeter_slots;
extern uint64_t perimeter_mask;

// For a board just prepared, its boxes where the searches start: no
// perimeter yet, and pulls that keep to the positions those searches can
// meet (no box frozen on a target moved, no box where none of the start
// can be pushed).
void perimeter_reset();
// Pulls on from where the last call stopped while fewer than most
// positions are stored and there is room; the start positions are the
// solved ones. Only with as many targets as boxes, on the board as
// prepared (any boxes on it are ignored).
void perimeter_extend(uint64_t most);

// Between iterations: the perimeter grows with the search while it pays.
// It is first built once perimeter_first_nodes nodes were searched, to an
// eighth of them, and then grows to PERIMETER_TIMES as many positions as
// nodes searched (to half as many as nodes searched in a run of fewer than
// PERIMETER_SHORT_RUN nodes, which gains too little from more) while it
// raised the bound of one position in PERIMETER_WORTH of those searched
// since it last grew, and else back to an eighth of the nodes searched
// when it holds fewer (a small perimeter raises few bounds, however much
// a larger one would); to at least perimeter_least positions each time (0
// but in tests). A position pulled costs about what a node does, but in a
// long run where it pays it cuts more nodes than it costs. Only the
// children the fringe does not hold yet are looked up in it, about half
// of those pushed to.
constexpr uint64_t PERIMETER_WORTH = 128;
constexpr uint64_t PERIMETER_SHORT_RUN = 250000;
constexpr uint64_t PERIMETER_TIMES = 2;
extern uint64_t perimeter_first_nodes;
extern uint64_t perimeter_least;
void perimeter_grow(uint64_t nodes_searched);
// With -j, once the workers search every iteration: perimeter_grow only
// sets the positions it is to grow to, perimeter_pending, and the process
// that splits grows it while the workers of the next iteration search
// (they keep the perimeter they were forked with).
extern bool perimeter_defer;
extern uint64_t perimeter_pending;
// Grows by at most step positions towards perimeter_pending; false once
// nothing is pending (reached, or no room).
bool perimeter_grow_pending(uint64_t step);
// Within an iteration too, at node counts that double from
// perimeter_first_nodes: an iteration may take most of a run. Only the
// search of one process looks (the workers of -j do not).
extern uint64_t perimeter_next_look;
inline void perimeter_look(uint64_t nodes_searched) {
    if (nodes_searched < perimeter_next_look) return;
    perimeter_next_look = nodes_searched * 2;
    perimeter_grow(nodes_searched);
}

inline const PerimeterSlot *perimeter_slot(uint64_t key) { return &perimeter_slots[key & perimeter_mask]; }
// Whether the perimeter may know more of a position that may make at most
// left more pushes than its bound says: within its depth (not while the
// iteration asks the table about its cuts), or anywhere once it is whole.
inline bool perimeter_near(int left, bool table_asked = false) {
    return perimeter_depth >= 0 && ((left <= perimeter_depth && !table_asked) || perimeter_whole);
}
// The fewest pushes from the position to solved, -1 when it is not stored.
inline int perimeter_pushes(uint64_t key, uint32_t check) {
    for (uint64_t i = key & perimeter_mask;; i = (i + 1) & perimeter_mask) {
        const PerimeterSlot &s = perimeter_slots[i];
        if (s.used == 0) return -1;
        if (s.key == key && s.check == check) return s.pushes;
    }
}
// The least pushes to solved of a position whose bound is bound, when
// the perimeter is there (perimeter_depth >= 0): its own pushes when
// stored, else more than the depth; BOUND_INFINITE when it cannot be
// solved.
inline int perimeter_bound(uint64_t key, uint32_t check, int bound) {
    const int pushes = perimeter_pushes(key, check);
    if (pushes >= 0) return pushes > bound ? pushes : bound;
    if (perimeter_whole) return BOUND_INFINITE;
    return bound > perimeter_depth ? bound : perimeter_depth + 1;
}

}  // namespace bound_detail
}  // namespace soko
