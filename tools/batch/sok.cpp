// The collection of a batch with its solutions.
#include "tools/batch/sok.h"

#include "tools/common/levelfile.h"
#include "tools/common/picture.h"
#include "tools/common/text.h"

namespace soko {

namespace {

// Writes the boards out again with a solution block for each one solved, in one of two ways. Input
// that is not a collection is redrawn from its parsed boards; a collection keeps its own lines,
// with new blocks placed between them and the old solutions of boards solved now taken out. Both
// ways find the task by board number, so a board that was not solved or not in the batch gets no
// new block.
constexpr size_t LETTERS_PER_LINE = 70;

std::string solution_block(const BatchTask &t) {
    std::string out = "Solution (" + std::to_string(t.pushes) + (t.pushes == 1 ? " push, " : " pushes, ") +
                      std::to_string(t.moves) + (t.moves == 1 ? " move)\n" : " moves)\n");
    // A solution of 150 letters makes lines of 70, 70 and 10; an empty one leaves just the
    // heading.
    for (size_t k = 0; k < t.solution.size(); k += LETTERS_PER_LINE)
        out += t.solution.substr(k, LETTERS_PER_LINE) + "\n";
    return out;
}

// The solved task of the board numbered number, or none.
const BatchTask *solved_task(const std::vector<BatchTask> &tasks, long number) {
    for (const BatchTask &t : tasks)
        if (t.number == number && t.result == RUN_SOLVED) return &t;
    return nullptr;
}

}  // namespace

std::string format_sok(const LevelInput &input, const std::vector<BatchTask> &tasks) {
    std::string out;
    if (!input.collection) {
        std::vector<long> numbers;
        list_level_boards(input.text, &numbers);
        for (size_t k = 0; k < numbers.size(); k++) {
            static ToolBoard b;
            std::string error;
            // A board that cannot be read is left out without a message.
            if (load_level_board(input.text, numbers[k], &b, &error) != 0) continue;
            // Tests the output rather than k, since the first boards may have been skipped.
            if (!out.empty()) out += "\n";
            if (numbers[k] >= 0) out += "; " + std::to_string(numbers[k]) + "\n";
            out += board_picture(b);
            if (const BatchTask *t = solved_task(tasks, numbers[k])) out += solution_block(*t);
        }
        return out;
    }
    std::vector<std::string> lines;
    split_lines(input.original, &lines);
    // What goes after each line, and the lines left out (old solutions of
    // boards solved now).
    std::vector<std::string> after(lines.size() + 1);
    // Line numbers count from 1, so both lists have one entry more and entry 0 stays unused.
    std::vector<bool> dropped(lines.size() + 1, false);
    for (size_t k = 0; k < input.boards.size(); k++) {
        const CollectionBoard &cb = input.boards[k];
        const BatchTask *t = solved_task(tasks, static_cast<long>(k) + 1);
        if (t == nullptr) continue;
        // As lines count from 1, 0 means the board has no old solution, and the block follows its
        // last line.
        if (cb.solution_first == 0) {
            after[static_cast<size_t>(cb.last_line)] += solution_block(*t);
            continue;
        }
        for (int l = cb.solution_first; l <= cb.solution_last; l++) dropped[static_cast<size_t>(l)] = true;
        after[static_cast<size_t>(cb.solution_last)] += solution_block(*t);
    }
    for (size_t l = 1; l <= lines.size(); l++) {
        if (!dropped[l]) out += lines[l - 1] + "\n";
        out += after[l];
    }
    return out;
}

}  // namespace soko
