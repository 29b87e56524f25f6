// The turn's grids: the game board (Board) and the piece (PieceGrid), each a map from (x, y) to
// Square with a width and a height, plus the board's distance map (calculate_heatmap).
// Cells inside the width x height rectangle live in a dense row-major array of one-byte codes
// (the array index is a perfect hash of (x, y)); cells past it go to a small overflow map.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "square.hpp"

namespace players {

class Board;

struct CellKey {
    uint64_t x;
    uint64_t y;
    friend bool operator==(const CellKey&, const CellKey&) = default;
};

struct CellKeyHash {
    size_t operator()(const CellKey& key) const noexcept {
        return static_cast<size_t>(key.x * 0x9E3779B97F4A7C15ULL ^ (key.y + 0x632BE59BD9B4E019ULL));
    }
};

// A growable array that, unlike std::vector, can grow without writing every new entry first:
// the reader and the distance map overwrite whole rows each turn. clear() keeps the capacity.
template <class T>
class FlatBuffer {
  public:
    size_t size() const { return size_; }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    T operator[](size_t i) const { return data_[i]; }
    T& operator[](size_t i) { return data_[i]; }
    void clear() { size_ = 0; }
    // At least `capacity` entries can then be held without moving.
    void reserve(size_t capacity) {
        if (capacity > capacity_) {
            std::unique_ptr<T[]> grown(new T[capacity]);
            std::copy(data_.get(), data_.get() + size_, grown.get());
            data_ = std::move(grown);
            capacity_ = capacity;
        }
    }
    // New entries are left unset: the caller writes them all.
    void resize_for_overwrite(size_t size) {
        if (size > capacity_) {
            reserve(std::max(size, 2 * capacity_));
        }
        size_ = size;
    }
    // New entries are 0.
    void resize_zeroed(size_t size) {
        const size_t kept = std::min(size_, size);
        resize_for_overwrite(size);
        std::fill(data_.get() + kept, data_.get() + size, T{});
    }

  private:
    std::unique_ptr<T[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Storage shared by both grids. The dense part covers whole rows 0 .. dense_rows() - 1 of the
// width x height rectangle; every other entry, inside the rectangle or not, is in the overflow
// map. The reader fills rows in order, so a well-formed message never touches the overflow map.
class CellGrid {
  public:
    uint64_t width() const { return width_; }
    uint64_t height() const { return height_; }

    // Empties the grid and sets its size; allocated storage is kept for the next turn.
    void reset(uint64_t width, uint64_t height);

    // Inserts or replaces the entry at (x, y).
    void insert(uint64_t x, uint64_t y, const Square& square);
    std::optional<Square> find(uint64_t x, uint64_t y) const;
    size_t size() const { return dense_.size() + overflow_.size(); }

    // Inserts codes[i] at (i, y) for every i, as the same number of inserts would.
    void insert_row(uint64_t y, std::span<const CellCode> codes);
    // For a reader inserting a row of `length` cells at (0, y) .. (length - 1, y): when the row
    // completes the next dense row, returns the storage for its first width() codes, which the
    // caller must all write (the cells from width() on it inserts itself). Otherwise nullptr.
    CellCode* dense_row_slot(uint64_t y, uint64_t length);

    // Calls f(x, y, square) for every entry: the dense rows in row-major order, then the
    // overflow entries in no particular order.
    template <class F>
    void for_each(F&& f) const;

    // Dense access for the heat map and the search: the code of (x, y) is codes()[y * width + x]
    // for y < dense_rows(), its distance distance_at(y * width + x).
    uint64_t dense_rows() const { return dense_rows_; }
    const CellCode* codes() const { return dense_.data(); }
    uint32_t distance_at(size_t index) const {
        if (narrow_) {
            return narrow_distances_[index];
        }
        return index < distances_.size() ? distances_[index] : 0;
    }
    bool has_overflow() const { return !overflow_.empty(); }
    // True when the dense rows hold the whole rectangle and nothing lies outside it.
    bool is_dense_rectangle() const { return dense_rows_ == height_ && overflow_.empty(); }

  private:
    friend void calculate_heatmap(Board& board);

    CellCode* append_dense_row();
    void set_dense(size_t index, const Square& square);
    bool overflow_row_complete(uint64_t y) const;
    // Moves 16-bit distances to the 32-bit store, before one of them is changed.
    void widen_distances();
    // Moves overflow entries of the rectangle into the dense rows, a whole row at a time, and
    // returns the first cell of the rectangle (row-major) that is missing, if any.
    std::optional<CellKey> gather_rectangle();

    uint64_t width_ = 0;
    uint64_t height_ = 0;
    uint64_t dense_rows_ = 0;
    FlatBuffer<CellCode> dense_;
    // Distances of the dense cells, same indexing; shorter than dense_ where none were stored.
    FlatBuffer<uint32_t> distances_;
    // Where the distance map found every distance to fit 16 bits (the usual case), it stores
    // them here instead, for every dense cell: half the memory traffic of 32 bits.
    bool narrow_ = false;
    FlatBuffer<uint16_t> narrow_distances_;
    std::unordered_map<CellKey, Square, CellKeyHash> overflow_;
};

// The piece of one turn.
class PieceGrid : public CellGrid {};

// The game board of one turn, as seen by `player` ('@' or '$').
class Board : public CellGrid {
  public:
    char player() const { return player_; }
    void set_player(char player) { player_ = player; }

  private:
    char player_ = PLAYER1_CHAR;
};

// Gives every non-opponent cell of the width x height rectangle its Manhattan distance to the
// nearest opponent cell (a free cell becomes Heat; an own cell or a Heat cell that already holds
// a smaller distance keeps it). A board without opponent cells is left unchanged; a width or
// height of 0 does nothing. A cell of the rectangle missing from the board stops the process.
void calculate_heatmap(Board& board);

template <class F>
void CellGrid::for_each(F&& f) const {
    size_t index = 0;
    for (uint64_t y = 0; y < dense_rows_; ++y) {
        for (uint64_t x = 0; x < width_; ++x, ++index) {
            const SquareKind kind = kind_of(dense_[index]);
            const bool has_distance = kind == SquareKind::Own || kind == SquareKind::Heat;
            f(x, y, Square{kind, has_distance ? distance_at(index) : 0});
        }
    }
    for (const auto& [key, square] : overflow_) {
        f(key.x, key.y, square);
    }
}

}  // namespace players
