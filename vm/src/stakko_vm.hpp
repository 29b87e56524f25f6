// Entry of the game master: the command line, the start-up checks and the hand-over to the game.
// The parser is table-driven; its messages, usage text and exit statuses are part of the
// program's interface and are tested byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Process-wide settings, written during start-up only and read by the game afterwards.
struct Settings {
    std::string mapPath;
    std::string player1;
    std::string player2;
    int64_t seed = 0;
    int64_t currSeed = 0;  // running draw counter of the piece generator, starts at `seed`
    int64_t timeout = 10;  // seconds per answer (and per write to a player)
    bool refresh = false;  // throttling mode
    bool quiet = false;    // no per-turn transcript
};

// Source of the wall-clock time in nanoseconds since 1970, read once per seed option definition
// (twice per start-up). Injected so that tests can fix the seed defaults.
using Clock = std::function<int64_t()>;

// The real wall clock.
int64_t wallClockNanoseconds();

// Outcome of the command line: parsing, the copy of seed into currSeed, the required options.
struct CommandLineResult {
    std::optional<Settings> settings;  // present when start-up goes on to the path checks
    int exitStatus = 0;  // without settings: 0 after -h/-help, 1 missing options, 2 bad syntax
    // Everything start-up writes to standard error so far, one element per write.
    std::vector<std::string> errorPrints;
};

// Parses args (args[0] is the program name as invoked, shown in the usage text). Writes nothing:
// the caller writes errorPrints. The clock is called exactly twice, for `seed` then for `s`.
CommandLineResult initFlags(const std::vector<std::string>& args, const Clock& clock);

// Parses an integer option value: optional sign, base prefix 0x/0o/0b (either case) or a bare
// leading 0 for octal, single underscores between digits, signed 64-bit range.
enum class IntegerParse { Ok, SyntaxError, OutOfRange };
IntegerParse parseInteger(std::string_view text, int64_t* value);

// The value as messages show it: in double quotes, with backslash escapes for quotes,
// backslashes, control and other unprintable characters and bytes that are not valid UTF-8.
std::string quoteValue(std::string_view text);

// Length of the valid UTF-8 sequence at the front of text (not empty), with its code point in
// *codePoint; 0 when the first byte does not start one (overlong forms, surrogates and values
// above U+10FFFF included).
size_t decodeUtf8(std::string_view text, char32_t* codePoint);

// Runs the whole program: parses argv, checks the paths, loads the map, plays the game.
// Returns the exit status; every message has been written when it returns.
int stakkoVmMain(int argc, char* argv[]);
