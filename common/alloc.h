// Allocation with the program's out-of-memory message.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace soko {

// Zero-filled allocation; null after a message on failure.
void *zero_alloc(size_t count, size_t size);

// Frees each store and leaves its pointer null.
template <typename... T>
void release_stores(T *&...stores) {
    ((std::free(stores), stores = nullptr), ...);
}

// Bytes of address space a cap (ulimit -v) leaves now, SIZE_MAX without
// a cap (or when the amount in use cannot be read).
size_t address_space_left();

// Asks for large pages for a store that lookups hit anywhere in: with small
// pages most of them would also miss the address translation cache. Only the
// whole 2 MiB pages inside it qualify.
void advise_large_pages(void *from, size_t bytes);

}  // namespace soko
