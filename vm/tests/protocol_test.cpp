/*
 * Tests the helpers of the game loop: checking and reading a player's answer line, the banner
 * printed before a player runs, the choice of whose turn it is, and the score lines with the
 * verdict. Each test builds Players from Settings that hold only the two paths, and parsing runs
 * only on answers that pass the check.
 */
#include <gtest/gtest.h>

#include <string>

#include "run_game.hpp"
#include "stakko_vm.hpp"

namespace {

// A valid answer is two ASCII decimal numbers, each with an optional '-', separated by one space
// and ended by '\n'. Text after the first newline is ignored. A '+', a carriage return, a tab,
// extra spaces and a missing newline are all rejected.
TEST(AnswerForm, AcceptsOnlyTheAnswerLine) {
    const struct {
        std::string answer;
        bool valid;
    } cases[] = {
        {"3 4\n", true},
        {"-1 0\n", true},
        {"007 010\n", true},
        {"-0 -0\n", true},
        {"3 4\nanything after", true},
        {"3 4", false},
        {"3  4\n", false},
        {" 3 4\n", false},
        {"+3 4\n", false},
        {"3 +4\n", false},
        {"3 4\r\n", false},
        {"3\t4\n", false},
        {"3 4 \n", false},
        {"- 4\n", false},
        {"3 -\n", false},
        {"--3 4\n", false},
        {"", false},
        {"\n", false},
        {"x 4\n", false},
        {"3 4x\n", false},
        {"\xd9\xa3 4\n", false},  // a non-ASCII digit is no digit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkAnswer(c.answer), c.valid) << '"' << c.answer << '"';
    }
}

// Numbers beyond int64_t are clamped to INT64_MAX or INT64_MIN, not rejected. Leading zeros are
// dropped, and only the first line is read.
TEST(AnswerParse, SignsZerosClampingAndFirstLineOnly) {
    const struct {
        std::string answer;
        int64_t x;
        int64_t y;
    } cases[] = {
        {"3 4\n", 3, 4},
        {"-1 0\n", -1, 0},
        {"007 010\n", 7, 10},
        {"9223372036854775807 -9223372036854775808\n", INT64_MAX, INT64_MIN},
        {"9223372036854775808 -9223372036854775809\n", INT64_MAX, INT64_MIN},
        {"99999999999999999999999 -99999999999999999999999\n", INT64_MAX, INT64_MIN},
        {"00000000000000000000000000012 3\n", 12, 3},
        {"1 2\n3 4\n", 1, 2},
        {"1 2\n 5 6\n", 1, 2},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(checkAnswer(c.answer)) << c.answer;
        int64_t x = 0;
        int64_t y = 0;
        parseAnswer(c.answer, x, y);
        EXPECT_EQ(x, c.x) << c.answer;
        EXPECT_EQ(y, c.y) << c.answer;
    }
}

// Only the two paths are set; the other settings keep their defaults.
Settings settingsWith(std::string player1, std::string player2) {
    Settings settings;
    settings.player1 = std::move(player1);
    settings.player2 = std::move(player2);
    return settings;
}

// The path goes between brackets as it is, with no escaping, so spaces, UTF-8 and a ']' inside it
// pass through unchanged.
TEST(Banner, NamesThePlayerAndPassesThePathThrough) {
    const Settings settings = settingsWith("./a b", "/x/\xc3\xa9]");
    const Player p1(0, settings);
    const Player p2(1, settings);
    EXPECT_EQ(bannerFor(p1), "$$$ exec p1 : [./a b]\n");
    EXPECT_EQ(bannerFor(p2), "$$$ exec p2 : [/x/\xc3\xa9]]\n");
}

// With both players active an even turn picks player one and an odd turn picks player two. An
// inactive player is skipped whatever the turn.
TEST(ChoosePlayer, AlternatesWhileBothAreActive) {
    const Settings settings = settingsWith("a", "b");
    Player p1(0, settings);
    Player p2(1, settings);
    EXPECT_EQ(&choosePlayer(0, p1, p2), &p1);
    EXPECT_EQ(&choosePlayer(1, p1, p2), &p2);
    EXPECT_EQ(&choosePlayer(2, p1, p2), &p1);
    p1.status = Inactive;
    EXPECT_EQ(&choosePlayer(0, p1, p2), &p2);
    EXPECT_EQ(&choosePlayer(1, p1, p2), &p2);
    p1.status = Active;
    p2.status = Inactive;
    EXPECT_EQ(&choosePlayer(1, p1, p2), &p1);
}

// The path is padded on the left to 40 code points, not bytes. "./a" gets 37 spaces and the 6-byte
// "./éé" gets 36. A path longer than 40 gets no padding, and each invalid byte counts as one code
// point, so two such bytes get 38 spaces.
TEST(Scores, FieldOfFortyCodePointsAndVerdicts) {
    Settings settings = settingsWith("./a", "./\xc3\xa9\xc3\xa9");
    Player p1(0, settings);
    Player p2(1, settings);
    p1.score = 12;
    p2.score = 3;
    EXPECT_EQ(formatScores(p1, p2), "Player1 (" + std::string(37, ' ') + "./a): 12\n" +
                                        "Player2 (" + std::string(36, ' ') +
                                        "./\xc3\xa9\xc3\xa9): 3\nPlayer1 won!\n");
    p2.score = 13;
    EXPECT_EQ(formatScores(p1, p2).substr(formatScores(p1, p2).rfind("Player2 won!")),
              "Player2 won!\n");
    p1.score = 0;
    p2.score = 0;
    const std::string draw = formatScores(p1, p2);
    // Searching for the newline before the last one isolates the final line, which holds the
    // verdict.
    EXPECT_EQ(draw.substr(draw.rfind('\n', draw.size() - 2) + 1),
              "Player1 and Player2 have the same score, it's a draw!\n");

    const std::string longPath(45, 'p');
    settings = settingsWith(longPath, "\xff\xfe");  // invalid bytes count one each
    const Player longP1(0, settings);
    const Player oddP2(1, settings);
    const std::string lines = formatScores(longP1, oddP2);
    EXPECT_EQ(lines.substr(0, lines.find('\n')), "Player1 (" + longPath + "): 0");
    EXPECT_NE(lines.find("Player2 (" + std::string(38, ' ') + "\xff\xfe): 0\n"), std::string::npos);
}

}  // namespace
