// Move-optimal search: one ply is one step of the man, walk or push.
//
// Nearly every node is a table lookup that misses the caches once the table
// holds more than the caches, so a node starts loading the buckets of the
// walks within three steps that it newly brings within reach, and of its
// pushes: the lookups come a few plies later, when the buckets have arrived.
// While few entries are used the buckets stay in the caches and the loading
// is left out.
// The man's square is passed down and written to man_row and man_col only
// when a solution is found, where an unsuccessful search leaves them as they
// were.
//
// A walk back onto the square the man came from returns to the parent's
// position, which the parent's lookup recorded with more remaining moves than
// the walk leaves: while no entry has been overwritten since, the table would
// answer with a hit that cuts the walk off, so the search counts that answer
// without the lookup. Entries are only ever overwritten or deepened in this
// mode, so an unchanged count of overwrites proves the parent's entry is
// still there and still deep enough.
#include "common/inline.h"
#include "hash/keys.h"
#include "hash/tt.h"
#include "search/internal.h"
#include "search/search.h"

namespace soko {

namespace {

// The entry direction of a node not reached by a walk (the root, a push).
constexpr int NO_BACK = 4;
constexpr int opposite(int dir) { return dir ^ 2; }

// Letter indices into move_letters, by PushCode direction.
constexpr int WALK_LETTER[4] = {0, 3, 1, 2};  // u r d l
constexpr int PUSH_LETTER[4] = {4, 7, 5, 6};  // U R D L

inline void place_man(int square) {
    man_row = square / GRID_DIM;
    man_col = square % GRID_DIM;
}

SOKO_ALWAYS_INLINE int visit_key(int remaining, uint64_t key) {
    return tt_visit(remaining, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
}

// Starts loading the bucket of the push in direction DIR, when it is one the
// search will look up. The walks' buckets come from the lists of walk_ahead.
template <int DIR, int BACK>
SOKO_ALWAYS_INLINE void prefetch_push(int man, uint64_t key) {
    if (DIR == BACK) return;  // the square the man came from holds no box
    constexpr int step = search_detail::DIR_STEP[DIR];
    const int n = man + step;
    const int32_t code = board[n];
    if (code > CELL_BOX_ON_TARGET || code == CELL_WALL) return;
    const int dest = n + step;
    if (board[dest] > CELL_BOX_ON_TARGET && box_allowed[dest] != 0)
        tt_prefetch(static_cast<uint32_t>(key ^ box_keys[n] ^ box_keys[dest] ^ man_keys[n]));
}

// Entries used from which an iteration loads the buckets ahead: their
// buckets would take about the second level cache.
constexpr uint32_t LOAD_AHEAD_ENTRIES = 1u << 14;

// 1: solved, the letters are in solution; 0: nothing found, all undone.
// BACK: the direction of the walk back to the parent (NO_BACK when the node
// was not reached by a walk); parent_reused: entries_reused when the parent's
// position was recorded.
template <bool LOAD, int BACK>
int search_from(int man, int remaining, uint64_t parent_reused);

template <bool LOAD, int BACK, int DIR>
SOKO_ALWAYS_INLINE int try_direction(int man, int remaining, uint64_t saved_key, int32_t saved_on_target,
                         uint64_t parent_reused, uint64_t own_reused) {
    constexpr int step = search_detail::DIR_STEP[DIR];
    const int n = man + step;
    if (DIR == BACK) {
        // The square the man came from: free, and the parent's position.
        if (remaining <= 0) return 0;
        ++nodes_searched;
        if (__builtin_expect(entries_reused == parent_reused, 1)) {
            ++hash_hits;
            ++hash_cutoffs;
            return 0;
        }
    }
    const int32_t code = board[n];
    if (DIR != BACK && code == CELL_WALL) return 0;
    if (DIR == BACK || code > CELL_BOX_ON_TARGET) {
        // The last move of a solution is always a push.
        if (DIR != BACK) {
            if (remaining <= 0) return 0;
            ++nodes_searched;
        }
        if (visit_key(remaining - 1, saved_key ^ man_keys[n])) {
            ++hash_cutoffs;
            return 0;
        }
        if (search_from<LOAD, opposite(DIR)>(n, remaining - 1, own_reused)) {
            solution[remaining] = static_cast<char>(WALK_LETTER[DIR]);
            return 1;
        }
        return 0;
    }
    const int dest = n + step;
    if (box_allowed[dest] == 0) return 0;
    const int32_t dest_code = board[dest];
    if (remaining <= 0) {
        if (code == CELL_BOX && boxes_on_target == box_count_less_one &&
            dest_code == CELL_TARGET) {
            place_man(man);
            solution[remaining] = static_cast<char>(PUSH_LETTER[DIR]);
            return 1;
        }
        return 0;
    }
    if (dest_code <= CELL_BOX_ON_TARGET) return 0;
    ++nodes_searched;
    if (search_detail::locked_at(dest, DIR)) {
        ++locked_block_cutoffs;
        return 0;
    }
    hash_key = saved_key ^ box_keys[n] ^ box_keys[dest];
    if (visit_key(remaining - 1, hash_key ^ man_keys[n])) {
        ++hash_cutoffs;
        hash_key = saved_key;
        return 0;
    }
    board[n] = code + 2;
    board[dest] = dest_code - 2;
    if (code == CELL_BOX) {
        if (dest_code == CELL_TARGET) {
            ++boxes_on_target;
            if (boxes_on_target >= box_count) {
                place_man(n);
                solution[remaining] = static_cast<char>(PUSH_LETTER[DIR]);
                return 1;
            }
        }
    } else if (dest_code == CELL_FLOOR) {
        --boxes_on_target;
    }
    if (search_from<LOAD, NO_BACK>(n, remaining - 1, 0)) {
        solution[remaining] = static_cast<char>(PUSH_LETTER[DIR]);
        return 1;
    }
    board[n] = code;
    board[dest] = dest_code;
    boxes_on_target = saved_on_target;
    hash_key = saved_key;
    return 0;
}

template <bool LOAD, int BACK>
int search_from(int man, int remaining, uint64_t parent_reused) {
    const uint64_t saved_key = hash_key;
    const int32_t saved_on_target = boxes_on_target;
    // This node's position was recorded just before the call.
    const uint64_t own_reused = entries_reused;
    if (LOAD && remaining > 0) {
        // The walks within reach that this node brings in: their lookups come
        // a few plies later, when the buckets have arrived.
        const uint32_t *const at = search_detail::ahead_at + man * search_detail::AHEAD_KINDS + BACK;
        const uint16_t *const end = search_detail::ahead_pool + at[1];
        for (const uint16_t *q = search_detail::ahead_pool + at[0]; q != end; ++q)
            tt_prefetch(static_cast<uint32_t>(saved_key ^ man_keys[*q]));
        prefetch_push<DIR_LEFT, BACK>(man, saved_key);
        prefetch_push<DIR_RIGHT, BACK>(man, saved_key);
        prefetch_push<DIR_UP, BACK>(man, saved_key);
        prefetch_push<DIR_DOWN, BACK>(man, saved_key);
    }
    if (try_direction<LOAD, BACK, DIR_LEFT>(man, remaining, saved_key, saved_on_target, parent_reused, own_reused))
        return 1;
    if (try_direction<LOAD, BACK, DIR_RIGHT>(man, remaining, saved_key, saved_on_target, parent_reused, own_reused))
        return 1;
    if (try_direction<LOAD, BACK, DIR_UP>(man, remaining, saved_key, saved_on_target, parent_reused, own_reused))
        return 1;
    if (try_direction<LOAD, BACK, DIR_DOWN>(man, remaining, saved_key, saved_on_target, parent_reused, own_reused))
        return 1;
    return 0;
}

}  // namespace

int search_moves(int remaining) {
    const int man = square_index(man_row, man_col);
    // Without room for the lists the search goes on without loading ahead.
    if (entries_used >= LOAD_AHEAD_ENTRIES && search_detail::prepare_walk_ahead() == 0)
        return search_from<true, NO_BACK>(man, remaining, 0);
    return search_from<false, NO_BACK>(man, remaining, 0);
}

}  // namespace soko
