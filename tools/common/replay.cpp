// Replaying a solution in LURD letters on a board.
#include "tools/common/replay.h"

namespace soko {

// Plays the letters one by one on the caller's board. Each step is first checked against the cells
// and only then carried out, so an illegal letter stops the replay with the board as the last
// legal step left it. The counts in r and boxes_on_target are kept up to date along the way, and
// the watch sees them after each step made.
void replay_solution(ToolBoard *b, const char *text, size_t length, ReplayResult *r,
                     ReplayWatch watch, void *context) {
    r->verdict = REPLAY_UNSOLVED;
    r->moves = r->pushes = r->step = 0;
    r->letter = 0;
    r->why = nullptr;
    for (size_t k = 0; k < length; k++) {
        const char ch = text[k];
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') continue;
        // Counted before the check, so a failing letter has its own number: in "l xr" the x is
        // step 2, with moves still 1.
        r->step++;
        int offset;
        switch (ch) {
        case 'l': case 'L': offset = STEP_LEFT; break;
        case 'r': case 'R': offset = STEP_RIGHT; break;
        case 'u': case 'U': offset = STEP_UP; break;
        case 'd': case 'D': offset = STEP_DOWN; break;
        default: offset = 0; break;
        }
        const char *why = nullptr;
        // Case alone decides between push and walk; other capitals also pass here, but their
        // offset of 0 is rejected first.
        const bool push = ch >= 'A' && ch <= 'Z';
        const int next = b->man + offset;
        // The grid has a wall border, so next and beyond stay inside it.
        const int8_t there = offset != 0 ? b->cell[next] : CELL_WALL;
        if (offset == 0) {
            why = "not a move letter (l, u, r, d walk; L, U, R, D push)";
        } else if (!push) {
            if (there == CELL_WALL) why = "walk into a wall";
            else if (there == CELL_BOX || there == CELL_BOX_ON_TARGET)
                why = "walk into a box (a push is written in upper case)";
        } else {
            const int8_t beyond = b->cell[next + offset];
            if (there == CELL_WALL) why = "push with no box (a wall is there)";
            else if (there != CELL_BOX && there != CELL_BOX_ON_TARGET)
                why = "push with no box (a walk is written in lower case)";
            else if (beyond == CELL_WALL) why = "push of a box into a wall";
            else if (beyond == CELL_BOX || beyond == CELL_BOX_ON_TARGET)
                why = "push of a box into another box";
        }
        if (why != nullptr) {
            r->verdict = REPLAY_ILLEGAL;
            r->letter = ch;
            r->why = why;
            break;
        }
        if (push) {
            const int beyond = next + offset;
            // Must be read before the codes change. A box code lies 2 below that of the same
            // square without the box, so +2 lifts the box off and -2 puts it down, and a target
            // stays a target.
            if (b->cell[next] == CELL_BOX_ON_TARGET) b->boxes_on_target--;
            b->cell[next] = static_cast<int8_t>(b->cell[next] + 2);
            b->cell[beyond] = static_cast<int8_t>(b->cell[beyond] - 2);
            if (b->cell[beyond] == CELL_BOX_ON_TARGET) b->boxes_on_target++;
            r->pushes++;
        }
        b->man = next;
        r->moves++;
        if (watch != nullptr) watch(*b, *r, ch, context);
    }
    // Also set after an illegal step, for the position reached by then.
    r->boxes_off = b->boxes - b->boxes_on_target;
    if (r->verdict != REPLAY_ILLEGAL) r->verdict = r->boxes_off == 0 ? REPLAY_SOLVED : REPLAY_UNSOLVED;
}

}  // namespace soko
