// Test helper of the search tests: sets up a board from text the way reading
// and preparation leave it, with keys, table and push lists ready.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "hash/keys.h"
#include "hash/tt.h"
#include "search/internal.h"
#include "search/search.h"

namespace soko_test {

using namespace soko;

// One text line per grid row from row 0: "#" wall, " " floor, "$" box,
// "*" box on target, "." target, "@" man, "+" man on target, "x" floor where
// no box may stand. The text must be closed by walls; the area in use is the
// smallest rectangle holding every non-wall square.
inline void set_board(const std::vector<std::string> &rows) {
    std::memset(board, 0, sizeof board);
    std::memset(box_allowed, 0, sizeof box_allowed);
    std::memset(man_dist, 0, sizeof man_dist);
    box_count = boxes_on_target = target_count = floor_count = 0;
    first_row = 9999999;
    first_col = 9999999;
    last_row = last_col = 0;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
            int32_t code = CELL_WALL;
            int allowed = 1;
            switch (rows[r][c]) {
                case ' ': code = CELL_FLOOR; break;
                case 'x': code = CELL_FLOOR; allowed = 0; break;
                case '$': code = CELL_BOX; break;
                case '*': code = CELL_BOX_ON_TARGET; break;
                case '.': code = CELL_TARGET; break;
                case '@': code = CELL_FLOOR; man_row = r; man_col = c; break;
                case '+': code = CELL_TARGET; man_row = r; man_col = c; break;
                default: break;
            }
            // Row 0 and column 0 are the grid's border, wall whatever the
            // text has there (blanks outside a board's walls).
            if (r == 0 || c == 0) code = CELL_WALL;
            const int s = square_index(r, c);
            board[s] = code;
            if (code == CELL_WALL) continue;
            box_allowed[s] = allowed;
            if (code == CELL_BOX || code == CELL_BOX_ON_TARGET) ++box_count;
            if (code == CELL_BOX_ON_TARGET) ++boxes_on_target;
            if (code == CELL_BOX_ON_TARGET || code == CELL_TARGET) ++target_count;
            if (code == CELL_BOX || code == CELL_FLOOR) ++floor_count;
            if (r < first_row) first_row = r;
            if (r > last_row) last_row = r;
            if (c < first_col) first_col = c;
            if (c > last_col) last_col = c;
        }
    }
    box_count_less_one = box_count - 1;
}

// Keys from the default seed, a small table, the push lists and zeroed counters.
inline void ready_search() {
    static bool table_ready = false;
    if (!table_ready) {
        set_table_sizes(17, 4);
        tt_allocate();
        mt_seed(0x12345678);
        fill_keys(box_keys);
        fill_keys(man_keys);
        table_ready = true;
    }
    if (wide_entries) tt_allocate();  // back to 8-byte entries
    std::memset(hash_table, 0, sizeof(HashEntry) * hashsize * lsize);
    std::memset(bucket_cursor, 0, hashsize);
    compute_start_key();
    size_push_lists();
    reserve_search_room(511, 1);
    nodes_searched = 0;
    locked_block_cutoffs = 0;
    entries_used = 0;
    entries_reused = 0;
    hash_hits = 0;
    hash_cutoffs = 0;
}

inline void load(const std::vector<std::string> &rows) {
    set_board(rows);
    ready_search();
}

inline std::vector<int32_t> board_copy() { return std::vector<int32_t>(board, board + GRID_SIZE); }

// Plays a solution text on the board from the man's square; counts moves and
// pushes and reports the first illegal letter. The board is left as played.
struct Replay {
    bool legal = true;
    bool solved = false;
    int moves = 0;
    int pushes = 0;
};

