// Reading Sokoban collections in the common text forms.
//
// A line is a board row when its first character past blanks, floor marks
// and run-length digits is a wall; rows that follow one another form a board.
// Blank lines, comment lines (";"), "Key: value" lines and any other text
// separate boards. A "Title:" line right after a board (among the key lines
// that follow it) names that board; otherwise a "Title:" line before it does,
// and failing that the first line of the last paragraph of text before it.
// A "Comment:" line opens a block that runs to "Comment-End:" when one follows.
// The first "Solution" line after a board (before the next), with the lines
// of LURD letters that follow it, is the board's solution; such a block
// counts as a key line.
#include "tools/common/collection.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "tools/common/text.h"

namespace soko {

namespace {

// Longest row that a run-length count may build before the row is refused;
// it leaves room for trailing blanks, which are dropped.
constexpr size_t EXPANDED_ROW_CAP = 4096;

bool is_blank(const std::string &s) {
    for (char ch : s)
        if (ch != ' ' && ch != '\t') return false;
    return true;
}

bool looks_like_row(const std::string &s) {
    for (char ch : s) {
        if (ch == ' ' || ch == '\t' || ch == '-' || ch == '_') continue;
        if (ch >= '0' && ch <= '9') continue;
        return ch == '#';
    }
    return false;
}

std::string trim(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) b++;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) e--;
    return s.substr(b, e - b);
}

// "Name: value" where the name starts with a letter and holds letters,
// digits, blanks, "-" and "_"; the name comes back in lower case without
// blanks, "-" and "_", so "Comment-End" and "comment end" compare equal.
bool split_key(const std::string &s, std::string *name, std::string *value) {
    size_t k = 0;
    while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) k++;
    if (k == s.size() || !isalpha(static_cast<unsigned char>(s[k]))) return false;
    name->clear();
    for (; k < s.size(); k++) {
        unsigned char ch = static_cast<unsigned char>(s[k]);
        if (ch == ':') {
            *value = trim(s.substr(k + 1));
            return true;
        }
        if (isalnum(ch)) name->push_back(static_cast<char>(tolower(ch)));
        else if (ch != ' ' && ch != '\t' && ch != '-' && ch != '_') return false;
    }
    return false;
}

bool is_comment_start(const std::string &s) {
    std::string name, value;
    return split_key(s, &name, &value) && name == "comment" && value.empty();
}

bool is_comment_end(const std::string &s) {
    std::string name, value;
    return split_key(s, &name, &value) && name == "commentend";
}

bool is_lurd(const std::string &s) {
    bool letters = false;
    for (char ch : s) {
        if (ch == ' ' || ch == '\t') continue;
        if (!strchr("lurdLURD", ch)) return false;
        letters = true;
    }
    return letters;
}

// "Solution", alone or followed by a blank, "/", "(" or ":" (any case); the
// LURD letters after a ":" on the same line go to *inline_letters.
bool is_solution_start(const std::string &s, std::string *inline_letters) {
    const std::string t = trim(s);
    static const char word[] = "solution";
    if (t.size() < 8) return false;
    for (size_t k = 0; k < 8; k++)
        if (tolower(static_cast<unsigned char>(t[k])) != word[k]) return false;
    if (t.size() > 8 && !strchr(" \t/(:", t[8])) return false;
    inline_letters->clear();
    const size_t colon = t.find(':');
    if (colon != std::string::npos && is_lurd(t.substr(colon + 1))) *inline_letters = t.substr(colon + 1);
    return true;
}

std::string without_blanks(const std::string &s) {
    std::string out;
    for (char ch : s)
        if (ch != ' ' && ch != '\t') out += ch;
    return out;
}

bool has_alnum(const std::string &s) {
    for (char ch : s)
        if (isalnum(static_cast<unsigned char>(ch))) return true;
    return false;
}

