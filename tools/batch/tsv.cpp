// The report of a batch as tab-separated values.
#include "tools/batch/tsv.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/batch/result.h"
#include "tools/batch/runner.h"
#include "tools/common/sha256.h"
#include "tools/common/text.h"
#include "tools/common/version.h"

namespace soko {

namespace {

// Turns the results of a batch into report text and reads such text back, so both directions
// depend on the column order fixed here. format_report writes the provenance lines, this header
// and the rows; parse_report takes them in the same order and hands each row to parse_row, which
// refuses fields that contradict one another. run_provenance fills the origin that goes into a
// report, while run_name and provenance_difference work on an origin whether it was just made or
// read back.
const char HEADER[] = "board\ttitle\tresult\tpushes\tmoves\tnodes\tseconds\tnote\tsolution\tposition\tboards";
// Must equal the number of names in HEADER: parse_row indexes f[0] to f[10] relying on this check
// alone.
constexpr size_t FIELDS = 11;

// A tab left in a text would shift the fields after it, and a line end would cut the row in two.
// Each is replaced one for one, so CR LF gives two blanks.
std::string one_line(std::string s) {
    for (char &ch : s)
        if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
    return s;
}

// Takes digits only, without sign or blanks, and leaves *value untouched on refusal. Leading zeros
// pass: "007" gives 7.
bool parse_whole(const std::string &s, long lo, long hi, long *value) {
    // Eighteen digits stay below 10^18, so v cannot overflow a 64-bit long before the range is
    // checked.
    if (s.empty() || s.size() > 18) return false;
    long v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + (ch - '0');
    }
    if (v < lo || v > hi) return false;
    *value = v;
    return true;
}

bool parse_u64(const std::string &s, uint64_t *value) {
    if (s.empty() || s.size() > 20) return false;
    // strtoull by itself would skip blanks and take a sign, turning "-1" into the largest value.
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    // Overflow shows in errno, which a successful call does not clear. Twenty digits may still be
    // too many: 18446744073709551615 passes, 18446744073709551616 does not.
    errno = 0;
    unsigned long long v = strtoull(s.c_str(), nullptr, 10);
    if (errno != 0) return false;
    *value = static_cast<uint64_t>(v);
    return true;
}

bool parse_seconds(const std::string &s, double *value) {
    // Requiring a digit first shuts out signs, blanks, "inf" and "nan", all of which strtod would
    // read.
    if (s.empty() || !(s[0] >= '0' && s[0] <= '9')) return false;
    char *end = nullptr;
    errno = 0;
    double v = strtod(s.c_str(), &end);
    // The end pointer stands on the terminator only if the whole field was used, so "1.5s" is
    // refused.
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// Compares with the names format_report writes, so case matters; -1 stands for an unknown name.
int parse_result(const std::string &s) {
    for (int r : {RUN_SOLVED, RUN_UNSOLVABLE, RUN_TIMEOUT, RUN_ERROR})
        if (s == result_name(r)) return r;
    return -1;
}

// One row into t; an empty reason when it reads.
std::string parse_row(const std::string &line, BatchTask *t) {
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        // Empty fields are kept, since the position of a field decides its meaning: "3", tab, tab,
        // "solved" gives three fields, the second empty.
        size_t tab = line.find('\t', start);
        f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    if (f.size() != FIELDS)
        return std::to_string(f.size()) + " fields, expected " + std::to_string(FIELDS);
    if (f[0] == "-") t->number = -1;
    else if (!parse_whole(f[0], 0, 2147483647L, &t->number)) return "board is no board number: " + f[0];
    t->title = f[1];
    t->result = parse_result(f[2]);
    if (t->result < 0) return "result is none of solved, unsolvable, timeout, error: " + f[2];
    if (t->result == RUN_SOLVED) {
        if (!parse_whole(f[3], 0, 2147483647L, &t->pushes) || !parse_whole(f[4], 0, 2147483647L, &t->moves))
            return "a solved board needs its pushes and moves";
    } else if (!f[3].empty() || !f[4].empty()) {
        return "pushes and moves belong to a solved board only";
    }
    // An empty field means that no count is known, which differs from a count of 0.
    t->have_nodes = !f[5].empty();
    if (t->have_nodes && !parse_u64(f[5], &t->nodes)) return "nodes is no count: " + f[5];
    if (!parse_seconds(f[6], &t->seconds)) return "seconds is no number of seconds: " + f[6];
    t->note = f[7];
    t->solution = f[8];
    for (char ch : t->solution)
        if (!strchr("lurdLURD", ch)) return "solution holds " + describe_char(ch);
    if (!t->solution.empty() && t->result != RUN_SOLVED) return "a solution belongs to a solved board only";
    // Read ahead of the position, although it stands after it in the row, because it is the upper
    // bound there: position 5 of 4 boards is refused.
    if (!parse_whole(f[10], 1, 2147483647L, &t->batch_size)) return "boards is no count of boards: " + f[10];
    if (!parse_whole(f[9], 1, t->batch_size, &t->position))
        return "position is not from 1 to " + std::to_string(t->batch_size) + ": " + f[9];
    return "";
}

}  // namespace

ReportProvenance run_provenance(const BatchSettings &s, const std::string &level_bytes) {
    ReportProvenance p;
    p.version = TOOLS_VERSION;
    p.collection = "sha256:" + sha256_hex(level_bytes);
    p.mode = s.moves ? "moves" : "pushes";
    // Each word is made one line because the options are written on a single "# " line, where a
    // line end would break the report's head.
    for (const std::string &w : solver_words(s)) p.options += (p.options.empty() ? "" : " ") + one_line(w);
    return p;
}

// For mode "pushes" and options "-q -t -h -a -x 22", cutting 8 characters leaves " -a -x 22", and
// the blanks go next, giving "pushes -a -x 22". With no words left the mode stands alone, and an
// empty mode becomes "run".
std::string run_name(const ReportProvenance &p) {
    std::string name = p.mode.empty() ? "run" : p.mode;
    std::string words = p.options;
    if (words.compare(0, 8, "-q -t -h") == 0) words = words.substr(8);
    while (!words.empty() && words[0] == ' ') words.erase(0, 1);
    if (p.mode == "moves" && words.compare(0, 2, "-m") == 0) words = words.substr(2);
    while (!words.empty() && words[0] == ' ') words.erase(0, 1);
    return words.empty() ? name : name + " " + words;
}

// Fields are compared in the order of the table, so a differing version hides a differing mode.
// The two values are set only when a difference is found.
const char *provenance_difference(const ReportProvenance &a, const ReportProvenance &b,
                                  std::string *value_a, std::string *value_b) {
    const std::pair<const char *, const std::string ReportProvenance::*> fields[] = {
        {"version", &ReportProvenance::version},
        {"collection", &ReportProvenance::collection},
        {"mode", &ReportProvenance::mode},
        {"solver options", &ReportProvenance::options}};
    for (const auto &f : fields)
        if (a.*f.second != b.*f.second) {
            *value_a = a.*f.second;
            *value_b = b.*f.second;
            return f.first;
        }
    return nullptr;
}

// A row reads back only if its task has a position from 1 to batch_size; the defaults of 0 in
// BatchTask would be refused by parse_row.
std::string format_report(const ReportProvenance &p, const std::vector<BatchTask> &tasks) {
    std::string out;
    if (!p.version.empty())
        out += "# version: " + p.version + "\n# collection: " + p.collection + "\n# mode: " + p.mode +
               "\n# solver options: " + p.options + "\n";
    out += std::string(HEADER) + "\n";
    for (const BatchTask &t : tasks) {
        char buf[64];
        out += t.number >= 0 ? std::to_string(t.number) : "-";
        out += "\t" + one_line(t.title) + "\t" + result_name(t.result) + "\t";
        // An unsolved board still gets the tab between its two empty fields, which keeps the row
        // at its full number of columns.
        if (t.result == RUN_SOLVED) out += std::to_string(t.pushes) + "\t" + std::to_string(t.moves);
        else out += "\t";
        out += "\t";
        if (t.have_nodes && t.result != RUN_ERROR) {
            snprintf(buf, sizeof buf, "%" PRIu64, t.nodes);
            out += buf;
        }
        snprintf(buf, sizeof buf, "\t%.3f\t", t.seconds);
        out += buf;
        // The solution is dropped for a board not solved, as parse_row refuses one there.
        out += one_line(t.note) + "\t" + (t.result == RUN_SOLVED ? t.solution : std::string()) + "\t" +
               std::to_string(t.position) + "\t" + std::to_string(t.batch_size) + "\n";
    }
    return out;
}

// Stops at the first bad line; *tasks then holds the rows before it, so use them only after a
// return of 0.
int parse_report(const std::string &text, ReportProvenance *p, std::vector<BatchTask> *tasks,
                 std::string *error) {
    tasks->clear();
    *p = ReportProvenance();
    std::vector<std::string> lines;
    split_lines(text, &lines);
    size_t head = 0;
    for (; head < lines.size() && lines[head].compare(0, 2, "# ") == 0; head++) {
        const std::string &l = lines[head];
        const size_t colon = l.find(": ");
        // The line starts with "# ", so the colon is found at index 2 or later and the length
        // cannot wrap below zero. Unknown keys are passed over.
        const std::string key = colon == std::string::npos ? "" : l.substr(2, colon - 2);
        const std::string value = colon == std::string::npos ? "" : l.substr(colon + 2);
        if (key == "version") p->version = value;
        else if (key == "collection") p->collection = value;
        else if (key == "mode") p->mode = value;
        else if (key == "solver options") p->options = value;
    }
    if (head == lines.size() || lines[head] != HEADER) {
        *error = std::to_string(head + 1) + ": not a report of sokobatch (its first line is the header " +
                 std::string("board, title, result, ... separated by tabs)");
        return 1;
    }
    for (size_t k = head + 1; k < lines.size(); k++) {
        BatchTask t;
        std::string reason = parse_row(lines[k], &t);
        if (!reason.empty()) {
            *error = std::to_string(k + 1) + ": " + reason;
            return 1;
        }
        tasks->push_back(t);
    }
    return 0;
}

}  // namespace soko
