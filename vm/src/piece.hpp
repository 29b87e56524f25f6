// The random pieces. A piece is a small rectangle sized from the board with 2 to 12 filled cells
// laid by a random walk; every draw re-seeds the generator from a running counter, so a seed and
// a board size fix the whole sequence of pieces whatever the players answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int64_t MAX_AREA = 13;

// Draws an evenly spread value in [min, max), or returns min when min == max (no draw).
// Each draw re-seeds the generator with currSeed and advances currSeed by one, wrapping around.
int64_t IntBetween(int64_t& currSeed, int64_t min, int64_t max);

// A candidate cell of the walk: x counts rows, y counts columns.
struct Position {
    int64_t x = 0;
    int64_t y = 0;
};

// A filled cell in placement terms: its row and column inside the piece.
struct FilledCell {
    int64_t row = 0;
    int64_t column = 0;
};

struct Piece {
    int64_t nbRows = 0;
    int64_t nbColumns = 0;
    int64_t maxNbRows = 0;
    int64_t maxNbColumns = 0;
    int64_t area = 0;

    // Makes a fresh random piece for a board of the given size.
    void newPiece(int64_t boardRows, int64_t boardColumns, int64_t& currSeed);
    // Sets the bounds, the size, the empty cells and `area`.
    void init(int64_t boardRows, int64_t boardColumns, int64_t& currSeed);
    // Fills cells around (x, y) by a random walk; returns the part of `area` left unplaced.
    int64_t fillPiece(int64_t area, int64_t x, int64_t y, int64_t& currSeed);

    // Builds a piece from rows of '.' and 'O' (tests and tools); maxNbRows/maxNbColumns are
    // taken from the given board size.
    static Piece fromRows(const std::vector<std::string_view>& rows, int64_t boardRows = 0,
                          int64_t boardColumns = 0);

    char cell(int64_t row, int64_t column) const { return text_[cellOffset(row, column)]; }
    // Filled cells in row-major order; at most 12 for a generated piece.
    const std::vector<FilledCell>& filledCells() const { return filled_; }

    // The piece block of the turn protocol.
    std::string_view toStr() const { return text_; }
    void fprint(int fd) const;

  private:
    void setSize(int64_t rows, int64_t columns);
    void setCell(int64_t row, int64_t column);
    size_t cellOffset(int64_t row, int64_t column) const {
        return headerSize_ + static_cast<size_t>(row) * static_cast<size_t>(nbColumns + 1) +
               static_cast<size_t>(column);
    }

    // The block text holds the cells, so the piece is rendered as it is filled.
    std::string text_;
    size_t headerSize_ = 0;
    std::vector<FilledCell> filled_;  // kept across turns, so a new piece does not allocate
};

bool isInBoard(int64_t x, int64_t y, const Piece& piece);
