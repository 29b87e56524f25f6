/*
 * Tests the turn parser: the banner line that sets the player's symbol, the size headers, and
 * whole turns read into a board and a piece. It also runs the whole program in-process on fatal
 * inputs and checks status 101, the exact standard output and the diagnostic. turn_text builds a
 * turn message from rows: a header, an index line of zeros, and a number word before each board
 * row. row_kinds renders a grid's entries as characters so that whole rows can be compared. Input
 * comes from LineReader over a string, so each test controls the bytes exactly.
 */
#include "parser.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "main.hpp"
#include "test_support.hpp"

namespace players {
namespace {

using testing::stop_of;

// A turn message as the game master writes it: the board rows, then the piece rows.
std::string turn_text(const std::vector<std::string>& rows, const std::vector<std::string>& piece) {
    // The width comes from the first row. Each board row's number word is "00" plus the last digit
    // of y, and only the word after it holds cells.
    const size_t width = rows.empty() ? 0 : rows[0].size();
    std::string text = "Anfield " + std::to_string(width) + " " + std::to_string(rows.size()) +
                       ":\n    " + std::string(width, '0') + "\n";
    for (size_t y = 0; y < rows.size(); ++y) {
        text += "00" + std::to_string(y % 10) + " " + rows[y] + "\n";
    }
    text += "Piece " + std::to_string(piece.empty() ? 0 : piece[0].size()) + " " +
            std::to_string(piece.size()) + ":\n";
    for (const auto& row : piece) {
        text += row + "\n";
    }
    return text;
}

// Its third word is "p1", so a run started with it plays '@'.
const std::string BANNER_P1 = "$$$ exec p1 : [./player]\n";

struct BannerCase {
    const char* line;
    char player;
};

// Player one only when the third space-separated word is exactly "p1", so "p1:" and "P1" give '$'.
// In the last case, the "\r" before the newline forms a CRLF ending, which the reader drops.
TEST(ParsePlayer, ThirdWordExactlyP1MeansPlayerOne) {
    const BannerCase cases[] = {
        {"$$$ exec p1 : [./player]", '@'},
        {"$$$ exec p2 : [./player]", '$'},
        {"$$$ exec p1 : [./my player x]", '@'},
        {"$$$ exec p1: [x]", '$'},
        {"$$$ exec P1 : [x]", '$'},
        {"a b p1", '@'},
        {"$$$ exec p1\r", '@'},
    };
    for (const auto& c : cases) {
        std::string bytes = std::string(c.line) + "\n";
        LineReader reader(bytes);
        EXPECT_EQ(parse_player(reader), c.player) << c.line;
    }
}

// Words are split on single spaces, so "$$$exec p1" has only two. An invalid byte stops with the
// I/O message. Every case leaves standard output empty.
TEST(ParsePlayer, MissingOrShortOrUnreadableBannerStops) {
    const struct {
        std::string bytes;
        const char* message;
    } cases[] = {
        {"", "input ended before the banner"},
        {"$$$ exec\n", "fewer than three words"},
        {"$$$exec p1\n", "fewer than three words"},
        {"$$$ exec p1 \xFF\n", "Error: io stdin"},
    };
    for (const auto& c : cases) {
        LineReader reader(c.bytes);
        const auto stop = stop_of([&] { parse_player(reader); });
        ASSERT_TRUE(stop) << c.bytes;
        EXPECT_EQ(stop->status, 101);
        EXPECT_NE(stop->errors.find(c.message), std::string::npos) << stop->errors;
        EXPECT_EQ(stop->output, "");
    }
}

// The last character is dropped before splitting, which normally removes the ':'. Without a ':',
// the last digit goes instead, so "15" reads as 1. A leading '+' and leading zeros are accepted,
// the full uint64_t range fits, and words after the third are ignored.
TEST(GetSizeFromLine, TakesSecondAndThirdWordAfterDroppingLastCharacter) {
    const struct {
        const char* line;
        GridSize size;
    } cases[] = {
        {"Anfield 17 15:", {17, 15}},
        {"Piece 4 3:", {4, 3}},
        {"Anfield +17 15:", {17, 15}},
        {"Anfield 17 15", {17, 1}},  // no ':' costs the last digit
        {"Board 3 2:", {3, 2}},
        {"Anfield 007 0 extra words:", {7, 0}},
        {" 1 2:", {1, 2}},
        {"Anfield 18446744073709551615 0:", {UINT64_MAX, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_size_from_line(c.line), c.size) << c.line;
    }
}

// Among these, 18446744073709551616 is one past UINT64_MAX. "-17", "++15" and a lone "+" must
// stop, as must a header with only one number.
TEST(GetSizeFromLine, MalformedHeadersStop) {
    const char* cases[] = {
        "",
        "Anfield 17 15: ",  // third word "15:"
        "Anfield  17 15:",  // empty second word
        "Anfield -17 15:",
        "Anfield 17 ++15:",
        "Anfield + 15:",
        "Anfield 17:",
        "Anfield 1x 2:",
        "Anfield 18446744073709551616 1:",
        "Anfield 17 15\xC3\xA9",  // last character of two bytes
    };
    for (const char* line : cases) {
        const auto stop = stop_of([&] { get_size_from_line(line); });
        ASSERT_TRUE(stop) << line;
        EXPECT_EQ(stop->status, 101);
        EXPECT_NE(stop->errors.find("size header"), std::string::npos);
    }
}

// Kinds of the board's entries, as text: one character per cell ('o' own, 'x' opponent,
// '.' empty), '?' where the entry is missing, over x in [0, columns).
std::string row_kinds(const CellGrid& grid, uint64_t y, uint64_t columns) {
    std::string text;
    for (uint64_t x = 0; x < columns; ++x) {
        const auto square = grid.find(x, y);
        if (!square) {
            text += '?';
            continue;
        }
        switch (square->kind) {
            case SquareKind::Own:
                text += square->distance == 0 ? 'o' : 'D';
                break;
            case SquareKind::Opponent:
                text += 'x';
                break;
            case SquareKind::Empty:
                text += '.';
                break;
            case SquareKind::Filled:
                text += 'O';
                break;
            case SquareKind::Heat:
                text += 'h';
                break;
        }
    }
    return text;
}

TEST(ParseInput, BoardCellsFollowThePlayerAndPieceCellsAreFilledOrEmpty) {
    // The same text is read for both players. '@' and 'a' are own for '@' and opponent for '$',
    // and the reverse holds for '$' and 's'. The 10 entries are the 5x2 board's cells.
    const std::string text = turn_text({".@a$s", "$...@"}, {".O", "OO"});
    for (const char player : {'@', '$'}) {
        LineReader reader(text);
        const auto turn = parse_input(reader, player);
        ASSERT_TRUE(turn);
        EXPECT_EQ(turn->board.width(), 5u);
        EXPECT_EQ(turn->board.height(), 2u);
        EXPECT_EQ(turn->board.player(), player);
        EXPECT_EQ(turn->board.size(), 10u);
        EXPECT_EQ(row_kinds(turn->board, 0, 5), player == '@' ? ".ooxx" : ".xxoo");
        EXPECT_EQ(row_kinds(turn->board, 1, 5), player == '@' ? "x...o" : "o...x");
        EXPECT_EQ(row_kinds(turn->piece, 0, 2), ".O");
        EXPECT_EQ(row_kinds(turn->piece, 1, 2), "OO");
        EXPECT_EQ(turn->piece.width(), 2u);
        EXPECT_EQ(turn->piece.height(), 2u);
    }
}

TEST(ParseInput, RowWordsAndRowLengths) {
    // Declared 3 x 4: an empty second word, a trailing word, a long row, a short row.
    const std::string text =
        "Anfield 3 4:\n    012\n000  .@\n001 ..@ 12\n002 .@..$\n003 @\nPiece 1 1:\nO\n";
    LineReader reader(text);
    const auto turn = parse_input(reader, '@');
    ASSERT_TRUE(turn);
    const Board& board = turn->board;
    EXPECT_EQ(row_kinds(board, 0, 6), "??????");  // no cells, but a row all the same
    EXPECT_EQ(row_kinds(board, 1, 6), "..o???");
    EXPECT_EQ(row_kinds(board, 2, 6), ".o..x?");  // keys past the width
    EXPECT_EQ(row_kinds(board, 3, 6), "o?????");
    // The entries add up as 0 + 3 + 5 + 1 = 9. The cells of row 2 past the width are kept, not
    // dropped.
    EXPECT_EQ(board.size(), 9u);
    EXPECT_EQ(row_kinds(turn->piece, 0, 1), "O");
}

TEST(ParseInput, CrLfTurnReadsLikeLf) {
    std::string text = turn_text({"@..", "..$"}, {"OO"});
    std::string crlf;
    for (const char c : text) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    LineReader a(text);
    LineReader b(crlf);
    const auto lf_turn = parse_input(a, '@');
    const auto crlf_turn = parse_input(b, '@');
    ASSERT_TRUE(lf_turn && crlf_turn);
    for (uint64_t y = 0; y < 2; ++y) {
        EXPECT_EQ(row_kinds(crlf_turn->board, y, 4), row_kinds(lf_turn->board, y, 4));
    }
    // The piece row "OO" stores two cells and no third, so the CR never became a cell.
    EXPECT_EQ(row_kinds(crlf_turn->piece, 0, 3), "OO?");
}

TEST(ParseInput, IndexLineIsSkippedWhateverItHolds) {
    // Even an index line that is not valid UTF-8 is skipped without an error.
    for (const std::string index : {"", "garbage", "\xFF\xFE"}) {
        const std::string text = "Anfield 1 1:\n" + index + "\n000 @\nPiece 1 1:\nO\n";
        LineReader reader(text);
        const auto turn = parse_input(reader, '@');
        ASSERT_TRUE(turn);
        EXPECT_EQ(row_kinds(turn->board, 0, 1), "o");
    }
}

TEST(ParseInput, EmptyMapThenPieceHeader) {
    // A 0x0 board still has its index line, here four spaces, and the piece header comes right
    // after it.
    const std::string text = "Anfield 0 0:\n    \nPiece 2 1:\nOO\n";
    LineReader reader(text);
    const auto turn = parse_input(reader, '@');
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->board.size(), 0u);
    EXPECT_EQ(row_kinds(turn->piece, 0, 2), "OO");
}

// Input ending inside the piece rows still gives a turn with the rows read so far, here one row of
// 2 cells. Input ending at the start of a turn gives an empty result, not a stop.
TEST(ParseInput, EndOfInputAtTurnStartOrInsidePieceRows) {
    const std::string text = turn_text({"@."}, {"O.", ".O", "OO"});
    // Cut after the first of three piece rows: a turn whose piece has one row.
    const std::string cut = text.substr(0, text.find(".O\n"));
    LineReader reader(cut);
    const auto turn = parse_input(reader, '@');
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->piece.size(), 2u);
    EXPECT_FALSE(parse_input(reader, '@'));

