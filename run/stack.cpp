// Room on the stack for the searches, which recurse once per ply: the soft
// limit of the main thread's stack is raised as far as a limit needs it. The
// kernel checks that limit whenever the stack grows, so raising it in the
// middle of the run takes effect at once.
#include <sys/resource.h>
#include <cstdint>
#include <cstdio>

#include "common/alloc.h"
#include "run/run.h"

namespace soko {

namespace {

// Bytes per ply, with room to spare over the deepest frames of the searches
// (about 150 bytes optimised; unoptimised and instrumented builds need more).
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr rlim_t STACK_PER_PLY = 2048;
#else
constexpr rlim_t STACK_PER_PLY = 512;
#endif
// What lies below and above the recursion: the driver, a breadth-first
// search, the printing of the solution.
constexpr rlim_t STACK_BASE = rlim_t{1} << 20;

constexpr size_t PROBE_BYTES = 16384;
constexpr size_t PAGE_BYTES = 4096;
size_t stack_touched = 0;

// Writes to every page of the next bytes of the stack.
__attribute__((noinline)) void touch_stack(size_t bytes) {
    char block[PROBE_BYTES];
    for (size_t i = 0; i < PROBE_BYTES; i += PAGE_BYTES) block[i] = 0;
    asm volatile("" : : "r"(block) : "memory");
    if (bytes > PROBE_BYTES) touch_stack(bytes - PROBE_BYTES);
    asm volatile("" : : "r"(block) : "memory");  // keeps the call from becoming a jump
}

// Under a cap on the address space the stack grows only while the cap
// leaves room, and memory allocated later would take that room: the stack
// the plies need is made now, or refused while that can still be said.
int hold_stack(size_t needed) {
    if (needed <= stack_touched) return 0;
    const size_t left = address_space_left();
    if (left == SIZE_MAX) return 0;
    if (needed - stack_touched + STACK_BASE > left) return 1;
    touch_stack(needed);
    stack_touched = needed;
    return 0;
}

}  // namespace

int reserve_stack(int plies, int *most_plies) {
    rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) != 0) return 0;  // nothing to go by
    const rlim_t needed = static_cast<rlim_t>(plies) * STACK_PER_PLY + STACK_BASE;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) {
        if (hold_stack(needed - STACK_BASE / 2) == 0) return 0;
        *most_plies = plies > 0 ? plies - 1 : 0;
        std::fprintf(stderr, "Not enough memory ! (error from calloc)\n");
        return 1;
    }
    rlimit raised = limit;
    raised.rlim_cur = needed;
    if (limit.rlim_max != RLIM_INFINITY && raised.rlim_cur > limit.rlim_max) raised.rlim_cur = limit.rlim_max;
    if (raised.rlim_cur > limit.rlim_cur && setrlimit(RLIMIT_STACK, &raised) == 0) limit = raised;
    if (limit.rlim_cur >= needed) {
        if (hold_stack(needed - STACK_BASE / 2) == 0) return 0;
        *most_plies = plies > 0 ? plies - 1 : 0;
        std::fprintf(stderr, "Not enough memory ! (error from calloc)\n");
        return 1;
    }
    *most_plies = limit.rlim_cur > STACK_BASE ? static_cast<int>((limit.rlim_cur - STACK_BASE) / STACK_PER_PLY) : 0;
    return 1;
}

}  // namespace soko
