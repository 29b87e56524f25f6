/*
 * Finds the legal placements of the turn's piece and formats an answer. for_each_solution_erased
 * first collects the piece's filled cells into scratch. It then takes one of two searches: a
 * bit-parallel one when the board is exactly its dense rectangle, or a per-origin lookup
 * otherwise. Both hand placements to the visitor in row-major origin order. The scratch vectors
 * are overwritten on each call, so their storage carries over between turns.
 */
#include "solution.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__) && !defined(STAKKO_PORTABLE)
#include <emmintrin.h>
#endif

namespace players {

namespace {

constexpr CellCode OWN = code_of(SquareKind::Own);
constexpr CellCode HEAT = code_of(SquareKind::Heat);

// Reads the dense rows directly, then keeps only the overflow entries outside the dense rectangle,
// so no cell is listed twice.
void collect_filled_cells(const PieceGrid& piece, std::vector<SearchScratch::Offset>& filled) {
    filled.clear();
    const CellCode filled_code = code_of(SquareKind::Filled);
    const CellCode* codes = piece.codes();
    const uint64_t width = piece.width();
    for (uint64_t y = 0; y < piece.dense_rows(); ++y) {
        for (uint64_t x = 0; x < width; ++x) {
            if (codes[y * width + x] == filled_code) {
                filled.push_back({x, y});
            }
        }
    }
    if (piece.has_overflow()) {
        piece.for_each([&](uint64_t x, uint64_t y, const Square& square) {
            if (y >= piece.dense_rows() || x >= width) {
                if (square.kind == SquareKind::Filled) {
                    filled.push_back({x, y});
                }
            }
        });
    }
}

// ---- Any board: origins are the board's entries, checked cell by cell. ----

// The score of the placement at (x, y), or nullopt when it is not legal.
std::optional<uint64_t> score_by_lookup(const Board& board,
                                        const std::vector<SearchScratch::Offset>& filled,
                                        uint64_t x, uint64_t y) {
    uint64_t score = 0;
    bool own_seen = false;
    for (const auto& offset : filled) {
        uint64_t cx = 0;
        uint64_t cy = 0;
        // An offset that overflows 64 bits cannot land on a board cell, so the placement is
        // rejected.
        if (__builtin_add_overflow(x, offset.x, &cx) || __builtin_add_overflow(y, offset.y, &cy)) {
            return std::nullopt;
        }
        const auto square = board.find(cx, cy);
        if (!square) {
            return std::nullopt;
        }
        if (square->kind == SquareKind::Own) {
            if (own_seen) {
                return std::nullopt;
            }
            own_seen = true;
        } else if (square->kind == SquareKind::Heat) {
            score += square->distance;
        } else {
            return std::nullopt;
        }
    }
    if (!own_seen) {
        return std::nullopt;
    }
    return score;
}

void search_by_lookup(const Board& board, SearchScratch& scratch, SolutionVisitor visitor) {
    auto& origins = scratch.origins;
    origins.clear();
    // Only the board's existing entries are tried as origins. Their visiting order is not relied
    // on, because the sort below restores row-major order.
    board.for_each([&](uint64_t x, uint64_t y, const Square&) { origins.push_back({x, y}); });
    std::sort(origins.begin(), origins.end(), [](const CellKey& a, const CellKey& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    for (const CellKey& origin : origins) {
        if (const auto score = score_by_lookup(board, scratch.filled, origin.x, origin.y)) {
            visitor.visit(visitor.context, Solution{origin.x, origin.y, *score});
        }
    }
}

// ---- A board that is exactly its dense rectangle: bit-parallel over 64 origins at a time. ----

// Bit i of each result: cell i is own / cell i may be covered (own or Heat), for 64 codes.
struct PackedCells {
    uint64_t own;
    uint64_t coverable;
};

#if defined(__SSE2__) && !defined(STAKKO_PORTABLE)
// Four 16-byte loads are each compared with OWN and HEAT, and movemask turns them into one bit per
// byte at bit 16*part, giving two 64-bit masks. Needs 64 readable codes, which pack_row
// guarantees.
PackedCells pack_64(const CellCode* codes) {
    const __m128i own = _mm_set1_epi8(static_cast<char>(OWN));
    const __m128i heat = _mm_set1_epi8(static_cast<char>(HEAT));
    PackedCells packed{0, 0};
    for (unsigned part = 0; part < 4; ++part) {
        const __m128i v =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + size_t{16} * part));
        const __m128i is_own = _mm_cmpeq_epi8(v, own);
        const __m128i is_heat = _mm_cmpeq_epi8(v, heat);
        const auto own_bits = static_cast<uint64_t>(_mm_movemask_epi8(is_own));
        const auto ok_bits =
            static_cast<uint64_t>(_mm_movemask_epi8(_mm_or_si128(is_own, is_heat)));
        packed.own |= own_bits << (16 * part);
        packed.coverable |= ok_bits << (16 * part);
    }
    return packed;
}
#else
constexpr uint64_t LOW_BITS = 0x0101010101010101ULL;

// One bit per byte of v (codes below 8): bit i set where byte i is zero.
uint64_t zero_bytes(uint64_t v) {
    // Codes below 8 live in the low three bits, so this OR gathers them into bit 0 of each byte.
    // Inverted, the multiply moves bit 0 of byte i to bit 56+i. Example: only byte 2 zero yields
    // 0b100.
    const uint64_t nonzero = (v | (v >> 1) | (v >> 2)) & LOW_BITS;
    return ((nonzero ^ LOW_BITS) * 0x0102040810204080ULL) >> 56;
}

PackedCells pack_64(const CellCode* codes) {
    PackedCells packed{0, 0};
    for (unsigned part = 0; part < 8; ++part) {
        uint64_t v;
        std::memcpy(&v, codes + size_t{8} * part, sizeof v);
        // XOR with OWN in every byte makes exactly the matching bytes zero.
        const uint64_t own_part = zero_bytes(v ^ (LOW_BITS * OWN));
        const uint64_t heat_part = zero_bytes(v ^ (LOW_BITS * HEAT));
        packed.own |= own_part << (8 * part);
        packed.coverable |= (own_part | heat_part) << (8 * part);
    }
    return packed;
}
#endif

// Packs one board row into bit rows: own cells, and cells that no filled cell may cover
// (anything but own and Heat).
void pack_row(const CellCode* codes, uint64_t width, uint64_t* own, uint64_t* bad) {
    uint64_t x = 0;
    for (; x + 64 <= width; x += 64) {
        const PackedCells packed = pack_64(codes + x);
        own[x / 64] = packed.own;
        bad[x / 64] = ~packed.coverable;
    }
    if (x < width) {
        // The last, partial word: padded with codes that are neither own nor Heat.
        CellCode tail[64];
        // Origins stop at width - reach_x, so no legal placement covers these padded cells; the
        // padding only keeps their bits defined.
        std::memset(tail, NO_CELL, sizeof tail);
        std::memcpy(tail, codes + x, width - x);
        const PackedCells packed = pack_64(tail);
        own[x / 64] = packed.own;
        bad[x / 64] = ~packed.coverable;
    }
}

// Adds one filled cell's view of a row of origins: for origin word j, the 64 cells that the
// filled cell covers, starting `shift` bits into word j of the board's bit rows `own` and `bad`.
// once/twice count own cells covered (one, more than one); rejected marks any other cell.
void add_filled_cell(const uint64_t* own, const uint64_t* bad, unsigned shift, size_t words,
                     uint64_t* once, uint64_t* twice, uint64_t* rejected) {
    // Aligned words need no merging, and the general branch would shift own[j + 1] left by 64,
    // which is undefined for uint64_t.
    if (shift == 0) {
        for (size_t j = 0; j < words; ++j) {
            rejected[j] |= bad[j];
            twice[j] |= once[j] & own[j];
            once[j] |= own[j];
        }
        return;
    }
    const unsigned back = 64 - shift;
    for (size_t j = 0; j < words; ++j) {
        // Bit i of own_here is board column 64*j + shift + i of this row. With shift 3, bit 0
        // comes from bit 3 of own[j].
        const uint64_t own_here = (own[j] >> shift) | (own[j + 1] << back);
        rejected[j] |= (bad[j] >> shift) | (bad[j + 1] << back);
        // twice is updated before once, so it marks origins where an earlier filled cell already
        // covered an own cell.
        twice[j] |= once[j] & own_here;
        once[j] |= own_here;
    }
}

uint64_t score_dense(const Board& board, const std::vector<SearchScratch::Offset>& filled,
                     uint64_t x, uint64_t y) {
    const uint64_t width = board.width();
    const CellCode* codes = board.codes();
    uint64_t score = 0;
    for (const auto& offset : filled) {
        // Only legal origins reach here, so index stays inside the board and each covered cell is
        // own or Heat; own cells add nothing.
        const size_t index = (y + offset.y) * width + x + offset.x;
        if (codes[index] == HEAT) {
            score += board.distance_at(index);
        }
    }
    return score;
}

void search_dense(const Board& board, SearchScratch& scratch, SolutionVisitor visitor) {
    const auto& filled = scratch.filled;
    const uint64_t width = board.width();
    const uint64_t height = board.height();
    uint64_t reach_x = 0;
    uint64_t reach_y = 0;
    for (const auto& offset : filled) {
        reach_x = std::max(reach_x, offset.x);
        reach_y = std::max(reach_y, offset.y);
    }
    // A piece wider or taller than the board has no origin at all.
    if (reach_x >= width || reach_y >= height) {
        return;
    }
    // Example: width 10 with reach_x 2 gives origins 0 to 7, which is 8 columns.
    const uint64_t origin_columns = width - reach_x;
    const uint64_t origin_rows = height - reach_y;

    // Two spare words per row let bits_at read past the last cell without a bounds test.
    const uint64_t stride = (width + 63) / 64 + 2;
    // assign also zeroes the two spare words of each row, so reads past a row's last cell see
    // neither own nor bad bits.
    scratch.own_bits.assign(stride * height, 0);
    scratch.bad_bits.assign(stride * height, 0);
    for (uint64_t y = 0; y < height; ++y) {
        pack_row(board.codes() + y * width, width, scratch.own_bits.data() + y * stride,
                 scratch.bad_bits.data() + y * stride);
    }

    const uint64_t* own = scratch.own_bits.data();
    const uint64_t* bad = scratch.bad_bits.data();
    // One bit per origin column; 70 columns take 2 words.
    const size_t words = (origin_columns + 63) / 64;
    scratch.row_state.resize(3 * words);
    uint64_t* once = scratch.row_state.data();
    uint64_t* twice = once + words;
    uint64_t* rejected = twice + words;
    for (uint64_t y = 0; y < origin_rows; ++y) {
        // once, twice and rejected are contiguous, so one fill clears all three for the new origin
        // row.
        std::fill(once, once + 3 * words, 0);
        for (const auto& offset : filled) {
            // The covered row is y + offset.y, starting at the word that holds column offset.x.
            const size_t start = (y + offset.y) * stride + offset.x / 64;
            add_filled_cell(own + start, bad + start, offset.x % 64, words, once, twice, rejected);
        }
        for (size_t j = 0; j < words; ++j) {
            // An origin is legal when it covers an own cell exactly once and covers nothing
            // rejected.
            uint64_t legal = once[j] & ~twice[j] & ~rejected[j];
            const uint64_t first = 64 * j;
            // Example: with 70 origin columns, word 1 keeps only its low 6 bits, so columns 70 and
            // up are never reported.
            if (origin_columns - first < 64) {
                legal &= (uint64_t{1} << (origin_columns - first)) - 1;
            }
            while (legal != 0) {
                // Taking the lowest set bit first reports columns in ascending order, and legal &=
                // legal - 1 clears that bit.
                const uint64_t x = first + static_cast<uint64_t>(std::countr_zero(legal));
                legal &= legal - 1;
                visitor.visit(visitor.context, Solution{x, y, score_dense(board, filled, x, y)});
            }
        }
    }
}

// 20 digits fit any uint64_t. Digits are gathered least significant first and then written in
// reverse; the do-while makes zero print as "0".
char* write_decimal(uint64_t value, char* out) {
    char digits[20];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) {
        *out++ = digits[--n];
    }
    return out;
}

}  // namespace

void for_each_solution_erased(const Board& board, const PieceGrid& piece, SearchScratch& scratch,
                              SolutionVisitor visitor) {
    collect_filled_cells(piece, scratch.filled);
    // An empty piece or an empty board yields no placement.
    if (scratch.filled.empty() || board.size() == 0) {
        return;
    }
    // The dense search reads codes() as the whole board, so it is taken only when no cell lies
    // outside that rectangle.
    if (board.is_dense_rectangle()) {
        search_dense(board, scratch, visitor);
    } else {
        search_by_lookup(board, scratch, visitor);
    }
}

std::vector<Solution> get_all_solutions(const Board& board, const PieceGrid& piece) {
    SearchScratch scratch;
    std::vector<Solution> solutions;
    for_each_solution(board, piece, scratch,
                      [&](const Solution& solution) { solutions.push_back(solution); });
    return solutions;
}

size_t format_solution(const Solution& solution, char* out) {
    // Example: {12, 7, score} gives "12 7" with length 4; the score is not written.
    char* end = write_decimal(solution.x, out);
    *end++ = ' ';
    end = write_decimal(solution.y, end);
    return static_cast<size_t>(end - out);
}

}  // namespace players
