// Reading boards from a level file the way the solver reads them: a header is
// a line whose first non-blank character is ">", numbered when digits follow
// after optional blanks; a board runs from the line after its header to the
// next header; a character that is no level symbol ends the board there.
#include "tools/common/levelfile.h"

#include <cstring>

#include "tools/common/text.h"

namespace soko {

namespace {

// Finds headers in level text and loads one board into a ToolBoard. is_header decides for all the
// other functions what a header is, so listing and loading agree on it. list_level_boards builds
// on list_level_headers and yields numbers to pass to load_level_board, which splits the text
// afresh on each call and keeps nothing between calls.
constexpr size_t LONGEST_LINE = 4095;

// The outputs are set only when it returns true; a header without digits gives numbered false and
// number 0. The unsigned sum wraps without undefined behaviour, so ">4294967297" counts as board
// 1.
bool is_header(const std::string &line, bool *numbered, int32_t *number) {
    size_t k = 0;
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) k++;
    if (k == line.size() || line[k] != '>') return false;
    k++;
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) k++;
    *numbered = k < line.size() && line[k] >= '0' && line[k] <= '9';
    // Numbers compare as 32-bit values, as in the solver.
    uint32_t v = 0;
    while (k < line.size() && line[k] >= '0' && line[k] <= '9') v = v * 10u + static_cast<uint32_t>(line[k++] - '0');
    *number = static_cast<int32_t>(v);
    return true;
}

}  // namespace

// A bare ">" without a number counts here too, unlike in list_level_headers.
bool has_header_line(const std::string &text) {
    std::vector<std::string> lines;
    split_lines(text, &lines);
    bool numbered;
    int32_t number;
    for (const std::string &line : lines)
        if (is_header(line, &numbered, &number)) return true;
    return false;
}

// Repeated numbers are all kept, each with its line counted from 1.
void list_level_headers(const std::string &text, std::vector<LevelHeader> *headers) {
    headers->clear();
    std::vector<std::string> lines;
    split_lines(text, &lines);
    for (size_t i = 0; i < lines.size(); i++) {
        bool numbered;
        int32_t number;
        if (is_header(lines[i], &numbered, &number) && numbered)
            headers->push_back(LevelHeader{number, static_cast<int>(i) + 1});
    }
}

// Without numbered headers the single entry -1 tells load_level_board to start at the first line.
// A repeated number is listed once, as loading reaches only its first header: 1, 2, 1 gives 1, 2.
void list_level_boards(const std::string &text, std::vector<long> *numbers) {
    std::vector<LevelHeader> headers;
    list_level_headers(text, &headers);
    numbers->clear();
    if (headers.empty()) numbers->push_back(-1);
    for (size_t k = 0; k < headers.size(); k++) {
        bool seen = false;
        for (size_t e = 0; e < k && !seen; e++) seen = headers[e].number == headers[k].number;
        if (!seen) numbers->push_back(headers[k].number);
    }
}

// A failure can leave *b partly filled, so its contents count only after a return of 0.
int load_level_board(const std::string &text, long board_number, ToolBoard *b,
                     std::string *error) {
    // Everything starts as wall, so squares past the end of a short row stay wall.
    memset(b->cell, CELL_WALL, sizeof b->cell);
    memset(b->row_width, 0, sizeof b->row_width);
    b->man = -1;
    b->rows = b->width = b->boxes = b->targets = b->boxes_on_target = 0;
    std::vector<std::string> lines;
    split_lines(text, &lines);

    size_t i = 0;
    if (board_number >= 0) {
        // Narrowed like the numbers in is_header, so both sides of the comparison wrap alike.
        const int32_t wanted = static_cast<int32_t>(board_number);
        for (;; i++) {
            if (i == lines.size()) {
                *error = "no board number " + std::to_string(board_number);
                return 1;
            }
            // The limit also holds for lines ahead of the wanted board; lines after the board's
            // end are not checked.
            if (lines[i].size() > LONGEST_LINE) {
                *error = "line " + std::to_string(i + 1) + " is too long";
                return 1;
            }
            bool numbered;
            int32_t number;
            if (is_header(lines[i], &numbered, &number) && numbered && number == wanted) break;
        }
        // Steps over the header itself, which would otherwise end the board at once in the loop
        // below.
        i++;
    }
    int men = 0;
    bool ended = false;
    for (; i < lines.size() && !ended; i++) {
        const std::string &line = lines[i];
        bool numbered;
        int32_t number;
        if (line.size() > LONGEST_LINE) {
            *error = "line " + std::to_string(i + 1) + " is too long";
            return 1;
        }
        if (is_header(line, &numbered, &number)) break;
        // Rows count from 1, and an empty line counts as a row of width 0. The size limit looks at
        // the whole line, before any character in it can end the board.
        const int row = ++b->rows;
        if (row > MAX_BOARD_DIM || line.size() > static_cast<size_t>(MAX_BOARD_DIM)) {
            *error = "board too big";
            return 1;
        }
        int used = 0;
        for (size_t k = 0; k < line.size(); k++) {
            const int col = static_cast<int>(k) + 1;
            int8_t code;
            switch (line[k]) {
            case ' ': code = CELL_FLOOR; break;
            case '#': code = CELL_WALL; break;
            case '$': code = CELL_BOX; b->boxes++; break;
            case '*': code = CELL_BOX_ON_TARGET; b->boxes++; b->boxes_on_target++; b->targets++; break;
            case '.': code = CELL_TARGET; b->targets++; break;
            // The man's square is kept apart in b->man, so the cell holds only what lies under
            // him: floor for "@", target for "+".
            case '@': code = CELL_FLOOR; men++; b->man = square_index(row, col); break;
            case '+': code = CELL_TARGET; b->targets++; men++; b->man = square_index(row, col); break;
            default: code = -1; break;
            }
            // Squares before that character stay in the board: "#@$.#;" gives a row of width 5
            // with one box and one target, and no later line is read.
            if (code < 0) {  // the board ends at a character that is no level symbol
                ended = true;
                break;
            }
            if (men > 1) {
                *error = "more than one man";
                return 1;
            }
            b->cell[square_index(row, col)] = code;
            used = col;
        }
        b->row_width[row] = used;
        if (used > b->width) b->width = used;
    }
    if (men == 0) {
        *error = "no man";
        return 1;
    }
    if (b->boxes == 0) {
        *error = "no boxes";
        return 1;
    }
    // Spare targets are accepted; only a box without a target of its own is refused.
    if (b->boxes > b->targets) {
        *error = "more boxes than targets";
        return 1;
    }
    return 0;
}

}  // namespace soko
