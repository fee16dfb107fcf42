// Reading boards from a level file the way the solver reads them, for the
// tools that need the board itself (the verifier, the batch's cross-check).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"

namespace soko {

struct LevelHeader {
    int32_t number;  // the header's board number
    int line;        // 1-based line of the header
};

// A board as read from a level file: cell codes of the solver, walls outside.
struct ToolBoard {
    int8_t cell[GRID_SIZE];
    int man;  // square index
    int rows;
    int width;
    int row_width[GRID_DIM];  // squares read on row r, from column 1
    int boxes;
    int targets;
    int boxes_on_target;
};

// Whether any line is a header, numbered or not.
bool has_header_line(const std::string &text);

// The numbered headers of a level file, in file order.
void list_level_headers(const std::string &text, std::vector<LevelHeader> *headers);

// The boards a run over the whole file solves, in file order: the number of
// each numbered header, a number seen before left out (the solver reads the
// first board of a number); -1 alone for a file without numbered headers.
void list_level_boards(const std::string &text, std::vector<long> *numbers);

// Reads the board that the solver reads for board_number (below 0: the lines
// at the start of the file). 0 on success, else 1 with the reason in *error.
int load_level_board(const std::string &text, long board_number, ToolBoard *b,
                     std::string *error);

}  // namespace soko
