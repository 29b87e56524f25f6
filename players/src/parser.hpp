// Reader of the game master's messages: the line source over standard input (or a buffer), the
// banner (which player we are) and each turn's board and piece blocks. Blocks are measured by the
// counts in their size headers, never by keywords. Malformed input stops the process (stop() in
// square.hpp) with the diagnostic of its case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "board.hpp"

namespace players {

enum class LineStatus { Line, End, Error };

class LineReader {
  public:
    // Reads fd (not owned, never closed). Reads are retried on EINTR.
    explicit LineReader(int fd);
    // Reads the given bytes, which must outlive the reader; lines are views into them.
    explicit LineReader(std::string_view bytes);

    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Line: `line` holds the next line without its end, valid until the next call.
    // End: nothing more to read. Error: the read failed, or the line was not valid UTF-8 (the
    // line is consumed all the same; after a failed read, the partial line is dropped).
    LineStatus next(std::string_view& line);

  private:
    enum class Fill { Data, End, Error };
    Fill fill();  // reads more bytes into buffer_ after end_
    LineStatus deliver(const char* begin, size_t length_with_newline, bool has_newline,
                       std::string_view& line);

    int fd_ = -1;
    std::vector<char> buffer_;
    const char* data_ = nullptr;  // bytes not yet consumed: [data_ + pos_, data_ + end_)
    size_t pos_ = 0;
    size_t end_ = 0;
    bool at_end_ = false;
};

// True when bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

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
