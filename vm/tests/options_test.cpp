// In-process tests of the command line: the parser, the integer forms, the value quoting and the
// usage text, with the wall clock replaced by fixed readings.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "stakko_vm.hpp"

namespace {

// The fake clock returns multiples of this value, so its first call gives 111 and its second 222.
// The usage text shows 111 as the default of `seed` and 222 as the default of `s`. Both flags set
// the same seed, and the parsed default is the later reading, 222.
constexpr int64_t SEED_READING = 111;  // first clock reading, made for `seed`
constexpr int64_t S_READING = 222;     // second reading, made for `s`: the default in force

// A clock that returns 111, 222, 333, ... and counts its calls.
struct FakeClock {
    // Counts the readings taken, which the seed-default test checks; a fresh clock restarts at
    // 111.
    int calls = 0;
    // The nth call returns n times 111, for example 111, 222, then 333 on a third call.
    int64_t operator()() { return ++calls * SEED_READING; }
};

// Puts the program name "stakko_vm" in front as the first argument, so the usage text reads "Usage
// of stakko_vm:". Without a caller's clock a local one is used, so each parse starts again at 111.
// The lambda holds the clock by reference, so the caller's call count is updated.
CommandLineResult parse(std::vector<std::string> arguments, FakeClock* clock = nullptr) {
    FakeClock local;
    FakeClock& used = clock != nullptr ? *clock : local;
    arguments.insert(arguments.begin(), "stakko_vm");
    return initFlags(arguments, [&used] { return used(); });
}

// The usage and error text can come in several prints, so they are joined in order before being
// compared with whole snapshots.
std::string joined(const std::vector<std::string>& prints) {
    std::string text;
    for (const std::string& print : prints) {
        text += print;
    }
    return text;
}

// Snapshot of the usage text with the fake clock's readings.
const std::string USAGE =
    "Usage of stakko_vm:\n"
    "  -f string\n    \tPath to map\n"
    "  -file string\n    \tPath to map\n"
    "  -p1 string\n    \tPath to AI one\n"
    "  -p2 string\n    \tPath to AI two\n"
    "  -player1 string\n    \tPath to AI one\n"
    "  -player2 string\n    \tPath to AI two\n"
    "  -q\tQuiet mode\n"
    "  -quiet\n    \tQuiet mode\n"
    "  -r\tThrottling mode\n"
    "  -refresh\n    \tThrottling mode\n"
    "  -s int\n    \tSet a random seed number (default 222)\n"
    "  -seed int\n    \tUse a random seed number (default 111)\n"
    "  -t int\n    \tSet timeout in seconds (default 10)\n"
    "  -time int\n    \tSet timeout in seconds (default 10)\n";

// The line printed before the usage when a path is missing or empty.
const std::string REQUIRED = "-file, -player1 and -player2 flags are required\n";

// Help leaves no settings and exits with status 0. The usage goes to the error prints, with both
// fake readings in the two seed defaults.
TEST(UsageText, MatchesSnapshotWithBothClockReadings) {
    const CommandLineResult result = parse({"-h"});
    EXPECT_FALSE(result.settings);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(joined(result.errorPrints), USAGE);
}

// Calls initFlags directly so that the first argument, spaces included, is printed as given. With
// a clock reading of zero the two seed flags show no "(default ...)" part. The check with rfind at
// position 0 tests that the text begins with the usage header.
TEST(UsageText, ShowsProgramNameAsInvokedAndNoDefaultForAZeroClockReading) {
    const CommandLineResult result = initFlags({"./bin/vm x", "-help"}, [] { return int64_t{0}; });
    const std::string text = joined(result.errorPrints);
    EXPECT_EQ(text.rfind("Usage of ./bin/vm x:\n", 0), 0u) << text;
    EXPECT_NE(text.find("  -seed int\n    \tUse a random seed number\n"), std::string::npos);
    EXPECT_NE(text.find("  -s int\n    \tSet a random seed number\n"), std::string::npos);
}

// Help is recognised with one or two dashes, with a value after '=' that is ignored ("-h=no"), and
// after valid options. Each case is labelled by its last argument.
TEST(Help, AnySpellingPrintsOnlyTheUsageWithStatusZero) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-h"}, {"-help"}, {"--help"}, {"-h=no"}, {"-f", "m", "--h"}}) {
        const CommandLineResult result = parse(arguments);
        EXPECT_FALSE(result.settings) << arguments.back();
        EXPECT_EQ(result.exitStatus, 0) << arguments.back();
        EXPECT_EQ(joined(result.errorPrints), USAGE) << arguments.back();
    }
}