// A comment or title line without its leading ";" marks and blanks.
std::string strip_comment(const std::string &s) {
    size_t k = 0;
    while (k < s.size() && (s[k] == ';' || s[k] == ' ' || s[k] == '\t')) k++;
    return trim(s.substr(k));
}

// The level symbol for a collection symbol, or 0 when there is none.
char level_symbol(char ch) {
    switch (ch) {
    case '#': return '#';
    case ' ': case '-': case '_': return ' ';
    case '$': case 'b': return '$';
    case '*': case 'B': return '*';
    case '.': return '.';
    case '@': case 'p': return '@';
    case '+': case 'P': return '+';
    default: return 0;
    }
}

std::string strip_trailing_blanks(std::string row) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

std::string at_column(const char *what, size_t col) {
    char buf[96];
    snprintf(buf, sizeof buf, "%s at column %zu", what, col);
    return buf;
}

// Appends the rows that one line gives (several when "|" separates them).
int expand_line(const std::string &line, std::vector<std::string> *rows, std::string *reason) {
    std::string row;
    long count = -1;
    size_t count_col = 0;
    for (size_t k = 0; k < line.size(); k++) {
        char ch = line[k];
        if (ch >= '0' && ch <= '9') {
            if (count < 0) {
                count = 0;
                count_col = k + 1;
            }
            if (count <= static_cast<long>(EXPANDED_ROW_CAP)) count = count * 10 + (ch - '0');
            continue;
        }
        if (ch == '|') {
            if (count >= 0) {
                *reason = at_column("run-length count without a symbol", count_col);
                return 1;
            }
            rows->push_back(strip_trailing_blanks(row));
            row.clear();
            continue;
        }
        char sym = level_symbol(ch);
        if (sym == 0) {
            *reason = "illegal character " + describe_char(ch) + at_column("", k + 1);
            return 1;
        }
        if (count == 0) {
            *reason = at_column("run-length count of zero", count_col);
            return 1;
        }
        size_t reps = count < 0 ? 1 : static_cast<size_t>(count);
        if (row.size() + reps > EXPANDED_ROW_CAP) {
            *reason = "row longer than 126 squares";
            return 1;
        }
        row.append(reps, sym);
        count = -1;
    }
    if (count >= 0) {
        *reason = at_column("run-length count without a symbol", count_col);
        return 1;
    }
    rows->push_back(strip_trailing_blanks(row));
    return 0;
}

int fail(CollectionError *error, int line, int board, const std::string &reason) {
    error->line = line;
    error->board = board;
    error->reason = reason;
    return 1;
}

// Builds the board from the rows on lines [begin, end) and checks it.
int read_block(const std::vector<std::string> &lines, size_t begin, size_t end, int number,
               CollectionBoard *b, CollectionError *error) {
    b->rows.clear();
    b->first_line = static_cast<int>(begin) + 1;
    b->width = 0;
    b->boxes = 0;
    int targets = 0;
    int men = 0;
    for (size_t l = begin; l < end; l++) {
        const int line_no = static_cast<int>(l) + 1;
        size_t first_new = b->rows.size();
        std::string reason;
        if (expand_line(lines[l], &b->rows, &reason) != 0)
            return fail(error, line_no, number, reason);
        for (size_t r = first_new; r < b->rows.size(); r++) {
            if (b->rows.size() > static_cast<size_t>(MAX_BOARD_DIM))
                return fail(error, line_no, number, "board has more than 126 rows");
            const std::string &row = b->rows[r];
            if (row.size() > static_cast<size_t>(MAX_BOARD_DIM))
                return fail(error, line_no, number, "row longer than 126 squares");
            if (static_cast<int>(row.size()) > b->width) b->width = static_cast<int>(row.size());
            for (char ch : row) {
                if (ch == '$' || ch == '*') b->boxes++;
                if (ch == '.' || ch == '*' || ch == '+') targets++;
                if (ch == '@' || ch == '+') {
                    men++;
                    if (men > 1) return fail(error, line_no, number, "more than one man");
                }
            }
        }
    }
    if (men == 0) return fail(error, b->first_line, number, "no man");
    if (b->boxes == 0) return fail(error, b->first_line, number, "no boxes");
    if (b->boxes != targets) {
        char buf[96];
        snprintf(buf, sizeof buf, "%d %s but %d %s", b->boxes, b->boxes == 1 ? "box" : "boxes",
                 targets, targets == 1 ? "target" : "targets");
        return fail(error, b->first_line, number, buf);
    }
    return 0;
}

}  // namespace

