#include "parser.hpp"

#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>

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

// The row buffer is kept from turn to turn so that rows are converted without allocating.
std::vector<CellCode>& row_buffer() {
    static std::vector<CellCode> codes;
    return codes;
}

// The first character whose code is NO_CELL: the whole character, decoded.
char32_t first_unknown(std::string_view text, const CellCode* codes) {
    size_t i = 0;
    while (codes[i] != NO_CELL) {
        ++i;
    }
    return decode_utf8_at(text, i);
}

// Converts a row's cell text with `convert` and inserts it at row y: straight into the grid's
// dense storage when the row completes it, through the row buffer otherwise. An unknown
// character is handed to `reject`, which stops the process.
template <class Convert, class Reject>
void insert_cells(CellGrid& grid, uint64_t y, std::string_view text, Convert convert,
                  Reject reject) {
    uint64_t first_x = 0;
    if (CellCode* slot = grid.dense_row_slot(y, text.size())) {
        first_x = grid.width();
        const std::string_view dense_part = text.substr(0, first_x);
        if (!convert(dense_part, slot)) {
            reject(first_unknown(dense_part, slot));
        }
        text.remove_prefix(first_x);
    }
    if (text.empty()) {
        return;
    }
    std::vector<CellCode>& codes = row_buffer();
    codes.resize(text.size());
    if (!convert(text, codes.data())) {
        reject(first_unknown(text, codes.data()));
    }
    for (size_t i = 0; i < codes.size(); ++i) {
        grid.insert(first_x + i, y, Square{kind_of(codes[i]), 0});
    }
}

void read_board_rows(LineReader& reader, Board& board) {
    const char player = board.player();
    const auto convert = [player](std::string_view text, CellCode* out) {
        return board_codes(text, player, out);
    };
    const auto reject = [player](char32_t c) { from_board_char(c, player); };
    for (uint64_t y = 0; y < board.height(); ++y) {
        const auto line = read_line(reader);
        if (!line) {
            return;
        }
        const auto cells = word_at(*line, 1);
        if (!cells) {
            stop("Error: a board row has no cell text");
        }
        insert_cells(board, y, *cells, convert, reject);
    }
}

void read_piece_rows(LineReader& reader, PieceGrid& piece) {
    const auto reject = [](char32_t c) { from_piece_char(c); };
    for (uint64_t y = 0; y < piece.height(); ++y) {
        const auto line = read_line(reader);
        if (!line) {
            return;
        }
        insert_cells(piece, y, *line, piece_codes, reject);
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

namespace {

constexpr size_t INITIAL_BUFFER = size_t{64} * 1024;

bool is_ascii_word(uint64_t word) {
    return (word & 0x8080808080808080ULL) == 0;
}

// Checks one multi-byte sequence starting at p (a byte >= 0x80); returns its length, or 0.
size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = p[0];
    size_t length = 0;
    unsigned char min_second = 0x80;
    unsigned char max_second = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            min_second = 0xA0;  // overlong below U+0800
        } else if (lead == 0xED) {
            max_second = 0x9F;  // surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            min_second = 0x90;  // overlong below U+10000
        } else if (lead == 0xF4) {
            max_second = 0x8F;  // past U+10FFFF
        }
    } else {
        return 0;
    }
    if (static_cast<size_t>(end - p) < length) {
        return 0;
    }
    if (p[1] < min_second || p[1] > max_second) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

}  // namespace

// One pass over all bytes that the compiler turns into vector code.
bool is_ascii(std::string_view bytes) {
    unsigned char all = 0;
    for (const char c : bytes) {
        all |= static_cast<unsigned char>(c);
    }
    return all < 0x80;
}

bool is_valid_utf8(std::string_view bytes) {
    if (is_ascii(bytes)) {
        return true;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (is_ascii_word(word)) {
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const size_t length = utf8_sequence_length(p, end);
        if (length == 0) {
            return false;
        }
        p += length;
    }
    return true;
}

LineReader::LineReader(int fd) : fd_(fd), buffer_(INITIAL_BUFFER) {
    data_ = buffer_.data();
}

LineReader::LineReader(std::string_view bytes) : data_(bytes.data()), end_(bytes.size()) {
    at_end_ = true;  // everything there is to read is already in view
}

LineReader::Fill LineReader::fill() {
    if (at_end_) {
        return Fill::End;
    }
    // Keep the unconsumed bytes (the start of the current line) at the front of the buffer.
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ == buffer_.size()) {
        buffer_.resize(buffer_.size() * 2);
    }
    data_ = buffer_.data();
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n > 0) {
            end_ += static_cast<size_t>(n);
            return Fill::Data;
        }
        if (n == 0) {
            at_end_ = true;
            return Fill::End;
        }
        if (errno != EINTR) {
            return Fill::Error;
        }
    }
}

LineStatus LineReader::next(std::string_view& line) {
    size_t scanned = pos_;  // bytes before this offset hold no line feed
    for (;;) {
        const char* start = data_ + pos_;
        const void* newline =
            end_ > scanned ? std::memchr(data_ + scanned, '\n', end_ - scanned) : nullptr;
        if (newline != nullptr) {
            const size_t length = static_cast<const char*>(newline) - start + 1;
            return deliver(start, length, true, line);
        }
        const size_t kept = end_ - pos_;
        switch (fill()) {
            case Fill::Data:
                scanned = pos_ + kept;
                break;
            case Fill::End:
                if (end_ == pos_) {
                    return LineStatus::End;
                }
                return deliver(data_ + pos_, end_ - pos_, false, line);
            case Fill::Error:
                pos_ = end_;  // the partial line is lost with the failed read
                return LineStatus::Error;
        }
    }
}

LineStatus LineReader::deliver(const char* begin, size_t length, bool has_newline,
                               std::string_view& line) {
    pos_ += length;
    std::string_view text(begin, length);
    if (has_newline) {
        text.remove_suffix(1);
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
    }
    if (!is_valid_utf8(text)) {
        return LineStatus::Error;
    }
    line = text;
    return LineStatus::Line;
}

}  // namespace players
