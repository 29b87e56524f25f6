// Runs the built game master and checks what start-up writes on each stream and its exit status.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run_process.hpp"
#include "stakko_vm.hpp"

namespace {

const std::string VM = STAKKO_VM_PATH;
const std::string DATA_DIR = STAKKO_TEST_DATA_DIR;
const std::string VALID_MAP = DATA_DIR + "/startup_valid.map";
const std::string INVALID_MAP = DATA_DIR + "/startup_invalid.map";
const std::string MISSING = DATA_DIR + "/no-such-file";
const std::string PLAYER = "/bin/true";

struct RunResult {
    int status = -1;  // exit status (128 + signal number when a signal ended it)
    std::string out;
    std::string err;
};

RunResult runVm(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {VM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProcessResult result = runProcess(argv);
    return {result.exitStatus, result.out, result.err};
}

int64_t now() {
    return wallClockNanoseconds();
}

// The decimal number that follows `before` in text and runs up to `after`, if there is one.
std::optional<int64_t> numberBetween(const std::string& text, const std::string& before,
                                     char after) {
    const size_t start = text.find(before);
    if (start == std::string::npos) {
        return std::nullopt;
    }
    const size_t first = start + before.size();
    const size_t end = text.find(after, first);
    const std::string digits = text.substr(first, end == std::string::npos ? end : end - first);
    const bool wellFormed = !digits.empty() && end != std::string::npos &&
                            digits.find_first_not_of("-0123456789") == std::string::npos;
    return wellFormed ? std::optional<int64_t>(std::stoll(digits)) : std::nullopt;
}

// The usage text the program prints, rebuilt in-process with the two clock readings found in
// `text`; empty when the readings are not there.
std::string usageWithReadingsOf(const std::string& text, int64_t* seedReading, int64_t* sReading) {
    const auto seed =
        numberBetween(text, "-seed int\n    \tUse a random seed number (default ", ')');
    const auto s = numberBetween(text, "-s int\n    \tSet a random seed number (default ", ')');
    if (!seed || !s) {
        return {};
    }
    *seedReading = *seed;
    *sReading = *s;
    const int64_t readings[2] = {*seed, *s};
    int call = 0;
    const CommandLineResult help = initFlags({VM, "-h"}, [&] { return readings[call++ % 2]; });
    std::string usage;
    for (const std::string& print : help.errorPrints) {
        usage += print;
    }
    return usage;
}

TEST(StartupProcess, HelpWritesTheUsageWithTwoClockReadingsTakenAtStartup) {
    const int64_t before = now();
    const RunResult run = runVm({"-h"});
    const int64_t after = now();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    int64_t seedReading = 0;
    int64_t sReading = 0;
    EXPECT_EQ(run.err, usageWithReadingsOf(run.err, &seedReading, &sReading));
    EXPECT_LE(before, seedReading);
    EXPECT_LE(seedReading, sReading);  // `seed` is defined, and its clock read, before `s`
    EXPECT_LE(sReading, after);
}

struct UsageCase {
    std::vector<std::string> arguments;
    int status;
    std::string message;  // the line before the usage text
};

TEST(StartupProcess, ErrorsWithUsageGoToStandardErrorWithTheirStatus) {
    const std::vector<UsageCase> cases = {
        {{}, 1, "-file, -player1 and -player2 flags are required\n"},
        {{"extra", "-f", VALID_MAP, "-p1", PLAYER, "-p2", PLAYER},
         1,
         "-file, -player1 and -player2 flags are required\n"},
        {{"-x"}, 2, "flag provided but not defined: -x\n"},
        {{"-f"}, 2, "flag needs an argument: -f\n"},
        {{"-t", "\xff"}, 2, "invalid value \"\\xff\" for flag -t: parse error\n"},
        {{"-q=maybe"}, 2, "invalid boolean value \"maybe\" for -q: parse error\n"},
    };
    for (const UsageCase& c : cases) {
        const RunResult run = runVm(c.arguments);
        int64_t seedReading = 0;
        int64_t sReading = 0;
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_EQ(run.err, c.message + usageWithReadingsOf(run.err, &seedReading, &sReading));
    }
}

// Provides path_, a symbolic link to a missing file, removed at the end of the test.
class StartupChecks : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = ::testing::TempDir() + "stakko_dangling_" + std::to_string(::getpid());
        ::unlink(path_.c_str());
        ASSERT_EQ(::symlink(MISSING.c_str(), path_.c_str()), 0);
    }
    void TearDown() override { ::unlink(path_.c_str()); }
    std::string path_;
};

struct StartupCase {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
};

TEST_F(StartupChecks, FailuresWriteOneLineOnTheirStreamWithStatusOne) {
    const std::string notValid = "Error: file not valid\n";
    const std::vector<StartupCase> cases = {
        {{"-f", MISSING, "-p1", PLAYER, "-p2", PLAYER}, 1, "", notValid},
        {{"-f", VALID_MAP, "-p1", MISSING, "-p2", PLAYER}, 1, "", notValid},
        {{"-f", VALID_MAP, "-p1", PLAYER, "-p2", path_}, 1, "", notValid},
        // The paths are checked before the map is read.
        {{"-f", DATA_DIR, "-p1", PLAYER, "-p2", MISSING}, 1, "", notValid},
        {{"-f", INVALID_MAP, "-p1", PLAYER, "-p2", PLAYER}, 1, "", "Error: invalid map\n"},
        // A directory passes the path check; reading it fails, reported on standard output.
        {{"-f", DATA_DIR, "-p1", PLAYER, "-p2", PLAYER},
         1,
         "read " + DATA_DIR + ": Is a directory\n",
         ""},
    };
    for (const StartupCase& c : cases) {
        const RunResult run = runVm(c.arguments);
        const std::string label = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(run.status, c.status) << label;
        EXPECT_EQ(run.out, c.out) << label;
        EXPECT_EQ(run.err, c.err) << label;
    }
}

// With a loaded map the game runs and the status is 0 whatever the game's outcome; the seed
// reaches the game, which prints it with the results.
TEST(StartupProcess, LoadedMapHandsTheSettingsToTheGame) {
    const RunResult run =
        runVm({"-f", VALID_MAP, "-p1", PLAYER, "-p2", PLAYER, "-q", "-t", "5", "-s", "-42"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(numberBetween(run.out, "\nseed: ", '\n'), -42) << run.out;
}

TEST(StartupProcess, SeedDefaultsToTheWallClockAtStartup) {
    const int64_t before = now();
    const RunResult run = runVm(
        {"--file=" + VALID_MAP, "--player1=" + PLAYER, "--player2=" + PLAYER, "-quiet", "-time=5"});
    const int64_t after = now();
    EXPECT_EQ(run.status, 0) << run.err;
    const std::optional<int64_t> seed = numberBetween(run.out, "\nseed: ", '\n');
    ASSERT_TRUE(seed) << run.out;
    EXPECT_LE(before, *seed);
    EXPECT_LE(*seed, after);
}

}  // namespace
