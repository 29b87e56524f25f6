#include "board.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "square.hpp"

#if defined(__SSE2__) && !defined(STAKKO_PORTABLE)
#include <emmintrin.h>
#endif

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

void CellGrid::reset(uint64_t width, uint64_t height) {
    width_ = width;
    height_ = height;
    dense_rows_ = 0;
    dense_.clear();
    distances_.clear();
    narrow_ = false;
    narrow_distances_.clear();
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
    CellCode* slot = dense_row_slot(y, n);
    if (slot != nullptr) {
        std::copy(codes.begin(), codes.begin() + static_cast<ptrdiff_t>(width_), slot);
    }
    for (uint64_t x = slot != nullptr ? width_ : 0; x < n; ++x) {
        insert(x, y, Square{kind_of(codes[x]), 0});
    }
}

CellCode* CellGrid::dense_row_slot(uint64_t y, uint64_t length) {
    if (y != dense_rows_ || y >= height_ || length < width_) {
        return nullptr;
    }
    if (!overflow_.empty()) {
        for (uint64_t x = 0; x < width_; ++x) {
            overflow_.erase(CellKey{x, y});
        }
    }
    return append_dense_row();
}

CellCode* CellGrid::append_dense_row() {
    const size_t start = dense_.size();
    if (dense_.size() == 0) {
        dense_.reserve(reserved_cells(width_, height_));
    }
    dense_.resize_for_overwrite(start + width_);
    ++dense_rows_;
    return dense_.data() + start;
}

void CellGrid::widen_distances() {
    distances_.resize_for_overwrite(narrow_distances_.size());
    std::copy(narrow_distances_.data(), narrow_distances_.data() + narrow_distances_.size(),
              distances_.data());
    narrow_ = false;
    narrow_distances_.clear();
}

void CellGrid::set_dense(size_t index, const Square& square) {
    if (narrow_) {
        widen_distances();
    }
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
        std::copy(codes.begin(), codes.end(), append_dense_row());
        for (uint64_t x = 0; x < width_; ++x) {
            set_dense(y * width_ + x, row[x]);
        }
    }
    return std::nullopt;
}

namespace {

// Distances are computed as signed values (in the same storage as the unsigned ones) so that
// minima map onto plain vector instructions. FAR<T> stands for "no opponent cell": FAR + 1 still
// fits, and every true distance is below it when the board's span is.
template <class T>
constexpr T FAR = std::numeric_limits<T>::max() / 2;

template <class T>
bool span_fits(uint64_t width, uint64_t height) {
    const auto limit = static_cast<uint64_t>(FAR<T>);
    return height < limit && width < limit - height;
}

// Scratch bit row, kept from turn to turn.
std::vector<uint64_t>& row_bits() {
    static std::vector<uint64_t> bits;
    return bits;
}

// Row writes go in whole chunks of this many entries and may run past the end of their span
// into entries that are written later; the buffers keep ROW_SLACK spare entries at their end.
constexpr int64_t CHUNK = 16;
constexpr size_t ROW_SLACK = CHUNK;

// out[i] = start + i * STEP for i in [0, n), in whole chunks of T-wide arithmetic, so that a
// chunk is a few vector operations. (Carrying a chunk of values from one chunk to the next is
// miscompiled by GCC 12 at -O3; each chunk is therefore computed from its own base.)
template <int STEP, class T>
void write_ramp(T* out, int64_t n, T start) {
    for (int64_t i = 0; i < n; i += CHUNK) {
        const T base = static_cast<T>(start + static_cast<T>(i) * STEP);
        T* chunk = out + i;
        for (int k = 0; k < CHUNK; ++k) {
            chunk[k] = static_cast<T>(base + k * STEP);
        }
    }
}

// Fills out[a, b) with the distance to the nearer of the opponent cells at `left` and `right`
// (-1 and width stand for none), along the row only.
template <class T>
void fill_gap(T* out, int64_t a, int64_t b, int64_t left, int64_t right, int64_t width) {
    const bool has_left = left >= 0;
    const bool has_right = right < width;
    if (!has_left && !has_right) {
        write_ramp<0>(out + a, b - a, FAR<T>);
        return;
    }
    // Cells before `split` are nearer to the left seed, the others to the right one.
    const int64_t split = !has_right ? b : !has_left ? a : std::min(b, (left + right) / 2 + 1);
    if (split > a) {
        write_ramp<1>(out + a, split - a, static_cast<T>(a - left));
    }
    if (b > split) {
        write_ramp<-1>(out + split, b - split, static_cast<T>(right - split));
    }
}

// Bit x set where codes[x] is an opponent cell; bits past width are clear.
void opponent_bits(const CellCode* codes, int64_t width, uint64_t* bits) {
    const CellCode opponent = code_of(SquareKind::Opponent);
    const int64_t words = (width + 63) / 64;
    for (int64_t w = 0; w < words; ++w) {
        const int64_t first = 64 * w;
        const int64_t count = std::min<int64_t>(64, width - first);
        uint64_t word = 0;
#if defined(__SSE2__) && !defined(STAKKO_PORTABLE)
        if (count == 64) {
            const __m128i pattern = _mm_set1_epi8(static_cast<char>(opponent));
            for (int part = 0; part < 4; ++part) {
                const __m128i v = _mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(codes + first + size_t{16} * part));
                const auto mask =
                    static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, pattern)));
                word |= mask << (16 * part);
            }
            bits[w] = word;
            continue;
        }
