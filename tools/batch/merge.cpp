// Putting the reports of the shards of a batch together.
#include "tools/batch/merge.h"

#include <algorithm>

#include "tools/batch/result.h"
#include "tools/batch/tsv.h"
#include "tools/common/text.h"

namespace soko {

namespace {

// A number below 0 marks a board without one, and the message then says just "the board"; number 7
// gives "board 7".
std::string board_name(const BatchTask &t) {
    return t.number >= 0 ? "board " + std::to_string(t.number) : "the board";
}

// "in a.tsv and in b.tsv", or "twice in a.tsv".
std::string both_places(const std::string &first, const std::string &second) {
    return first == second ? "twice in " + first : "in " + first + " and in " + second;
}

}  // namespace

// Works in stages that build on each other: gather all rows, refuse two rows at one position or
// with one number, put the rows in order of position, then look for gaps. After a return of 1,
// *tasks and *provenance may hold part of the input, so use them only after 0.
int merge_reports(const std::vector<std::string> &paths, ReportProvenance *provenance,
                  std::vector<BatchTask> *tasks, std::string *error) {
    tasks->clear();
    // Runs parallel to *tasks: from[i] is the index in paths of the report that gave row i. This
    // holds only until the sorted rows are swapped in.
    std::vector<size_t> from;  // the report of each row
    for (size_t k = 0; k < paths.size(); k++) {
        std::string text;
        std::vector<BatchTask> rows;
        if (read_whole_file(paths[k].c_str(), &text, error) != 0) return 1;
        ReportProvenance p;
        if (parse_report(text, &p, &rows, error) != 0) {
            *error = paths[k] + ":" + *error;
            return 1;
        }
        std::string first_value, value;
        // The first report sets the provenance that each later one is compared with, so a message
        // names paths[0] as the other side.
        if (k == 0) {
            *provenance = p;
        } else if (const char *field = provenance_difference(*provenance, p, &first_value, &value)) {
            const auto shown = [](const std::string &v) { return v.empty() ? std::string("none") : v; };
            *error = paths[k] + " differs from " + paths[0] + " in its " + field + ": " + shown(value) +
                     ", not " + shown(first_value);
            return 1;
        }
        for (const BatchTask &t : rows) {
            // A report without rows adds nothing here, so the first row may come from a later
            // report; that is why the message uses from.front() and not paths[0].
            if (!tasks->empty() && t.batch_size != tasks->front().batch_size) {
                *error = paths[from.front()] + " is a report of a batch of " +
                         std::to_string(tasks->front().batch_size) + " boards, " + paths[k] +
                         " of " + std::to_string(t.batch_size);
                return 1;
            }
            tasks->push_back(t);
            from.push_back(k);
        }
    }
    if (tasks->empty()) {
        *error = "the reports hold no boards";
        return 1;
    }
    std::vector<size_t> order(tasks->size());
    for (size_t k = 0; k < order.size(); k++) order[k] = k;
    // Sorts indexes and leaves the rows where they are, so that from still matches them for the
    // messages below.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return (*tasks)[a].position < (*tasks)[b].position;
    });
    // After sorting, equal positions are neighbours, so comparing each row with the one before
    // finds every duplicate.
    for (size_t k = 1; k < order.size(); k++) {
        const BatchTask &a = (*tasks)[order[k - 1]], &b = (*tasks)[order[k]];
        if (a.position == b.position) {
            *error = board_name(b) + " is " +
                     both_places(paths[from[order[k - 1]]], paths[from[order[k]]]);
            return 1;
        }
    }
    // A board of a whole batch is there once; the same number at two
    // positions means reports of different batches.
    std::vector<size_t> by_number = order;
    std::stable_sort(by_number.begin(), by_number.end(), [&](size_t a, size_t b) {
        return (*tasks)[a].number < (*tasks)[b].number;
    });
    for (size_t k = 1; k < by_number.size(); k++) {
        const size_t a = by_number[k - 1], b = by_number[k];
        if ((*tasks)[a].number == (*tasks)[b].number) {
            *error = board_name((*tasks)[b]) + " is " + both_places(paths[from[a]], paths[from[b]]);
            return 1;
        }
    }
    std::vector<BatchTask> merged;
    for (size_t k : order) merged.push_back((*tasks)[k]);
    tasks->swap(merged);

    const long size = tasks->front().batch_size;
    // Subtracting counts the gaps only because the checks above left one row per position. With a
    // batch of 5 and rows at 1, 2 and 4, missing is 2.
    const long missing = size - static_cast<long>(tasks->size());
    if (missing > 0) {
        // Without a gap, the row at index i has position i + 1. For positions 1, 2 and 4 the walk
        // stops at index 2, and position 3 is reported.
        size_t first = 0;  // the first position without a board, less one
        while (first < tasks->size() && (*tasks)[first].position == static_cast<long>(first) + 1) first++;
        const std::string where =
            first == 0 ? "the first" : "the one after " + board_name((*tasks)[first - 1]);
        *error = std::to_string(missing) + " of the " + std::to_string(size) +
                 " boards of the batch " + (missing == 1 ? "is" : "are") + " in no report: " +
                 (missing == 1 ? "" : "the first of them ") + "at position " +
                 std::to_string(first + 1) + " (" + where + ")";
        return 1;
    }
    return 0;
}

void verify_solutions(const std::string &level_text, std::vector<BatchTask> *tasks) {
    for (BatchTask &t : *tasks) {
        // Rows with another result have no solution to replay and stay as they are.
        if (t.result != RUN_SOLVED) continue;
        const std::string note = check_solution(level_text, t);
        if (note.empty()) continue;
        t.result = RUN_ERROR;
        t.note = note;
    }
}

}  // namespace soko
