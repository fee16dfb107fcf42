// An independent search for the second objective on small boards: a
// shortest-path search over single steps of the man, each costing one move
// and, when it pushes, one push, with the positions (boxes and the man's
// square) ordered by (pushes, moves) or by (moves, pushes). The first solved
// position taken from the queue has the fewest of the first count and,
// among those, the fewest of the second. No pruning of any kind.
#pragma once

#include <algorithm>
#include <queue>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "test_search_oracle.h"

namespace soko_test {

// The position named by oracle_code.
inline OracleState oracle_decode(const std::string &code) {
    OracleState s;
    auto at = [&code](size_t i) {
        return static_cast<int>(static_cast<unsigned char>(code[i]) | static_cast<unsigned char>(code[i + 1]) << 8);
    };
    for (size_t i = 0; i + 2 < code.size(); i += 2) s.boxes.push_back(at(i));
    s.man = at(code.size() - 2);
    return s;
}

struct OraclePair {
    int pushes = -1;  // -1: no solution within the positions allowed
    int moves = -1;
};

// pushes_first: order by pushes, then moves; else by moves, then pushes.
inline OraclePair oracle_best(const OracleBoard &ob, bool pushes_first, size_t most_positions = 4000000) {
    using Item = std::tuple<int, int, std::string>;  // first count, second count, position
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    std::unordered_map<std::string, std::pair<int, int>> done;
    queue.emplace(0, 0, oracle_code(ob.start));
    while (!queue.empty() && done.size() < most_positions) {
        auto [a, b, code] = queue.top();
        queue.pop();
        if (done.count(code)) continue;
        done[code] = {a, b};
        const OracleState s = oracle_decode(code);
        const int pushes = pushes_first ? a : b, moves = pushes_first ? b : a;
        if (oracle_solved(ob, s)) return {pushes, moves};
        for (int step : ORACLE_STEPS) {
            OracleState t = s;
            const int n = s.man + step;
            if (ob.wall[n]) continue;
            int pushed = 0;
            auto it = std::find(t.boxes.begin(), t.boxes.end(), n);
            if (it != t.boxes.end()) {
                const int dest = n + step;
                if (ob.wall[dest] || std::count(t.boxes.begin(), t.boxes.end(), dest)) continue;
                *it = dest;
                std::sort(t.boxes.begin(), t.boxes.end());
                pushed = 1;
            }
            t.man = n;
            const std::string next = oracle_code(t);
            if (done.count(next)) continue;
            const int p = pushes + pushed, m = moves + 1;
            queue.emplace(pushes_first ? p : m, pushes_first ? m : p, next);
        }
    }
    return {};
}

}  // namespace soko_test
