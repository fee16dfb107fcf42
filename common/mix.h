// Check keys of the pruned searches' tables: a fixed sequence (SplitMix64), so runs
// are repeatable and independent of the table's random keys.
#pragma once

#include <cstdint>

namespace soko {

// The next 32-bit value of the sequence in *state.
inline uint32_t next_check_key(uint64_t *state) {
    *state += 0x9E3779B97F4A7C15ull;
    uint64_t z = *state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(z ^ (z >> 31));
}

}  // namespace soko
