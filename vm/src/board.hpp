// The game master's grid: map loading and validation, the placement rule, placements and scores.
// The board keeps its cells inside its own rendered text (the "Anfield" block sent to the players),
// so rendering a turn costs nothing and a placement rewrites only the cells it touches.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char EMPTY_CHAR = '.';
inline constexpr char PLAYER1_UPPER_CHAR = '@';
inline constexpr char PLAYER1_LOWER_CHAR = 'a';
inline constexpr char PLAYER2_UPPER_CHAR = '$';
inline constexpr char PLAYER2_LOWER_CHAR = 's';
inline constexpr char PIECE_CHAR = 'O';

struct Piece;

// Id 1 is player 2; every other id is player 1.
char upperCharOf(int64_t playerId);
char lowerCharOf(int64_t playerId);

bool isValidElement(char32_t c);

enum class LoadStatus { Loaded, InvalidMap, ReadFailed };

class Board {
  public:
    // Reads the file at mapPath and loads it. On ReadFailed, *readError holds the system's text
    // ("open <path>: <reason>" or "read <path>: <reason>"); the caller reports it.
    LoadStatus init(const std::string& mapPath, std::string* readError);
    // Replaces the contents by the map in rawMap; false for an invalid map.
    bool set(std::string_view rawMap);

    int64_t nbRows() const { return nbRows_; }
    int64_t nbColumns() const { return nbColumns_; }
    char cell(int64_t row, int64_t column) const { return text_[cellOffset(row, column)]; }

    // The board block of the turn protocol. The view stays valid until the board changes size.
    std::string_view toStr() const { return std::string_view(text_).substr(blockStart_); }
    void fprint(int fd) const;

    bool checkInsertion(const Piece& piece, int64_t x, int64_t y, int64_t playerId) const;
    bool insertPiece(const Piece& piece, int64_t x, int64_t y, int64_t playerId);
    // Number of cells of either character of the player.
    int64_t countCells(int64_t playerId) const;

  private:
    friend class MapLoader;

    size_t cellOffset(int64_t row, int64_t column) const {
        return firstRowOffset_ + static_cast<size_t>(row) * rowStride_ + ROW_LABEL_WIDTH +
               static_cast<size_t>(column);
    }
    void updateLowerChars(int64_t playerId);
    void doInsertion(const Piece& piece, int64_t x, int64_t y, int64_t playerId);

    static constexpr size_t ROW_LABEL_WIDTH = 4;  // "%03d "

    // The board block starts at blockStart_: the header is written last, right in front of the
    // index line, when the number of rows is known.
    std::string text_ = "Anfield 0 0:\n    \n";
    size_t blockStart_ = 0;
    int64_t nbRows_ = 0;
    int64_t nbColumns_ = 0;
    size_t firstRowOffset_ = text_.size();
    size_t rowStride_ = ROW_LABEL_WIDTH + 1;
    // Whether the map gave a player lower-case cells that no sweep has turned upper-case yet.
    // After that first sweep a player's only lower-case cells are those of its last piece.
    std::array<bool, 2> mapLowerCells_ = {false, false};
    std::array<std::vector<size_t>, 2> lastPieceCells_;  // text offsets of each player's last piece
};
