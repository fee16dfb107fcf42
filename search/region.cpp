// The man's region as bits over the area in use, for the push search's nodes
// that are not expanded: their normalised square and refused pushes without
// the order of a breadth-first search.
#include <cstring>

#include "search/internal.h"

namespace soko {
namespace search_detail {

bool area_bits_usable = false;
uint8_t area_bit[GRID_SIZE];
AreaBits area_box = {{0, 0}};

namespace {

AreaBits area_wall = {{0, 0}};     // and every bit outside the area
AreaBits area_allowed = {{0, 0}};  // box_allowed
int area_stride = 0;               // bits a row
int16_t area_square[AREA_BITS];

// By k bits, 0 < k < 128, towards the higher bits (up) or the lower.
inline AreaBits shifted_up(const AreaBits &a, int k) {
    if (k >= 64) return {{0, a.w[0] << (k - 64)}};
    return {{a.w[0] << k, (a.w[1] << k) | (a.w[0] >> (64 - k))}};
}
inline AreaBits shifted_down(const AreaBits &a, int k) {
    if (k >= 64) return {{a.w[1] >> (k - 64), 0}};
    return {{(a.w[0] >> k) | (a.w[1] << (64 - k)), a.w[1] >> k}};
}
inline AreaBits operator|(const AreaBits &a, const AreaBits &b) { return {{a.w[0] | b.w[0], a.w[1] | b.w[1]}}; }
inline AreaBits operator&(const AreaBits &a, const AreaBits &b) { return {{a.w[0] & b.w[0], a.w[1] & b.w[1]}}; }
inline AreaBits operator~(const AreaBits &a) { return {{~a.w[0], ~a.w[1]}}; }

// The refused pushes in direction DIR among candidates, the man squares of
// the pushes the region allows.
template <int DIR>
inline uint32_t refused_from(AreaBits candidates) {
    uint32_t refused = 0;
    for (int w = 0; w < 2; ++w) {
        for (uint64_t bits = candidates.w[w]; bits != 0; bits &= bits - 1) {
            const int man = area_square[64 * w + __builtin_ctzll(bits)];
            refused += static_cast<uint32_t>(locked_at(man + 2 * DIR_STEP[DIR], DIR));
        }
    }
    return refused;
}

}  // namespace

void area_bits_from_board() {
    const int rows = last_row - first_row + 3;
    const int cols = last_col - first_col + 3;
    area_bits_usable = last_row >= first_row && last_col >= first_col && rows * cols <= AREA_BITS;
    // Outside a usable area (and everywhere on a large board) squares share
    // the last bit, which the flood fill never reads.
    std::memset(area_bit, AREA_BITS - 1, sizeof area_bit);
    area_wall = {{~0ull, ~0ull}};
    area_allowed = {{0, 0}};
    area_box = {{0, 0}};
    if (!area_bits_usable) return;
    area_stride = cols;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int s = square_index(first_row - 1 + r, first_col - 1 + c);
            const int i = r * cols + c;
            area_bit[s] = static_cast<uint8_t>(i);
            area_square[i] = static_cast<int16_t>(s);
            const uint64_t bit = 1ull << (i & 63);
            if (board[s] != CELL_WALL) area_wall.w[i >> 6] &= ~bit;
            if (board[s] == CELL_BOX || board[s] == CELL_BOX_ON_TARGET) area_box.w[i >> 6] |= bit;
            if (box_allowed[s] != 0) area_allowed.w[i >> 6] |= bit;
        }
    }
}

int region_of_man(uint32_t *refused_out) {
    const int k = area_stride;
    const AreaBits free = ~(area_wall | area_box);
    const int start = area_bit[square_index(man_row, man_col)];
    AreaBits region = {{0, 0}};
    region.w[start >> 6] = 1ull << (start & 63);
    for (;;) {
        const AreaBits grown = (region | shifted_up(region, 1) | shifted_down(region, 1) |
                                shifted_up(region, k) | shifted_down(region, k)) &
                               free;
        if (grown.w[0] == region.w[0] && grown.w[1] == region.w[1]) break;
        region = grown;
    }
    // A push: the man in the region, a box next to him, a free square where
    // a box may stand beyond it.
    const AreaBits target = free & area_allowed;
    uint32_t refused = 0;
    refused += refused_from<DIR_LEFT>(region & shifted_up(area_box, 1) & shifted_up(target, 2));
    refused += refused_from<DIR_RIGHT>(region & shifted_down(area_box, 1) & shifted_down(target, 2));
    refused += refused_from<DIR_UP>(region & shifted_up(area_box, k) & shifted_up(target, 2 * k));
    refused += refused_from<DIR_DOWN>(region & shifted_down(area_box, k) & shifted_down(target, 2 * k));
    *refused_out = refused;
    const int low = region.w[0] != 0 ? __builtin_ctzll(region.w[0]) : 64 + __builtin_ctzll(region.w[1]);
    return area_square[low];
}

}  // namespace search_detail
}  // namespace soko
