// The level file reader: lines in chunks through the low-level file calls,
// one board selected by its header number.
#include "board/reader.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "board/board.h"

namespace soko {

// Counts finished lines, so messages about a line still being read add 1.
unsigned long line_number = 0;
int32_t men_found = 0;

namespace {
// Bytes left over from one read_line call serve the next, so only one file can be read at a time,
// and read_board empties the buffer before it starts.
unsigned char read_buffer[READ_CHUNK];
int read_fill = 0;
int read_pos = 0;
char line_buffer[LINE_CAPACITY];

// Refills the chunk buffer: 1 with bytes, 0 at the end of the file, -1 on error.
int refill(int fd) {
    ssize_t n;
    do {
        n = read(fd, read_buffer, READ_CHUNK);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        fprintf(stderr, "Got error from read !\n");
        perror("read");
        return -1;
    }
    // At the end of the file both become 0, so the buffer counts as empty and a later call asks
    // read again.
    read_fill = static_cast<int>(n);
    read_pos = 0;
    return n > 0 ? 1 : 0;
}

// Neither code can match a requested board, since headers are searched only for numbers from 0 up.
constexpr long NO_NUMBER = -1;
constexpr long NUMBER_TOO_BIG = -2;  // a digit run beyond 31 bits matches nothing

// Whether line is a header; its board number goes to *number (NO_NUMBER if none).
bool is_header(const char *line, long *number) {
    const char *p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '>') return false;
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
    *number = NO_NUMBER;
    if (*p >= '0' && *p <= '9') {
        long value = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            // Stops growing once past the limit but still skips the remaining digits: 99999999999
            // stops at 9999999999 and becomes NUMBER_TOO_BIG.
            if (value <= 2147483647L) value = value * 10 + (*p - '0');
        }
        *number = value > 2147483647L ? NUMBER_TOO_BIG : value;
    }
    return true;
}

// message is null when read_line has already reported the error.
int fail_open_file(int fd, const char *message) {
    if (message) fputs(message, stderr);
    close(fd);
    return 1;
}
}  // namespace

// Returns 0 with a line, 1 at the end of the file with no text left, and -1 after a reported
// error. On entry *capacity is the buffer size and on success the line length, so callers must set
// it again before each call. A last line without a line end is still delivered, with a warning.
int read_line(int fd, char *buf, int *capacity) {
    int cap = *capacity;
    int len = 0;
    for (;;) {
        if (read_pos >= read_fill) {
            int r = refill(fd);
            if (r < 0) return -1;
            if (r == 0) {
                if (len == 0) return 1;
                fprintf(stderr, "Warning: Found EOF in middle of line %lu !\n", line_number + 1);
                break;
            }
        }
        unsigned char ch = read_buffer[read_pos++];
        if (ch == '\n') break;
        // The LF may lie in the next chunk, hence the refill before looking at it; at the end of
        // the file the buffer is empty and the test fails.
        if (ch == '\r') {
            // CR LF is one line end; a lone CR ends the line by itself.
            if (read_pos >= read_fill && refill(fd) < 0) return -1;
            if (read_pos < read_fill && read_buffer[read_pos] == '\n') ++read_pos;
            break;
        }
        // Keeps one byte free for the closing zero.
        if (len >= cap - 1) {
            fprintf(stderr, "Too long input line !\n");
            return -1;
        }
        buf[len++] = static_cast<char>(ch);
    }
    buf[len] = '\0';
    *capacity = len;
    ++line_number;
    return 0;
}

// A negative number skips the header search and reads from the first line. Only the scalars are
// reset here: cells of an earlier board stay in the grid unless the caller clears them, as
// compare_boards does. After a failure the globals may hold part of a board.
int read_board(const char *path, long number) {
    read_fill = read_pos = 0;
    line_number = 0;
    row_count = max_width = box_count = target_count = men_found = floor_count = 0;
    boxes_on_target = first_row = last_row = last_col = 0;
    first_col = 9999999;
    man_row = man_col = -1;

    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        fprintf(stderr, "Got error from open on input file: %s !\n", path);
        perror("open");
        return 1;
    }

    int len = 0;
    int r;
    long header_number;
    if (number >= 0) {
        for (;;) {
            len = LINE_CAPACITY;
            r = read_line(fd, line_buffer, &len);
            if (r < 0) return fail_open_file(fd, nullptr);
            if (r == 1) {
                fprintf(stderr, "Couldn't find board number %ld in file %s !\n", number, path);
                close(fd);
                return 1;
            }
            if (is_header(line_buffer, &header_number) && header_number == number) break;
        }
    }

    bool board_ended = false;
    while (!board_ended) {
        len = LINE_CAPACITY;
        r = read_line(fd, line_buffer, &len);
        if (r < 0) return fail_open_file(fd, nullptr);
        // Only the next header or the end of the file ends a board normally; an empty line counts
        // as a row without cells.
        if (r == 1 || is_header(line_buffer, &header_number)) break;

        int row = ++row_count;
        // Rows and columns up to 126 pass, leaving indices 0 and 127 of the grid as a wall frame,
        // so looking at a neighbour stays inside it.
        if (row >= MAX_BOARD_DIM + 1 || len >= MAX_BOARD_DIM + 1)
            return fail_open_file(fd, "Too big board !\n");
        for (int i = 0; i < len; ++i) {
            int col = i + 1;
            int32_t cell;
            bool man = false;
            // floor_count takes the squares without a target, boxes included; prune_unreachable
            // relies on this split.
            switch (line_buffer[i]) {
                case ' ': cell = CELL_FLOOR; ++floor_count; break;
                case '#': cell = CELL_WALL; break;
                case '$': cell = CELL_BOX; ++box_count; ++floor_count; break;
                case '*': cell = CELL_BOX_ON_TARGET; ++box_count; ++boxes_on_target; ++target_count; break;
                case '.': cell = CELL_TARGET; ++target_count; break;
                case '@': cell = CELL_FLOOR; ++floor_count; man = true; break;
                case '+': cell = CELL_TARGET; ++target_count; man = true; break;
                // An illegal symbol ends the board without failing: the cells before it are kept
                // and the checks after the loop decide.
                default:
                    fprintf(stderr, "Illegal symbol '%c' in line %lu, pos %d !\n", line_buffer[i],
                            line_number, col + 1);
                    if (col - 1 > max_width) max_width = col - 1;
                    board_ended = true;
                    break;
            }
            // The break above leaves only the switch; this one leaves the line before the unset
            // cell is stored.
            if (board_ended) break;
            board[square_index(row, col)] = cell;
            if (man) {
                ++men_found;
                man_row = row;
                man_col = col;
                if (men_found > 1) return fail_open_file(fd, "More than one man !\n");
            }
            // Walls do not widen the area, so it spans the open squares and not the outer wall.
            if (cell != CELL_WALL) {
                if (first_row == 0) first_row = row;
                last_row = row;
                if (col < first_col) first_col = col;
                if (col > last_col) last_col = col;
            }
        }
        if (!board_ended && len > max_width) max_width = len;
    }

    if (close(fd) != 0) {
        fprintf(stderr, "Got error from close on %s !\n", path);
        perror("close");
        return 1;
    }
    if (men_found == 0) {
        fprintf(stderr, "No man found !\n");
        return 1;
    }
    if (box_count == 0) {
        fprintf(stderr, "No boxes found !\n");
        return 1;
    }
    if (box_count > target_count) {
        fprintf(stderr, "More boxes than targets !\n");
        return 1;
    }
    if (box_count < target_count) fprintf(stderr, "Warning: Less boxes than targets !\n");
    return 0;
}

}  // namespace soko