inline Replay replay(const std::string &text) {
    Replay out;
    int man = square_index(man_row, man_col);
    for (char ch : text) {
        int step;
        switch (ch) {
            case 'u': case 'U': step = STEP_UP; break;
            case 'd': case 'D': step = STEP_DOWN; break;
            case 'l': case 'L': step = STEP_LEFT; break;
            case 'r': case 'R': step = STEP_RIGHT; break;
            default: out.legal = false; return out;
        }
        const bool push = ch >= 'A' && ch <= 'Z';
        const int n = man + step;
        if (!push) {
            if (board[n] <= CELL_BOX_ON_TARGET) { out.legal = false; return out; }
        } else {
            const int d = n + step;
            if (board[n] != CELL_BOX && board[n] != CELL_BOX_ON_TARGET) { out.legal = false; return out; }
            if (board[d] <= CELL_BOX_ON_TARGET) { out.legal = false; return out; }
            board[n] += 2;
            board[d] -= 2;
            ++out.pushes;
        }
        ++out.moves;
        man = n;
    }
    out.solved = true;
    for (int s = 0; s < GRID_SIZE; ++s)
        if (board[s] == CELL_BOX) out.solved = false;
    return out;
}

// Deepening of the pushes mode as the driver runs it; the solution text with
// the walk from the start in front, or "" when none within max_limit pushes.
inline std::string solve_pushes(int max_limit, int *limit_found = nullptr) {
    const int start_row = man_row, start_col = man_col;
    reserve_search_room(max_limit - 1, 1);
    solution[solution_size - 1] = 0;
    solution_pos = solution_size - 2;
    for (int d = 0; d < max_limit; ++d) {
        man_row = start_row;
        man_col = start_col;
        if (search_pushes(d)) {
            const int first_row_ = man_row, first_col_ = man_col;
            man_row = norm_row = start_row;
            man_col = norm_col = start_col;
            normalise_man(board, last_row, last_col, &norm_row, &norm_col);
            trace_walk(first_row_, first_col_);
            if (limit_found) *limit_found = d + 1;
            man_row = start_row;
            man_col = start_col;
            return std::string(solution + solution_pos + 1);
        }
    }
    man_row = start_row;
    man_col = start_col;
    return "";
}

// Deepening of the moves mode as the driver runs it.
inline std::string solve_moves(int max_limit) {
    const int start_row = man_row, start_col = man_col;
    for (int d = 0; d < max_limit; ++d) {
        ++nodes_searched;
        const uint64_t key = hash_key ^ man_keys[square_index(man_row, man_col)];
        tt_visit(d, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
        const std::vector<int32_t> before = board_copy();
        const uint64_t key_before = hash_key;
        const int32_t on_target_before = boxes_on_target;
        if (search_moves(d)) {
            std::string text;
            for (int i = d; i >= 0; --i) text += move_letters[static_cast<int>(solution[i])];
            std::memcpy(board, before.data(), sizeof board);
            hash_key = key_before;
            boxes_on_target = on_target_before;
            man_row = start_row;
            man_col = start_col;
            return text;
        }
    }
    return "";
}

// The result and counters after one iteration, to compare two searches by.
struct IterationRecord {
    int found;
    uint64_t nodes, hits, cutoffs, reused;
    uint32_t used, locked;
    std::string text;
    int man;
    bool operator==(const IterationRecord &o) const {
        return found == o.found && nodes == o.nodes && hits == o.hits && cutoffs == o.cutoffs &&
               reused == o.reused && used == o.used && locked == o.locked && text == o.text &&
               man == o.man;
    }
};

inline IterationRecord record_iteration(int found, const std::string &text, int man) {
    return {found, nodes_searched, hash_hits, hash_cutoffs, entries_reused, entries_used, locked_block_cutoffs,
            text, man};
}

// Makes a push picked from the list by a small generator (advancing *seed)
// on the board and the square marks, the man on the box's old square; the
// push's box and destination in *box and *dest.
inline void random_push(const PushCode *list, int count, uint32_t *seed, int *box, int *dest) {
    *seed = *seed * 1103515245u + 12345u;
    const PushCode code = list[(*seed >> 16) % count];
    *box = code >> 2;
    *dest = *box + search_detail::DIR_STEP[code & 3];
    board[*box] += 2;
    board[*dest] -= 2;
    search_detail::mark_push(*box, *dest);
    man_row = *box / GRID_DIM;
    man_col = *box % GRID_DIM;
}

}  // namespace soko_test
