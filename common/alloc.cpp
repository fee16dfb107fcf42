#include "common/alloc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace soko {

void *zero_alloc(size_t count, size_t size) {
    void *p = (count == 0 || size == 0) ? nullptr : calloc(count, size);
    if (p == nullptr) fprintf(stderr, "Not enough memory ! (error from calloc)\n");
    return p;
}

void advise_large_pages(void *from, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t LARGE_PAGE = uintptr_t{1} << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(from) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(from) + bytes) & ~(LARGE_PAGE - 1);
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)from;
    (void)bytes;
#endif
}

}  // namespace soko
