// Freeze deadlocks: a box that can move along neither axis stays where it
// is for good; off a target that makes the position dead.
#include "bound/bound.h"
#include "search/internal.h"

namespace soko {

namespace {

// The boxes found frozen, kept while the boxes they hold on to are.
int32_t *group = nullptr;
int group_count = 0;

// A box is frozen when it is held along both axes. Along one axis it is
// held by a wall on either side, by squares on both sides where no box may
// stand, or by a box on either side that is frozen itself. While a box is
// looked at it counts as a wall, so that a ring of boxes holding each other
// ends. *loose is set when the box or a box holding it stands off target.
bool frozen(int s, bool *loose);

bool held_along(int s, int step, bool *loose) {
    const int a = s - step, b = s + step;
    const int32_t ca = board[a], cb = board[b];
    if (ca == CELL_WALL || cb == CELL_WALL) return true;
    if (box_allowed[a] == 0 && box_allowed[b] == 0) return true;
    if (ca <= CELL_BOX_ON_TARGET) {
        bool sub = false;
        if (frozen(a, &sub)) {
            *loose = *loose || sub;
            return true;
        }
    }
    if (cb <= CELL_BOX_ON_TARGET) {
        bool sub = false;
        if (frozen(b, &sub)) {
            *loose = *loose || sub;
            return true;
        }
    }
    return false;
}

bool frozen(int s, bool *loose) {
    const int32_t code = board[s];
    const int before = group_count;
    board[s] = CELL_WALL;
    bool sub = false;
    const bool result = held_along(s, STEP_LEFT, &sub) && held_along(s, STEP_UP, &sub);
    board[s] = code;
    if (result) {
        *loose = sub || code == CELL_BOX;
        if (group != nullptr) group[group_count++] = s;
    } else {
        group_count = before;  // what it held on to was not frozen after all
    }
    return result;
}

}  // namespace

int freeze_dead(int square) {
    bool loose = false;
    group = nullptr;
    return frozen(square, &loose) && loose;
}

int freeze_test(int square, int32_t *frozen_boxes, int *count) {
    bool loose = false;
    group = frozen_boxes;
    group_count = 0;
    const bool result = frozen(square, &loose);
    group = nullptr;
    *count = result ? group_count : 0;
    return !result ? 0 : loose ? 1 : 2;
}

}  // namespace soko