    LineReader whole(text);
    EXPECT_TRUE(parse_input(whole, '@'));
    EXPECT_FALSE(parse_input(whole, '@'));
}

// The second turn is parsed into the same board and piece. Nothing of the first turn's 3x2 board
// survives: size is 2 and row 1 is gone.
TEST(ParseInput, RecordsAreReusedAcrossTurns) {
    const std::string text = turn_text({"@..", "..$"}, {"OO"}) + turn_text({"$@"}, {"O"});
    LineReader reader(text);
    Board board;
    PieceGrid piece;
    ASSERT_TRUE(parse_input(reader, '@', board, piece));
    ASSERT_TRUE(parse_input(reader, '@', board, piece));
    EXPECT_EQ(board.size(), 2u);
    EXPECT_EQ(row_kinds(board, 0, 3), "xo?");
    EXPECT_FALSE(board.find(0, 1));
    EXPECT_EQ(piece.size(), 1u);
}

// Fatal input, driven through a whole in-process run: status and both streams.
struct FatalCase {
    const char* name;
    std::string input;
    std::string output;  // exactly
    const char* error;   // contained in the diagnostic
};

void PrintTo(const FatalCase& c, std::ostream* os) {
    *os << c.name;
}

class FatalInput : public ::testing::TestWithParam<FatalCase> {};

// run_captured runs the whole program in-process on the given input. Output is compared exactly,
// so an answer printed before the stop must match as well.
TEST_P(FatalInput, StopsWith101) {
    const FatalCase& c = GetParam();
    const CapturedRun run = run_captured(c.input);
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.output, c.output);
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
}

