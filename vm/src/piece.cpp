/*
 * Generates the random pieces and builds pieces from text. IntBetween feeds each draw from the
 * running counter currSeed into SplitMix64, and drawBelow turns it into an unbiased value below a
 * bound. newPiece draws the size and area in init, lays out empty cells with setSize, walks from a
 * drawn start cell in fillPiece marking and recording 'O' cells, then sorts that record. fromRows
 * copies the 'O' cells of the given rows without drawing.
 */
#include "piece.hpp"

#include <algorithm>
#include <cassert>

#include "board.hpp"
#include "player.hpp"

namespace {

__extension__ typedef unsigned __int128 Uint128;

// SplitMix64: a full-period generator whose whole state is the 64-bit seed, so re-seeding before
// every draw costs nothing.
uint64_t splitMix64(uint64_t& state) {
    state += 0x9e3779b97f4a7c15ULL;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Evenly spread value in [0, bound) by multiply-and-reject: no modulo bias.
uint64_t drawBelow(uint64_t& state, uint64_t bound) {
    // The high half of draw * bound always lies in [0, bound); the low half flags draws that fall
    // in the biased excess.
    Uint128 product = static_cast<Uint128>(splitMix64(state)) * bound;
    auto low = static_cast<uint64_t>(product);
    if (low < bound) {
        // In unsigned arithmetic 0 - bound is 2^64 - bound, so threshold is 2^64 mod bound, which
        // is 1 for bound 3; it is always below bound, hence the cheap outer test.
        const uint64_t threshold = (0 - bound) % bound;
        while (low < threshold) {
            product = static_cast<Uint128>(splitMix64(state)) * bound;
            low = static_cast<uint64_t>(product);
        }
    }
    return static_cast<uint64_t>(product >> 64);
}

// The eight neighbours of the walk, in the order in which they are offered.
constexpr Position NEIGHBOUR_STEPS[8] = {{1, 0},   {-1, 0}, {0, -1}, {1, 1},
                                         {-1, -1}, {0, 1},  {-1, 1}, {1, -1}};

}  // namespace

// Max is exclusive: (1, 3) yields 1 or 2. The generator runs on a copy of the seed, so currSeed
// moves by exactly one per draw, and the width is taken unsigned so wide ranges cannot overflow.
int64_t IntBetween(int64_t& currSeed, int64_t min, int64_t max) {
    if (min == max) {
        return min;
    }
    uint64_t state = static_cast<uint64_t>(currSeed);
    currSeed = static_cast<int64_t>(static_cast<uint64_t>(currSeed) + 1);  // wraps around
    const uint64_t width = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
    return static_cast<int64_t>(static_cast<uint64_t>(min) + drawBelow(state, width));
}

bool isInBoard(int64_t x, int64_t y, const Piece& piece) {
    return x >= 0 && x < piece.nbRows && y >= 0 && y < piece.nbColumns;
}

// Columns come first in the header: a 2-row, 3-column piece renders as "Piece 3 2:" followed by
// two lines of "...".
void Piece::setSize(int64_t rows, int64_t columns) {
    nbRows = rows;
    nbColumns = columns;
    text_.assign("Piece ");
    appendDecimal(text_, columns);
    text_ += ' ';
    appendDecimal(text_, rows);
    text_ += ":\n";
    headerSize_ = text_.size();
    const size_t rowSize = static_cast<size_t>(columns) + 1;
    text_.resize(headerSize_ + rowSize * static_cast<size_t>(rows), EMPTY_CHAR);
    for (size_t r = 1; r <= static_cast<size_t>(rows); ++r) {
        text_[headerSize_ + r * rowSize - 1] = '\n';
    }
    filled_.clear();
}

void Piece::setCell(int64_t row, int64_t column) {
    text_[cellOffset(row, column)] = PIECE_CHAR;
}

// On a 20-row board maxNbRows is 5 and the row count is drawn from 1 to 4; below 5 rows the range
// is empty and 1 comes back without a draw. A 1x1 size is widened so that two cells fit.
void Piece::init(int64_t boardRows, int64_t boardColumns, int64_t& currSeed) {
    maxNbRows = boardRows / 5 + 1;
    maxNbColumns = boardColumns / 5 + 1;
    int64_t rows = IntBetween(currSeed, 1, maxNbRows);
    int64_t columns = IntBetween(currSeed, 1, maxNbColumns);
    if (rows == 1 && columns == 1) {
        if (IntBetween(currSeed, 0, 2) == 0) {
            rows = 2;
        } else {
            columns = 2;
        }
    }
    setSize(rows, columns);
    const int64_t gridArea = rows * columns;
    const int64_t maxArea = gridArea < MAX_AREA ? gridArea : MAX_AREA;
    // Drawn from [2, min(rows*columns, 13)), so at most 12; for a 1x2 piece the range is empty and
    // the area is 2.
    area = IntBetween(currSeed, 2, maxArea);
}

void Piece::newPiece(int64_t boardRows, int64_t boardColumns, int64_t& currSeed) {
    init(boardRows, boardColumns, currSeed);
    const int64_t startX = IntBetween(currSeed, 0, nbRows - 1);
    const int64_t startY = IntBetween(currSeed, 0, nbColumns - 1);
    fillPiece(area, startX, startY, currSeed);
    // Placements visit the filled cells in row-major order.
    std::sort(filled_.begin(), filled_.end(), [](const FilledCell& a, const FilledCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
}

// Each step fills a random empty neighbour and recurses from it; if that branch dead-ends with
// cells still owed, the loop retries from this cell, so the walk backtracks, never deeper than the
// area.
int64_t Piece::fillPiece(int64_t remaining, int64_t x, int64_t y, int64_t& currSeed) {
    while (remaining != 0) {
        Position candidates[8];
        int64_t count = 0;
        for (const Position& step : NEIGHBOUR_STEPS) {
            const Position next{x + step.x, y + step.y};
            if (isInBoard(next.x, next.y, *this) && cell(next.x, next.y) == EMPTY_CHAR) {
                candidates[count++] = next;
            }
        }
        if (count == 0) {
            return remaining;
        }
        const Position chosen = candidates[IntBetween(currSeed, 0, count)];
        setCell(chosen.x, chosen.y);
        filled_.push_back({chosen.x, chosen.y});
        remaining = fillPiece(remaining - 1, chosen.x, chosen.y, currSeed);
    }
    return 0;
}

// The width comes from the first row and every row must match it; the area is the number of 'O'
// cells.
Piece Piece::fromRows(const std::vector<std::string_view>& rows, int64_t boardRows,
                      int64_t boardColumns) {
    Piece piece;
    piece.maxNbRows = boardRows / 5 + 1;
    piece.maxNbColumns = boardColumns / 5 + 1;
    const int64_t columns = rows.size() == 0 ? 0 : static_cast<int64_t>(rows.front().size());
    piece.setSize(static_cast<int64_t>(rows.size()), columns);
    int64_t r = 0;
    for (std::string_view row : rows) {
        assert(static_cast<int64_t>(row.size()) == columns);
        for (int64_t c = 0; c < columns; ++c) {
            if (row[static_cast<size_t>(c)] == PIECE_CHAR) {
                piece.setCell(r, c);
                piece.filled_.push_back({r, c});
            }
        }
        ++r;
    }
    piece.area = static_cast<int64_t>(piece.filled_.size());
    return piece;
}

void Piece::fprint(int fd) const {
    writeAll(fd, text_);
}
