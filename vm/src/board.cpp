/*
 * Holds the board as one text block: a header line, a line of column digits, then one labelled
 * line per row. Cells live at byte offsets within that text. MapLoader streams a map into the
 * block, and Board::init or Board::set install the result. checkInsertion tests a move and
 * doInsertion writes it. Each player's newest piece stays in lower-case letters until
 * updateLowerChars, at the start of that player's next insertion, turns them upper case.
 * countCells counts both cases.
 */
#include "board.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "piece.hpp"
#include "player.hpp"

namespace {

// Room kept in front of the index line for the header, whose row count is known only at the end.
constexpr size_t HEADER_ROOM = 64;

// Bit flags, so the classes of all bytes in a span can be ORed into one set of kinds seen.
enum CellClass : uint8_t {
    INVALID_CELL = 0,
    FREE_CELL = 1,
    PLAYER1_UPPER_CELL = 2,
    PLAYER1_LOWER_CELL = 4,
    PLAYER2_UPPER_CELL = 8,
    PLAYER2_LOWER_CELL = 16,
};

// Every byte not listed stays 0, which is INVALID_CELL, so a single lookup both validates and
// classifies a byte.
constexpr std::array<uint8_t, 256> makeCellClasses() {
    std::array<uint8_t, 256> classes{};
    classes[static_cast<unsigned char>(EMPTY_CHAR)] = FREE_CELL;
    classes[static_cast<unsigned char>(PLAYER1_UPPER_CHAR)] = PLAYER1_UPPER_CELL;
    classes[static_cast<unsigned char>(PLAYER1_LOWER_CHAR)] = PLAYER1_LOWER_CELL;
    classes[static_cast<unsigned char>(PLAYER2_UPPER_CHAR)] = PLAYER2_UPPER_CELL;
    classes[static_cast<unsigned char>(PLAYER2_LOWER_CHAR)] = PLAYER2_LOWER_CELL;
    return classes;
}
constexpr std::array<uint8_t, 256> CELL_CLASSES = makeCellClasses();

constexpr size_t READ_CHUNK = size_t{1} << 20;

// Player id 1 uses slot 1 of the per-player arrays; every other id uses slot 0.
int playerIndex(int64_t playerId) {
    return playerId == 1 ? 1 : 0;
}

}  // namespace

// An id of 1 selects the PLAYER2 letters and any other id the PLAYER1 letters; lowerCharOf follows
// the same rule.
char upperCharOf(int64_t playerId) {
    return playerId == 1 ? PLAYER2_UPPER_CHAR : PLAYER1_UPPER_CHAR;
}

char lowerCharOf(int64_t playerId) {
    return playerId == 1 ? PLAYER2_LOWER_CHAR : PLAYER1_LOWER_CHAR;
}

// The bound test comes first, so the table is never indexed past 255.
bool isValidElement(char32_t c) {
    return c < 256 && CELL_CLASSES[static_cast<unsigned char>(c)] != INVALID_CELL;
}

// Streams a map text, chunk by chunk, straight into the board block: each row is validated as
// it is copied, so a map needs one pass and about its own size in memory.
class MapLoader {
  public:
    explicit MapLoader(uint64_t sizeHint) : sizeHint_(sizeHint) {}

    // A line split across chunks works because currentLength_ and firstLine_ carry over to the
    // next call. Once the map is invalid, the rest of the input is ignored.
    bool feed(std::string_view chunk) {
        while (valid_ && !chunk.empty()) {
            const size_t lineEnd = chunk.find('\n');
            appendToLine(chunk.substr(0, lineEnd));
            if (lineEnd == std::string_view::npos) {
                break;
            }
            endLine();
            chunk.remove_prefix(lineEnd + 1);
        }
        return valid_;
    }

    // Completes the load into the board; false (and an empty board) for an invalid map.
    bool finish(Board& board) {
        // A last line without a final line feed is still pending. A text with no line at all also
        // goes through endLine, which fixes the width.
        if (valid_ && (!widthKnown_ || currentLength_ > 0)) {
            endLine();  // the text ended without a final line feed
        }
        if (!valid_) {
            board = Board();
            return false;
        }
        writeHeader();
        board.text_ = std::move(text_);
        board.blockStart_ = blockStart_;
        board.nbRows_ = rows_;
        board.nbColumns_ = width_;
        board.firstRowOffset_ = firstRowOffset_;
        board.rowStride_ = Board::ROW_LABEL_WIDTH + static_cast<size_t>(width_) + 1;
        board.mapLowerCells_[0] = (seen_ & PLAYER1_LOWER_CELL) != 0;
        board.mapLowerCells_[1] = (seen_ & PLAYER2_LOWER_CELL) != 0;
        board.lastPieceCells_[0].clear();
        board.lastPieceCells_[1].clear();
        return true;
    }

