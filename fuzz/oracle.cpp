/*
 * Solves a small board by breadth-first search, one layer per push or move, so the first layer
 * holding a solved position gives the smallest count. oracle_solve numbers the squares that are
 * not wall, links them to their neighbours, and then unpacks, expands and repacks positions held
 * as 25-bit keys. The bitmap and the list of keys seen are shared by all calls: a search that has
 * marked its first key must return through forget, or the next one would take those positions as
 * seen.
 */
#include "fuzz/oracle.h"

#include <algorithm>
#include <vector>

#include "board/board.h"

namespace soko_fuzz {

namespace {

constexpr int MAX_SQUARES = 31;  // numbered 0 to 30, five bits each
constexpr int MAX_BOXES = 4;
constexpr size_t MAX_POSITIONS = 10000;
constexpr uint32_t KEY_BITS = 25;  // the man and four boxes

// The squares that are not wall, numbered, with their neighbours (-1: wall).
struct Area {
    int squares = 0;
    // The second index follows the order of steps in oracle_solve, so the same d leads from the
    // man to a box and on to the square behind it.
    int next[MAX_SQUARES][4];
    uint32_t targets = 0;  // a bit per square
};

// A position: the boxes' squares in increasing order and the man's square
// (in the pushes mode the lowest square of his region), five bits each.
struct Position {
    int boxes[MAX_BOXES];
    int count;
    int man;
};

// Sorting gives one key to positions that differ only in which box stands where. Man 3 with boxes
// 7 and 2 packs as 3, 2, 7: (3 * 32 + 2) * 32 + 7 = 3143.
uint32_t encode(Position p) {
    std::sort(p.boxes, p.boxes + p.count);
    uint32_t key = static_cast<uint32_t>(p.man);
    for (int i = 0; i < p.count; ++i) key = key << 5 | static_cast<uint32_t>(p.boxes[i]);
    return key;
}

// The key does not hold the count, so it must be the one used in encode. 3143 with two boxes gives
// 7, then 2, and leaves 3 for the man.
Position decode(uint32_t key, int count) {
    Position p;
    p.count = count;
    for (int i = count - 1; i >= 0; --i) {
        p.boxes[i] = static_cast<int>(key & 31);
        key >>= 5;
    }
    p.man = static_cast<int>(key);
    return p;
}

uint32_t box_bits(const Position &p) {
    uint32_t bits = 0;
    for (int i = 0; i < p.count; ++i) bits |= 1u << p.boxes[i];
    return bits;
}

// The squares the man reaches, a bit each.
uint32_t reach(const Area &a, int man, uint32_t boxes) {
    uint32_t seen = 1u << man;
    int todo[MAX_SQUARES];
    int n = 0;
    todo[n++] = man;
    while (n > 0) {
        const int q = todo[--n];
        for (int d = 0; d < 4; ++d) {
            const int s = a.next[q][d];
            if (s < 0 || (boxes >> s & 1) || (seen >> s & 1)) continue;
            seen |= 1u << s;
            todo[n++] = s;
        }
    }
    return seen;
}

// bits must not be zero, for which __builtin_ctz has no defined result.
int lowest(uint32_t bits) { return __builtin_ctz(bits); }

// The positions seen, a bit per key; cleared after each search through the
// list of those set.
std::vector<uint64_t> seen_bits(size_t{1} << (KEY_BITS - 6));
std::vector<uint32_t> seen_keys;

bool see(uint32_t key) {
    // The upper bits pick a 64-bit word and the low six a bit in it: key 3143 is bit 7 of word 49.
    uint64_t &word = seen_bits[key >> 6];
    const uint64_t bit = uint64_t{1} << (key & 63);
    if (word & bit) return false;
    word |= bit;
    seen_keys.push_back(key);
    return true;
}

OracleResult forget(OracleResult result) {
    for (uint32_t key : seen_keys) seen_bits[key >> 6] = 0;
    seen_keys.clear();
    return result;
}

}  // namespace

OracleResult oracle_solve(const int32_t *grid, int man, bool moves, int limit) {
    using namespace soko;
    static int number[GRID_SIZE];
    Area a;
    Position start;
    start.count = 0;
    for (int s = 0; s < GRID_SIZE; ++s) {
        number[s] = -1;
        if (grid[s] == CELL_WALL) continue;
        if (a.squares == MAX_SQUARES) return {OracleVerdict::TOO_BIG, 0};
        number[s] = a.squares++;
    }
    const int steps[4] = {STEP_UP, STEP_RIGHT, STEP_DOWN, STEP_LEFT};
    for (int s = 0; s < GRID_SIZE; ++s) {
        const int i = number[s];
        if (i < 0) continue;
        for (int d = 0; d < 4; ++d) {
            const int t = s + steps[d];
            a.next[i][d] = t >= 0 && t < GRID_SIZE ? number[t] : -1;
        }
        if (grid[s] == CELL_TARGET || grid[s] == CELL_BOX_ON_TARGET) a.targets |= 1u << i;
        if (grid[s] == CELL_BOX || grid[s] == CELL_BOX_ON_TARGET) {
            if (start.count == MAX_BOXES) return {OracleVerdict::TOO_BIG, 0};
            start.boxes[start.count++] = i;
        }
    }
    if (number[man] < 0) return {OracleVerdict::TOO_BIG, 0};
    start.man = moves ? number[man] : lowest(reach(a, number[man], box_bits(start)));

    std::vector<uint32_t> layer{encode(start)}, following;
    see(layer[0]);
    for (int made = 0;; ++made) {
        for (uint32_t key : layer) {
            const Position p = decode(key, start.count);
            const uint32_t boxes = box_bits(p);
            if ((boxes & a.targets) == boxes) return forget({OracleVerdict::SOLVED, made});
            if (made == limit) continue;
            // Each push from where the man can stand, or each step of his.
            const uint32_t from = moves ? 1u << p.man : reach(a, p.man, boxes);
            for (uint32_t left = from; left != 0; left &= left - 1) {
                const int q = lowest(left);
                for (int d = 0; d < 4; ++d) {
                    const int n = a.next[q][d];
                    if (n < 0) continue;
                    Position c = p;
                    c.man = n;
                    if (boxes >> n & 1) {
                        const int dest = a.next[n][d];
                        if (dest < 0 || (boxes >> dest & 1)) continue;
                        for (int i = 0; i < c.count; ++i)
                            if (c.boxes[i] == n) c.boxes[i] = dest;
                        // The man now stands where the box was, and his region is worked out with
                        // the box already moved.
                        if (!moves) c.man = lowest(reach(a, n, box_bits(c)));
                    } else if (!moves) {
                        continue;
                    }
                    const uint32_t child = encode(c);
                    if (see(child)) following.push_back(child);
                }
            }
            if (seen_keys.size() > MAX_POSITIONS) return forget({OracleVerdict::TOO_BIG, 0});
        }
        // This test comes before the one for an empty layer: at the limit nothing is expanded, so
        // following is empty there even when more positions exist.
        if (made == limit) return forget({OracleVerdict::BEYOND, 0});
        if (following.empty()) return forget({OracleVerdict::DEAD, 0});
        layer.swap(following);
        following.clear();
    }
}

}  // namespace soko_fuzz
