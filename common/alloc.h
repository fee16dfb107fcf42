// Allocation with the program's out-of-memory message.
#pragma once

#include <cstddef>

namespace soko {

// Zero-filled allocation; null after a message on failure.
void *zero_alloc(size_t count, size_t size);

// Asks for large pages for a store that lookups hit anywhere in: with small
// pages most of them would also miss the address translation cache. Only the
// whole 2 MiB pages inside it qualify.
void advise_large_pages(void *from, size_t bytes);

}  // namespace soko
