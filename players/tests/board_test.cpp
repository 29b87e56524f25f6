/*
 * Tests the cell grids and calculate_heatmap: grids filled by rows or by single cells, lookups for
 * keys inside and outside the declared rectangle, and the distance each own and free cell gets to
 * its nearest opponent cell. Expected distances are sums of column and row differences. They are
 * checked by hand on small boards and against a brute-force minimum on random boards. A cell
 * missing inside the rectangle must cause a stop with status 101, and cells outside the rectangle
 * are left unchanged.
 */
#include "board.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace players {
namespace {

using testing::stop_of;

// A board from rows of '.', 'o' (own) and 'x' (opponent), each row inserted whole.
Board board_of(const std::vector<std::string>& rows, uint64_t width = 0) {
    // A nonzero width overrides the row length. Rows can then be longer than the board, which
    // stores cells past the width, or shorter, which leaves cells missing. Every character other
    // than 'o' and 'x' becomes Empty.
    Board board;
    board.reset(width != 0 ? width : rows.at(0).size(), rows.size());
    for (uint64_t y = 0; y < rows.size(); ++y) {
        std::vector<CellCode> codes;
        for (const char c : rows[y]) {
            const SquareKind kind = c == 'o'   ? SquareKind::Own
                                    : c == 'x' ? SquareKind::Opponent
                                               : SquareKind::Empty;
            codes.push_back(code_of(kind));
        }
        board.insert_row(y, codes);
    }
    return board;
}

// Distances of a row as numbers ("-" for an opponent cell, "e" for a free cell not reached).
std::vector<std::string> distance_row(const Board& board, uint64_t y) {
    std::vector<std::string> out;
    for (uint64_t x = 0; x < board.width(); ++x) {
        const Square s = board.find(x, y).value();
        if (s.kind == SquareKind::Opponent) {
            out.push_back("-");
        } else if (s.kind == SquareKind::Empty) {
            out.push_back("e");
        } else {
            // A heat cell shows its bare number, and an own cell has 'o' before its number. An own
            // cell on a board without opponents shows "o0".
            std::string text = s.kind == SquareKind::Own ? "o" : "";
            text += std::to_string(s.distance);
            out.push_back(text);
        }
    }
    return out;
}

using Row = std::vector<std::string>;

// The row holds three codes on a width of 2, so it stores x = 2 as well. Inserting an existing key
// replaces it, so size counts the distinct keys (0,0), (1,0), (2,0) and (5,7), which is 4.
TEST(CellGrid, InsertReplacesFindsAndWalksIncludingCellsPastTheWidth) {
    PieceGrid grid;
    grid.reset(2, 2);
    const CellCode row[] = {code_of(SquareKind::Empty), code_of(SquareKind::Filled),
                            code_of(SquareKind::Filled)};
    grid.insert_row(0, row);  // one cell past the width
    grid.insert(0, 0, Square::filled());
    grid.insert(5, 7, Square::empty());  // far outside the rectangle
    grid.insert(5, 7, Square::filled());
    EXPECT_EQ(grid.size(), 4u);
    EXPECT_EQ(grid.find(0, 0), Square::filled());
    EXPECT_EQ(grid.find(2, 0), Square::filled());
    EXPECT_EQ(grid.find(5, 7), Square::filled());
    EXPECT_FALSE(grid.find(0, 1));
    EXPECT_FALSE(grid.find(3, 0));
    size_t walked = 0;
    grid.for_each([&](uint64_t x, uint64_t y, const Square& s) {
        ++walked;
        EXPECT_EQ(grid.find(x, y), s);
    });
    EXPECT_EQ(walked, 4u);
    // reset drops every entry, including those outside the old rectangle.
    grid.reset(1, 1);
    EXPECT_EQ(grid.size(), 0u);
}

TEST(CellGrid, CellsInsertedOneByOneFormTheSameBoard) {
    Board board;
    // Filled by single inserts instead of insert_row, the board does not report itself as a dense
    // rectangle, and calculate_heatmap must still handle that case.
    board.reset(2, 1);
    board.insert(1, 0, Square::own(7));
    board.insert(0, 0, Square::opponent());
    EXPECT_FALSE(board.is_dense_rectangle());
    calculate_heatmap(board);  // gathers the row, then keeps the smaller stored distance
    EXPECT_EQ(board.find(1, 0), Square::own(1));
    EXPECT_EQ(board.find(0, 0), Square::opponent());
}

// The opponent is at x = 1, so the own cell at x = 4 gets distance 3 and the last cell gets 4.
TEST(Heatmap, OneRowWithOwnCells) {
    Board board = board_of({".x..o."});
    calculate_heatmap(board);
    EXPECT_EQ(distance_row(board, 0), (Row{"1", "-", "1", "2", "o3", "4"}));
}

// Own cells do not block anything. The cell at (4,2) is 4 + 2 = 6 from the opponent at (0,0), the
// plain sum of the differences.
TEST(Heatmap, WallOfOwnCellsDoesNotLengthenDistances) {
    Board board = board_of({"x.o..", "..o..", "..o.."});
    calculate_heatmap(board);
    EXPECT_EQ(distance_row(board, 0), (Row{"-", "1", "o2", "3", "4"}));
    EXPECT_EQ(distance_row(board, 2), (Row{"2", "3", "o4", "5", "6"}));
}

// The free cell at (3,2), with opponents all around it, gets 1. The corner (0,3) is 3 steps from
// three different opponents.
TEST(Heatmap, NearestOfSeveralOpponentsAndEnclosedCell) {
    Board board = board_of({"x.....x", "...x...", "..x.x..", "...x..."});
    calculate_heatmap(board);
    EXPECT_EQ(distance_row(board, 0), (Row{"-", "1", "2", "1", "2", "1", "-"}));
    EXPECT_EQ(distance_row(board, 2), (Row{"2", "1", "-", "1", "-", "1", "2"}));
    EXPECT_EQ(distance_row(board, 3), (Row{"3", "2", "1", "-", "1", "2", "3"}));
}

// With no opponent, no distance is given: free cells stay Empty and own cells keep distance 0.
TEST(Heatmap, BoardWithoutOpponentIsUnchanged) {
    Board board = board_of({"o..", ".o."});
    calculate_heatmap(board);
    EXPECT_EQ(distance_row(board, 0), (Row{"o0", "e", "e"}));
    EXPECT_EQ(distance_row(board, 1), (Row{"e", "o0", "e"}));
}

// A zero width makes the rectangle empty, so the entry at (1,1) is neither checked nor changed.
TEST(Heatmap, ZeroSizeDoesNothingEvenWithCellsOutside) {
    Board board;
    board.reset(0, 5);
    board.insert(1, 1, Square::empty());
    calculate_heatmap(board);
    EXPECT_EQ(board.find(1, 1), Square::empty());
}

TEST(Heatmap, CellsPastTheWidthGetNoDistance) {
    // With width 2, columns 2 and 3 lie outside the rectangle even though the rows store them.
    Board board = board_of({"x...", "...."}, 2);
    calculate_heatmap(board);
    EXPECT_EQ(board.find(1, 0), Square::heat(1));
    EXPECT_EQ(board.find(3, 0), Square::empty());
    EXPECT_EQ(board.find(3, 1), Square::empty());
}

TEST(Heatmap, MissingCellStops) {
    // Row 1 has only two cells under width 3, so (2,1) is missing, and the message names that
    // column and row.
    Board board = board_of({"x..", ".."}, 3);
    const auto stop = stop_of([&] { calculate_heatmap(board); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->status, 101);
    EXPECT_NE(stop->errors.find("column 2, row 1"), std::string::npos);
    // Even on a board without opponents: every cell of the rectangle is looked up.
    Board no_opponent = board_of({"o.", "."}, 2);
    EXPECT_TRUE(stop_of([&] { calculate_heatmap(no_opponent); }));
}

// The fixed seed makes any failure repeat. Boards run from 1x1 to 12x12, and opponents take 5 to
// 304 per mille of cells. Cells below 600 per mille are own and the rest are free. The expected
// value is the direct minimum over every opponent cell.
TEST(Heatmap, MatchesDirectMinimumOnRandomBoards) {
    std::mt19937_64 rng(7);
    for (int round = 0; round < 300; ++round) {
        const size_t width = 1 + rng() % 12;
        const size_t height = 1 + rng() % 12;
        std::vector<std::string> rows(height, std::string(width, '.'));
        const unsigned opponent_per_mille = 5 + rng() % 300;
        for (auto& row : rows) {
            for (char& c : row) {
                const unsigned r = rng() % 1000;
                c = r < opponent_per_mille ? 'x' : r < 600 ? 'o' : '.';
            }
        }
        Board board = board_of(rows);
        calculate_heatmap(board);
        bool any_opponent = false;
        for (const auto& row : rows) {
            any_opponent |= row.find('x') != std::string::npos;
        }
        for (size_t y = 0; y < height; ++y) {
            for (size_t x = 0; x < width; ++x) {
                const Square s = board.find(x, y).value();
                if (rows[y][x] == 'x') {
                    EXPECT_EQ(s, Square::opponent());
                    continue;
                }
                uint64_t expected = 0;
                if (any_opponent) {
                    expected = UINT64_MAX;
                    for (size_t oy = 0; oy < height; ++oy) {
                        for (size_t ox = 0; ox < width; ++ox) {
                            if (rows[oy][ox] == 'x') {
                                const uint64_t d = std::abs(static_cast<long>(ox - x)) +
                                                   std::abs(static_cast<long>(oy - y));
                                expected = std::min(expected, d);
                            }
                        }
                    }
                }
                // Without any opponent, the expected cell is own(0) or Empty, matching the
                // unchanged board case above.
                const Square want = rows[y][x] == 'o' ? Square::own(expected)
                                    : any_opponent    ? Square::heat(expected)
                                                      : Square::empty();
                ASSERT_EQ(s, want) << "round " << round << " at " << x << "," << y;
            }
        }
    }
}

TEST(Heatmap, SpansPast16BitsUse32BitDistances) {
    // One column of 20000 rows: distances up to 19998 do not fit the 16-bit store.
    const uint64_t rows = 20000;
    Board board;
    board.reset(1, rows);
    for (uint64_t y = 0; y < rows; ++y) {
        const CellCode code = code_of(y == 0   ? SquareKind::Opponent
                                      : y == 5 ? SquareKind::Own
                                               : SquareKind::Empty);
        board.insert_row(y, std::span<const CellCode>(&code, 1));
    }
    calculate_heatmap(board);
    // The last row is 19999 steps below the opponent at row 0, and the own cell at row 5 gets 5.
    EXPECT_EQ(board.find(0, rows - 1), Square::heat(rows - 1));
    EXPECT_EQ(board.find(0, 5), Square::own(5));
}

TEST(Heatmap, ChangingADistanceAfterwardsKeepsTheOthers) {
    Board board = board_of({"x..o"});
    calculate_heatmap(board);
    // Overwriting one cell with heat(9) leaves its neighbours' distances as they were.
    board.insert(1, 0, Square::heat(9));
    EXPECT_EQ(distance_row(board, 0), (Row{"-", "9", "2", "o3"}));
    // A second pass keeps the smaller of stored and true distances.
    calculate_heatmap(board);
    EXPECT_EQ(distance_row(board, 0), (Row{"-", "1", "2", "o3"}));
}

TEST(Heatmap, LargeBoardNeedsNoDeepRecursion) {
    // The only opponent is at (0,0), so the far corner of the 4000 x 4000 board is 3999 + 3999 =
    // 7998 steps away. A computation that recursed once per step would nest thousands of calls
    // deep.
    const uint64_t side = 4000;
    Board board;
    board.reset(side, side);
    std::vector<CellCode> row(side, code_of(SquareKind::Empty));
    for (uint64_t y = 0; y < side; ++y) {
        // One vector serves every row, and only its first code changes from row to row.
        row[0] = code_of(y == 0 ? SquareKind::Opponent : SquareKind::Empty);
        board.insert_row(y, row);
    }
    calculate_heatmap(board);
    EXPECT_EQ(board.find(side - 1, side - 1), Square::heat(2 * (side - 1)));
    EXPECT_EQ(board.find(1, 0), Square::heat(1));
}

}  // namespace
}  // namespace players
