#include "board.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "fatal.hpp"

namespace players {

namespace {

// Upper bound of the dense storage reserved from a size header before its rows have arrived:
// untouched reserved memory costs nothing, but a header is not trusted with more than this.
constexpr uint64_t MAX_RESERVED_CELLS = uint64_t{1} << 28;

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

void DistanceBuffer::resize_for_overwrite(size_t size) {
    if (size > capacity_) {
        std::unique_ptr<uint32_t[]> grown(new uint32_t[size]);
        std::copy(data_.get(), data_.get() + size_, grown.get());
        data_ = std::move(grown);
        capacity_ = size;
    }
    size_ = size;
}

void DistanceBuffer::resize_zeroed(size_t size) {
    const size_t old_size = std::min(size_, size);
    resize_for_overwrite(size);
    std::fill(data_.get() + old_size, data_.get() + size, 0);
}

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
    if (distance > std::numeric_limits<uint32_t>::max()) {
        stop("Error: distance out of range");
    }
    if (distance != 0 && distances_.size() <= index) {
        distances_.resize_zeroed(dense_.size());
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

// Distances are computed as signed 32-bit values (the same storage as the unsigned ones) so
// that minima map onto plain vector instructions; every value stays below SPAN_LIMIT.
constexpr int32_t FAR = std::numeric_limits<int32_t>::max() / 2;
constexpr uint64_t SPAN_LIMIT = FAR;

// Fills out[a, b) with the distance to the nearer of the opponent cells at `left` and `right`
// (either may be absent), along the row only.
void fill_gap(int32_t* out, int64_t a, int64_t b, std::optional<int64_t> left,
              std::optional<int64_t> right) {
    if (!left && !right) {
        std::fill(out + a, out + b, FAR);
        return;
    }
    // Cells up to `split` are nearer to the left seed, the others to the right one.
    int64_t split = b;
    if (left && right) {
        split = std::min(b, (*left + *right) / 2 + 1);
    } else if (right) {
        split = a;
    }
    if (left) {
        const auto base = static_cast<int32_t>(*left);
        for (int64_t x = a; x < split; ++x) {
            out[x] = static_cast<int32_t>(x) - base;
        }
    }
    if (right) {
        const auto base = static_cast<int32_t>(*right);
        for (int64_t x = split; x < b; ++x) {
            out[x] = base - static_cast<int32_t>(x);
        }
    }
}

// First index at or after x whose code differs from `code` (or width).
int64_t end_of_run(const CellCode* codes, int64_t x, int64_t width, CellCode code) {
    uint64_t pattern;
    std::memset(&pattern, code, sizeof pattern);
    while (x + 8 <= width) {
        uint64_t word;
        std::memcpy(&word, codes + x, sizeof word);
        if (word != pattern) {
            break;
        }
        x += 8;
    }
    while (x < width && codes[x] == code) {
        ++x;
    }
    return x;
}

// Each cell's distance to the nearest opponent cell of its own row (FAR when there is none).
// Runs of opponent cells are found with memchr, and the gaps between them are linear ramps.
void distances_within_row(const CellCode* codes, int32_t* out, int64_t width) {
    const CellCode opponent = code_of(SquareKind::Opponent);
    std::optional<int64_t> left;
    int64_t x = 0;
    while (x < width) {
        const void* hit = std::memchr(codes + x, opponent, static_cast<size_t>(width - x));
        const int64_t run_start =
            hit != nullptr ? static_cast<const CellCode*>(hit) - codes : width;
        fill_gap(out, x, run_start, left,
                 run_start < width ? std::optional<int64_t>(run_start) : std::nullopt);
        if (run_start == width) {
            return;
        }
        const int64_t run_end = end_of_run(codes, run_start, width, opponent);
        std::fill(out + run_start, out + run_end, 0);
        left = run_end - 1;
        x = run_end;
    }
}

void relax_from(const int32_t* neighbour, int32_t* row, int64_t width) {
    for (int64_t x = 0; x < width; ++x) {
        row[x] = std::min(row[x], neighbour[x] + 1);
    }
}

// Manhattan distance to the nearest opponent cell, for every cell. The distance splits into a
// step along the row and one along the column: first the nearest opponent within each row,
// then the best of those over all rows, by one pass down and one pass up the columns.
void manhattan_distances(const CellCode* codes, int32_t* out, int64_t width, int64_t height) {
    for (int64_t y = 0; y < height; ++y) {
        distances_within_row(codes + y * width, out + y * width, width);
        if (y > 0) {
            relax_from(out + (y - 1) * width, out + y * width, width);
        }
    }
    for (int64_t y = height - 1; y-- > 0;) {
        relax_from(out + (y + 1) * width, out + y * width, width);
    }
}

bool has_opponent(const CellCode* codes, size_t count) {
    return std::memchr(codes, code_of(SquareKind::Opponent), count) != nullptr;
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
    if (width >= SPAN_LIMIT - height) {
        stop("Error: the board is too large for its distances");
    }
    const auto w = static_cast<int64_t>(width);
    const auto h = static_cast<int64_t>(height);
    DistanceBuffer& distances = board.distances_;
    if (distances.size() == 0) {
        // Nothing stored before: the new distances are the result. Signed and unsigned 32-bit
        // views of the same storage may alias.
        distances.resize_for_overwrite(count);
        manhattan_distances(codes, reinterpret_cast<int32_t*>(distances.data()), w, h);
        mark_reached(codes, count);
        return;
    }
    // Distances stored before are kept where they are smaller.
    std::vector<int32_t> fresh(count);
    manhattan_distances(codes, fresh.data(), w, h);
    distances.resize_zeroed(count);
    for (size_t i = 0; i < count; ++i) {
        const SquareKind kind = kind_of(codes[i]);
        if (kind == SquareKind::Opponent) {
            distances[i] = 0;
            continue;
        }
        const uint32_t old = distances[i];
        const auto now = static_cast<uint32_t>(fresh[i]);
        const bool keeps_old = kind == SquareKind::Heat || (kind == SquareKind::Own && old != 0);
        distances[i] = keeps_old ? std::min(old, now) : now;
    }
    mark_reached(codes, count);
}

}  // namespace players
