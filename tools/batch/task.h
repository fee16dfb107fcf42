// One board of a batch and what its run gave.
#pragma once

#include <cstdint>
#include <string>

#include "tools/common/solver_output.h"

namespace soko {

struct BatchTask {
    long number = -1;         // header number; -1 for a file without headers
    std::string title;        // a collection's title of the board; else empty
    long position = 0;        // from 1, in the boards selected for the whole batch
    long batch_size = 0;      // boards selected for the whole batch, over every shard
    int result = RUN_ERROR;   // RUN_*
    long moves = 0, pushes = 0;
    bool have_nodes = false;
    uint64_t nodes = 0;
    double seconds = 0;
    std::string solution;
    std::string note;
};

}  // namespace soko
