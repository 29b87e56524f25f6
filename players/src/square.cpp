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

CodeTable make_board_table(char player) {
    CodeTable table{};
    for (unsigned b = 0; b < 256; ++b) {
        table.code[b] = NO_CELL;
        if (b < 0x80) {
            const char32_t c = b;
            if (c == U'.' || is_player1_char(c) || is_player2_char(c)) {
                table.code[b] = code_of(from_board_char(c, player).kind);
            }
        }
    }
    return table;
}

CodeTable make_piece_table() {
    CodeTable table{};
    for (auto& code : table.code) {
        code = NO_CELL;
    }
    table.code[static_cast<unsigned char>('.')] = code_of(SquareKind::Empty);
    table.code[static_cast<unsigned char>('O')] = code_of(SquareKind::Filled);
    return table;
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

const CodeTable& board_code_table(char player) {
    static const CodeTable player1 = make_board_table(PLAYER1_CHAR);
    static const CodeTable player2 = make_board_table(PLAYER2_CHAR);
    return player == PLAYER1_CHAR ? player1 : player2;
}

const CodeTable& piece_code_table() {
    static const CodeTable table = make_piece_table();
    return table;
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
