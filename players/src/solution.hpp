// Placements of the turn's piece: which origins are legal, with what score, and their text form.
// A placement is legal when every filled piece cell lies on a board cell, exactly one of them on
// an own cell and all others on free cells that carry a distance; its score is the sum of those
// distances. Origins are never negative. Placements come in row-major order of their origin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "board.hpp"

namespace players {

struct Solution {
    uint64_t x;      // column of the board cell under the piece's cell (0, 0)
    uint64_t y;      // row of that cell
    uint64_t score;  // sum of the distances of the free cells covered
    friend bool operator==(const Solution&, const Solution&) = default;
};

// Working memory of the search, kept from turn to turn so that a turn allocates nothing.
struct SearchScratch {
    struct Offset {
        uint64_t x;
        uint64_t y;
    };
    std::vector<Offset> filled;  // the piece's filled cells
    std::vector<uint64_t> own_bits;
    std::vector<uint64_t> bad_bits;   // cells a filled cell may not cover
    std::vector<uint64_t> row_state;  // per origin row: own cells covered once, twice, rejected
    std::vector<CellKey> origins;     // for boards that are not one dense rectangle
};

// Calls visit(solution) for every legal placement, in row-major order of the origin
// (row ascending, then column). Board and piece are only read.
template <class Visit>
void for_each_solution(const Board& board, const PieceGrid& piece, SearchScratch& scratch,
                       Visit&& visit);

// Every legal placement, in row-major order of the origin.
std::vector<Solution> get_all_solutions(const Board& board, const PieceGrid& piece);

// Longest text form: two 20-digit numbers and a space.
inline constexpr size_t SOLUTION_TEXT_MAX = 41;
// Writes "<x> <y>" (decimal, no sign, no padding, no newline) to out; returns its length.
size_t format_solution(const Solution& solution, char* out);

// Type-erased form of the visitor, so that the search itself lives in solution.cpp.
struct SolutionVisitor {
    void* context;
    void (*visit)(void* context, const Solution& solution);
};
void for_each_solution_erased(const Board& board, const PieceGrid& piece, SearchScratch& scratch,
                              SolutionVisitor visitor);

template <class Visit>
void for_each_solution(const Board& board, const PieceGrid& piece, SearchScratch& scratch,
                       Visit&& visit) {
    using VisitType = std::remove_reference_t<Visit>;
    SolutionVisitor erased{const_cast<void*>(static_cast<const void*>(&visit)),
                           [](void* context, const Solution& solution) {
                               (*static_cast<VisitType*>(context))(solution);
                           }};
    for_each_solution_erased(board, piece, scratch, erased);
}

}  // namespace players
