// Allocation with the program's out-of-memory message.
#pragma once

#include <cstddef>

namespace soko {

// Zero-filled allocation; null after a message on failure.
void *zero_alloc(size_t count, size_t size);

}  // namespace soko
