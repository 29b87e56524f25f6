#include "stakko_vm.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <span>
#include <variant>

#include "board.hpp"
#include "player.hpp"
#include "run_game.hpp"

namespace {

// ---------------------------------------------------------------------------------------------
// Option table

using Field = std::variant<std::string Settings::*, int64_t Settings::*, bool Settings::*>;
enum class Kind { Text, Integer, Boolean };  // in the order of Field's alternatives

struct OptionDef {
    std::string_view name;
    Field field;
    std::string_view usage;
    int64_t integerDefault = 0;  // text and boolean options default to the zero value
    bool clockDefault = false;   // integer default read from the wall clock at definition
};

// Options are defined in this order and each definition stores its default into the setting,
// so the later of two names sharing a setting provides the value in force: the seed default is
// the clock reading made for `s`, while `seed` shows its own, earlier reading in the usage text.
constexpr std::array<OptionDef, 14> OPTIONS = {{
    {"file", &Settings::mapPath, "Path to map"},
    {"f", &Settings::mapPath, "Path to map"},
    {"player1", &Settings::player1, "Path to AI one"},
    {"p1", &Settings::player1, "Path to AI one"},
    {"player2", &Settings::player2, "Path to AI two"},
    {"p2", &Settings::player2, "Path to AI two"},
    {"seed", &Settings::seed, "Use a random seed number", 0, true},
    {"s", &Settings::seed, "Set a random seed number", 0, true},
    {"time", &Settings::timeout, "Set timeout in seconds", 10},
    {"t", &Settings::timeout, "Set timeout in seconds", 10},
    {"refresh", &Settings::refresh, "Throttling mode"},
    {"r", &Settings::refresh, "Throttling mode"},
    {"quiet", &Settings::quiet, "Quiet mode"},
    {"q", &Settings::quiet, "Quiet mode"},
}};

// Per option (same index as OPTIONS), the default as the usage text shows it; empty when the
// default is the zero value of the option's type.
using DefaultsShown = std::array<std::string, OPTIONS.size()>;

constexpr std::string_view REQUIRED_MESSAGE = "-file, -player1 and -player2 flags are required\n";

Kind kindOf(const OptionDef& option) {
    return static_cast<Kind>(option.field.index());
}

const OptionDef* findOption(std::string_view name) {
    const auto* found =
        std::find_if(OPTIONS.begin(), OPTIONS.end(),
                     [name](const OptionDef& option) { return option.name == name; });
    return found == OPTIONS.end() ? nullptr : found;
}

// Stores every default into settings, in definition order.
DefaultsShown defineOptions(Settings& settings, const Clock& clock) {
    DefaultsShown shown;
    for (size_t i = 0; i < OPTIONS.size(); ++i) {
        const OptionDef& option = OPTIONS[i];
        if (kindOf(option) == Kind::Text) {
            settings.*std::get<std::string Settings::*>(option.field) = std::string();
        } else if (kindOf(option) == Kind::Boolean) {
            settings.*std::get<bool Settings::*>(option.field) = false;
        } else {
            const int64_t value = option.clockDefault ? clock() : option.integerDefault;
            settings.*std::get<int64_t Settings::*>(option.field) = value;
            shown[i] = value == 0 ? std::string() : std::to_string(value);
        }
    }
    return shown;
}

// ---------------------------------------------------------------------------------------------
// Usage text

std::string usageEntry(const OptionDef& option, const std::string& defaultShown) {
    std::string entry = "  -";
    entry += option.name;
    if (kindOf(option) == Kind::Text) {
        entry += " string";
    } else if (kindOf(option) == Kind::Integer) {
        entry += " int";
    }
    // Only a one-letter boolean ("  -q") is short enough to keep its usage on the same line.
    entry += entry.size() <= 4 ? "\t" : "\n    \t";
    entry += option.usage;
    if (!defaultShown.empty()) {
        entry += " (default " + defaultShown + ")";
    }
    entry += '\n';
    return entry;
}

// The usage text, one element per write: the heading, then one entry per name in byte order.
std::vector<std::string> usagePrints(std::string_view programName, const DefaultsShown& shown) {
    std::array<size_t, OPTIONS.size()> order;
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [](size_t a, size_t b) { return OPTIONS[a].name < OPTIONS[b].name; });
    std::vector<std::string> prints;
    prints.push_back("Usage of " + std::string(programName) + ":\n");
    for (const size_t i : order) {
        prints.push_back(usageEntry(OPTIONS[i], shown[i]));
    }
    return prints;
}

