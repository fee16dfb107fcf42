// What one finished solver run of a batch gave.
#pragma once

#include <string>

#include "tools/batch/task.h"

namespace soko {

// "solved", "unsolvable", "timeout" or "error".
const char *result_name(int result);

// Replays t's solution on its board of level_text; an empty note when it
// solves the board with the counts reported, else what is wrong.
std::string check_solution(const std::string &level_text, const BatchTask &t);

// Fills t's result from the run's standard output and error, its wait
// status and whether its time ran out. A reported solution is replayed on
// the board of level_text and must solve it with the counts reported.
void judge_run(const std::string &level_text, const std::string &out, const std::string &err,
               int status, bool timed_out, BatchTask *t);

}  // namespace soko
