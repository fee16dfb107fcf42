// Settings of the run and the small helpers of the command line.
#include "run/run.h"

namespace soko {

const char *board_file = nullptr;
// A number given on the command line lies between 0 and 2147483647, so a negative value can stand
// for none.
long board_number = -1;
const char *compare_file = nullptr;
int print_after_reading = 0;
int print_and_quit = 0;
int keys_from_file = 0;
int show_statistics = 0;
uint32_t seed = 0x12345678;
int pushes_mode = 1;
int pulls_mode = 0;
const char *save_prefix = "diza";
int progress = 1;
int no_time = 0;
int show_solution = 1;
int bound_mode = 0;
int best_mode = 0;

namespace {
// The value of a digit, or -1 when the base has no such digit: 'a' gives 10 in base 16 but -1 in
// base 10.
int digit_value(char ch, int base) {
    int v;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    else return -1;
    return v < base ? v : -1;
}

// Signs, blanks and a 0x prefix are refused like other non-digits. *result is written only on
// success, so a caller's value survives a failure.
int parse_number(const char *text, int base, unsigned long *result) {
    if (text == nullptr || *text == '\0') return 1;
    uint64_t value = 0;
    for (const char *p = text; *p; ++p) {
        int d = digit_value(*p, base);
        if (d < 0) return 1;
        // At most 0xFFFFFFFF comes in, and 16 times that plus 15 fits in 64 bits.
        value = value * base + d;
        if (value > 0xFFFFFFFFull) return 1;  // checked per digit, so it never wraps
    }
    *result = static_cast<unsigned long>(value);
    return 0;
}
}  // namespace

int parse_decimal(const char *text, unsigned long *result) { return parse_number(text, 10, result); }

int parse_hex(const char *text, unsigned long *result) { return parse_number(text, 16, result); }

}  // namespace soko