  private:
    // Before the width is known, bytes are buffered unchecked, and startRows checks them later.
    // Example: with width 5 and 3 cells already in the row, a 4-byte span fails the length test.
    void appendToLine(std::string_view bytes) {
        if (!widthKnown_) {
            firstLine_.append(bytes);
            return;
        }
        if (bytes.empty()) {
            return;
        }
        if (bytes.size() > static_cast<size_t>(width_ - currentLength_)) {
            valid_ = false;  // longer than the first line
            return;
        }
        if (currentLength_ == 0) {
            appendRowLabel();
        }
        uint8_t allValid = 1;
        uint8_t seen = 0;
        for (const char byte : bytes) {
            const uint8_t cls = CELL_CLASSES[static_cast<unsigned char>(byte)];
            seen |= cls;
            allValid &= static_cast<uint8_t>(cls != INVALID_CELL);
        }
        if (allValid == 0) {
            valid_ = false;
            return;
        }
        seen_ |= seen;
        text_.append(bytes);
        currentLength_ += static_cast<int64_t>(bytes.size());
    }

    void endLine() {
        if (!widthKnown_) {
            startRows();
            // An empty first line fixes the width at 0. After that, any non-empty line exceeds the
            // width and makes the map invalid.
            if (!valid_ || width_ == 0) {
                return;
            }
        }
        // Blank lines are skipped wherever they occur: they add no row and do not break the width
        // rule.
        if (currentLength_ == 0) {
            return;  // empty lines make no row
        }
        if (currentLength_ != width_) {
            valid_ = false;
            return;
        }
        text_.push_back('\n');
        ++rows_;
        currentLength_ = 0;
    }

    // The first line fixes the width: lay out the index line, then take the line as row 0.
    void startRows() {
        widthKnown_ = true;
        width_ = static_cast<int64_t>(firstLine_.size());
        const size_t rowSize = Board::ROW_LABEL_WIDTH + firstLine_.size() + 1;
        // The size hint sets the reservation: a 20-column map in a 630-byte file gives 630 / 21 +
        // 1 = 31 rows.
        const uint64_t rowsHint = sizeHint_ / (firstLine_.size() + 1) + 1;
        text_.reserve(HEADER_ROOM + rowSize + static_cast<size_t>(rowsHint) * rowSize);
        // HEADER_ROOM spaces go first, so writeHeader can fill in the header later without moving
        // the rows.
        text_.assign(HEADER_ROOM, ' ');
        text_.append(Board::ROW_LABEL_WIDTH, ' ');
        for (int64_t column = 0; column < width_; ++column) {
            text_.push_back(static_cast<char>('0' + column % 10));
        }
        text_.push_back('\n');
        firstRowOffset_ = text_.size();
        std::string firstLine;
        firstLine.swap(firstLine_);
        // Row 0 passes the same checks as later rows, and the swap leaves firstLine_ empty.
        appendToLine(firstLine);
    }

    void appendRowLabel() {
        // A label is three digits and a space and wraps after 999, so row 1234 is labelled 234.
        const auto label = static_cast<int>(rows_ % 1000);
        const char digits[Board::ROW_LABEL_WIDTH] = {static_cast<char>('0' + label / 100),
                                                     static_cast<char>('0' + label / 10 % 10),
                                                     static_cast<char>('0' + label % 10), ' '};
        text_.append(digits, Board::ROW_LABEL_WIDTH);
    }

    void writeHeader() {
        std::string header = "Anfield ";
        appendDecimal(header, width_);
        header += ' ';
        appendDecimal(header, rows_);
        header += ":\n";
        // The header ends right before the index line. Example: "Anfield 20 15:" plus its line
        // feed is 15 bytes, so the block starts at 49 and the leading 49 spaces lie outside it.
        blockStart_ = HEADER_ROOM - header.size();
        text_.replace(blockStart_, header.size(), header);
    }

    uint64_t sizeHint_;
    std::string text_;
    std::string firstLine_;
    bool widthKnown_ = false;
    bool valid_ = true;
    uint8_t seen_ = 0;
    int64_t width_ = 0;
    int64_t rows_ = 0;
    int64_t currentLength_ = 0;
    size_t blockStart_ = 0;
    size_t firstRowOffset_ = 0;
};

