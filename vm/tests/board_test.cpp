/*
 * Tests the board: loading maps from strings and files, rendering the board block, the piece
 * placement rule and per-player cell counting. Boards are built with loaded and compared through
 * cellsOf, which reads each cell by row and column. Id 0 owns '@' and 'a', and id 1 owns '$' and
 * 's'. A player's newest piece stays lower-case. It is raised to upper-case at that player's next
 * insertion attempt, whether that attempt is accepted or refused. countCells counts both forms.
 */
#include "board.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "piece.hpp"

namespace {

// Renders the cells only, one string per row, for compact expectations.
std::vector<std::string> cellsOf(const Board& board) {
    std::vector<std::string> rows;
    for (int64_t r = 0; r < board.nbRows(); ++r) {
        std::string row;
        for (int64_t c = 0; c < board.nbColumns(); ++c) {
            row += board.cell(r, c);
        }
        rows.push_back(row);
    }
    return rows;
}

// The EXPECT reports a map that set refuses, with its text, but the board is still returned so the
// test goes on.
Board loaded(std::string_view map) {
    Board board;
    EXPECT_TRUE(board.set(map)) << map;
    return board;
}

struct LoadCase {
    const char* name;
    std::string map;
    bool valid;
    int64_t rows;
    int64_t columns;
};

// Rows and columns are checked only for valid maps. Line feeds end rows and empty lines are
// skipped, except an empty first line, which sets the width to 0 so every later row mismatches. A
// carriage return counts as an unknown cell character.
TEST(BoardLoad, AcceptsAndRejectsMaps) {
    const LoadCase cases[] = {
        {"final line feed optional", "..\n.@", true, 2, 2},
        {"with final line feed", "..\n.@\n", true, 2, 2},
        {"empty first line gives width 0", "\n..\n", false, 0, 0},
        {"inner empty line skipped", "..\n\n..\n", true, 2, 2},
        {"many trailing line feeds", "@.\n\n\n\n", true, 1, 2},
        {"carriage return is a cell", "..\r\n..\r\n", false, 0, 0},
        {"different widths", "...\n..\n", false, 0, 0},
        {"longer later line", "..\n...\n", false, 0, 0},
        {"blank inside a row", ". \n..\n", false, 0, 0},
        {"piece character", ".O\n", false, 0, 0},
        {"non-ASCII byte", ".\xc3\xa9\n", false, 0, 0},
        {"empty file", "", true, 0, 0},
        {"line feeds only", "\n\n\n", true, 0, 0},
        {"all five characters", ".@a$s\n", true, 1, 5},
        {"no player cells", "...\n...\n", true, 2, 3},
    };
    for (const LoadCase& c : cases) {
        Board board;
        EXPECT_EQ(board.set(c.map), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(board.nbRows(), c.rows) << c.name;
            EXPECT_EQ(board.nbColumns(), c.columns) << c.name;
        }
    }
}

TEST(BoardLoad, RendersTheBoardBlock) {
    // The heading gives columns, then rows (12 3). The ruler shows each column index modulo 10,
    // and row labels have three digits.
    const Board board = loaded("@...........\n............\n...........$\n");
    EXPECT_EQ(board.toStr(),
              "Anfield 12 3:\n"
              "    012345678901\n"
              "000 @...........\n"
              "001 ............\n"
              "002 ...........$\n");
    // With no rows, only the heading and an empty ruler line remain.
    EXPECT_EQ(Board().toStr(), "Anfield 0 0:\n    \n");
    EXPECT_EQ(loaded("").toStr(), "Anfield 0 0:\n    \n");
}

TEST(BoardLoad, RowLabelsWrapAfter999) {
    std::string map;
    // 1002 one-cell rows push the labels past 999, where they start again at 000.
    for (int i = 0; i < 1002; ++i) {
        map += ".\n";
    }
    const Board board = loaded(map);
    const std::string_view text = board.toStr();
    EXPECT_NE(text.find("\n999 .\n000 .\n001 .\n"), std::string_view::npos);
    EXPECT_EQ(board.nbRows(), 1002);
}

TEST(BoardLoad, ReadsFilesAndReportsReadErrors) {
    const auto dir = std::filesystem::temp_directory_path() / "stakko_board_test";
    std::filesystem::create_directories(dir);
    const auto mapFile = dir / "map.txt";
    std::ofstream(mapFile) << "@..\n..$\n";
    Board board;
    std::string error;
    EXPECT_EQ(board.init(mapFile.string(), &error), LoadStatus::Loaded);
    EXPECT_EQ(cellsOf(board), (std::vector<std::string>{"@..", "..$"}));

    // A directory opens but cannot be read, so the message starts with "read". A missing file
    // fails earlier, so its message starts with "open".
    EXPECT_EQ(board.init(dir.string(), &error), LoadStatus::ReadFailed);
    EXPECT_EQ(error.rfind("read " + dir.string() + ": ", 0), 0u) << error;
    EXPECT_EQ(board.init((dir / "missing").string(), &error), LoadStatus::ReadFailed);
    EXPECT_EQ(error.rfind("open " + (dir / "missing").string() + ": ", 0), 0u) << error;

    // 'x' is none of the five map characters, so the file reads fine but the map is invalid.
    std::ofstream(mapFile) << "..\n.x\n";
    EXPECT_EQ(board.init(mapFile.string(), &error), LoadStatus::InvalidMap);
    std::filesystem::remove_all(dir);
}

TEST(BoardLoad, LargeMapStreamsAcrossReadChunks) {
    // Rows longer than one read chunk must be joined correctly across chunk boundaries.
    const auto path = std::filesystem::temp_directory_path() / "stakko_board_large.txt";
    // Each row has 1,500,001 cells plus its line feed. The three '@' cells make countCells(0)
    // equal 3.
    const std::string row = std::string(1500000, '.') + "@\n";
    {
        std::ofstream out(path);
        out << row << row << row;
    }
    Board board;
    std::string error;
    ASSERT_EQ(board.init(path.string(), &error), LoadStatus::Loaded);
    EXPECT_EQ(board.nbColumns(), 1500001);
    EXPECT_EQ(board.nbRows(), 3);
    EXPECT_EQ(board.countCells(0), 3);
    std::filesystem::remove(path);
}

struct PlacementCase {
    const char* name;
    std::string map;
    std::vector<std::string_view> piece;
    int64_t x;
    int64_t y;
    int64_t playerId;
    bool accepted;
};

// The rule: exactly one own cell under the piece's filled cells, no opponent cell, and every
// filled cell on the board. Empty piece cells may hang off the board. In "empty top row above the
// board", y = -1 puts the filled row on row 0, over '@' and '.'. Overflowing positions are
// refused.
TEST(BoardPlacement, FollowsThePlacementRule) {
    const PlacementCase cases[] = {
        {"one cell on own cell", "@..\n...\n", {"O"}, 0, 0, 0, true},
        {"covers two own cells", "@@.\n...\n", {"OO"}, 0, 0, 0, false},
        {"covers no own cell", "@..\n...\n", {"OO"}, 1, 1, 0, false},
        {"own and opponent upper", "@$.\n...\n", {"OO"}, 0, 0, 0, false},
        {"own and opponent lower", "@s.\n...\n", {"OO"}, 0, 0, 0, false},
        {"own lower counts as own", "a..\n...\n", {"OO"}, 0, 0, 0, true},
        {"player 2 on its cells", "..$\n...\n", {"OO"}, 1, 0, 1, true},
        {"player 2 on player 1", "..@\n...\n", {"OO"}, 1, 0, 1, false},
        {"empty top row above the board", "@..\n...\n", {"..", "OO"}, 0, -1, 0, true},
        {"filled cell above the board", "@..\n...\n", {"O.", "O."}, 0, -1, 0, false},
        {"filled cell left of the board", "@..\n...\n", {"OO"}, -1, 0, 0, false},
        {"filled cell right of the board", "..@\n...\n", {"OO"}, 2, 0, 0, false},
        {"filled cell below the board", "...\n@..\n", {"O", "O"}, 0, 1, 0, false},
        {"empty cells may hang off", "..@\n...\n", {"O.", ".."}, 2, 0, 0, true},
        {"x overflows", "@..\n", {".O"}, INT64_MAX, 0, 0, false},
        {"y overflows", "@..\n", {".", "O"}, 0, INT64_MAX, 0, false},
        {"far negative", "@..\n", {"O"}, INT64_MIN, INT64_MIN, 0, false},
        {"piece without filled cells", "@..\n", {".."}, 0, 0, 0, false},
        {"empty board", "", {"O"}, 0, 0, 0, false},
        {"any id but 1 is player 1", "@..\n", {"OO"}, 0, 0, 7, true},
        {"diagonal piece", "@..\n...\n", {"O.", ".O"}, 0, 0, 0, true},
    };
    // Both calls run on the same board and must agree. A refused insertPiece must leave the cells
    // exactly as they were after checkInsertion.
    for (const PlacementCase& c : cases) {
        Board board = loaded(c.map);
        const Piece piece = Piece::fromRows(c.piece);
        EXPECT_EQ(board.checkInsertion(piece, c.x, c.y, c.playerId), c.accepted) << c.name;
        const std::vector<std::string> before = cellsOf(board);
        EXPECT_EQ(board.insertPiece(piece, c.x, c.y, c.playerId), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(cellsOf(board), before) << c.name;
        }
    }
}

TEST(BoardPlacement, AcceptedPieceBecomesLowerCase) {
    Board board = loaded("@..\n...\n");
    EXPECT_TRUE(board.insertPiece(Piece::fromRows({"O"}), 0, 0, 0));
    EXPECT_EQ(cellsOf(board), (std::vector<std::string>{"a..", "..."}));
    EXPECT_EQ(board.countCells(0), 1);  // a one-cell piece does not grow the territory

    // The piece at (0,0) covers the 'a' at row 0, column 0 as its one own cell. Its three cells
    // all become 'a'.
    EXPECT_TRUE(board.insertPiece(Piece::fromRows({"OO", ".O"}), 0, 0, 0));
    EXPECT_EQ(cellsOf(board), (std::vector<std::string>{"aa.", ".a."}));
    // The next placement turns the previous piece upper-case, also the cell it overlapped.
    EXPECT_TRUE(board.insertPiece(Piece::fromRows({"OO"}), 1, 1, 0));
    EXPECT_EQ(cellsOf(board), (std::vector<std::string>{"@@.", ".aa"}));
    // Two '@' plus two 'a' give 4.
    EXPECT_EQ(board.countCells(0), 4);
}

TEST(BoardPlacement, RejectedPlacementStillRaisesOwnLowerCells) {
    Board board = loaded("ss.a\n..$.\ns...\n");
    // Player 2's piece at (2,2) covers only '.' cells and is refused. Even so, every 's' on the
    // board is raised to '$'.
    EXPECT_FALSE(board.insertPiece(Piece::fromRows({"OO"}), 2, 2, 1));
    EXPECT_EQ(cellsOf(board), (std::vector<std::string>{"$$.a", "..$.", "$..."}));
    // Player 1's map lower-case cell is left alone until its own next attempt.
    EXPECT_FALSE(board.insertPiece(Piece::fromRows({"OO"}), 0, 1, 0));
    EXPECT_EQ(cellsOf(board), (std::vector<std::string>{"$$.@", "..$.", "$..."}));
}

TEST(BoardPlacement, LowerCaseTracksEachPlayerSeparately) {
    Board board = loaded("@...\n...$\n");
    EXPECT_TRUE(board.insertPiece(Piece::fromRows({"OO"}), 0, 0, 0));
    EXPECT_TRUE(board.insertPiece(Piece::fromRows({"OO"}), 2, 1, 1));
    EXPECT_EQ(cellsOf(board), (std::vector<std::string>{"aa..", "..ss"}));
    // Player 1's piece at (2,0) covers no own cell and is refused. Still, 'aa' becomes '@@', while
    // player 2's 'ss' stays lower-case.
    EXPECT_FALSE(board.insertPiece(Piece::fromRows({"OO"}), 2, 0, 0));
    EXPECT_EQ(cellsOf(board), (std::vector<std::string>{"@@..", "..ss"}));
    // The vertical piece in column 2 covers one 's', so it is accepted. The old 's' at column 3 is
    // raised to '$', and the new piece's cells are 's'.
    EXPECT_TRUE(board.insertPiece(Piece::fromRows({"O", "O"}), 2, 0, 1));
    EXPECT_EQ(cellsOf(board), (std::vector<std::string>{"@@s.", "..s$"}));
    EXPECT_EQ(board.toStr().substr(board.toStr().find("000")), "000 @@s.\n001 ..s$\n");
}

TEST(BoardScore, CountsBothCharactersOfEachPlayer) {
    // Row one holds '@' and 'a' for id 0 and '$' for id 1. Row two holds 's' and '$' for id 1.
    // That gives 2 for id 0 and 3 for id 1.
    const Board board = loaded("@a.$\ns$..\n");
    EXPECT_EQ(board.countCells(0), 2);
    EXPECT_EQ(board.countCells(1), 3);
    EXPECT_EQ(loaded("...\n").countCells(0), 0);
    EXPECT_EQ(loaded("...\n").countCells(1), 0);
}

}  // namespace
