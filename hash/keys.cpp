// MT19937, the square key tables, the key file reader and the start key.
#include "hash/keys.h"

#include <cstdio>

namespace soko {

uint32_t mt_state[MT_N];
// MT_N means that the state is used up, so the next draw renews it first. Before mt_seed the state
// is all zero and every draw would be 0.
int mt_index = MT_N;

uint64_t box_keys[GRID_SIZE];
uint64_t man_keys[GRID_SIZE];
uint64_t hash_key = 0;

namespace {
constexpr int MT_M = 397;
constexpr uint32_t MT_TWIST = 0x9908B0DFu;
constexpr uint32_t MT_UPPER = 0x80000000u;
constexpr uint32_t MT_LOWER = 0x7FFFFFFFu;
constexpr int TABLE_KEYS = GRID_SIZE;  // values of one table in a key file
}  // namespace

void mt_seed(uint32_t seed) {
    // A seed with its low 24 bits clear would give a poor start state.
    if ((seed & 0xFFFFFFu) == 0) seed |= 0xFFFFFFu;
    mt_state[0] = seed;
    // Multiplying by an odd number keeps trailing zero bits, so a seed with its low 24 bits clear
    // would leave them clear in each word.
    for (int i = 1; i < MT_N; ++i) mt_state[i] = mt_state[i - 1] * 69069u;
    mt_index = MT_N;
}

uint32_t mt_next() {
    if (mt_index >= MT_N) {
        for (int k = 0; k < MT_N; ++k) {
            uint32_t y = (mt_state[k] & MT_UPPER) | (mt_state[(k + 1) % MT_N] & MT_LOWER);
            // The state is renewed in place, so the rising order matters: from k = 227 on, (k +
            // 397) % 624 points at a word already renewed, starting with word 0.
            mt_state[k] = mt_state[(k + MT_M) % MT_N] ^ (y >> 1) ^ ((y & 1u) ? MT_TWIST : 0u);
        }
        mt_index = 0;
    }
    uint32_t y = mt_state[mt_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

void fill_keys(uint64_t *table) {
    for (int k = 0; k < GRID_SIZE; ++k) {
        // Two statements fix the order of the draws; inside one expression the compiler could
        // choose it, and the keys could differ.
        uint64_t high = mt_next();
        uint64_t low = mt_next();
        table[k] = (high << 32) | low;
    }
}

namespace {
int hex_digit(int ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

enum ScanState { SCAN_WAITING, SCAN_PREFIX, SCAN_DIGITS };
}  // namespace

// A three-state scan skips the text between values. Values are stored as they come, so a failure
// may leave the tables partly overwritten.
int read_key_file(const char *path) {
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        fprintf(stderr, "Couldn't open %s for read !\n", path);
        return 1;
    }
    ScanState state = SCAN_WAITING;
    uint64_t value = 0;
    int digits = 0;
    int stored = 0;
    for (;;) {
        int ch = getc(file);
        if (ch == EOF) {
            if (ferror(file)) {
                fprintf(stderr, "Got error from getc on %s !\n", path);
                fclose(file);
                return 1;
            }
            break;  // a value cut short by the end is dropped
        }
        if (state == SCAN_WAITING) {
            if (ch == '0') state = SCAN_PREFIX;
        } else if (state == SCAN_PREFIX) {
            if (ch == 'x' || ch == 'X') {
                value = 0;
                digits = 0;
                state = SCAN_DIGITS;
            } else {
                state = SCAN_WAITING;
            }
        } else {
            int d = hex_digit(ch);
            if (d < 0) {
                // Nothing is stored for a number cut short, so the next whole value takes its
                // place in the tables.
                fprintf(stderr, "Aborted number on pos %d !\n", digits);
                state = SCAN_WAITING;
                continue;
            }
            value = (value << 4) | static_cast<uint64_t>(d);
            if (++digits < 16) continue;
            state = SCAN_WAITING;
            if (stored >= KEY_COUNT) {
                fprintf(stderr, "Got more than %d values !\n", KEY_COUNT);
                // A surplus value is only reported: stored equals KEY_COUNT at this point, so the
                // count check below still passes.
                break;
            }
            // The count of stored values selects the table: value number GRID_SIZE, counted from
            // 0, becomes man_keys[0].
            if (stored < TABLE_KEYS) box_keys[stored] = value;
            else man_keys[stored - TABLE_KEYS] = value;
            ++stored;
        }
    }
    if (fclose(file) != 0) {
        fprintf(stderr, "Got error from close on %s !\n", path);
        return 1;
    }
    if (stored != KEY_COUNT) {
        fprintf(stderr, "Read %d values from %s, expected %d !\n", stored, path, KEY_COUNT);
        return 1;
    }
    fprintf(stderr, "Read %d values OK !\n", KEY_COUNT);
    return 0;
}

// Reads the board, the area in use and box_keys, so these must be set before. The man's square
// does not enter the key.
void compute_start_key() {
    hash_key = 0;
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_col; c <= last_col; ++c) {
            int32_t cell = board[square_index(r, c)];
            if (cell == CELL_BOX || cell == CELL_BOX_ON_TARGET) hash_key ^= box_keys[square_index(r, c)];
        }
}

}  // namespace soko
