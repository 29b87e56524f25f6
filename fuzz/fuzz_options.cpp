// The option parser from arbitrary argument lists (the input split at NUL bytes), and the value
// quoting of its messages. Properties: accepted settings survive a round trip through their
// canonical spelling, every failure carries the usage text, and quoting can be undone.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "stakko_vm.hpp"

namespace {

// Both parses in a test get the same clock value, so clock-derived settings can be compared.
int64_t fixedClock() {
    return 1234567890;
}

// The program name comes first, then one argument per NUL-separated piece. Empty input gives one
// empty argument, and "a\0" gives "a" and then an empty argument.
std::vector<std::string> splitArguments(std::string_view text) {
    std::vector<std::string> args = {"stakko_vm"};
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\0', start);
        args.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return args;
}

// currSeed is compared too, although canonicalSpelling writes only seed, so the reparse must
// arrive at the same currSeed.
bool sameSettings(const Settings& a, const Settings& b) {
    return a.mapPath == b.mapPath && a.player1 == b.player1 && a.player2 == b.player2 &&
           a.seed == b.seed && a.currSeed == b.currSeed && a.timeout == b.timeout &&
           a.refresh == b.refresh && a.quiet == b.quiet;
}

// Encodes the code point in 1 to 4 bytes. For example, 0xE9 is below 0x800 and becomes 0xC3 0xA9.
void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Undoes the quoting; aborts on anything a quoted value cannot hold.
std::string unquote(std::string_view quoted) {
    // A quoted value must be at least two bytes, opening and closing with a double quote.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
        std::abort();
    }
    quoted = quoted.substr(1, quoted.size() - 2);
    std::string out;
    for (size_t i = 0; i < quoted.size(); ++i) {
        const char c = quoted[i];
        // A raw quote, a control byte or DEL inside means quoteValue left it unescaped.
        if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            std::abort();  // must have been escaped
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == quoted.size()) {
            std::abort();
        }
        const char kind = quoted[i];
        // named and values are aligned by position: 'n' at index 3 maps to the line feed at index
        // 3.
        const std::string_view named = "abfnrtv\\\"";
        const std::string_view values = "\a\b\f\n\r\t\v\\\"";
        if (named.find(kind) != std::string_view::npos) {
            out += values[named.find(kind)];
            continue;
        }
        const size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
        // The 2, 4 or 8 hex digits sit at i+1 through i+digits and must end before the last byte.
        // For "\x41", i is 1, digits is 2, and 3 < 4 passes.
        if (digits == 0 || i + digits >= quoted.size()) {
            std::abort();
        }
        const uint32_t code = static_cast<uint32_t>(
            std::stoul(std::string(quoted.substr(i + 1, digits)), nullptr, 16));
        i += digits;
        if (kind == 'x') {
            out += static_cast<char>(code);
        } else {
            appendUtf8(out, code);
        }
    }
    return out;
}

std::vector<std::string> canonicalSpelling(const Settings& settings) {
    // Uses the = form for every option, with refresh spelled true or false and quiet spelled 1 or
    // 0.
    return {"stakko_vm",
            "--file=" + settings.mapPath,
            "--player1=" + settings.player1,
            "--player2=" + settings.player2,
            "--seed=" + std::to_string(settings.seed),
            "--time=" + std::to_string(settings.timeout),
            std::string("--refresh=") + (settings.refresh ? "true" : "false"),
            std::string("--quiet=") + (settings.quiet ? "1" : "0")};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const CommandLineResult result = initFlags(splitArguments(text), fixedClock);
    if (result.settings) {
        const CommandLineResult reparsed =
            initFlags(canonicalSpelling(*result.settings), fixedClock);
        if (!reparsed.settings || !sameSettings(*result.settings, *reparsed.settings)) {
            std::abort();
        }
        // Accepted settings start with currSeed equal to seed.
        if (result.settings->currSeed != result.settings->seed) {
            std::abort();
        }
    } else if (result.exitStatus != 0 && result.exitStatus != 1 && result.exitStatus != 2) {
        std::abort();
    } else {
        // Every refusal ends with the usage text.
        std::string written;
        for (const std::string& print : result.errorPrints) {
            written += print;
        }
        // The error prints, joined, must contain the usage header and end with its final line.
        const std::string_view usageEnd = "Set timeout in seconds (default 10)\n";
        if (written.find("Usage of stakko_vm:\n") == std::string::npos ||
            written.size() < usageEnd.size() ||
            written.compare(written.size() - usageEnd.size(), usageEnd.size(), usageEnd) != 0) {
            std::abort();
        }
    }
    // The input is arbitrary bytes, including NUL and invalid UTF-8, and quoting then unquoting
    // must give back exactly those bytes.
    if (unquote(quoteValue(text)) != text) {
        std::abort();
    }
    return 0;
}
