// Reading Sokoban collections in the common text forms (several boards per
// file, titles and comments between them, "-" or "_" as floor, run-length
// encoded rows) and writing them as a level file with ">N" headers.
#pragma once

#include <string>
#include <vector>

namespace soko {

struct CollectionBoard {
    std::vector<std::string> rows;  // level symbols "#$*.@+ " only, no trailing blanks
    std::string title;              // empty when the collection gives none
    int first_line;                 // 1-based line of the board's first row
    int last_line;                  // 1-based line of its last row
    std::string solution;           // LURD letters of a "Solution" block after it; else empty
    int solution_first = 0;         // lines of that block, its "Solution" line first; 0 without
    int solution_last = 0;
    int width;                      // longest row
    int boxes;
};

struct CollectionError {
    int line;    // 1-based; 0 when the message is about the file as a whole
    int board;   // 1-based number of the board concerned; 0 when none
    std::string reason;
};

// 0 with every board in collection order, or 1 with the first problem found.
// The first "Solution" line after a board (before the next board) and the
// lines of LURD letters after it give the board's solution.
int parse_collection(const std::string &text, std::vector<CollectionBoard> *boards,
                     CollectionError *error);

// "PATH:LINE: board N: reason", or "PATH: reason" for the file as a whole.
std::string describe_collection_error(const char *path, const CollectionError &error);

// The level file: ">N" before board N (from 1), then its rows, each ending in LF.
std::string format_level_file(const std::vector<CollectionBoard> &boards);

}  // namespace soko