#endif
        for (int64_t i = 0; i < count; ++i) {
            word |= uint64_t{codes[first + i] == opponent} << i;
        }
        bits[w] = word;
    }
}

// The first x' >= x whose bit equals `set` (width when there is none).
int64_t next_bit(const uint64_t* bits, int64_t x, int64_t width, bool set) {
    while (x < width) {
        uint64_t word = bits[x / 64];
        if (!set) {
            word = ~word;
        }
        word >>= x % 64;
        if (word != 0) {
            return std::min(width, x + std::countr_zero(word));
        }
        x = (x / 64 + 1) * 64;
    }
    return width;
}

// Each cell's distance to the nearest opponent cell of its own row (FAR when there is none):
// zero on runs of opponent cells, linear ramps on the gaps between them. `bits` is scratch
// space for (width + 63) / 64 words.
template <class T>
void distances_within_row(const CellCode* codes, T* out, int64_t width, uint64_t* bits) {
    opponent_bits(codes, width, bits);
    int64_t left = -1;
    int64_t x = 0;
    while (x < width) {
        const int64_t run_start = next_bit(bits, x, width, true);
        fill_gap(out, x, run_start, left, run_start, width);
        if (run_start == width) {
            return;
        }
        const int64_t run_end = next_bit(bits, run_start, width, false);
        write_ramp<0>(out + run_start, run_end - run_start, T{0});
        left = run_end - 1;
        x = run_end;
    }
}

template <class T>
void relax_from(const T* neighbour, T* row, int64_t width) {
    for (int64_t x = 0; x < width; ++x) {
        row[x] = std::min(row[x], static_cast<T>(neighbour[x] + 1));
    }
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

// Manhattan distance to the nearest opponent cell, for every cell. The distance splits into a
// step along the row and one along the column: first the nearest opponent within each row,
// then the best of those over all rows, by one pass down and one pass up the columns. Free
// cells become Heat on the way (while their row is at hand).
template <class T>
void manhattan_distances(CellCode* codes, T* out, int64_t width, int64_t height) {
    std::vector<uint64_t>& bits = row_bits();
    bits.resize(static_cast<size_t>((width + 63) / 64));
    for (int64_t y = 0; y < height; ++y) {
        distances_within_row(codes + y * width, out + y * width, width, bits.data());
        mark_reached(codes + y * width, static_cast<size_t>(width));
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
    if (!span_fits<int32_t>(width, height)) {
        stop("Error: the board is too large for its distances");
    }
    const auto w = static_cast<int64_t>(width);
    const auto h = static_cast<int64_t>(height);
    if (board.distances_.size() == 0 && span_fits<int16_t>(width, height)) {
        // Nothing stored before, and every distance fits 16 bits. Signed and unsigned views of
        // the same storage may alias.
        board.narrow_distances_.reserve(count + ROW_SLACK);
        board.narrow_distances_.resize_for_overwrite(count);
        board.narrow_ = true;
        manhattan_distances(codes, reinterpret_cast<int16_t*>(board.narrow_distances_.data()), w,
                            h);
        return;
    }
    FlatBuffer<uint32_t>& distances = board.distances_;
    if (distances.size() == 0) {
        distances.reserve(count + ROW_SLACK);
        distances.resize_for_overwrite(count);
        manhattan_distances(codes, reinterpret_cast<int32_t*>(distances.data()), w, h);
        return;
    }
    // Distances stored before are kept where they are smaller. The codes still tell the kinds
    // as they were: Heat cells keep the smaller distance, own cells too unless they had none.
    std::vector<CellCode> kinds_before(codes, codes + count);
    std::vector<int32_t> fresh(count + ROW_SLACK);
    manhattan_distances(codes, fresh.data(), w, h);
    distances.resize_zeroed(count);
    for (size_t i = 0; i < count; ++i) {
        const SquareKind kind = kind_of(kinds_before[i]);
        if (kind == SquareKind::Opponent) {
            distances[i] = 0;
            continue;
        }
        const uint32_t old = distances[i];
        const auto now = static_cast<uint32_t>(fresh[i]);
        const bool keeps_old = kind == SquareKind::Heat || (kind == SquareKind::Own && old != 0);
        distances[i] = keeps_old ? std::min(old, now) : now;
    }
}

}  // namespace players
