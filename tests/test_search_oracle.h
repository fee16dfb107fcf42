// An independent, plain breadth-first solver for small boards: the fewest
// moves and the fewest pushes, with no dead-square or frozen-box pruning.
#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/board.h"

namespace soko_test {

// The boxes must stay sorted, so that arrangements differing only in which box is where get the
// same code.
struct OracleState {
    std::vector<int> boxes;  // sorted square indices
    int man;
};

// Packs each square into two bytes, low byte first, with the man last: square 300 becomes 44, 1.
// The box count never changes during a search, so codes have equal length and cannot run into each
// other.
inline std::string oracle_code(const OracleState &s) {
    std::string code;
    for (int b : s.boxes) {
        code += static_cast<char>(b & 0xFF);
        code += static_cast<char>(b >> 8);
    }
    code += static_cast<char>(s.man & 0xFF);
    code += static_cast<char>(s.man >> 8);
    return code;
}

struct OracleBoard {
    std::vector<bool> wall, target;
    OracleState start;
};

// Reads the current board grid and man square.
inline OracleBoard oracle_from_board() {
    OracleBoard ob;
    ob.wall.assign(soko::GRID_SIZE, false);
    ob.target.assign(soko::GRID_SIZE, false);
    for (int s = 0; s < soko::GRID_SIZE; ++s) {
        const int32_t code = soko::board[s];
        ob.wall[s] = code == soko::CELL_WALL;
        ob.target[s] = code == soko::CELL_TARGET || code == soko::CELL_BOX_ON_TARGET;
        if (code == soko::CELL_BOX || code == soko::CELL_BOX_ON_TARGET) ob.start.boxes.push_back(s);
    }
    // The grid codes read above give no man, so his square comes from man_row and man_col.
    ob.start.man = soko::square_index(soko::man_row, soko::man_col);
    return ob;
}

// Targets may outnumber boxes; a board without boxes counts as solved.
inline bool oracle_solved(const OracleBoard &ob, const OracleState &s) {
    for (int b : s.boxes)
        if (!ob.target[b]) return false;
    return true;
}

// Up, right, down, left as index offsets. Squares are not range checked, so walls must enclose the
// area.
constexpr int ORACLE_STEPS[4] = {-soko::GRID_DIM, 1, soko::GRID_DIM, -1};

// Fewest moves (walks and pushes), or -1.
inline int oracle_moves(const OracleBoard &ob, int limit) {
    std::unordered_map<std::string, int> dist;
    std::deque<OracleState> queue{ob.start};
    dist[oracle_code(ob.start)] = 0;
    while (!queue.empty()) {
        OracleState s = queue.front();
        queue.pop_front();
        const int d = dist[oracle_code(s)];
        // States leave the queue in order of distance, so the first solved one has the fewest
        // moves. The test precedes the limit check, so a solution at exactly limit moves still
        // counts.
        if (oracle_solved(ob, s)) return d;
        if (d >= limit) continue;
        for (int step : ORACLE_STEPS) {
            OracleState t = s;
            const int n = s.man + step;
            if (ob.wall[n]) continue;
            auto it = std::find(t.boxes.begin(), t.boxes.end(), n);
            if (it != t.boxes.end()) {
                const int dest = n + step;
                if (ob.wall[dest] || std::count(t.boxes.begin(), t.boxes.end(), dest)) continue;
                *it = dest;
                // A pushed box can pass others in index order, above all on vertical pushes.
                std::sort(t.boxes.begin(), t.boxes.end());
            }
            t.man = n;
            // emplace refuses a known code, so each state is queued once, with its shortest
            // distance.
            if (dist.emplace(oracle_code(t), d + 1).second) queue.push_back(t);
        }
    }
    return -1;
}

// The man's region named by its smallest square index.
inline int oracle_region(const OracleBoard &ob, const OracleState &s, std::vector<int> *reach) {
    std::vector<bool> seen(soko::GRID_SIZE, false);
    std::vector<int> todo{s.man};
    seen[s.man] = true;
    int best = s.man;
    while (!todo.empty()) {
        const int q = todo.back();
        todo.pop_back();
        // Squares are appended without clearing, so the caller passes an empty list.
        if (reach) reach->push_back(q);
        best = std::min(best, q);
        for (int step : ORACLE_STEPS) {
            const int n = q + step;
            // Boxes block the man here just as walls do, so the region changes with every
            // arrangement.
            if (seen[n] || ob.wall[n] || std::count(s.boxes.begin(), s.boxes.end(), n)) continue;
            seen[n] = true;
            todo.push_back(n);
        }
    }
    return best;
}

// Fewest pushes, or -1.
inline int oracle_pushes(const OracleBoard &ob, int limit) {
    std::unordered_map<std::string, int> dist;
    OracleState start = ob.start;
    // Walking costs nothing when counting pushes, so all man squares of one region are merged into
    // a single state.
    start.man = oracle_region(ob, start, nullptr);
    std::deque<OracleState> queue{start};
    dist[oracle_code(start)] = 0;
    while (!queue.empty()) {
        OracleState s = queue.front();
        queue.pop_front();
        const int d = dist[oracle_code(s)];
        if (oracle_solved(ob, s)) return d;
        if (d >= limit) continue;
        std::vector<int> reach;
        // The stored man square is only the region's smallest, but filling from it finds the whole
        // region again.
        oracle_region(ob, s, &reach);
        for (int q : reach) {
            for (int step : ORACLE_STEPS) {
                const int n = q + step;
                auto it = std::find(s.boxes.begin(), s.boxes.end(), n);
                if (it == s.boxes.end()) continue;
                const int dest = n + step;
                if (ob.wall[dest] || std::count(s.boxes.begin(), s.boxes.end(), dest)) continue;
                OracleState t = s;
                // The iterator belongs to s.boxes, which stays untouched for the remaining pushes;
                // its offset finds the same box in the copy.
                t.boxes[it - s.boxes.begin()] = dest;
                std::sort(t.boxes.begin(), t.boxes.end());
                // The man ends where the box stood. His region is named only after the box has
                // moved, since a push can open or close passages.
                t.man = n;
                t.man = oracle_region(ob, t, nullptr);
                if (dist.emplace(oracle_code(t), d + 1).second) queue.push_back(t);
            }
        }
    }
    return -1;
}

}  // namespace soko_test
