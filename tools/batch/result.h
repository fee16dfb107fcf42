// What one finished solver run of a batch gave.
#pragma once

#include <string>

#include "tools/batch/task.h"

namespace soko {

// "solved", "unsolvable", "timeout" or "error".
const char *result_name(int result);

// Fills t's result from the run's standard output and error, its wait
// status and whether its time ran out. A reported solution is replayed on
// the board of level_text and must solve it with the counts reported.
void judge_run(const std::string &level_text, const std::string &out, const std::string &err,
               int status, bool timed_out, BatchTask *t);

}  // namespace soko
