// The command line of sokobatch.
#pragma once

#include <string>
#include <vector>

namespace soko {

struct BatchSettings {
    const char *level_path = nullptr;
    long from = -1, to = -1;
    double seconds = 60.0;
    bool moves = false;
    int jobs = 1;
    std::string solver;
    std::string solutions;
    bool no_time = false;
    bool quiet = false;
    std::vector<std::string> solver_extra;
};

// Returns 0 and fills s, 1 after a message (2 when help was printed).
int parse_batch_command_line(int argc, char **argv, BatchSettings *s);

}  // namespace soko
