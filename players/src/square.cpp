#include "square.hpp"

#include "fatal.hpp"

namespace players {

namespace {

bool is_player1_char(char32_t c) {
    return c == U'@' || c == U'a';
}
bool is_player2_char(char32_t c) {
    return c == U'$' || c == U's';
}

[[noreturn]] void unexpected_char(char32_t c, std::string_view message) {
    char bytes[4];
    const size_t n = encode_utf8(c, bytes);
    stop_at_char(std::string_view(bytes, n), message);
}

}  // namespace

Square from_board_char(char32_t c, char player) {
    const bool player_is_1 = player == PLAYER1_CHAR;
    if (c == U'.') {
        return Square::empty();
    }
    if (is_player1_char(c)) {
        return player_is_1 ? Square::own() : Square::opponent();
    }
    if (is_player2_char(c)) {
        return player_is_1 ? Square::opponent() : Square::own();
    }
    unexpected_char(c, "Unexpected character in the board");
}

Square from_piece_char(char32_t c) {
    if (c == U'.') {
        return Square::empty();
    }
    if (c == U'O') {
        return Square::filled();
    }
    unexpected_char(c, "Unexpected character in the piece");
}

// Branch-free selections over bytes, so that the compiler turns the loops into vector code.
bool board_codes(std::string_view text, char player, CellCode* out) {
    const bool player_is_1 = player == PLAYER1_CHAR;
    const char own_upper = player_is_1 ? '@' : '$';
    const char own_lower = player_is_1 ? 'a' : 's';
    const char other_upper = player_is_1 ? '$' : '@';
    const char other_lower = player_is_1 ? 's' : 'a';
    const char* bytes = text.data();
    const size_t n = text.size();
    uint8_t unknown = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        const CellCode code = c == '.'                             ? code_of(SquareKind::Empty)
                              : (c == own_upper || c == own_lower) ? code_of(SquareKind::Own)
                              : (c == other_upper || c == other_lower)
                                  ? code_of(SquareKind::Opponent)
                                  : NO_CELL;
        out[i] = code;
        unknown |= static_cast<uint8_t>(code == NO_CELL);
    }
    return unknown == 0;
}

bool piece_codes(std::string_view text, CellCode* out) {
    const char* bytes = text.data();
    const size_t n = text.size();
    uint8_t unknown = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        const CellCode code = c == '.'   ? code_of(SquareKind::Empty)
                              : c == 'O' ? code_of(SquareKind::Filled)
                                         : NO_CELL;
        out[i] = code;
        unknown |= static_cast<uint8_t>(code == NO_CELL);
    }
    return unknown == 0;
}

size_t encode_utf8(char32_t c, char out[4]) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

}  // namespace players