int parse_collection(const std::string &text, std::vector<CollectionBoard> *boards,
                     CollectionError *error) {
    boards->clear();
    std::vector<std::string> lines;
    split_lines(text, &lines);
    const size_t n = lines.size();

    // next_end[i]: the first "Comment-End:" line at or after i, or n.
    std::vector<size_t> next_end(n + 1, n);
    for (size_t i = n; i-- > 0;) next_end[i] = is_comment_end(lines[i]) ? i : next_end[i + 1];

    std::string key_title;   // "Title:" seen before the next board
    std::string text_title;  // first line of the last paragraph of text
    bool paragraph_open = false;
    bool in_tail = false;    // only key lines since the last board
    bool tail_titled = false;
    size_t i = 0;
    while (i < n) {
        const std::string &line = lines[i];
        if (is_comment_start(line) && next_end[i + 1] < n) {
            i = next_end[i + 1] + 1;
            paragraph_open = false;
            continue;
        }
        if (is_blank(line)) {
            in_tail = false;
            paragraph_open = false;
            i++;
            continue;
        }
        if (looks_like_row(line)) {
            size_t j = i;
            while (j < n && looks_like_row(lines[j])) j++;
            CollectionBoard b;
            if (read_block(lines, i, j, static_cast<int>(boards->size()) + 1, &b, error) != 0)
                return 1;
            b.title = key_title.empty() ? text_title : key_title;
            b.last_line = static_cast<int>(j);
            boards->push_back(b);
            key_title.clear();
            text_title.clear();
            paragraph_open = false;
            in_tail = true;
            tail_titled = false;
            i = j;
            continue;
        }
        std::string letters;
        if (!boards->empty() && boards->back().solution_first == 0 && is_solution_start(line, &letters)) {
            CollectionBoard &b = boards->back();
            b.solution_first = static_cast<int>(i) + 1;
            b.solution = without_blanks(letters);
            for (i++; i < n && is_lurd(lines[i]); i++) b.solution += without_blanks(lines[i]);
            b.solution_last = static_cast<int>(i);
            paragraph_open = false;
            continue;
        }
        std::string name, value;
        if (split_key(line, &name, &value)) {
            if (name == "title" && !value.empty()) {
                if (in_tail) {
                    if (!tail_titled) boards->back().title = value;
                    tail_titled = true;
                } else {
                    key_title = value;
                }
            }
            paragraph_open = false;
            i++;
            continue;
        }
        in_tail = false;
        std::string t = strip_comment(line);
        if (has_alnum(t) && !paragraph_open) {
            text_title = t;
            paragraph_open = true;
        }
        i++;
    }
    if (boards->empty()) return fail(error, 0, 0, "no boards found");
    return 0;
}

std::string describe_collection_error(const char *path, const CollectionError &error) {
    if (error.line == 0) return std::string(path) + ": " + error.reason;
    return std::string(path) + ":" + std::to_string(error.line) + ": board " +
           std::to_string(error.board) + ": " + error.reason;
}

std::string format_level_file(const std::vector<CollectionBoard> &boards) {
    std::string out;
    for (size_t k = 0; k < boards.size(); k++) {
        out += '>';
        out += std::to_string(k + 1);
        out += '\n';
        for (const std::string &row : boards[k].rows) {
            out += row;
            out += '\n';
        }
    }
    return out;
}

}  // namespace soko
