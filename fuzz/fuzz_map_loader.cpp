// Map loading from arbitrary bytes, checked against a plain line-by-line reading of the same
// text, then one placement at coordinates taken from the input (sums that may overflow).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "board.hpp"
#include "piece.hpp"

namespace {

struct Reference {
    bool valid = true;
    int64_t columns = 0;
    std::vector<std::string_view> rows;
};

// The map format read the simple way: split at line feeds, the first line sets the width,
// empty lines are skipped, every other line has that width and only the five characters.
Reference readReference(std::string_view text) {
    Reference ref;
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    ref.columns = static_cast<int64_t>(lines.front().size());
    for (const std::string_view line : lines) {
        if (line.empty()) {
            continue;
        }
        if (static_cast<int64_t>(line.size()) != ref.columns ||
            line.find_first_not_of(".@a$s") != std::string_view::npos) {
            ref.valid = false;
            return ref;
        }
        ref.rows.push_back(line);
    }
    return ref;
}

std::string renderReference(const Reference& ref) {
    std::string text = "Anfield " + std::to_string(ref.columns) + " " +
                       std::to_string(ref.rows.size()) + ":\n    ";
    for (int64_t c = 0; c < ref.columns; ++c) {
        text += static_cast<char>('0' + c % 10);
    }
    text += '\n';
    for (size_t r = 0; r < ref.rows.size(); ++r) {
        char label[8];
        std::snprintf(label, sizeof label, "%03zu ", r % 1000);
        text += label;
        text += ref.rows[r];
        text += '\n';
    }
    return text;
}

int64_t readInt64(const uint8_t* data) {
    int64_t value = 0;
    std::memcpy(&value, data, sizeof value);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Board board;
    const bool loaded = board.set(text);
    const Reference ref = readReference(text);
    if (loaded != ref.valid) {
        std::abort();
    }
    if (!loaded) {
        return 0;
    }
    if (board.toStr() != renderReference(ref)) {
        std::abort();
    }
    if (size >= 16) {
        const Piece piece = Piece::fromRows({".O", "OO"});
        const int64_t x = readInt64(data);
        const int64_t y = readInt64(data + 8);
        const int64_t before = board.countCells(1);
        const bool accepted = board.insertPiece(piece, x, y, 1);
        if (accepted != (board.countCells(1) == before + 2)) {
            std::abort();
        }
    }
    return 0;
}
