#include "board.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "fatal.hpp"

namespace players {

namespace {

// Upper bound of the dense storage reserved from a size header before its rows have arrived:
// untouched reserved memory costs nothing, but a header is not trusted with more than this.
constexpr uint64_t MAX_RESERVED_CELLS = uint64_t{1} << 28;

// "No opponent cell seen yet" in the distance pass; INF + 1 still fits, so adding never wraps.
constexpr uint32_t INF = std::numeric_limits<uint32_t>::max() - 1;

bool has_distance(SquareKind kind) {
    return kind == SquareKind::Own || kind == SquareKind::Heat;
}

uint64_t reserved_cells(uint64_t width, uint64_t height) {
    uint64_t cells = 0;
    if (__builtin_mul_overflow(width, height, &cells)) {
        return MAX_RESERVED_CELLS;
    }
    return std::min(cells, MAX_RESERVED_CELLS);
}

}  // namespace

void CellGrid::reset(uint64_t width, uint64_t height) {
    width_ = width;
    height_ = height;
    dense_rows_ = 0;
    dense_.clear();
    distances_.clear();
    overflow_.clear();
}

void CellGrid::insert(uint64_t x, uint64_t y, const Square& square) {
    if (y < dense_rows_ && x < width_) {
        set_dense(y * width_ + x, square);
    } else {
        overflow_.insert_or_assign(CellKey{x, y}, square);
    }
}

std::optional<Square> CellGrid::find(uint64_t x, uint64_t y) const {
    if (y < dense_rows_ && x < width_) {
        const size_t index = y * width_ + x;
        const SquareKind kind = kind_of(dense_[index]);
        return Square{kind, has_distance(kind) ? distance_at(index) : 0};
    }
    if (overflow_.empty()) {
        return std::nullopt;
    }
    const auto it = overflow_.find(CellKey{x, y});
    if (it == overflow_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void CellGrid::insert_row(uint64_t y, std::span<const CellCode> codes) {
    const uint64_t n = codes.size();
    if (y != dense_rows_ || y >= height_ || n < width_) {
        for (uint64_t x = 0; x < n; ++x) {
            insert(x, y, Square{kind_of(codes[x]), 0});
        }
        return;
    }
    if (!overflow_.empty()) {
        for (uint64_t x = 0; x < width_; ++x) {
            overflow_.erase(CellKey{x, y});
        }
    }
    append_dense_row(codes.data());
    for (uint64_t x = width_; x < n; ++x) {
        overflow_.insert_or_assign(CellKey{x, y}, Square{kind_of(codes[x]), 0});
    }
}

void CellGrid::append_dense_row(const CellCode* codes) {
    const size_t needed = dense_.size() + width_;
    if (dense_.capacity() < needed) {
        dense_.reserve(
            std::max<size_t>({needed, reserved_cells(width_, height_), 2 * dense_.capacity()}));
    }
    dense_.insert(dense_.end(), codes, codes + width_);
    ++dense_rows_;
}

void CellGrid::set_dense(size_t index, const Square& square) {
    dense_[index] = code_of(square.kind);
    const uint64_t distance = has_distance(square.kind) ? square.distance : 0;
    if (distance > INF) {
        stop("Error: distance out of range");
    }
    if (distance != 0 && distances_.size() <= index) {
        distances_.resize(dense_.size(), 0);
    }
    if (index < distances_.size()) {
        distances_[index] = static_cast<uint32_t>(distance);
    }
}

bool CellGrid::overflow_row_complete(uint64_t y) const {
    for (uint64_t x = 0; x < width_; ++x) {
        if (!overflow_.contains(CellKey{x, y})) {
            return false;
        }
    }
    return true;
}

std::optional<CellKey> CellGrid::gather_rectangle() {
    if (width_ == 0) {
        return std::nullopt;
    }
    std::vector<Square> row;
    while (dense_rows_ < height_) {
        const uint64_t y = dense_rows_;
        for (uint64_t x = 0; x < width_; ++x) {
            const auto it = overflow_.find(CellKey{x, y});
            if (it == overflow_.end()) {
                return CellKey{x, y};
            }
        }
        // Only reached for grids built cell by cell (never by the reader's rows).
        row.clear();
        std::vector<CellCode> codes;
        for (uint64_t x = 0; x < width_; ++x) {
            const auto it = overflow_.find(CellKey{x, y});
            row.push_back(it->second);
            codes.push_back(code_of(it->second.kind));
            overflow_.erase(it);
        }
        append_dense_row(codes.data());
        for (uint64_t x = 0; x < width_; ++x) {
            set_dense(y * width_ + x, row[x]);
        }
    }
    return std::nullopt;
}

namespace {

// Distances along columns from the opponent cells above (or on) each cell.
void distances_from_above(const CellCode* codes, uint32_t* out, size_t width, size_t height) {
    const CellCode opponent = code_of(SquareKind::Opponent);
    for (size_t x = 0; x < width; ++x) {
        out[x] = codes[x] == opponent ? 0 : INF;
    }
    for (size_t y = 1; y < height; ++y) {
        const CellCode* row_codes = codes + y * width;
        const uint32_t* above = out + (y - 1) * width;
        uint32_t* row = out + y * width;
        for (size_t x = 0; x < width; ++x) {
            row[x] = row_codes[x] == opponent ? 0 : std::min(INF, above[x] + 1);
        }
    }
}

// One row's distances from its own column distances: d[x] = min over j of d[j] + |x - j|.
void spread_along_row(uint32_t* row, size_t width) {
    uint32_t best = row[0];
    for (size_t x = 1; x < width; ++x) {
        best = std::min(row[x], best + 1);
        row[x] = best;
    }
    best = row[width - 1];
    for (size_t x = width - 1; x-- > 0;) {
        best = std::min(row[x], best + 1);
        row[x] = best;
    }
}

// Two sweeps: down the columns, then up the rows, where each row takes the finished row below
// into account and is then spread along itself. A value taken from the finished row below is
// never smaller than the true distance, and the cell right below a cell lies on a shortest path
// to every opponent cell further down, so each row comes out exact.
void manhattan_distances(const CellCode* codes, uint32_t* out, size_t width, size_t height) {
    distances_from_above(codes, out, width, height);
    for (size_t y = height; y-- > 0;) {
        uint32_t* row = out + y * width;
        if (y + 1 < height) {
            const uint32_t* below = row + width;
            for (size_t x = 0; x < width; ++x) {
                row[x] = std::min(row[x], below[x] + 1);
            }
        }
        spread_along_row(row, width);
    }
}

bool has_opponent(const CellCode* codes, size_t count) {
    const CellCode opponent = code_of(SquareKind::Opponent);
    return std::find(codes, codes + count, opponent) != codes + count;
}

// Free cells (and piece cells, which a board should not hold) become Heat.
void mark_reached(CellCode* codes, size_t count) {
    const CellCode empty = code_of(SquareKind::Empty);
    const CellCode filled = code_of(SquareKind::Filled);
    const CellCode heat = code_of(SquareKind::Heat);
    for (size_t i = 0; i < count; ++i) {
        const CellCode c = codes[i];
        codes[i] = (c == empty || c == filled) ? heat : c;
    }
}

[[noreturn]] void stop_missing_cell(const CellKey& key) {
    stop("Error: the board has no cell at column " + std::to_string(key.x) + ", row " +
         std::to_string(key.y));
}

}  // namespace

void calculate_heatmap(Board& board) {
    const uint64_t width = board.width_;
    const uint64_t height = board.height_;
    if (width == 0 || height == 0) {
        return;
    }
    if (const auto missing = board.gather_rectangle()) {
        stop_missing_cell(*missing);
    }
    const size_t count = width * height;  // the cells are all present, so this fits
    CellCode* codes = board.dense_.data();
    if (!has_opponent(codes, count)) {
        return;
    }
    if (width - 1 > INF - 1 - (height - 1)) {
        stop("Error: the board is too large for its distances");
    }
    std::vector<uint32_t>& distances = board.distances_;
    if (distances.empty()) {
        // Nothing stored before: the new distances are the result.
        distances.resize(count);
        manhattan_distances(codes, distances.data(), width, height);
        mark_reached(codes, count);
        return;
    }
    // Distances stored before are kept where they are smaller.
    std::vector<uint32_t> fresh(count);
    manhattan_distances(codes, fresh.data(), width, height);
    distances.resize(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const SquareKind kind = kind_of(codes[i]);
        if (kind == SquareKind::Opponent) {
            continue;
        }
        const uint32_t old = distances[i];
        const bool keeps_old = kind == SquareKind::Heat || (kind == SquareKind::Own && old != 0);
        distances[i] = keeps_old ? std::min(old, fresh[i]) : fresh[i];
    }
    mark_reached(codes, count);
}

}  // namespace players
