// What the batch and the verifier read: a level file or a collection.
#include "tools/common/level_input.h"

#include "tools/common/collection.h"
#include "tools/common/levelfile.h"
#include "tools/common/text.h"

namespace soko {

int read_level_input(const char *path, LevelInput *in, std::string *error) {
    in->collection = false;
    in->titles.clear();
    in->boards.clear();
    if (read_whole_file(path, &in->original, error) != 0) return 1;
    in->text = in->original;
    if (has_header_line(in->text)) return 0;

    // Whether the solver reads the file as one board, as it stands.
    static ToolBoard b;
    std::string ignored;
    const bool one_board = load_level_board(in->text, -1, &b, &ignored) == 0;
    std::vector<CollectionBoard> boards;
    CollectionError problem;
    if (parse_collection(in->text, &boards, &problem) != 0) {
        if (problem.board < 2 && one_board) return 0;
        *error = describe_collection_error(path, problem);
        return 1;
    }
    if (boards.size() == 1 && one_board) return 0;
    in->collection = true;
    in->text = format_level_file(boards);
    for (const CollectionBoard &cb : boards) in->titles.push_back(cb.title);
    in->boards.swap(boards);
    return 0;
}

}  // namespace soko
