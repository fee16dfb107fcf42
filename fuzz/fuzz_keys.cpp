// Any bytes as a key file, checked against a second, plain scanner of the
// same format. When the first byte is 0xFF, a run of well-formed values comes
// first, so that inputs near the 32768 values of a full file stay small; such
// runs are slow, so other inputs are plain files.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz/support.h"
#include "hash/keys.h"

using namespace soko;
using soko_fuzz::fail;

namespace {

soko_fuzz::MemFile key_file;
std::vector<uint8_t> text;
std::vector<uint8_t> well_formed;  // 32783 values, 19 bytes each
constexpr int VALUE_TEXT = 19;
uint64_t expected[KEY_COUNT];

int hex_value(uint8_t ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Values stored by the format's rules; the result read_key_file must give.
// Not instrumented: its comparisons tell the fuzzer nothing new.
__attribute__((no_sanitize("coverage"))) int scan(const std::vector<uint8_t> &bytes, int *stored) {
    size_t i = 0, n = bytes.size();
    *stored = 0;
    while (i < n) {
        if (bytes[i] != '0') {
            ++i;
            continue;
        }
        if (i + 1 >= n) break;
        if (bytes[i + 1] != 'x' && bytes[i + 1] != 'X') {
            i += 2;  // the byte after a lone 0 is not looked at again
            continue;
        }
        i += 2;
        uint64_t value = 0;
        int digits = 0;
        while (i < n && digits < 16 && hex_value(bytes[i]) >= 0) value = value * 16 + hex_value(bytes[i++]), ++digits;
        if (digits < 16) {
            if (i < n) ++i;  // the aborting byte is used up
            continue;
        }
        if (*stored == KEY_COUNT) return 0;  // one too many: reading stops, the file is full
        expected[(*stored)++] = value;
    }
    return *stored == KEY_COUNT ? 0 : 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    key_file = soko_fuzz::make_mem_file("keys");
    char value[24];
    for (int k = 0; k < KEY_COUNT + 15; ++k) {
        uint64_t v = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(k + 1);
        snprintf(value, sizeof value, "0x%016llX ", static_cast<unsigned long long>(v));
        well_formed.insert(well_formed.end(), value, value + VALUE_TEXT);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    text.clear();
    if (size >= 2 && data[0] == 0xFF) {
        // 32752 to 32783 values.
        size_t count = KEY_COUNT - 16 + (data[1] & 31);
        text.assign(well_formed.begin(), well_formed.begin() + count * VALUE_TEXT);
        data += 2;
        size -= 2;
    }
    text.insert(text.end(), data, data + size);
    soko_fuzz::fill_mem_file(key_file, text.data(), text.size());
    memset(box_keys, 0, sizeof box_keys);
    memset(man_keys, 0, sizeof man_keys);
    int stored = 0;
    int want = scan(text, &stored);
    int got = read_key_file(key_file.path);
    if (got != want) fail("result differs from the format's rules");
    for (int k = 0; k < stored; ++k) {
        uint64_t v = k < GRID_SIZE ? box_keys[k] : man_keys[k - GRID_SIZE];
        if (v != expected[k]) fail("stored value differs from the format's rules");
    }
    return 0;
}