// An argument list paired with the first line it should print; the usage follows that line.
struct SyntaxErrorCase {
    std::vector<std::string> arguments;
    std::string message;
};

// Each case gives status 2. Names are case-sensitive ("-F"). Three dashes or an empty name before
// '=' is bad syntax. Messages show the name with one dash even when it was typed with two. Bad
// values are quoted, with quotes and backslashes escaped, and their reason is shown. A boolean
// accepts a value only after '='. The first problem stops parsing, so a later "-h" or "-x" is
// never reached.
TEST(SyntaxErrors, PrintMessageThenUsageWithStatusTwo) {
    const std::vector<SyntaxErrorCase> cases = {
        {{"-x"}, "flag provided but not defined: -x"},
        {{"--x=5"}, "flag provided but not defined: -x"},
        {{"-F"}, "flag provided but not defined: -F"},
        {{"-x", "-h"}, "flag provided but not defined: -x"},  // the first problem wins
        {{"---f"}, "bad flag syntax: ---f"},
        {{"-=x"}, "bad flag syntax: -=x"},
        {{"--=x"}, "bad flag syntax: --=x"},
        {{"-f"}, "flag needs an argument: -f"},
        {{"-p1", "a", "--seed"}, "flag needs an argument: -seed"},
        {{"-t", "1.5"}, "invalid value \"1.5\" for flag -t: parse error"},
        {{"-t="}, "invalid value \"\" for flag -t: parse error"},
        {{"-s", "a\"b\\c"}, "invalid value \"a\\\"b\\\\c\" for flag -s: parse error"},
        {{"-time=9223372036854775808"},
         "invalid value \"9223372036854775808\" for flag -time: value out of range"},
        {{"-seed", "-9223372036854775809"},
         "invalid value \"-9223372036854775809\" for flag -seed: value out of range"},
        {{"-q=maybe"}, "invalid boolean value \"maybe\" for -q: parse error"},
        {{"--refresh="}, "invalid boolean value \"\" for -refresh: parse error"},
        {{"-quiet=yes", "-x"}, "invalid boolean value \"yes\" for -quiet: parse error"},
    };
    // The expected output is the message, a newline and the full usage text.
    for (const SyntaxErrorCase& c : cases) {
        const CommandLineResult result = parse(c.arguments);
        EXPECT_FALSE(result.settings) << c.message;
        EXPECT_EQ(result.exitStatus, 2) << c.message;
        EXPECT_EQ(joined(result.errorPrints), c.message + "\n" + USAGE);
    }
}

// Status 1 comes after parsing succeeds but a path is missing or empty. The first argument that is
// not an option, such as "extra", ends option parsing, so later flags are lost. Because "-q" takes
// no separate value, "false" is such an argument and ends parsing too.
TEST(RequiredOptions, MissingOrEmptyPathGivesMessageUsageAndStatusOne) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"extra", "-f", "m", "-p1", "a", "-p2", "b"},  // the options end at "extra"
        {"-f", "m", "-p1", "a"},
        {"-f=", "-p1", "a", "-p2", "b"},
        {"-f", "m", "-p1", "a", "-p2", ""},
        {"-q", "false", "-f", "m", "-p1", "a", "-p2", "b"},  // "false" ends the options
    };
    for (const std::vector<std::string>& arguments : cases) {
        const CommandLineResult result = parse(arguments);
        EXPECT_FALSE(result.settings) << ::testing::PrintToString(arguments);
        EXPECT_EQ(result.exitStatus, 1) << ::testing::PrintToString(arguments);
        EXPECT_EQ(joined(result.errorPrints), REQUIRED + USAGE);
    }
}

