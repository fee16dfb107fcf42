// A board as a person reads it: the level symbols, one line per row.
#include "tools/common/picture.h"

namespace soko {

// Draws the board row by row from column 1, taking the man from b.man because the cell codes hold
// only what lies under him.
std::string board_picture(const ToolBoard &b) {
    std::string out;
    for (int row = 1; row <= b.rows; row++) {
        std::string line;
        for (int col = 1; col <= b.row_width[row]; col++) {
            const int sq = square_index(row, col);
            const int8_t cell = b.cell[sq];
            char ch;
            if (sq == b.man) ch = cell == CELL_TARGET ? '+' : '@';
            else if (cell == CELL_WALL) ch = '#';
            else if (cell == CELL_BOX) ch = '$';
            else if (cell == CELL_BOX_ON_TARGET) ch = '*';
            else if (cell == CELL_TARGET) ch = '.';
            else ch = ' ';
            line += ch;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        // An empty row leaves two line ends together, which the loop below trims from the end:
        // "###\n\n\n" becomes "###\n".
        out += '\n';
    }
    while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    return out;
}

}  // namespace soko
