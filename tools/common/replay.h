// Replaying a solution in LURD letters on a board: lower case walks, upper
// case pushes; blanks and line ends between letters are ignored.
#pragma once

#include <cstddef>

#include "tools/common/levelfile.h"

namespace soko {

constexpr int REPLAY_SOLVED = 0;    // every step legal, every box on a target at the end
constexpr int REPLAY_UNSOLVED = 1;  // every step legal, but boxes remain off target
constexpr int REPLAY_ILLEGAL = 2;   // a step cannot be made

struct ReplayResult {
    int verdict;
    long moves;      // steps made (walks and pushes)
    long pushes;
    long step;       // REPLAY_ILLEGAL: 1-based number of the step that fails
    char letter;     // REPLAY_ILLEGAL: its letter
    const char *why; // REPLAY_ILLEGAL: the reason
    int boxes_off;   // boxes not on a target at the end
};

// Called after every step made, with the board as it then stands; r holds
// the counts so far (r.step is the step's number).
typedef void (*ReplayWatch)(const ToolBoard &b, const ReplayResult &r, char letter, void *context);

// Replays text on b, which is left in the position reached.
void replay_solution(ToolBoard *b, const char *text, size_t length, ReplayResult *r,
                     ReplayWatch watch = nullptr, void *context = nullptr);

}  // namespace soko
