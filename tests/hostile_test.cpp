// Players that misbehave in every way we know of. For each, the game master must end soon after
// the time limit, exit 0, report what happened, and keep no descriptor of its own open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.hpp"

namespace {

namespace fs = std::filesystem;

// The paths of the game master, the scripted player and the map directory come from macros defined
// at build time.
const std::string VM = STAKKO_VM_PATH;
const std::string TEST_PLAYER = STAKKO_TEST_PLAYER_PATH;
const std::string MAPS = STAKKO_MAPS_DIR;

// One scenario. The script reaches the first scripted player through STAKKO_TEST_P1, and the other
// fields state what the game master must print.
struct HostileCase {
    const char* name;
    std::string script;  // the first player's behaviour; the second plays the first legal move
    bool bigMap;         // a map larger than a pipe holds
    // Accepted standard error texts (any one of them), whole.
    std::vector<std::string> errors;
    bool scores;  // the game ends normally with score lines
};

// Accepted texts are compared whole, so the EOF report and the unexpected-error line must both
// appear, in this order, with nothing else.
const std::string UNEXPECTED = "Error: Unexpected error for player1\n";
const std::string TIMED_OUT = "Error: Timeout for player1\n";
const std::string EOF_REPORT = "Error reading the answer: EOF\n";

// The last three cases expect an empty standard error plus score lines, so the game must run to
// its end. In the say scripts the doubled backslashes reach the player as backslash escapes, which
// it decodes itself.
const HostileCase CASES[] = {
    {"exits at once",
     "quit",
     false,
     {EOF_REPORT + UNEXPECTED, "Error sending data: Broken pipe\n" + UNEXPECTED},
     false},
    {"crashes with a signal", "crash", false, {EOF_REPORT + UNEXPECTED}, false},
    {"closes its output and keeps running", "closeout", false, {EOF_REPORT + UNEXPECTED}, false},
    {"keeps its output open and writes nothing", "sleep", false, {TIMED_OUT}, false},
    {"never reads, small turns", "noread", false, {TIMED_OUT}, false},
    {"never reads, the pipe fills",
     "noread",
     true,
     {"Error sending data: write timed out\n" + UNEXPECTED},
     false},
    {"floods its output", "floodout", false, {UNEXPECTED}, false},
    {"floods its error output", "flooderr", false, {TIMED_OUT}, false},
    {"writes binary garbage", "garbage", false, {UNEXPECTED}, false},
    {"valid answer followed by garbage", "say:0 0\\n\\x01\\xff garbage;first", false, {""}, true},
    {"numbers beyond the 64-bit range",
     "say:-99999999999999999999 99999999999999999999\\n",
     false,
     {""},
     true},
    {"negative positions", "say:-1 -1\\n", false, {""}, true},
};

// Lets gtest name a case by its description in messages instead of dumping the struct's bytes.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

// Writes a map of 700 rows by 2000 columns, with '@' in the top-left corner and '$' in the
// bottom-right. Every board message is then over 700 × 2000 bytes.
std::string bigMap(const fs::path& dir) {
    const fs::path path = dir / "big.map";
    std::ofstream out(path);
    for (int r = 0; r < 700; ++r) {
        std::string row(2000, '.');
        row[0] = r == 0 ? '@' : '.';
        row[1999] = r == 699 ? '$' : '.';
        out << row << '\n';
    }
    return path.string();
}

#ifdef STAKKO_VALGRIND_PATH
// Descriptors that the program itself left open at exit, as valgrind lists them.
int descriptorsLeftOpen(const std::string& valgrindLog) {
    std::istringstream in(valgrindLog);
    std::string line;
    // Counts every reported entry and takes one back for each entry marked as inherited; inEntry
    // makes each marker subtract only once. Example: five entries, three of them inherited, give
    // 2.
    int own = 0;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (line.find("Open file descriptor") != std::string::npos ||
            line.find("Open AF_UNIX socket") != std::string::npos) {
            inEntry = true;
            ++own;
        } else if (inEntry && line.find("<inherited from parent>") != std::string::npos) {
            --own;
            inEntry = false;
        }
    }
    return own;
}
#endif

class HostileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileTest, GameMasterEndsCleanly) {
    const HostileCase& c = GetParam();
    // The process id in the name keeps concurrent test binaries apart. Cases within one process
    // reuse the directory and remove it at the end.
    const fs::path dir =
        fs::temp_directory_path() / ("stakko_hostile_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string map = c.bigMap ? bigMap(dir) : MAPS + "/small.map";
    std::vector<std::string> argv;
#ifdef STAKKO_VALGRIND_PATH
    const std::string log = (dir / "valgrind.log").string();
    argv = {STAKKO_VALGRIND_PATH, "--track-fds=yes", "--log-file=" + log};
#endif
    const int64_t timeout = 1;
    argv.insert(argv.end(), {VM, "-f", map, "-p1", TEST_PLAYER, "-p2", TEST_PLAYER, "-q", "-t",
                             std::to_string(timeout)});
    ProcessOptions options;
    options.env = {{"STAKKO_TEST_P1", c.script}, {"STAKKO_TEST_P2", "first"}};
    // The outer limit only guards against a hang; reaching it sets killed, and the first
    // expectation fails.
    options.limit = std::chrono::seconds(60);
    const ProcessResult result = runProcess(argv, options);

    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.exitStatus, 0);
    // Passes if standard error equals any one accepted text exactly.
    bool knownError = false;
    for (const std::string& error : c.errors) {
        knownError = knownError || result.err == error;
    }
    EXPECT_TRUE(knownError) << result.err;
    // Score lines are recognised by the text "Player1 (" anywhere in standard output.
    EXPECT_EQ(result.out.find("Player1 (") != std::string::npos, c.scores) << result.out;
    // The turns are quick; the time limit (plus valgrind's start-up) bounds the rest.
    EXPECT_LT(result.elapsed.count(), (timeout + 8) * 1000);
#ifdef STAKKO_VALGRIND_PATH
    std::ifstream logFile(log);
    const std::string logText((std::istreambuf_iterator<char>(logFile)), {});
    EXPECT_EQ(descriptorsLeftOpen(logText), 0) << logText;
    // Guards against a vacuous pass: a log without a descriptor report would also give a count of
    // 0.
    EXPECT_NE(logText.find("FILE DESCRIPTORS"), std::string::npos);
#endif
    fs::remove_all(dir);
}

// Every non-alphanumeric character becomes '_', so "exits at once" becomes exits_at_once, a name
// gtest accepts.
INSTANTIATE_TEST_SUITE_P(Players, HostileTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<HostileCase>& param) {
                             std::string name;
                             for (const char ch : std::string(param.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

}  // namespace
