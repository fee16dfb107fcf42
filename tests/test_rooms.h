// Random small rooms for the tests that check the lower bound's cuts
// against an exhaustive search, and a board's rows on one line.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace soko_test {

// A random room of rows_in by cols_in squares inside walls, about one in
// six of them walls, with the man and the boxes and targets given; boxes
// are put on targets (as '*') with the given chance in sixths.
inline std::vector<std::string> random_room(std::mt19937 &random, int rows_in, int cols_in, int boxes, int on_target) {
    auto next = [&random]() { return static_cast<int>(random() % 65536); };
    std::vector<std::string> rows(rows_in + 2, std::string(cols_in + 2, '#'));
    for (int r = 1; r <= rows_in; ++r)
        for (int c = 1; c <= cols_in; ++c) rows[r][c] = next() % 6 == 0 ? '#' : ' ';
    auto place = [&](char ch) {
        for (int t = 0; t < 100; ++t) {
            const int r = 1 + next() % rows_in, c = 1 + next() % cols_in;
            if (rows[r][c] == ' ') {
                rows[r][c] = ch;
                return true;
            }
        }
        return false;
    };
    bool ok = place('@');
    // With no chance of a box on a target, none is drawn for.
    for (int k = 0; k < boxes && ok; ++k)
        ok = on_target > 0 && next() % 6 < on_target ? place('*') : place('$') && place('.');
    if (!ok) rows.clear();
    return rows;
}

// The rows on one line, for a failing test's message.
inline std::string joined(const std::vector<std::string> &rows) {
    std::string all;
    for (const auto &row : rows) all += row + "|";
    return all;
}

}  // namespace soko_test
