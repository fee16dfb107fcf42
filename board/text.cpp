// The text form of a board: printing and writing board files.
#include <cstdio>

#include "board/board.h"

namespace soko {

namespace {
// One character per square; the man shows on his own square.
inline int square_char(int32_t code, bool man_here) {
    switch (code) {
        case CELL_WALL: return '#';
        case CELL_BOX: return '$';
        case CELL_BOX_ON_TARGET: return '*';
        case CELL_FLOOR: return man_here ? '@' : ' ';
        case CELL_TARGET: return man_here ? '+' : '.';
        default: return -1;  // no character for an unknown code
    }
}

void put_row(FILE *out, const int32_t *grid, int row, int col0, int col1, int man_r, int man_c) {
    for (int c = col0; c <= col1; ++c) {
        int ch = square_char(grid[square_index(row, c)], row == man_r && c == man_c);
        if (ch >= 0) fputc(ch, out);
    }
}
}  // namespace

void print_board(int plain) {
    for (int r = first_row - 1; r <= last_row + 1; ++r) {
        put_row(stdout, board, r, first_col - 1, last_col + 1, man_row, man_col);
        if (plain == 1) printf("\n");
        else printf(" %d\n", r);
    }
    if (plain == 0)
        for (int c = first_col - 1; c <= last_col + 1; ++c) printf("%d", c % 10);
    printf("\n");
}

void print_grid(const int32_t *grid, int rows, int cols, int man_r, int man_c) {
    for (int r = 0; r <= rows + 1; ++r) {
        put_row(stdout, grid, r, 0, cols + 1, man_r, man_c);
        printf(" %d\n", r);
    }
    for (int c = 0; c <= cols + 1; ++c) printf("%d", c % 10);
    printf("\n");
}

int write_board_file(const char *path) {
    FILE *f = fopen(path, "w");
    if (f == nullptr) {
        fprintf(stderr, "Couldn't open %s for write !\n", path);
        return 1;
    }
    for (int r = first_row - 1; r <= last_row + 1; ++r) {
        put_row(f, board, r, first_col - 1, last_col + 1, man_row, man_col);
        fputc('\n', f);
    }
    // A write that failed on the way (a full disk) counts as a failed close:
    // the file is incomplete either way.
    int write_error = ferror(f);
    if (fclose(f) != 0 || write_error) {
        fprintf(stderr, "Got error from close on %s !\n", path);
        return 1;
    }
    return 0;
}

}  // namespace soko
