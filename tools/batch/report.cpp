// The table of a batch and its solutions file.
#include "tools/batch/report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "tools/batch/result.h"
#include "tools/common/text.h"

namespace soko {

namespace {

// Columns a title takes on a terminal: UTF-8 continuation bytes take none.
int columns(const std::string &s) {
    // A continuation byte has the bits 10xxxxxx, which the mask turns into 0x80. A two-byte
    // letter, C3 A9 say, thus counts 1 + 0 = 1.
    int n = 0;
    for (char ch : s) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return n;
}

}  // namespace

// Goes over the tasks twice: first to measure the titles, since the heading needs the final width,
// then to print the rows and add up the totals.
void print_table(const BatchSettings &s, const std::vector<BatchTask> &tasks, double wall) {
    // Titles, when the boards have any, stand in a column padded to the longest.
    // Collection text reaches the terminal with its control characters made visible.
    std::vector<std::string> titles;
    int title_width = 0;
    for (const BatchTask &t : tasks) {
        titles.push_back(visible_text(t.title));
        title_width = std::max(title_width, columns(titles.back()));
    }
    std::string title_head;
    if (title_width > 0) {
        // The heading "Title" itself takes 5 columns, so shorter titles must not narrow the column
        // below that.
        title_width = std::max(title_width, 5);
        char buf[32];
        snprintf(buf, sizeof buf, "%-*s  ", title_width, "Title");
        title_head = buf;
    }
    // Stands in for the title in the totals row: the column's width plus the gap of 2, or nothing
    // when no board has a title.
    const std::string no_title(title_width > 0 ? title_width + 2 : 0, ' ');
    printf("Board  %sResult      Pushes    Moves          Nodes%s  Note\n", title_head.c_str(),
           s.no_time ? "" : "  Seconds");
    int by_result[4] = {0, 0, 0, 0};
    long pushes = 0, moves = 0;
    uint64_t nodes = 0;
    double seconds = 0;
    for (size_t k = 0; k < tasks.size(); k++) {
        const BatchTask &t = tasks[k];
        char board[24], p[24], m[24], n[24], sec[24];
        if (t.number >= 0) snprintf(board, sizeof board, "%ld", t.number);
        else snprintf(board, sizeof board, "-");
        // Only solved boards add to the pushes and moves totals; the others show a dash.
        if (t.result == RUN_SOLVED) {
            snprintf(p, sizeof p, "%ld", t.pushes);
            snprintf(m, sizeof m, "%ld", t.moves);
            pushes += t.pushes;
            moves += t.moves;
        } else {
            snprintf(p, sizeof p, "-");
            snprintf(m, sizeof m, "-");
        }
        // judge_run can leave have_nodes set on a run whose solution failed its replay, so the
        // result is tested as well. Unsolvable boards and timeouts with a count do add to the
        // total, which may therefore cover more boards than the pushes and moves do.
        if (t.have_nodes && t.result != RUN_ERROR) {
            snprintf(n, sizeof n, "%" PRIu64, t.nodes);
            nodes += t.nodes;
        } else {
            snprintf(n, sizeof n, "-");
        }
        snprintf(sec, sizeof sec, "  %7.2f", t.seconds);
        // This adds up the time of the runs, so with several jobs it can exceed the wall time.
        seconds += t.seconds;
        // The result serves as an index here, so it must lie between 0 and 3.
        by_result[t.result]++;
        std::string title;
        // Padded by hand because a printf width counts bytes, not columns. A title of 3 columns in
        // a column of 8 gets 8 + 2 - 3 = 7 blanks; the difference cannot fall below 2, as
        // title_width is the maximum.
        if (title_width > 0) title = titles[k] + std::string(title_width + 2 - columns(titles[k]), ' ');
        char buf[160];
        snprintf(buf, sizeof buf, "%-10s  %6s  %7s  %13s%s", result_name(t.result), p, m, n,
                 s.no_time ? "" : sec);
        char head[32];
        snprintf(head, sizeof head, "%5s  ", board);
        // Title and note are joined as strings, so their length is not bound by the fixed buffers.
        std::string line = head + title + buf;
        if (!t.note.empty()) line += "  " + visible_text(t.note);
        puts(line.c_str());
    }
    char total_sec[32];
    snprintf(total_sec, sizeof total_sec, "  %7.2f", seconds);
    printf("Total  %s%-10s  %6ld  %7ld  %13" PRIu64 "%s\n", no_title.c_str(),
           (std::to_string(by_result[RUN_SOLVED]) + " solved").c_str(), pushes, moves, nodes,
           s.no_time ? "" : total_sec);
    printf("%zu board%s: %d solved, %d unsolvable, %d timeout, %d error", tasks.size(),
           tasks.size() == 1 ? "" : "s", by_result[RUN_SOLVED], by_result[RUN_UNSOLVABLE],
           by_result[RUN_TIMEOUT], by_result[RUN_ERROR]);
    if (!s.no_time && wall >= 0)
        printf("; wall time %.2f seconds with %d job%s", wall, s.jobs, s.jobs == 1 ? "" : "s");
    printf("\n");
}

std::string format_solutions(const std::vector<BatchTask> &tasks) {
    std::string lines;
    // An unsolved task still leaves its empty line, so that line k belongs to task k. Solved,
    // timeout, solved gives a solution, an empty line and a solution.
    for (const BatchTask &t : tasks) lines += (t.result == RUN_SOLVED ? t.solution : std::string()) + "\n";
    return lines;
}

}  // namespace soko
