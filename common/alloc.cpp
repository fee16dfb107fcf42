#include "common/alloc.h"

#include <cstdio>
#include <cstdlib>

namespace soko {

void *zero_alloc(size_t count, size_t size) {
    void *p = (count == 0 || size == 0) ? nullptr : calloc(count, size);
    if (p == nullptr) fprintf(stderr, "Not enough memory ! (error from calloc)\n");
    return p;
}

}  // namespace soko
