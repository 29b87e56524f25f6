// The value of one grid cell and its conversions from the characters of the turn message, with
// the error path those conversions share with the rest of the player: text sinks (where output
// goes, one write per piece) and stop(), the one way the player fails (a diagnostic, status 101,
// through a replaceable hook so tests and fuzz targets can carry on in-process).
// Grids store cells as one-byte codes (CellCode); Square is the full value handed out by lookups,
// with the distance that own cells and reached free cells carry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace players {

// The kinds in their fixed order: the position is the kind's numeric code.
enum class SquareKind : uint8_t { Own = 0, Opponent = 1, Empty = 2, Filled = 3, Heat = 4 };

struct Square {
    SquareKind kind = SquareKind::Empty;
    // Steps to the nearest opponent cell; meaningful for Own (0 = not computed yet) and Heat.
    uint64_t distance = 0;

    static constexpr Square own(uint64_t distance = 0) { return {SquareKind::Own, distance}; }
    static constexpr Square opponent() { return {SquareKind::Opponent, 0}; }
    static constexpr Square empty() { return {SquareKind::Empty, 0}; }
    static constexpr Square filled() { return {SquareKind::Filled, 0}; }
    static constexpr Square heat(uint64_t distance) { return {SquareKind::Heat, distance}; }

    friend bool operator==(const Square&, const Square&) = default;
};

// One byte per stored cell: the kind's code, or NO_CELL where a grid holds no entry.
using CellCode = uint8_t;
inline constexpr CellCode NO_CELL = 0xFF;

constexpr CellCode code_of(SquareKind kind) {
    return static_cast<CellCode>(kind);
}
constexpr SquareKind kind_of(CellCode code) {
    return static_cast<SquareKind>(code);
}

// The player's own symbols; any other player character is taken as player 2.
inline constexpr char PLAYER1_CHAR = '@';
inline constexpr char PLAYER2_CHAR = '$';

// The cell of board character c for the player whose symbol is `player`. An unexpected character
// writes "Error at char: <c>" to standard output and stops the process.
Square from_board_char(char32_t c, char player);
// The cell of piece character c; an unexpected character stops the process the same way.
Square from_piece_char(char32_t c);

// Whole-row conversions used by the reader: out[i] gets the code of byte text[i]. Every byte
// that is not an expected ASCII character (any byte of a non-ASCII character among them) gives
// NO_CELL; the result is false when there was any, and the caller then hands the character
// there to from_board_char or from_piece_char, which stops the process with the right message.
bool board_codes(std::string_view text, char player, CellCode* out);
bool piece_codes(std::string_view text, CellCode* out);

// The UTF-8 bytes of c (1 to 4) written to out; returns the count.
size_t encode_utf8(char32_t c, char out[4]);

class TextSink {
  public:
    virtual ~TextSink() = default;
    // Delivers all of text; false when the destination refused it.
    virtual bool write_all(std::string_view text) = 0;
};

class FdSink final : public TextSink {
  public:
    explicit FdSink(int fd) : fd_(fd) {}
    bool write_all(std::string_view text) override;

  private:
    int fd_;
};

class StringSink final : public TextSink {
  public:
    bool write_all(std::string_view text) override {
        text_.append(text);
        return true;
    }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

inline constexpr int STOP_STATUS = 101;

// Called with the exit status as the last action of a stop. It must not return: the default ends
// the process; a test hook throws. A hook that returns anyway makes stop() abort.
using StopHook = void (*)(int status);

// Writes "stakko_players: <message>\n" to the error sink, then calls the stop hook.
[[noreturn]] void stop(std::string_view message);
// Writes "Error at char: <character>\n" to the output sink in one write, then stops with message.
[[noreturn]] void stop_at_char(std::string_view character_utf8, std::string_view message);

// The process-wide stop settings; each setter returns the previous value. The sinks default to
// the process's standard output and standard error, the hook to ending the process.
StopHook set_stop_hook(StopHook hook);
TextSink* set_stop_output(TextSink* output);
TextSink* set_stop_errors(TextSink* errors);

// Thrown by throw_stop_requested, the hook for in-process runs.
struct StopRequested {
    int status;
};
[[noreturn]] void throw_stop_requested(int status);

}  // namespace players