// An accepted argument list and the settings it should produce.
struct AcceptedCase {
    std::vector<std::string> arguments;
    Settings expected;
};

// Fills the defaults the parser uses: seed 222 from the second clock reading and timeout 10. Seed
// and currSeed get the same value because the parser sets both.
Settings settingsOf(std::string map, std::string one, std::string two, int64_t seed = S_READING,
                    int64_t timeout = 10, bool refresh = false, bool quiet = false) {
    Settings settings;
    settings.mapPath = std::move(map);
    settings.player1 = std::move(one);
    settings.player2 = std::move(two);
    settings.seed = seed;
    settings.currSeed = seed;
    settings.timeout = timeout;
    settings.refresh = refresh;
    settings.quiet = quiet;
    return settings;
}

// A string flag takes the next argument even if it starts with a dash ("-f -q" gives map "-q"). A
// value splits at the first '=' only. When a flag is repeated the last one wins, and that includes
// `s` and `seed`, which share one setting. Integers accept a 0x prefix (0x1E is 30) and negative
// numbers. "--", a lone "-" or a plain word ends the options, so what follows is ignored and never
// checked, even "-t zz". In the "-q false -r" case, "false" ends the options, so quiet is true and
// refresh stays false.
TEST(AcceptedCommandLines, FillTheSettings) {
    const std::vector<AcceptedCase> cases = {
        {{"-f", "map", "-p1", "a", "-p2", "b"}, settingsOf("map", "a", "b")},
        {{"--file=map", "--player1=a", "--player2=b"}, settingsOf("map", "a", "b")},
        {{"-file", "map", "-player1=a", "--p2", "b"}, settingsOf("map", "a", "b")},
        {{"-f", "a", "-file", "b", "-p1", "x", "-p2", "y"}, settingsOf("b", "x", "y")},
        {{"-f", "-q", "-p1", "a", "-p2", "b"}, settingsOf("-q", "a", "b")},
        {{"-f=a=b", "-p1", "x", "-p2", "x"}, settingsOf("a=b", "x", "x")},
        {{"-f", "m", "-p1", "a", "-p2", "b", "-seed", "-5"}, settingsOf("m", "a", "b", -5)},
        {{"-f", "m", "-p1", "a", "-p2", "b", "-s=1", "-seed", "2"}, settingsOf("m", "a", "b", 2)},
        {{"-f", "m", "-p1", "a", "-p2", "b", "-seed=2", "-s", "1"}, settingsOf("m", "a", "b", 1)},
        {{"-f", "m", "-p1", "a", "-p2", "b", "-t", "0x1E"},
         settingsOf("m", "a", "b", S_READING, 30)},
        {{"-f", "m", "-p1", "a", "-p2", "b", "--time=-3"},
         settingsOf("m", "a", "b", S_READING, -3)},
        {{"-f", "m", "-p1", "a", "-p2", "b", "-q", "false", "-r"},
         settingsOf("m", "a", "b", S_READING, 10, false, true)},
        {{"-f", "m", "-p1", "a", "-p2", "b", "-quiet", "-q=0", "-refresh=T"},
         settingsOf("m", "a", "b", S_READING, 10, true, false)},
        {{"-f", "m", "-p1", "a", "-p2", "b", "--", "-x"}, settingsOf("m", "a", "b")},
        {{"-f", "m", "-p1", "a", "-p2", "b", "-", "-x"}, settingsOf("m", "a", "b")},
        {{"-f", "m", "-p1", "a", "-p2", "b", "word", "-t", "zz"}, settingsOf("m", "a", "b")},
    };
    // ASSERT stops at the first command line that is rejected and prints its messages. The fields
    // are then compared one by one so that a failure names the field.
    for (const AcceptedCase& c : cases) {
        const CommandLineResult result = parse(c.arguments);
        const std::string label = ::testing::PrintToString(c.arguments);
        ASSERT_TRUE(result.settings) << label << "\n" << joined(result.errorPrints);
        EXPECT_TRUE(result.errorPrints.empty()) << label;
        const Settings& got = *result.settings;
        const Settings& want = c.expected;
        EXPECT_EQ(got.mapPath, want.mapPath) << label;
        EXPECT_EQ(got.player1, want.player1) << label;
        EXPECT_EQ(got.player2, want.player2) << label;
        EXPECT_EQ(got.seed, want.seed) << label;
        EXPECT_EQ(got.currSeed, want.currSeed) << label;
        EXPECT_EQ(got.timeout, want.timeout) << label;
        EXPECT_EQ(got.refresh, want.refresh) << label;
        EXPECT_EQ(got.quiet, want.quiet) << label;
    }
}

