/*
 * Tests the counter-driven IntBetween draw and the random piece that newPiece builds for a board
 * size. The draw counter is passed by reference, and each draw advances it by one, so the tests
 * can count draws. They check the size and area bounds, that the filled cells match the grid and
 * are 8-connected, that the same seed gives the same pieces, a fillPiece walk on a strip, and the
 * text of toStr. Two helpers count the filled cells from the grid and from the filled-cell list on
 * their own, so a mismatch between the two views shows.
 */
#include "piece.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "board.hpp"

namespace {

// Scans every grid cell through cell(), with no use of filledCells(), so the count is an
// independent check of area.
int64_t filledCount(const Piece& piece) {
    int64_t count = 0;
    for (int64_t r = 0; r < piece.nbRows; ++r) {
        for (int64_t c = 0; c < piece.nbColumns; ++c) {
            count += piece.cell(r, c) == PIECE_CHAR;
        }
    }
    return count;
}

// Filled cells reachable from the first one through edges or corners.
int64_t connectedFromFirst(const Piece& piece) {
    // A depth-first search from the first filled cell with a scan of all cells at each step,
    // O(n²), which suits pieces this small. The result equals the area only if every filled cell
    // is connected.
    const auto& filled = piece.filledCells();
    if (filled.empty()) {
        return 0;
    }
    std::vector<bool> seen(filled.size(), false);
    std::vector<size_t> stack{0};
    seen[0] = true;
    int64_t reached = 0;
    while (!stack.empty()) {
        const FilledCell at = filled[stack.back()];
        stack.pop_back();
        ++reached;
        // A difference of at most one in both the row and the column counts diagonal neighbours as
        // connected.
        for (size_t k = 0; k < filled.size(); ++k) {
            if (!seen[k] && std::abs(filled[k].row - at.row) <= 1 &&
                std::abs(filled[k].column - at.column) <= 1) {
                seen[k] = true;
                stack.push_back(k);
            }
        }
    }
    return reached;
}

// An empty range returns its lower bound and leaves the counter unchanged. Otherwise the upper
// bound is excluded, so (7, 8) gives 7, and the counter goes up by one. Past INT64_MAX it wraps to
// INT64_MIN.
TEST(IntBetween, EdgeCasesAndCounter) {
    int64_t seed = 5;
    EXPECT_EQ(IntBetween(seed, 7, 7), 7);
    EXPECT_EQ(seed, 5);  // no draw
    EXPECT_EQ(IntBetween(seed, 7, 8), 7);
    EXPECT_EQ(seed, 6);
    int64_t wrapping = INT64_MAX;
    IntBetween(wrapping, 0, 10);
    EXPECT_EQ(wrapping, INT64_MIN);
}

// Bounds (10, 1010) give the draw for (0, 1000) plus 10, because only the width and the counter
// shape the draw.
TEST(IntBetween, DependsOnlyOnCounterAndWidth) {
    int64_t a = -42;
    int64_t b = -42;
    EXPECT_EQ(IntBetween(a, 0, 1000), IntBetween(b, 0, 1000));
    int64_t c = -42;
    EXPECT_EQ(IntBetween(c, 10, 1010), IntBetween(a = -42, 0, 1000) + 10);
}

// The tolerance is a tenth of the draws, 3000 in 30000, about each expected count of 10000.
TEST(IntBetween, SpreadsEvenlyOverSmallBounds) {
    // Each value of a width-3 draw should come up about a third of the time.
    int64_t seed = 123456789;
    std::map<int64_t, int> counts;
    const int draws = 30000;
    for (int i = 0; i < draws; ++i) {
        const int64_t value = IntBetween(seed, 0, 3);
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 3);
        ++counts[value];
    }
    for (const auto& [value, count] : counts) {
        EXPECT_NEAR(count, draws / 3, draws / 30) << value;
    }
    EXPECT_EQ(counts.size(), 3u);
}

