// Random square keys (MT19937), the optional key file and the start key.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace soko {

constexpr int MT_N = 624;
constexpr int KEY_COUNT = 2 * GRID_SIZE;  // values in a key file: box keys, then man keys

extern uint32_t mt_state[MT_N];
extern int mt_index;

// Keys are indexed by square index; the low word picks the bucket.
extern uint64_t box_keys[GRID_SIZE];
extern uint64_t man_keys[GRID_SIZE];
extern uint64_t hash_key;  // XOR of the box keys of all boxes

void mt_seed(uint32_t seed);
uint32_t mt_next();
// Two draws per square, row-major: the first is the high word, the second the low word.
void fill_keys(uint64_t *table);
// Fills both tables from a text file of 0x-prefixed 16-digit values; 0 on success.
int read_key_file(const char *path);
void compute_start_key();

}  // namespace soko
