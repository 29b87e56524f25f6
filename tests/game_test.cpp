// Whole games between the built game master and scripted test players, observed from outside:
// transcripts, statuses, reports, time limits and modes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "piece.hpp"
#include "run_process.hpp"

namespace {

namespace fs = std::filesystem;

// Paths of the game master, the scripted test player and the map directory, fixed when the tests
// are built.
const std::string VM = STAKKO_VM_PATH;
const std::string TEST_PLAYER = STAKKO_TEST_PLAYER_PATH;
const std::string MAPS = STAKKO_MAPS_DIR;

// A scratch directory with map files written by the tests.
class GameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Named after the process and the test, so concurrent runs and different tests get
        // separate directories; play runs the game master inside it.
        dir_ = fs::temp_directory_path() /
               ("stakko_game_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    // Removes the directory together with everything the tests or the game wrote in it.
    void TearDown() override { fs::remove_all(dir_); }

    std::string writeFile(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        // Binary mode keeps line feeds as written, and the returned full path can be handed to the
        // game master as a map.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // Starts one game and waits for it: the fixed arguments come first and the extra ones after,
    // the two scripts reach the test players through STAKKO_TEST_P1 and STAKKO_TEST_P2, and p1 or
    // p2 may name any other program.
    ProcessResult play(const std::string& map, const std::string& p1Script,
                       const std::string& p2Script, std::vector<std::string> extra = {},
                       const std::string& p1 = TEST_PLAYER, const std::string& p2 = TEST_PLAYER) {
        std::vector<std::string> argv = {VM, "-f", map, "-p1", p1, "-p2", p2};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ProcessOptions options;
        options.env = {{"STAKKO_TEST_P1", p1Script}, {"STAKKO_TEST_P2", p2Script}};
        options.workingDirectory = dir_.string();
        return runProcess(argv, options);
    }

    fs::path dir_;
};

// The two lines the game master prints before anything else, each naming a player's path as it was
// given.
std::string bannerLines(const std::string& p1, const std::string& p2) {
    return "$$$ exec p1 : [" + p1 + "]\n$$$ exec p2 : [" + p2 + "]\n";
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string scoreLine(int player, const std::string& path, int score) {
    // Paths are right-aligned in 40 columns: a 30-character path gets 10 spaces in front, and one
    // of 40 or more characters gets none.
    const size_t pad = path.size() < 40 ? 40 - path.size() : 0;
    return "Player" + std::to_string(player) + " (" + std::string(pad, ' ') + path +
           "): " + std::to_string(score) + "\n";
}

// A seed whose first piece on a board of the given size has the wanted block.
int64_t seedForFirstPiece(int64_t rows, int64_t columns, const std::string& block) {
    // Tries seeds 0, 1, 2 and so on and returns the first one whose piece prints as block; if no
    // seed matches, the loop never ends.
    for (int64_t seed = 0;; ++seed) {
        // newPiece gets a copy, so whatever it does to its seed argument leaves the loop counter
        // alone.
        int64_t currSeed = seed;
        Piece piece;
        piece.newPiece(rows, columns, currSeed);
        if (piece.toStr() == block) {
            return seed;
        }
    }
}

TEST_F(GameTest, FirstTurnOfTheTwelveByThreeBoard) {
    // 12 columns and 3 rows, with player 1's '@' at the top-left and player 2's '$' at the
    // bottom-right.
    const std::string map = writeFile("m", "@...........\n............\n...........$\n");
    const int64_t seed = seedForFirstPiece(3, 12, "Piece 2 1:\nOO\n");
    // Player 1 plays 0 0, player 2 answers off the board, then player 1 too: the game ends.
    const ProcessResult result =
        play(map, "say:0 0\\n;say:-50 0\\n", "say:99 99\\n", {"-s", std::to_string(seed)});
    EXPECT_EQ(result.exitStatus, 0);
    // One turn record: a header with the width then the height, a ruler of column digits, rows
    // labelled 000, 001 and so on, the piece, and the echoed answer with its own line feed plus
    // one more; with 3 rows and a 1-row piece the spacer is 3 / 5 + 1 - 1 = 0 blank lines.
    const std::string firstTurn =
        "Anfield 12 3:\n"
        "    012345678901\n"
        "000 @...........\n"
        "001 ............\n"
        "002 ...........$\n"
        "Piece 2 1:\n"
        "OO\n"
        "-> Answer (@): 0 0\n"
        "\n";
    EXPECT_EQ(result.out.substr(0, bannerLines(TEST_PLAYER, TEST_PLAYER).size() + firstTurn.size()),
              bannerLines(TEST_PLAYER, TEST_PLAYER) + firstTurn);
    // The second turn shows player 1's piece in lower case to player 2.
    EXPECT_NE(result.out.find("Anfield 12 3:\n    012345678901\n000 aa..........\n"),
              std::string::npos);
    // Player 1 owns its start cell plus the second cell of OO, 2 in all, while player 2 owns only
    // its start cell, 1; the results repeat the seed first.
    EXPECT_TRUE(endsWith(result.out, "seed: " + std::to_string(seed) + "\n" +
                                         scoreLine(1, TEST_PLAYER, 2) +
                                         scoreLine(2, TEST_PLAYER, 1) + "Player1 won!\n"))
        << result.out;
    EXPECT_EQ(result.err, "");
}

// Re-plays a transcript with a rule of its own and checks every turn record against it.
struct TranscriptCheck {
    // Counts every turn record replayed, whether its placement was accepted or not.
    int turns = 0;
    // Cells of each player on the final board, upper and lower case together.
    int scores[2] = {0, 0};
    // Stays empty while every record matched; otherwise it holds the first mismatch.
    std::string failure;
};

// Takes the first record's board as given and demands that each later record shows exactly the
// board the replay computed; reading stops at the seed line, and a transcript that ends first is a
// failure.
TranscriptCheck replay(const std::string& out, int64_t rows, int64_t columns) {
    TranscriptCheck check;
    std::istringstream in(out);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);  // banner echoes
    std::vector<std::string> board;
    bool lowerSeen[2] = {false, false};
    for (;;) {
        if (!std::getline(in, line)) {
            check.failure = "transcript ends early";
            return check;
        }
        if (line.rfind("seed: ", 0) == 0) {
            break;
        }
        const std::string header =
            "Anfield " + std::to_string(columns) + " " + std::to_string(rows) + ":";
        if (line != header) {
            check.failure = "bad board header: " + line;
            return check;
        }
        std::getline(in, line);
        std::vector<std::string> sent;
        for (int64_t r = 0; r < rows; ++r) {
            std::getline(in, line);
            char label[8];
            // A label is three digits of the row number modulo 1000 followed by a space, and
            // substr(4) strips it.
            std::snprintf(label, sizeof label, "%03d ", static_cast<int>(r % 1000));
            if (line.rfind(label, 0) != 0) {
                check.failure = "bad row label: " + line;
                return check;
            }
            sent.push_back(line.substr(4));
        }
        // The board a turn receives must equal the previous board with the previous placement
        // applied.
        if (!board.empty() && sent != board) {
            check.failure = "board of turn " + std::to_string(check.turns) + " does not follow";
            return check;
        }
        board = sent;
        std::getline(in, line);
        int pieceColumns = 0;
        int pieceRows = 0;
        std::sscanf(line.c_str(), "Piece %d %d:", &pieceColumns, &pieceRows);
        std::vector<std::string> piece(static_cast<size_t>(pieceRows));
        for (auto& row : piece) {
            std::getline(in, row);
        }
        std::getline(in, line);
        // Both echo prefixes are 15 characters long, so the numbers start at the same offset; any
        // echo that is not player 1's is taken as player 2's.
        const bool isP1 = line.rfind("-> Answer (@): ", 0) == 0;
        long long x = 0;
        long long y = 0;
        if (std::sscanf(line.c_str() + 15, "%lld %lld", &x, &y) != 2) {
            check.failure = "bad answer echo: " + line;
            return check;
        }
        std::getline(in, line);  // the answer's own line feed
        // Blank lines pad short pieces: with 30 rows and a 2-row piece there are 30 / 5 + 1 - 2 =
        // 5, and a negative count reads none.
        const int64_t spacer = rows / 5 + 1 - pieceRows;
        for (int64_t k = 0; k < spacer; ++k) {
            std::getline(in, line);
            if (!line.empty()) {
                check.failure = "missing spacer";
                return check;
            }
        }
        // Apply the placement: lower-case cells of the mover first become upper-case.
        const char upper = isP1 ? '@' : '$';
        const char lower = isP1 ? 'a' : 's';
        // As a result only each player's most recent piece stays lower-case, which is what the
        // next board sent must show.
        for (auto& row : board) {
            for (char& cell : row) {
                cell = cell == lower ? upper : cell;
            }
        }
        // A placement is accepted when every filled cell lies on the board, none covers the
        // opponent, and exactly one covers the mover's own cells; otherwise the board stays as it
        // was.
        int own = 0;
        bool legal = true;
        for (int r = 0; r < pieceRows; ++r) {
            for (int c = 0; c < pieceColumns; ++c) {
                if (piece[static_cast<size_t>(r)][static_cast<size_t>(c)] != 'O') {
                    continue;
                }
                const long long br = y + r;
                const long long bc = x + c;
                // Answers off the board, negative ones included, make the placement illegal
                // without touching the board.
                if (br < 0 || br >= rows || bc < 0 || bc >= columns) {
                    legal = false;
                    continue;
                }
                const char cell = board[static_cast<size_t>(br)][static_cast<size_t>(bc)];
                own += cell == upper || cell == lower;
                legal = legal && (cell == '.' || cell == upper || cell == lower);
            }
        }
        if (legal && own == 1) {
            for (int r = 0; r < pieceRows; ++r) {
                for (int c = 0; c < pieceColumns; ++c) {
                    if (piece[static_cast<size_t>(r)][static_cast<size_t>(c)] == 'O') {
                        // Accepted cells are written in the mover's lower case, as the next record
                        // should show them.
                        board[static_cast<size_t>(y + r)][static_cast<size_t>(x + c)] = lower;
                    }
                }
            }
            // Records that this player had at least one placement accepted.
            lowerSeen[isP1 ? 0 : 1] = true;
        }
        ++check.turns;
    }
    for (const auto& row : board) {
        for (const char cell : row) {
            check.scores[0] += cell == '@' || cell == 'a';
            check.scores[1] += cell == '$' || cell == 's';
        }
    }
    // If one player never got a piece accepted, the replay checked no placement of theirs, so the
    // game counts as a failure.
    if (!lowerSeen[0] || !lowerSeen[1]) {
        check.failure = "a player never placed a piece";
    }
    return check;
}

// medium.map is 30 rows by 40 columns, as replay is told; the verdict line is derived from the
// replayed scores rather than fixed in advance.
TEST_F(GameTest, TranscriptFollowsTheRulesTurnByTurn) {
    const std::string map = MAPS + "/medium.map";
    const ProcessResult result = play(map, "first", "first", {"-s", "7"});
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    const TranscriptCheck check = replay(result.out, 30, 40);
    ASSERT_EQ(check.failure, "") << check.turns;
    EXPECT_GT(check.turns, 20);
    const std::string verdict = check.scores[0] > check.scores[1] ? "Player1 won!\n"
                                : check.scores[1] > check.scores[0]
                                    ? "Player2 won!\n"
                                    : "Player1 and Player2 have the same score, it's a draw!\n";
    EXPECT_TRUE(endsWith(result.out, "seed: 7\n" + scoreLine(1, TEST_PLAYER, check.scores[0]) +
                                         scoreLine(2, TEST_PLAYER, check.scores[1]) + verdict))
        << result.out.substr(result.out.size() - 300);
}

// The short and the long seed option must give the same game, negative seeds included; the other
// game is compared only up to the seed line, since that line names the seed itself.
TEST_F(GameTest, SameSeedSameGameOtherSeedOtherGame) {
    const std::string map = MAPS + "/small.map";
    const ProcessResult first = play(map, "first", "first", {"-s", "-12345"});
    const ProcessResult again = play(map, "first", "first", {"--seed=-12345"});
    const ProcessResult other = play(map, "first", "first", {"-s", "12345"});
    EXPECT_EQ(first.out, again.out);
    EXPECT_NE(first.out.substr(0, first.out.find("seed:")),
              other.out.substr(0, other.out.find("seed:")));
}

// Quiet mode drops every turn record, leaving the banners plus everything from the seed line on,
// as in the loud run.
TEST_F(GameTest, QuietModeShowsOnlyBannersSeedAndResult) {
    const std::string map = MAPS + "/small.map";
    const ProcessResult loud = play(map, "first", "first", {"-s", "3"});
    const ProcessResult quiet = play(map, "first", "first", {"-s", "3", "-q"});
    const std::string results = loud.out.substr(loud.out.find("seed: 3\n"));
    EXPECT_EQ(quiet.out, bannerLines(TEST_PLAYER, TEST_PLAYER) + results);
    EXPECT_EQ(quiet.exitStatus, 0);
}

TEST_F(GameTest, ThrottlingPausesAfterEveryTurn) {
    const std::string map = MAPS + "/tiny.map";
    // Two turns (an accepted one and an error), then the game ends: 800 ms of pauses at least.
    const ProcessResult result = play(map, "first", "say:bad", {"-s", "1", "-r"});
    // Player 2's unreadable answer ends the game with this report; the pause option -r is checked
    // only through the elapsed time and the unchanged transcript.
    EXPECT_EQ(result.err, "Error: Unexpected error for player2\n");
    EXPECT_GE(result.elapsed.count(), 800);
    const ProcessResult plain = play(map, "first", "say:bad", {"-s", "1"});
    EXPECT_EQ(plain.out, result.out);  // the pauses change nothing else
}

TEST_F(GameTest, TimeOutEndsTheGameWithoutATranscript) {
    const std::string map = MAPS + "/tiny.map";
    // Scripts hold one command per turn, separated by ';': player 2 answers twice, then sleeps
    // past the 1-second limit.
    const ProcessResult result = play(map, "first", "first;first;sleep", {"-s", "5", "-t", "1"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "Error: Timeout for player2\n");
    // The transcript stops at the seed line, with no score lines and no winner after a timeout.
    EXPECT_TRUE(endsWith(result.out, "\nseed: 5\n")) << result.out;
    // Two turns of player 2 answered, the third timed out: five turn records in all.
    size_t records = 0;
    for (size_t at = result.out.find("-> Answer"); at != std::string::npos;
         at = result.out.find("-> Answer", at + 1)) {
        ++records;
    }
    // Three records of player 1 and two of player 2; the turn that timed out leaves none.
    EXPECT_EQ(records, 5u);
    // At least the full limit must pass, yet well under five seconds.
    EXPECT_GE(result.elapsed.count(), 1000);
    EXPECT_LT(result.elapsed.count(), 5000);
}

TEST_F(GameTest, TimeoutOfZeroOrLessExpiresAtOnce) {
    // The extreme values must not overflow the clock's arithmetic either.
    for (const std::string limit : {"0", "-1", "-9223372036854775808"}) {
        const ProcessResult result = play(MAPS + "/tiny.map", "first", "first", {"-t", limit});
        EXPECT_EQ(result.exitStatus, 0) << limit;
        EXPECT_EQ(result.err, "Error: Timeout for player1\n") << limit;
        EXPECT_LT(result.elapsed.count(), 5000) << limit;
    }
    const ProcessResult unbounded =
        play(MAPS + "/tiny.map", "first", "first", {"-q", "-t", "9223372036854775807"});
    EXPECT_EQ(unbounded.err, "");
    EXPECT_NE(unbounded.out.find("Player1 ("), std::string::npos);
}

struct StatusCase {
    const char* name;
    std::string p1Script;
    std::string p2Script;
    std::string err;         // standard error, whole
    std::string lastAnswer;  // the last answer echo on the transcript, or empty for none
};

TEST_F(GameTest, AnswersAndTheirStatuses) {
    // Each case plays tiny.map with seed 9; a report on standard error names the player at fault,
    // and the last answer echo is compared only over the length of lastAnswer.
    const StatusCase cases[] = {
        {"answer in two pieces", "split", "first", "Error: Unexpected error for player1\n",
         "-> Answer (@): 0 \n"},
        {"two lines at once are one answer", "say:9 9\\n1 1\\n", "say:0 0\\r\\n",
         "Error: Unexpected error for player2\n", "-> Answer ($): 0 0\r\n"},
        {"player ends without answering", "first", "exit",
         "Error reading the answer: EOF\nError: Unexpected error for player2\n",
         "-> Answer ($): \n"},
        {"garbage answer", "garbage", "first", "Error: Unexpected error for player1\n", ""},
        {"numbers beyond 64 bits are a rejected placement", "say:99999999999999999999 0\\n",
         "say:0 -99999999999999999999\\n", "", "-> Answer ($): 0 -99999999999999999999\n"},
        {"no closing line feed", "say:0 0", "first", "Error: Unexpected error for player1\n",
         "-> Answer (@): 0 0\n"},
        {"leading blank", "say: 0 0\\n", "first", "Error: Unexpected error for player1\n",
         "-> Answer (@):  0 0\n"},
    };
    for (const StatusCase& c : cases) {
        const ProcessResult result = play(MAPS + "/tiny.map", c.p1Script, c.p2Script, {"-s", "9"});
        EXPECT_EQ(result.exitStatus, 0) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
        if (!c.lastAnswer.empty()) {
            const size_t at = result.out.rfind("-> Answer");
            ASSERT_NE(at, std::string::npos) << c.name;
            EXPECT_EQ(result.out.substr(at, c.lastAnswer.size()), c.lastAnswer) << c.name;
        }
        // With no report expected, the game must have run to its results, and here they are a
        // draw.
        if (c.err.empty()) {
            EXPECT_NE(result.out.find("Player1 and Player2 have the same score"), std::string::npos)
                << c.name;
        }
    }
}

TEST_F(GameTest, PlayersThatCannotStart) {
    const std::string map = MAPS + "/tiny.map";
    // Answers 0 0 to every line that starts with Piece; it stays non-executable until the failing
    // cases are done.
    const std::string script = writeFile("script.sh",
                                         "#!/bin/sh\nwhile read line; do\n"
                                         "  case \"$line\" in Piece*) echo 0 0;; esac\ndone\n");
    const std::string textFile = writeFile("plain", "0 0\n");
    ::chmod(textFile.c_str(), 0755);  // executable bit, but no program format
    // Start-up only checks that the paths exist; starting them is what fails here.
    const std::string directory = dir_.string();
    const struct {
        const char* name;
        std::string p1;
        std::string p2;
        std::string errTail;
    } cases[] = {
        {"neither starts", directory, directory, "Error: Unexpected error for player1\n"},
        {"second does not start", TEST_PLAYER, directory, "Error: Unexpected error for player2\n"},
        {"not executable", map, TEST_PLAYER, "Error: Unexpected error for player1\n"},
        {"no program format, not run through a shell", textFile, TEST_PLAYER,
         "Error: Unexpected error for player1\n"},
        {"bare name in the working directory only", "plain", TEST_PLAYER,
         "Error: Unexpected error for player1\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = play(map, "first", "first", {"-s", "2"}, c.p1, c.p2);
        EXPECT_EQ(result.exitStatus, 0) << c.name;
        // A failed start produces no turns: only the banners and the seed line, with no scores.
        EXPECT_EQ(result.out, bannerLines(c.p1, c.p2) + "seed: 2\n") << c.name;
        EXPECT_TRUE(endsWith(result.err, c.errTail)) << c.name << ": " << result.err;
        // The system's text of the failed start comes first, one line per failed player.
        EXPECT_GT(result.err.size(), c.errTail.size()) << c.name;
    }
    // A script with a directory part starts and answers.
    ::chmod(script.c_str(), 0755);
    // With './' the script is taken from the working directory and answers through the shell named
    // in its first line.
    const ProcessResult started =
        play(map, "first", "first", {"-s", "2"}, "./script.sh", TEST_PLAYER);
    EXPECT_EQ(started.err, "");
    EXPECT_NE(started.out.find("-> Answer (@): 0 0\n"), std::string::npos);
}

TEST_F(GameTest, PipeThatCannotBeCreatedIsAFailedStart) {
    // With nine descriptors the first player's pipes fit and the second player's do not.
    const std::vector<std::string> argv = {
        "/bin/sh",   "-c",        "ulimit -n 9 && exec \"$0\" \"$@\"",
        VM,          "-f",        MAPS + "/tiny.map",
        "-p1",       TEST_PLAYER, "-p2",
        TEST_PLAYER, "-s",        "4"};
    // ulimit -n 9 caps the open descriptors, and exec replaces the shell with the game master so
    // the cap applies to it, with its arguments passed on as the shell's $0 and $@.
    const ProcessResult result = runProcess(argv);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, bannerLines(TEST_PLAYER, TEST_PLAYER) + "seed: 4\n");
    // The failed pipe call's own message comes first, then the report for player 2.
    EXPECT_EQ(result.err, "pipe: Too many open files\nError: Unexpected error for player2\n");
}

TEST_F(GameTest, BareNameIsFoundInPathNotInTheWorkingDirectory) {
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    // Only this copy is a program; the file named tp in the working directory is plain text and is
    // not executable.
    fs::copy_file(TEST_PLAYER, bin / "tp");
    // Start-up wants the name to exist where it runs; the program that starts comes from PATH.
    writeFile("tp", "not a program\n");
    std::vector<std::string> argv = {VM, "-f", MAPS + "/tiny.map", "-p1", "tp", "-p2", "tp", "-q"};
    ProcessOptions options;
    // '.' comes first in PATH, yet the game must finish without a report, which shows that the
    // copy in bin was the one started.
    options.env = {{"PATH", ".:" + bin.string()}};
    options.workingDirectory = dir_.string();
    const ProcessResult result = runProcess(argv, options);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("Player1 ("), std::string::npos) << result.out;
}

TEST_F(GameTest, PlayerThatStopsReadingCannotHangTheGameMaster) {
    // A board larger than any pipe buffer: the turn message cannot be written in time.
    std::string map;
    // Rows of 2000 columns, 1000 of them, make about two megabytes per turn message; every row but
    // the last starts with '@', and the last ends in '$'.
    const std::string row = "@" + std::string(1999, '.') + "\n";
    for (int i = 0; i < 1000; ++i) {
        map += i == 999 ? std::string(1999, '.') + "$\n" : row;
    }
    const std::string path = writeFile("big.map", map);
    // 'noread' never reads its input, so writing the first turn blocks, and the 1-second limit
    // must also bound that write.
    const ProcessResult result = play(path, "noread", "first", {"-t", "1", "-q"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err,
              "Error sending data: write timed out\nError: Unexpected error for player1\n");
    // Well under ten seconds shows that the write was abandoned rather than waited on.
    EXPECT_LT(result.elapsed.count(), 10000);
}

}  // namespace

#ifdef STAKKO_PLAYERS_PATH
// The automatic player against itself: every game ends with scores, no report, and every
// placement in the transcript follows the rules.
TEST_F(GameTest, AutomaticPlayerSelfPlay) {
    // Both sides run the real player, so the scripts are empty; the rows and columns given for
    // each map are what replay checks against.
    const std::string player = STAKKO_PLAYERS_PATH;
    const struct {
        std::string map;
        int64_t rows;
        int64_t columns;
    } games[] = {{"tiny.map", 5, 5}, {"small.map", 15, 17}, {"medium.map", 30, 40}};
    for (const auto& game : games) {
        const ProcessResult result =
            play(MAPS + "/" + game.map, "", "", {"-s", "11"}, player, player);
        EXPECT_EQ(result.exitStatus, 0) << game.map;
        EXPECT_EQ(result.err, "") << game.map;
        const TranscriptCheck check = replay(result.out, game.rows, game.columns);
        EXPECT_EQ(check.failure, "") << game.map;
        EXPECT_NE(result.out.find("Player1 ("), std::string::npos) << game.map;
    }
    // arena.map runs with an unfixed seed and quiet output, so only a finished game without
    // reports is checked.
    const ProcessResult arena = play(MAPS + "/arena.map", "", "", {"-q"}, player, player);
    EXPECT_EQ(arena.err, "");
    EXPECT_NE(arena.out.find("Player2 ("), std::string::npos);
}
#endif
