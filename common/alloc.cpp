/*
 * Wraps calloc, the process's address space limit and the kernel's large page hint; the three
 * functions share no state.
 */
#include "common/alloc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace soko {

void *zero_alloc(size_t count, size_t size) {
    // A zero count or size counts as a failure, as calloc may return null or a pointer for it.
    void *p = (count == 0 || size == 0) ? nullptr : calloc(count, size);
    if (p == nullptr) fprintf(stderr, "Not enough memory ! (error from calloc)\n");
    return p;
}

size_t address_space_left() {
    rlimit cap;
    if (getrlimit(RLIMIT_AS, &cap) != 0 || cap.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    FILE *f = fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    const bool read = f != nullptr && fscanf(f, "%lu", &pages) == 1;
    if (f != nullptr) fclose(f);
    if (!read) return SIZE_MAX;
    // The first field of statm is the whole virtual size in pages, which is what RLIMIT_AS caps.
    const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    // The subtraction is unsigned, so use above the cap would wrap to a huge remainder.
    return used >= cap.rlim_cur ? 0 : static_cast<size_t>(cap.rlim_cur - used);
}

void advise_large_pages(void *from, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t LARGE_PAGE = uintptr_t{1} << 21;
    // Start rounds up and end down: 4 MiB from 0x201000 leaves 0x400000 to 0x600000, one large
    // page.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(from) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(from) + bytes) & ~(LARGE_PAGE - 1);
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)from;
    (void)bytes;
#endif
}

}  // namespace soko
