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
    bool bound = false;        // the solver prunes with its lower bound (-a)
    bool best = false;         // and proves the other count too (-a -o)
    int jobs = 1;
    int threads = 1;           // --threads: processors per board (-a -j)
    long shard = 0, shards = 0;  // --shard K/N: K and N; 0 without
    std::string solver;
    std::string solutions;     // empty with --merge and no --solutions: none written
    std::string report;        // empty: none written
    std::string sok;           // --sok: the collection with its solutions; empty: none
    std::string html;          // --html: the page of the batch; empty: none
    bool no_time = false;
    bool quiet = false;
    double progress = 30;      // --progress: seconds between lines when not on a terminal; 0 none
    std::vector<std::string> solver_extra;
    bool merge = false;        // --merge: the reports below instead of a run
    std::vector<std::string> merge_reports;
    std::string verify;        // --verify LEVELFILE: replay the merged solutions on its boards
};

// Returns 0 and fills s, 1 after a message (2 when help was printed).
int parse_batch_command_line(int argc, char **argv, BatchSettings *s);

}  // namespace soko
