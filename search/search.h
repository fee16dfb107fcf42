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
// size_push_lists makes the lists of the first levels (remaining 0 to 511).
extern int push_list_size;
void size_push_lists();

// Solution text. Pushes mode: written downwards from solution_pos, the text
// runs from solution_pos + 1 to the terminating zero at solution_size - 1.
// Moves mode: byte i holds the letter index of the move made with remaining i.
// Sized by reserve_search_room.
extern char *solution;
extern int solution_size;
extern int solution_pos;
extern const char move_letters[9];  // "udlrUDLR"

// The deepest iterations searched so far may need more room than the last:
// makes the push and pull lists for remaining 0 to `remaining`, and the
// solution text for a limit of remaining + 1 (push_text 1: pushes mode, each
// push with a walk over every floor square; 0: one byte per move). Called
// before an iteration, never during one; a text that grows is emptied
// (zero at its end, solution_pos before it). 0, or 1 after the allocation's
// message with the old room kept.
int reserve_search_room(int remaining, int push_text);

extern uint64_t nodes_searched;
extern uint32_t locked_block_cutoffs;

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