// Each of these twelve spellings is accepted after '='; any other word is a syntax error.
TEST(AcceptedCommandLines, BooleanWordsAfterEquals) {
    const std::vector<std::pair<std::string, bool>> words = {
        {"1", true},    {"t", true},      {"T", true},      {"TRUE", true},
        {"true", true}, {"True", true},   {"0", false},     {"f", false},
        {"F", false},   {"FALSE", false}, {"false", false}, {"False", false},
    };
    // A value of true starts from "-q=0" (false) and a value of false starts from "-q" (true). The
    // later flag wins, so the result must change.
    for (const auto& [word, value] : words) {
        // Start from the opposite value so that a word ignored would show.
        const CommandLineResult result =
            parse({"-f", "m", "-p1", "a", "-p2", "b", value ? "-q=0" : "-q", "-q=" + word});
        ASSERT_TRUE(result.settings) << word;
        EXPECT_EQ(result.settings->quiet, value) << word;
    }
}

// Two readings, one for each seed flag's default, are the only clock calls made during parsing.
TEST(SeedDefault, IsTheSecondClockReadingAndTheClockIsReadTwice) {
    FakeClock clock;
    const CommandLineResult result = parse({"-f", "m", "-p1", "a", "-p2", "b"}, &clock);
    ASSERT_TRUE(result.settings);
    EXPECT_EQ(result.settings->seed, S_READING);
    EXPECT_EQ(result.settings->currSeed, S_READING);
    EXPECT_EQ(clock.calls, 2);
}

// The expected status, plus a value that is only used when the status is Ok.
struct IntegerCase {
    std::string text;
    IntegerParse status;
    int64_t value = 0;
};