LoadStatus Board::init(const std::string& mapPath, std::string* readError) {
    const int fd = ::open(mapPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *readError = "open " + mapPath + ": " + std::strerror(errno);
        return LoadStatus::ReadFailed;
    }
    struct stat status {};
    // A non-regular file gives a hint of 0, so only a small reservation is made and the text grows
    // as rows arrive.
    const uint64_t sizeHint = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
                                  ? static_cast<uint64_t>(status.st_size)
                                  : 0;
    MapLoader loader(sizeHint);
    const auto chunk = std::make_unique<char[]>(READ_CHUNK);
    bool valid = true;
    while (valid) {
        const ssize_t got = ::read(fd, chunk.get(), READ_CHUNK);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Failures are reported through readError, which must point to a string whenever open or
        // read can fail.
        if (got < 0) {
            *readError = "read " + mapPath + ": " + std::strerror(errno);
            ::close(fd);
            return LoadStatus::ReadFailed;
        }
        if (got == 0) {
            break;
        }
        // An invalid byte settles the result: the rest of the file need not be read.
        valid = loader.feed(std::string_view(chunk.get(), static_cast<size_t>(got)));
    }
    ::close(fd);
    // An invalid map stops the loop early; finish then reports it and leaves an empty board.
    return loader.finish(*this) ? LoadStatus::Loaded : LoadStatus::InvalidMap;
}

bool Board::set(std::string_view rawMap) {
    MapLoader loader(rawMap.size());
    // The result of feed needs no check, because finish sees the same validity.
    loader.feed(rawMap);
    return loader.finish(*this);
}

void Board::fprint(int fd) const {
    writeAll(fd, toStr());
}

bool Board::checkInsertion(const Piece& piece, int64_t x, int64_t y, int64_t playerId) const {
    const char ownUpper = upperCharOf(playerId);
    const char ownLower = lowerCharOf(playerId);
    // A placement is legal only when exactly one filled cell covers a cell of this player, in
    // either case, and all the others cover empty cells. Example: a three-cell piece over one own
    // cell and two empty ones passes; over two own cells, or none, it fails.
    bool alreadyAttached = false;
    for (const FilledCell& filled : piece.filledCells()) {
        int64_t posX = 0;
        int64_t posY = 0;
        // A sum beyond the 64-bit range lies off the board.
        if (__builtin_add_overflow(x, filled.column, &posX) || posX < 0 || posX >= nbColumns_) {
            return false;
        }
        if (__builtin_add_overflow(y, filled.row, &posY) || posY < 0 || posY >= nbRows_) {
            return false;
        }
        const char covered = text_[cellOffset(posY, posX)];
        if (covered == EMPTY_CHAR) {
            continue;
        }
        if ((covered != ownUpper && covered != ownLower) || alreadyAttached) {
            return false;
        }
        alreadyAttached = true;
    }
    return alreadyAttached;
}

bool Board::insertPiece(const Piece& piece, int64_t x, int64_t y, int64_t playerId) {
    // The previous piece turns upper case before the check, even if this placement then fails.
    updateLowerChars(playerId);
    if (!checkInsertion(piece, x, y, playerId)) {
        return false;
    }
    doInsertion(piece, x, y, playerId);
    return true;
}

void Board::updateLowerChars(int64_t playerId) {
    const int index = playerIndex(playerId);
    const char ownUpper = upperCharOf(playerId);
    const char ownLower = lowerCharOf(playerId);
    if (mapLowerCells_[index]) {
        // Lower-case cells from the map may lie anywhere: sweep once.
        for (size_t offset = firstRowOffset_; offset < text_.size(); ++offset) {
            if (text_[offset] == ownLower) {
                text_[offset] = ownUpper;
            }
        }
        // Cleared so the full sweep runs only on the player's first insertion.
        mapLowerCells_[index] = false;
    }
    for (const size_t offset : lastPieceCells_[index]) {
        text_[offset] = ownUpper;
    }
    lastPieceCells_[index].clear();
}

// Relies on checkInsertion having passed, since offsets are not range-checked here. Each offset is
// recorded so the next updateLowerChars can turn it upper case.
void Board::doInsertion(const Piece& piece, int64_t x, int64_t y, int64_t playerId) {
    const int index = playerIndex(playerId);
    const char ownLower = lowerCharOf(playerId);
    for (const FilledCell& filled : piece.filledCells()) {
        const size_t offset = cellOffset(y + filled.row, x + filled.column);
        text_[offset] = ownLower;
        lastPieceCells_[index].push_back(offset);
    }
}

// Both cases count, so the player's newest piece is included.
int64_t Board::countCells(int64_t playerId) const {
    const char ownUpper = upperCharOf(playerId);
    const char ownLower = lowerCharOf(playerId);
    int64_t count = 0;
    for (int64_t row = 0; row < nbRows_; ++row) {
        const char* cells = text_.data() + cellOffset(row, 0);
        for (int64_t column = 0; column < nbColumns_; ++column) {
            count += static_cast<int64_t>(cells[column] == ownUpper || cells[column] == ownLower);
        }
    }
    return count;
}