// ---------------------------------------------------------------------------------------------
// Values

int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    return 36;  // above every base
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Takes the base prefix off the front of text (which starts after the sign) and returns the
// base. *digitSeen: the prefix is itself a digit (the bare leading 0 of an octal number; after
// 0x, 0o or 0b a digit must still come). *leadingUnderscoreOk: an underscore may follow the
// prefix (0_17, 0x_1F), never the start of a decimal number (_1).
int takeBasePrefix(std::string_view& text, bool* digitSeen, bool* leadingUnderscoreOk) {
    *digitSeen = false;
    *leadingUnderscoreOk = false;
    if (text.empty() || text[0] != '0') {
        return 10;
    }
    *leadingUnderscoreOk = true;
    const char marker = text.size() >= 2 ? lowerAscii(text[1]) : '\0';
    const int base = marker == 'x' ? 16 : marker == 'o' ? 8 : marker == 'b' ? 2 : 0;
    if (base != 0) {
        text.remove_prefix(2);
        return base;
    }
    text.remove_prefix(1);
    *digitSeen = true;
    return 8;
}

bool parseBoolean(std::string_view text, bool* value) {
    static constexpr std::array<std::string_view, 6> TRUE_WORDS = {"1",    "t",    "T",
                                                                   "TRUE", "true", "True"};
    static constexpr std::array<std::string_view, 6> FALSE_WORDS = {"0",     "f",     "F",
                                                                    "FALSE", "false", "False"};
    if (std::find(TRUE_WORDS.begin(), TRUE_WORDS.end(), text) != TRUE_WORDS.end()) {
        *value = true;
        return true;
    }
    if (std::find(FALSE_WORDS.begin(), FALSE_WORDS.end(), text) != FALSE_WORDS.end()) {
        *value = false;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Quoting

// Code points that are escaped although valid: controls, spaces other than the ASCII blank,
// line and paragraph separators, format characters, private use and noncharacters. Sorted.
struct CodePointRange {
    char32_t first;
    char32_t last;
};
constexpr std::array<CodePointRange, 27> UNPRINTABLE = {{
    {0x0000, 0x001F},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},    {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},    {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x1680, 0x1680},   {0x180E, 0x180E},    {0x2000, 0x200F},
    {0x2028, 0x202F},   {0x205F, 0x206F},   {0x3000, 0x3000},    {0xE000, 0xF8FF},
    {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},    {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},  {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
}};

bool isPrintable(char32_t codePoint) {
    if ((codePoint & 0xFFFE) == 0xFFFE) {
        return false;  // U+xFFFE and U+xFFFF of every plane
    }
    const auto* range = std::lower_bound(
        UNPRINTABLE.begin(), UNPRINTABLE.end(), codePoint,
        [](const CodePointRange& candidate, char32_t value) { return candidate.last < value; });
    return range == UNPRINTABLE.end() || codePoint < range->first;
}

void appendHex(std::string& out, uint32_t value, int digits) {
    static constexpr char HEX[] = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out += HEX[(value >> shift) & 0xF];
    }
}

void appendEscaped(std::string& out, char32_t codePoint) {
    static constexpr std::string_view NAMED = "a\ab\bf\fn\nr\rt\tv\v";
    for (size_t i = 0; i < NAMED.size(); i += 2) {
        if (codePoint == static_cast<char32_t>(NAMED[i + 1])) {
            out += '\\';
            out += NAMED[i];
            return;
        }
    }
    if (codePoint < 0x20 || codePoint == 0x7F) {
        out += "\\x";
        appendHex(out, codePoint, 2);
    } else if (codePoint < 0x10000) {
        out += "\\u";
        appendHex(out, codePoint, 4);
    } else {
        out += "\\U";
        appendHex(out, codePoint, 8);
    }
}

// ---------------------------------------------------------------------------------------------
// Parsing

// Why the option loop stopped.
struct ParseStop {
    enum Kind { EndOfOptions, Help, Error } kind = EndOfOptions;
    std::string message;  // for Error, without the newline
};

std::optional<ParseStop> setValue(const OptionDef& option, std::string_view name,
                                  std::string_view value, Settings& settings) {
    if (kindOf(option) == Kind::Text) {
        settings.*std::get<std::string Settings::*>(option.field) = std::string(value);
        return std::nullopt;
    }
    int64_t number = 0;
    const IntegerParse parsed = parseInteger(value, &number);
    if (parsed != IntegerParse::Ok) {
        const char* reason =
            parsed == IntegerParse::OutOfRange ? "value out of range" : "parse error";
        return ParseStop{ParseStop::Error, "invalid value " + quoteValue(value) + " for flag -" +
                                               std::string(name) + ": " + reason};
    }
    settings.*std::get<int64_t Settings::*>(option.field) = number;
    return std::nullopt;
}

std::optional<ParseStop> setBoolean(const OptionDef& option, std::string_view name,
                                    std::optional<std::string_view> value, Settings& settings) {
    bool flag = true;
    if (value && !parseBoolean(*value, &flag)) {
        return ParseStop{ParseStop::Error, "invalid boolean value " + quoteValue(*value) +
                                               " for -" + std::string(name) + ": parse error"};
    }
    settings.*std::get<bool Settings::*>(option.field) = flag;
    return std::nullopt;
}

// Takes one option, with the value it uses, off the front of args and applies it. Returns why
// parsing stops, or nothing when it goes on.
std::optional<ParseStop> readOption(std::span<const std::string>& args, Settings& settings) {
    if (args.empty()) {
        return ParseStop{};
    }
    const std::string& argument = args.front();
    if (argument.size() < 2 || argument[0] != '-') {
        return ParseStop{};  // a word or a lone dash ends the options
    }
    const size_t dashes = argument[1] == '-' ? 2 : 1;
    if (argument.size() == dashes) {
        args = args.subspan(1);  // "--" ends the options and is dropped
        return ParseStop{};
    }
    std::string_view name = std::string_view(argument).substr(dashes);
    if (name[0] == '-' || name[0] == '=') {
        return ParseStop{ParseStop::Error, "bad flag syntax: " + argument};
    }
    args = args.subspan(1);
    std::optional<std::string_view> value;
    if (const size_t equals = name.find('='); equals != std::string_view::npos) {
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
    }
    const OptionDef* option = findOption(name);
    if (option == nullptr) {
        if (name == "h" || name == "help") {
            return ParseStop{ParseStop::Help, {}};
        }
        return ParseStop{ParseStop::Error, "flag provided but not defined: -" + std::string(name)};
    }
    if (kindOf(*option) == Kind::Boolean) {
        return setBoolean(*option, name, value, settings);
    }
    if (!value) {
        if (args.empty()) {
            return ParseStop{ParseStop::Error, "flag needs an argument: -" + std::string(name)};
        }
        value = args.front();  // whatever it is, even "-q"
        args = args.subspan(1);
    }
    return setValue(*option, name, *value, settings);
}

// ---------------------------------------------------------------------------------------------
// Start-up

// One print, one write; goes on after partial writes and interruptions. A failed write has
// nowhere to be reported, so it is dropped.
// Follows symbolic links: a link to a missing file is not a valid path.
bool isPathValid(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool arePathsValid(const Settings& settings) {
    return isPathValid(settings.mapPath) && isPathValid(settings.player1) &&
           isPathValid(settings.player2);
}

// Loads the map and reports a failure; false when start-up must end with status 1.
bool loadMap(Board& board, const std::string& mapPath) {
    std::string readError;
    switch (board.init(mapPath, &readError)) {
        case LoadStatus::Loaded:
            return true;
        case LoadStatus::ReadFailed:
            writeAll(STDOUT_FILENO, readError + "\n");
            return false;
        case LoadStatus::InvalidMap:
            break;
    }
    writeAll(STDERR_FILENO, "Error: invalid map\n");
    return false;
}

}  // namespace

int64_t wallClockNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

IntegerParse parseInteger(std::string_view text, int64_t* value) {
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        text.remove_prefix(1);
    }
    bool digitSeen = false;
    bool underscoreOk = false;  // an underscore may come next
    const int base = takeBasePrefix(text, &digitSeen, &underscoreOk);
    bool afterUnderscore = false;
    bool overflow = false;
    uint64_t magnitude = 0;
    for (const char c : text) {
        if (c == '_') {
            if (!underscoreOk) {
                return IntegerParse::SyntaxError;
            }
            underscoreOk = false;
            afterUnderscore = true;
            continue;
        }
        const int digit = digitValue(c);
        if (digit >= base) {
            return IntegerParse::SyntaxError;
        }
        digitSeen = true;
        underscoreOk = true;
        afterUnderscore = false;
        overflow = overflow ||
                   __builtin_mul_overflow(magnitude, static_cast<uint64_t>(base), &magnitude) ||
                   __builtin_add_overflow(magnitude, static_cast<uint64_t>(digit), &magnitude);
    }
    if (!digitSeen || afterUnderscore) {
        return IntegerParse::SyntaxError;
    }
    // The syntax is checked to the end before the range: a malformed text is a parse error
    // even when its digits would also overflow.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (overflow || magnitude > limit) {
        return IntegerParse::OutOfRange;
    }
    *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return IntegerParse::Ok;
}

