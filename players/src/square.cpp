/*
 * Converts board and piece characters from the turn text into cell values in two ways: one
 * character at a time, which stops the process on an unexpected character, and a whole row at a
 * time into one-byte codes, which reports failure instead. Failures share one path. stop_at_char
 * writes the offending character to the output sink, stop writes a prefixed diagnostic to the
 * error sink, and then the stop hook runs with status 101. The sinks and the hook are
 * namespace-level pointers swapped by the setters; they fall back to descriptors 1 and 2 and to
 * std::exit.
 */
#include "square.hpp"

#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace players {

namespace {

// Each player has two symbols, an upper and a lower form, and both give the same cell kind.
bool is_player1_char(char32_t c) {
    return c == U'@' || c == U'a';
}
bool is_player2_char(char32_t c) {
    return c == U'$' || c == U's';
}

// Re-encodes c as UTF-8 so that the diagnostic shows a non-ASCII character whole, not as a code
// point.
[[noreturn]] void unexpected_char(char32_t c, std::string_view message) {
    char bytes[4];
    const size_t n = encode_utf8(c, bytes);
    stop_at_char(std::string_view(bytes, n), message);
}

}  // namespace

// Any symbol other than PLAYER1_CHAR counts as player 2, so own and opponent swap: with player
// '$', 'a' gives an opponent cell.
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
    // Reached for every other character, such as a space or an upper-case letter; unexpected_char
    // never returns, so no value follows.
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
    // Same mapping as from_board_char, but on single bytes. Each byte of a multi-byte character
    // fails every comparison and gets NO_CELL.
    const bool player_is_1 = player == PLAYER1_CHAR;
    const char own_upper = player_is_1 ? '@' : '$';
    const char own_lower = player_is_1 ? 'a' : 's';
    const char other_upper = player_is_1 ? '$' : '@';
    const char other_lower = player_is_1 ? 's' : 'a';
    const char* bytes = text.data();
    const size_t n = text.size();
    // Failures are ORed together instead of returning early, so every byte still gets a code.
    // Example: ".@x" for player '@' gives codes 2, 0, 0xFF and a result of false.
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

// Only '.' and 'O' are accepted, so a lower-case 'o', a digit or a space gives NO_CELL.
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

// The length comes from the code point range, and each continuation byte carries six bits under
// 0x80. Example: 0x100 is below 0x800, so it becomes 0xC0|4 = 0xC4, then 0x80|0 = 0x80.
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

bool FdSink::write_all(std::string_view text) {
    while (!text.empty()) {
        // write may take fewer bytes than offered; remove_prefix moves past those bytes, and the
        // loop sends the rest.
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0) {
            // A write cut short by a signal is retried; any other error reports false.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

namespace {

[[noreturn]] void exit_process(int status) {
    std::exit(status);
}

// Function-local statics are built on first use, so no sink object exists until a stop needs one.
FdSink& standard_output() {
    static FdSink sink(1);
    return sink;
}

FdSink& standard_error() {
    static FdSink sink(2);
    return sink;
}

// Null sink pointers select the standard descriptors, so passing nullptr to a setter restores the
// default.
StopHook g_hook = exit_process;
TextSink* g_output = nullptr;
TextSink* g_errors = nullptr;

TextSink& output_sink() {
    return g_output != nullptr ? *g_output : standard_output();
}
TextSink& error_sink() {
    return g_errors != nullptr ? *g_errors : standard_error();
}

}  // namespace

void stop(std::string_view message) {
    // The line is built whole so that it goes out in a single write_all call.
    std::string line = "stakko_players: ";
    line.append(message);
    line.push_back('\n');
    // Nothing more can be done if the diagnostic cannot be written: the status still tells.
    (void)error_sink().write_all(line);
    g_hook(STOP_STATUS);
    // Reached only if a hook returns, which keeps the noreturn promise.
    std::abort();
}

void stop_at_char(std::string_view character_utf8, std::string_view message) {
    std::string line = "Error at char: ";
    line.append(character_utf8);
    line.push_back('\n');
    (void)output_sink().write_all(line);
    stop(message);
}

StopHook set_stop_hook(StopHook hook) {
    const StopHook previous = g_hook;
    // A null hook is replaced by the default, so g_hook is never null when stop calls it.
    g_hook = hook != nullptr ? hook : exit_process;
    return previous;
}

TextSink* set_stop_output(TextSink* output) {
    TextSink* previous = g_output;
    g_output = output;
    return previous;
}

TextSink* set_stop_errors(TextSink* errors) {
    TextSink* previous = g_errors;
    g_errors = errors;
    return previous;
}

// Throwing lets a stop unwind to a test's catch instead of ending the process, and the status
// travels with it.
void throw_stop_requested(int status) {
    throw StopRequested{status};
}

}  // namespace players
