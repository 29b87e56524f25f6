// Reader of the game master's messages: the banner (which player we are) and each turn's board
// and piece blocks. Blocks are measured by the counts in their size headers, never by keywords.
// Malformed input stops the process (see fatal.hpp) with the diagnostic of its case.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "board.hpp"
#include "line_reader.hpp"

namespace players {

struct GridSize {
    uint64_t width;
    uint64_t height;
    friend bool operator==(const GridSize&, const GridSize&) = default;
};

// Reads the banner line: '@' when its third word is exactly "p1", '$' for any other third word.
char parse_player(LineReader& reader);

// Reads one turn into board and piece (both reset first; their storage is reused). Returns false,
// leaving both untouched, when the input ends where the turn's first line would be.
bool parse_input(LineReader& reader, char player, Board& board, PieceGrid& piece);

struct Turn {
    Board board;
    PieceGrid piece;
};
// The same with fresh records; nullopt when the input has ended.
std::optional<Turn> parse_input(LineReader& reader, char player);

// Width and height of a size header such as "Anfield 17 15:" (its last character is dropped,
// its first word is not looked at).
GridSize get_size_from_line(std::string_view line);

}  // namespace players
