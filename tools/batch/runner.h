// Running the solver on the boards of a batch, each in its own process
// with a wall-clock limit, several at once.
#pragma once

#include <string>
#include <vector>

#include "tools/batch/options.h"
#include "tools/batch/task.h"

namespace soko {

// SIGINT, SIGTERM and SIGHUP stop the batch; SIGCHLD wakes it; SIGPIPE is
// ignored, and a closed pipe on standard error stops the batch as a stop
// signal does (batch_stop_signal() is then SIGPIPE).
void install_batch_signals();

// The signal that stopped the batch, or 0.
int batch_stop_signal();

// The solver's words after the level file and the board number.
std::vector<std::string> solver_words(const BatchSettings &s);

// Seconds on a monotonic clock.
double now_seconds();

// Runs every task, at most s.jobs at once, on the boards of the level file
// at level_path, whose text is level_text. Returns 0, or 1 when a stop
// signal ended the batch early (every process started has been reaped).
// Returns 0 with batch_stop_signal() SIGPIPE when the last progress line
// found the reader of standard error gone.
int run_tasks(const BatchSettings &s, const char *level_path, const std::string &level_text,
              std::vector<BatchTask> *tasks);

}  // namespace soko