// Accepted forms are an optional sign, the prefixes 0x, 0b and 0o in either case, and a leading 0
// for octal, so "017" is 15 and "08" fails. Single underscores may stand between digits or right
// after a prefix or a leading zero, as in "0x_1F" and "0_17". The range is full int64_t, so
// "-0x8000000000000000" reaches the minimum while the same digits without a sign are out of range.
// Spaces, doubled signs and trailing underscores fail.
TEST(IntegerValues, FormsRangesAndMalformedTexts) {
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
    constexpr int64_t MIN = std::numeric_limits<int64_t>::min();
    const IntegerParse OK = IntegerParse::Ok;
    const IntegerParse BAD = IntegerParse::SyntaxError;
    const IntegerParse RANGE = IntegerParse::OutOfRange;
    const std::vector<IntegerCase> cases = {
        {"0", OK, 0},
        {"-0", OK, 0},
        {"+5", OK, 5},
        {"-17", OK, -17},
        {"0x1E", OK, 30},
        {"0X1e", OK, 30},
        {"-0b101", OK, -5},
        {"0B11", OK, 3},
        {"0o17", OK, 15},
        {"0O17", OK, 15},
        {"017", OK, 15},
        {"-017", OK, -15},
        {"00", OK, 0},
        {"1_000", OK, 1000},
        {"0x_1F", OK, 31},
        {"0_17", OK, 15},
        {"0b1_0", OK, 2},
        {"0xdead_BEEF", OK, 0xdeadbeef},
        {"9223372036854775807", OK, MAX},
        {"-9223372036854775808", OK, MIN},
        {"0x7fffffffffffffff", OK, MAX},
        {"-0x8000000000000000", OK, MIN},
        {"9223372036854775808", RANGE},
        {"-9223372036854775809", RANGE},
        {"18446744073709551616", RANGE},
        {"0x8000000000000000", RANGE},
        {"99999999999999999999999999", RANGE},
        {"", BAD},
        {"-", BAD},
        {"+", BAD},
        {"1.5", BAD},
        {"1e3", BAD},
        {"1a", BAD},
        {"abc", BAD},
        {" 5", BAD},
        {"5 ", BAD},
        {"--5", BAD},
        {"+-5", BAD},
        {"1__0", BAD},
        {"_1", BAD},
        {"-_1", BAD},
        {"1_", BAD},
        {"_", BAD},
        {"0_", BAD},
        {"0x", BAD},
        {"0x_", BAD},
        {"0b", BAD},
        {"0o", BAD},
        {"0x1__F", BAD},
        {"0xg", BAD},
        {"08", BAD},
        {"09", BAD},
        {"0b102", BAD},
        {"0o8", BAD},
        {"00x1", BAD},
        // Malformed beats out of range: the whole text is checked before the range.
        {"99999999999999999999x", BAD},
    };
    // The output is checked only when both the result and the expectation are Ok; for other
    // statuses it is not inspected.
    for (const IntegerCase& c : cases) {
        int64_t value = -42;
        const IntegerParse status = parseInteger(c.text, &value);
        EXPECT_EQ(status, c.status) << '"' << c.text << '"';
        if (status == OK && c.status == OK) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

TEST(QuotedValues, EscapeQuotesBackslashesUnprintablesAndInvalidBytes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", R"("")"},
        {"abc ~1", R"("abc ~1")"},
        {"a\"b", R"("a\"b")"},
        {"a\\b", R"("a\\b")"},
        {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
        {std::string("\0\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
        {"\u00e9t\u00e9 \u4e16\u754c \U0001F600", "\"\u00e9t\u00e9 \u4e16\u754c \U0001F600\""},
        {"\ufffd", "\"\ufffd\""},                 // a real replacement character stays
        {"\xc2\x85", R"("\u0085")"},              // C1 control
        {"\xc2\xa0", R"("\u00a0")"},              // no-break space
        {"\xc2\xad", R"("\u00ad")"},              // soft hyphen (format)
        {"\xe2\x80\x8b", R"("\u200b")"},          // zero-width space
        {"\xe2\x80\xa8", R"("\u2028")"},          // line separator
        {"\xef\xbb\xbf", R"("\ufeff")"},          // byte order mark
        {"\xee\x80\x80", R"("\ue000")"},          // private use
        {"\xef\xbf\xbf", R"("\uffff")"},          // noncharacter
        {"\xf0\x9f\xbf\xbe", R"("\U0001fffe")"},  // plane-end noncharacter
        {"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // language tag (format)
        {"\xf4\x8f\xbf\xbd", R"("\U0010fffd")"},  // private use, plane 16
        {"\xff", R"("\xff")"},
        {"a\xff"
         "b",
         R"("a\xffb")"},
        {"\x80", R"("\x80")"},          // lone continuation byte
        {"\xe2\x82", R"("\xe2\x82")"},  // truncated sequence
        {"\xe2\x82z", R"("\xe2\x82z")"},
        {"\xc0\x80", R"("\xc0\x80")"},                  // overlong
        {"\xed\xa0\x80", R"("\xed\xa0\x80")"},          // surrogate
        {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // above U+10FFFF
    };
    for (const auto& [text, quoted] : cases) {
        EXPECT_EQ(quoteValue(text), quoted);
    }
}

}  // namespace