// A valid first turn, used to show that its answer stays in the output before a later failure.
const std::string GOOD_TURN = turn_text({"@..", "..$"}, {"OO"});

// A character refused by the board or the piece is written whole to standard output before the
// diagnostic, while a structural error writes nothing there. A piece row is taken whole, so a "000
// " prefix fails on its first '0'. A short row, or missing rows under a width of 1000000000, is
// caught as a missing cell named by column and row. The last case keeps the "0 0" answer from the
// good turn.
INSTANTIATE_TEST_SUITE_P(
    Reader, FatalInput,
    ::testing::Values(
        FatalCase{"piece_char_in_board", BANNER_P1 + turn_text({".O."}, {"O"}),
                  "Error at char: O\n", "Unexpected character in the board"},
        FatalCase{"player_char_in_piece", BANNER_P1 + turn_text({"@.$"}, {".@"}),
                  "Error at char: @\n", "Unexpected character in the piece"},
        FatalCase{"upper_case_letter_in_board", BANNER_P1 + turn_text({"@A$"}, {"O"}),
                  "Error at char: A\n", "Unexpected character in the board"},
        FatalCase{"non_ascii_char_shown_whole", BANNER_P1 + turn_text({"@\xC3\xA9$"}, {"O"}),
                  "Error at char: \xC3\xA9\n", "Unexpected character in the board"},
        FatalCase{"piece_row_taken_whole", BANNER_P1 + turn_text({"@.$"}, {"000 .O"}),
                  "Error at char: 0\n", "Unexpected character in the piece"},
        FatalCase{"space_in_piece", BANNER_P1 + turn_text({"@.$"}, {"O O"}), "Error at char:  \n",
                  "Unexpected character in the piece"},
        FatalCase{"lower_o_in_piece", BANNER_P1 + turn_text({"@.$"}, {"o"}), "Error at char: o\n",
                  "Unexpected character in the piece"},
        FatalCase{"board_row_of_one_word",
                  BANNER_P1 + "Anfield 3 1:\n    012\n..@..\nPiece 1 1:\nO\n", "", "no cell text"},
        FatalCase{"input_ends_after_board_header", BANNER_P1 + "Anfield 3 1:\n", "",
                  "input ended before the piece"},
        FatalCase{"input_ends_inside_board_rows", BANNER_P1 + "Anfield 3 2:\n    012\n000 @.$\n",
                  "", "input ended before the piece"},
        FatalCase{"invalid_utf8_board_row",
                  BANNER_P1 + "Anfield 3 1:\n    012\n000 @\xFF$\nPiece 1 1:\nO\n", "",
                  "Error: io stdin"},
        FatalCase{"invalid_utf8_piece_header",
                  BANNER_P1 + "Anfield 3 1:\n    012\n000 @.$\nPiece 1 1\xFF:\nO\n", "",
                  "Error: io stdin"},
        FatalCase{"bad_board_header", BANNER_P1 + "Anfield 3 -1:\n", "", "size header"},
        FatalCase{"bad_piece_header", BANNER_P1 + "Anfield 3 1:\n    012\n000 @.$\nPiece 1:\nO\n",
                  "", "size header"},
        FatalCase{"short_row_reached_by_distances",
                  BANNER_P1 + "Anfield 3 2:\n    012\n000 @.$\n001 ..\nPiece 1 1:\nO\n", "",
                  "no cell at column 2, row 1"},
        FatalCase{"rows_missing_under_a_large_header",
                  BANNER_P1 + "Anfield 1000000000 1:\n    0\n000 @.$\nPiece 1 1:\nO\n", "",
                  "no cell at column 3, row 0"},
        FatalCase{"earlier_answers_stand", BANNER_P1 + GOOD_TURN + turn_text({"@.O"}, {"O"}),
                  "0 0\nError at char: O\n", "Unexpected character in the board"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace players