std::string quoteValue(std::string_view text) {
    std::string quoted = "\"";
    while (!text.empty()) {
        char32_t codePoint = 0;
        const size_t length = decodeUtf8(text, &codePoint);
        if (length == 0) {
            quoted += "\\x";
            appendHex(quoted, static_cast<unsigned char>(text[0]), 2);
            text.remove_prefix(1);
            continue;
        }
        if (codePoint == '"' || codePoint == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(codePoint);
        } else if (isPrintable(codePoint)) {
            quoted += text.substr(0, length);
        } else {
            appendEscaped(quoted, codePoint);
        }
        text.remove_prefix(length);
    }
    quoted += '"';
    return quoted;
}

CommandLineResult initFlags(const std::vector<std::string>& args, const Clock& clock) {
    CommandLineResult result;
    Settings settings;
    const DefaultsShown shown = defineOptions(settings, clock);
    const std::string programName = args.empty() ? std::string() : args[0];
    std::span<const std::string> rest(args);
    if (!rest.empty()) {
        rest = rest.subspan(1);
    }
    std::optional<ParseStop> stop;
    while (!(stop = readOption(rest, settings))) {
    }
    // Anything left in rest is ignored: the program takes no positional arguments.
    if (stop->kind == ParseStop::Error) {
        result.errorPrints.push_back(stop->message + "\n");
        result.exitStatus = 2;
    } else if (stop->kind == ParseStop::Help) {
        result.exitStatus = 0;
    } else if (settings.mapPath.empty() || settings.player1.empty() || settings.player2.empty()) {
        result.errorPrints.emplace_back(REQUIRED_MESSAGE);
        result.exitStatus = 1;
    } else {
        settings.currSeed = settings.seed;
        result.settings = std::move(settings);
        return result;
    }
    const std::vector<std::string> usage = usagePrints(programName, shown);
    result.errorPrints.insert(result.errorPrints.end(), usage.begin(), usage.end());
    return result;
}

size_t decodeUtf8(std::string_view text, char32_t* codePoint) {
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    size_t length = 0;
    unsigned char low = 0x80;  // range allowed for the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    char32_t value = lead & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i) {
        if (i > 1 && (byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (byte(i) & 0x3F);
    }
    *codePoint = value;
    return length;
}

int stakkoVmMain(int argc, char* argv[]) {
    // A closed output or a player that has gone must come back as a failed write, not end us.
    std::signal(SIGPIPE, SIG_IGN);
    ensureStandardStreams();
    const std::vector<std::string> args(argv, argv + std::max(argc, 0));
    CommandLineResult commandLine = initFlags(args, wallClockNanoseconds);
    for (const std::string& print : commandLine.errorPrints) {
        writeAll(STDERR_FILENO, print);
    }
    if (!commandLine.settings) {
        return commandLine.exitStatus;
    }
    Settings& settings = *commandLine.settings;
    if (!arePathsValid(settings)) {
        writeAll(STDERR_FILENO, "Error: file not valid\n");
        return 1;
    }
    Board board;
    if (!loadMap(board, settings.mapPath)) {
        return 1;
    }
    runGame(board, settings);
    return 0;
}
