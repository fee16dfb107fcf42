// Walk reconstruction and the storage shared by the searches.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "common/alloc.h"
#include "search/internal.h"
#include "search/search.h"

namespace soko {

char *solution = nullptr;
int solution_size = 0;
int solution_pos = 0;
const char move_letters[9] = "udlrUDLR";
uint64_t nodes_searched = 0;
uint32_t locked_block_cutoffs = 0;
int push_list_size = PUSH_LIST_SIZE;

namespace search_detail {
int list_levels = LIST_LEVELS;
PushCode *push_pool = nullptr;
}  // namespace search_detail

void size_push_lists() {
    using search_detail::push_pool;
    int size = 4 * box_count;
    if (size < PUSH_LIST_SIZE) size = PUSH_LIST_SIZE;
    push_list_size = size;
    std::free(push_pool);
    push_pool = static_cast<PushCode *>(
        zero_alloc(static_cast<size_t>(search_detail::list_levels) * size, sizeof(PushCode)));
    if (push_pool == nullptr) std::exit(1);  // zero_alloc has reported it
}

namespace {

// Limits up to 65535 plies; the research of a harvest searches one deeper.
constexpr long MOST_LEVELS = 65537;
// Below this the text is not worth growing in steps.
constexpr long SMALLEST_TEXT = 4096;

int reserve_levels(long levels) {
    using namespace search_detail;
    if (push_pool == nullptr) size_push_lists();
    if (levels <= list_levels) return 0;
    // Doubling keeps a slow deepening from growing the lists at every iteration.
    long grown = 2L * list_levels;
    if (grown > MOST_LEVELS) grown = MOST_LEVELS;
    if (grown < levels) grown = levels;
    PushCode *pool = static_cast<PushCode *>(
        zero_alloc(static_cast<size_t>(grown) * push_list_size, sizeof(PushCode)));
    if (pool == nullptr) return 1;
    if (reserve_level_boxes(grown) != 0) {
        std::free(pool);
        return 1;
    }
    std::free(push_pool);
    push_pool = pool;
    list_levels = static_cast<int>(grown);
    return 0;
}

int reserve_text(long bytes) {
    if (bytes < SMALLEST_TEXT) bytes = SMALLEST_TEXT;
    if (bytes <= solution_size) return 0;
    if (bytes > INT_MAX) {
        std::fprintf(stderr, "Not enough memory ! (error from calloc)\n");
        return 1;
    }
    long grown = 2L * solution_size;
    if (grown < bytes || grown > INT_MAX) grown = bytes;
    char *text = static_cast<char *>(zero_alloc(static_cast<size_t>(grown), 1));
    if (text == nullptr) return 1;
    std::free(solution);
    solution = text;
    solution_size = static_cast<int>(grown);
    solution[solution_size - 1] = 0;
    solution_pos = solution_size - 2;
    return 0;
}

}  // namespace

int reserve_search_room(int remaining, int push_text) {
    const long limit = remaining + 1L;
    if (reserve_levels(limit) != 0) return 1;
    // A solution of the limit's pushes has at most one walk over the floor
    // squares before each push, and the walk from the start in front.
    const long floors = static_cast<long>(floor_count) + target_count;
    return reserve_text(push_text ? (limit + 1) * (floors + 1) : limit);
}

void trace_walk(int row, int col) {
    int s = square_index(row, col);
    int32_t d = man_dist[s];
    while (d > 1) {
        --d;
        char letter;
        int pred;
        if (man_dist[s + STEP_UP] == d) {
            pred = s + STEP_UP;
            letter = 'd';
        } else if (man_dist[s + STEP_RIGHT] == d) {
            pred = s + STEP_RIGHT;
            letter = 'l';
        } else if (man_dist[s + STEP_DOWN] == d) {
            pred = s + STEP_DOWN;
            letter = 'u';
        } else if (man_dist[s + STEP_LEFT] == d) {
            pred = s + STEP_LEFT;
            letter = 'r';
        } else {
            break;
        }
        solution[solution_pos--] = letter;
        s = pred;
    }
}

}  // namespace soko
