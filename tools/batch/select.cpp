// Which boards a batch solves.
#include "tools/batch/select.h"

#include <cstdint>
#include <cstdio>

#include "tools/common/levelfile.h"

namespace soko {

// Turns the board headers of the level text into tasks, in file order. Repeated numbers are
// dropped first, then numbers outside the range; what remains gets its position and the batch
// size, and only after that does a shard take its part, so both values mean the same in every
// shard. Text without numbered boards becomes a single default task, unless a first number was
// asked for.
int select_tasks(const BatchSettings &s, const LevelInput &input, std::vector<BatchTask> *tasks) {
    std::vector<LevelHeader> headers;
    list_level_headers(input.text, &headers);
    if (headers.empty()) {
        if (s.from >= 0) {
            fprintf(stderr, "sokobatch: %s has no numbered boards\n", s.level_path);
            return 1;
        }
        tasks->push_back(BatchTask{});
    }
    for (size_t k = 0; k < headers.size(); k++) {
        const long number = headers[k].number;
        bool seen = false;
        // Compares with all headers before this one, also those outside the range, so a repeat is
        // reported even when its number is not selected.
        for (size_t e = 0; e < k && !seen; e++) seen = headers[e].number == number;
        if (seen) {
            // The solver always reads the first board of a number.
            fprintf(stderr, "sokobatch: %s:%d: board %ld again; only the first is solved\n",
                    s.level_path, headers[k].line, number);
            continue;
        }
        // A negative from or to leaves that end of the range open.
        if (number < 0 || (s.from >= 0 && number < s.from) || (s.to >= 0 && number > s.to)) continue;
        BatchTask t;
        t.number = number;
        // Collection boards are numbered from 1, titles indexed from 0.
        if (input.collection) t.title = input.titles[static_cast<size_t>(number) - 1];
        tasks->push_back(t);
    }
    if (tasks->empty()) {
        fprintf(stderr, "sokobatch: %s has no boards numbered %ld to %ld\n", s.level_path, s.from,
                s.to >= 0 ? s.to : static_cast<long>(INT32_MAX));
        return 1;
    }
    const long selected = static_cast<long>(tasks->size());
    for (long k = 0; k < selected; k++) {
        (*tasks)[static_cast<size_t>(k)].position = k + 1;
        (*tasks)[static_cast<size_t>(k)].batch_size = selected;
    }
    if (s.shards > 0) {
        // Round robin, so that easy and hard stretches of a collection spread
        // over every shard.
        std::vector<BatchTask> mine;
        // With shard 2 of 3, position 5 gives (5 - 1) % 3 = 1 = 2 - 1 and stays, while position 6
        // gives 2 and goes.
        for (const BatchTask &t : *tasks)
            if ((t.position - 1) % s.shards == s.shard - 1) mine.push_back(t);
        tasks->swap(mine);
    }
    return 0;
}

}  // namespace soko