// For example, a 4x9 board gives maximum sizes of 1 and 2, so both dimensions are at most 2 and
// the box holds exactly two cells, which must both be filled. Larger boards allow up to one less
// than the maximum in each dimension. The area always lies in [2, MAX_AREA).
TEST(Piece, InvariantsOverManySeedsAndBoardSizes) {
    const std::pair<int64_t, int64_t> sizes[] = {{0, 0},   {1, 1},     {4, 9},     {9, 4},
                                                 {10, 14}, {14, 10},   {15, 15},   {17, 40},
                                                 {100, 3}, {100, 100}, {1000, 250}};
    for (const auto& [rows, columns] : sizes) {
        // Each board size gets its own starting counter, which then runs on through its 400
        // pieces.
        int64_t seed = rows * 7919 + columns;
        for (int i = 0; i < 400; ++i) {
            Piece piece;
            piece.newPiece(rows, columns, seed);
            SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
            EXPECT_EQ(piece.maxNbRows, rows / 5 + 1);
            EXPECT_EQ(piece.maxNbColumns, columns / 5 + 1);
            ASSERT_GE(piece.nbRows * piece.nbColumns, 2);
            EXPECT_LE(piece.nbRows, std::max<int64_t>(piece.maxNbRows - 1, 2));
            EXPECT_LE(piece.nbColumns, std::max<int64_t>(piece.maxNbColumns - 1, 2));
            EXPECT_GE(piece.area, 2);
            EXPECT_LT(piece.area, MAX_AREA);
            EXPECT_EQ(filledCount(piece), piece.area);
            EXPECT_EQ(static_cast<int64_t>(piece.filledCells().size()), piece.area);
            EXPECT_EQ(connectedFromFirst(piece), piece.area);
            if (rows < 10 && columns < 10) {
                EXPECT_EQ(piece.nbRows * piece.nbColumns, 2);
            }
            if (piece.nbRows * piece.nbColumns == 2) {
                EXPECT_EQ(piece.area, 2);
            }
        }
    }
}

// A 100x12 board allows up to 21 rows, and across 2000 pieces the heights seen range from 1 to 20.
// A 12x12 board allows 3, so a piece is at most 2 high.
TEST(Piece, HeightRangeOnMidSizedBoards) {
    int64_t seed = 99;
    std::map<int64_t, int> heights;
    for (int i = 0; i < 2000; ++i) {
        Piece piece;
        piece.newPiece(100, 12, seed);
        ++heights[piece.nbRows];
    }
    EXPECT_EQ(heights.begin()->first, 1);
    EXPECT_EQ(heights.rbegin()->first, 20);
    seed = 99;
    for (int i = 0; i < 500; ++i) {
        Piece piece;
        piece.newPiece(12, 12, seed);
        EXPECT_LE(piece.nbRows, 2);
    }
}

// The counter counts draws because each draw adds one: 4 draws for the small board and 6 for the
// medium one.
TEST(Piece, SkipsDrawsWithOnePossibleOutcome) {
    // Under 5 rows and columns: single-cell decision, start in the long dimension, two fills.
    int64_t seed = 1000;
    Piece small;
    small.newPiece(4, 4, seed);
    EXPECT_EQ(seed, 1004);
    // 5 to 9 rows and columns add the two size draws.
    seed = 1000;
    Piece medium;
    medium.newPiece(7, 7, seed);
    EXPECT_EQ(seed, 1006);
}

// Two counters with the same start give identical pieces and end equal, even when they wrap past
// INT64_MAX. Starts of 1 and 2 must differ somewhere over 20 pieces.
TEST(Piece, SameSeedSamePieces) {
    for (const int64_t start : {int64_t{0}, int64_t{-7}, INT64_MAX - 3}) {
        int64_t a = start;
        int64_t b = start;
        for (int turn = 0; turn < 200; ++turn) {
            Piece first;
            Piece second;
            first.newPiece(60, 80, a);
            second.newPiece(60, 80, b);
            ASSERT_EQ(first.toStr(), second.toStr());
        }
        EXPECT_EQ(a, b);
    }
    int64_t c = 1;
    int64_t d = 2;
    std::string fromC;
    std::string fromD;
    for (int turn = 0; turn < 20; ++turn) {
        Piece piece;
        piece.newPiece(60, 80, c);
        fromC += piece.toStr();
        piece.newPiece(60, 80, d);
        fromD += piece.toStr();
    }
    EXPECT_NE(fromC, fromD);
}

// The walk returns 0 here. Different end cells show that only one end was filled.
TEST(Piece, WalkFillsAroundTheStartWithoutFillingIt) {
    // On a 1x3 strip the walk from the middle first fills one end; the start cell is filled only
    // because the walk comes back to it from there.
    Piece piece = Piece::fromRows({"..."});
    int64_t seed = 3;
    piece.area = 2;
    EXPECT_EQ(piece.fillPiece(2, 0, 1, seed), 0);
    EXPECT_EQ(seed, 5);  // one draw per filled cell, even with a single candidate
    EXPECT_EQ(filledCount(piece), 2);
    EXPECT_EQ(piece.cell(0, 1), PIECE_CHAR);
    EXPECT_NE(piece.cell(0, 0), piece.cell(0, 2));
}

// The header gives the width before the height, so 3 columns and 2 rows read "Piece 3 2:".
TEST(Piece, RendersThePieceBlock) {
    const Piece piece = Piece::fromRows({"OO.", ".O."});
    EXPECT_EQ(piece.toStr(), "Piece 3 2:\nOO.\n.O.\n");
}

}  // namespace
