#include "parser.hpp"

#include "fatal.hpp"

namespace players {

namespace {

constexpr std::string_view IO_ERROR = "Error: io stdin";
constexpr std::string_view BAD_HEADER = "Error: malformed size header";

// The word of `line` after `skip` single spaces (words are separated by every single space);
// nullopt when the line has fewer words.
std::optional<std::string_view> word_at(std::string_view line, size_t skip) {
    for (size_t i = 0; i < skip; ++i) {
        const size_t space = line.find(' ');
        if (space == std::string_view::npos) {
            return std::nullopt;
        }
        line.remove_prefix(space + 1);
    }
    return line.substr(0, line.find(' '));
}

// A line, or nullopt at end of input; a read error stops.
std::optional<std::string_view> read_line(LineReader& reader) {
    std::string_view line;
    switch (reader.next(line)) {
        case LineStatus::Line:
            return line;
        case LineStatus::End:
            return std::nullopt;
        case LineStatus::Error:
            break;
    }
    stop(IO_ERROR);
}

// Decimal digits with an optional leading '+', fitting 64 bits.
std::optional<uint64_t> parse_unsigned(std::string_view word) {
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
    }
    if (word.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        if (__builtin_mul_overflow(value, uint64_t{10}, &value) ||
            __builtin_add_overflow(value, static_cast<uint64_t>(c - '0'), &value)) {
            return std::nullopt;
        }
    }
    return value;
}

char32_t decode_utf8_at(std::string_view text, size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        return lead;
    }
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t c = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    return c;
}

// Converts every character of text through table into codes. On the first character the table
// does not know, hands that whole character to `reject`, which stops the process.
template <class Reject>
void convert_cells(std::string_view text, const CodeTable& table, std::vector<CellCode>& codes,
                   Reject reject) {
    codes.resize(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    CellCode* out = codes.data();
    bool unknown = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const CellCode code = table.code[bytes[i]];
        out[i] = code;
        unknown |= code == NO_CELL;
    }
    if (!unknown) {
        return;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (out[i] == NO_CELL) {
            reject(decode_utf8_at(text, i));
        }
    }
}

// The row buffer is kept from turn to turn so that rows are converted without allocating.
std::vector<CellCode>& row_buffer() {
    static std::vector<CellCode> codes;
    return codes;
}

void read_board_rows(LineReader& reader, Board& board) {
    const CodeTable& table = board_code_table(board.player());
    std::vector<CellCode>& codes = row_buffer();
    for (uint64_t y = 0; y < board.height(); ++y) {
        const auto line = read_line(reader);
        if (!line) {
            return;
        }
        const auto cells = word_at(*line, 1);
        if (!cells) {
            stop("Error: a board row has no cell text");
        }
        convert_cells(*cells, table, codes,
                      [&](char32_t c) { from_board_char(c, board.player()); });
        board.insert_row(y, codes);
    }
}

void read_piece_rows(LineReader& reader, PieceGrid& piece) {
    const CodeTable& table = piece_code_table();
    std::vector<CellCode>& codes = row_buffer();
    for (uint64_t y = 0; y < piece.height(); ++y) {
        const auto line = read_line(reader);
        if (!line) {
            return;
        }
        convert_cells(*line, table, codes, [](char32_t c) { from_piece_char(c); });
        piece.insert_row(y, codes);
    }
}

}  // namespace

char parse_player(LineReader& reader) {
    const auto line = read_line(reader);
    if (!line) {
        stop("Error: the input ended before the banner");
    }
    const auto name = word_at(*line, 2);
    if (!name) {
        stop("Error: the banner has fewer than three words");
    }
    return *name == "p1" ? PLAYER1_CHAR : PLAYER2_CHAR;
}

GridSize get_size_from_line(std::string_view line) {
    // The dropped character (normally ':') must be a one-byte character.
    if (line.empty() || static_cast<unsigned char>(line.back()) >= 0x80) {
        stop(BAD_HEADER);
    }
    line.remove_suffix(1);
    const auto width_word = word_at(line, 1);
    const auto height_word = word_at(line, 2);
    const auto width = width_word ? parse_unsigned(*width_word) : std::nullopt;
    const auto height = height_word ? parse_unsigned(*height_word) : std::nullopt;
    if (!width || !height) {
        stop(BAD_HEADER);
    }
    return GridSize{*width, *height};
}

bool parse_input(LineReader& reader, char player, Board& board, PieceGrid& piece) {
    const auto board_header = read_line(reader);
    if (!board_header) {
        return false;
    }
    const GridSize board_size = get_size_from_line(*board_header);
    board.reset(board_size.width, board_size.height);
    board.set_player(player);

    std::string_view column_index;
    (void)reader.next(column_index);  // skipped unseen, whatever the read gives

    read_board_rows(reader, board);

    const auto piece_header = read_line(reader);
    if (!piece_header) {
        stop("Error: the input ended before the piece");
    }
    const GridSize piece_size = get_size_from_line(*piece_header);
    piece.reset(piece_size.width, piece_size.height);
    read_piece_rows(reader, piece);
    return true;
}

std::optional<Turn> parse_input(LineReader& reader, char player) {
    Turn turn;
    if (!parse_input(reader, player, turn.board, turn.piece)) {
        return std::nullopt;
    }
    return turn;
}

}  // namespace players
