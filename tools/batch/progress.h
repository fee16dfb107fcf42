// The progress of a batch on standard error: on a terminal one status line,
// rewritten; elsewhere (a batch job's log) such a line every so many
// seconds and one at the end.
#pragma once

#include <cstddef>
#include <string>

#include "tools/batch/options.h"

namespace soko {

struct Progress {
    bool tty = false;
    double start = 0, next_line = 0;
    long shown_second = -1;
    size_t total = 0, running = 0;
    int done = 0, by_result[4] = {0, 0, 0, 0};
    std::string last;  // the last line written away from a terminal
};

// Starts the clock of a batch of total boards.
void progress_start(const BatchSettings &s, size_t total, Progress *p);

// Shows the state when it changed or its time has come. Returns 1 when
// standard error is a pipe whose reader has gone, else 0.
int progress_show(const BatchSettings &s, Progress *p, bool changed);

// The last line; 1 when the reader has gone, as above.
int progress_end(const BatchSettings &s, Progress *p);

}  // namespace soko
