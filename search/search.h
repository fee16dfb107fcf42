// The man's reachability and the three bounded searches.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace soko {

// ((row * 128 + col) << 2) | direction: the box's square before the move and
// the direction it moves in.
using PushCode = uint16_t;
constexpr int DIR_UP = 0;
constexpr int DIR_RIGHT = 1;
constexpr int DIR_DOWN = 2;
constexpr int DIR_LEFT = 3;
constexpr int PUSH_LIST_SIZE = 256;  // enough for 64 boxes; see push_list_size
constexpr PushCode make_push_code(int row, int col, int dir) {
    return static_cast<PushCode>(((row * GRID_DIM + col) << 2) | dir);
}

// Codes per search level: 4 per box, at least PUSH_LIST_SIZE; set from box_count.
extern int push_list_size;
void size_push_lists();

// Normalised man square: the top-most, then left-most square he can reach.
extern int32_t norm_row, norm_col;

// Solution text. Pushes mode: written downwards from solution_pos, the text
// runs from solution_pos + 1 to the terminating zero at SOLUTION_SIZE - 1.
// Moves mode: byte i holds the letter index of the move made with remaining i.
// Sized for 511 pushes each preceded by a walk over every square of the grid.
constexpr int SOLUTION_SIZE = 1 << 23;
extern char solution[SOLUTION_SIZE];
extern int solution_pos;
extern const char move_letters[9];  // "udlrUDLR"

extern uint64_t nodes_searched;
extern uint32_t locked_block_cutoffs;

void normalise_man(const int32_t *grid, int rows, int cols, int32_t *row, int32_t *col);
void trace_walk(int row, int col);

int gen_pushes(PushCode *list);
int locked_block_test(int row, int col, int direction);
int search_moves(int remaining);
int search_pushes(int remaining);
int gen_pulls(PushCode *list);
// Allocates the memo of the push and pull searches once (later calls do
// nothing), in seven sixteenths of the table's bytes: with the table's
// cursors at four entries a bucket, under half of them. A search started
// without it allocates it then.
void memo_allocate(uint64_t table_size);
void search_pulls(int remaining);

}  // namespace soko
