// The automatic player's whole turn handling from raw bytes: the whole run (reader, distances,
// search, choice, answer lines) with every stop turned into a return, then each turn read again
// and checked against independent computations: distances by a breadth-first search, and the
// placements by trying every origin against the placement rule.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "board.hpp"
#include "get_best_solution.hpp"
#include "main.hpp"
#include "parser.hpp"
#include "solution.hpp"
#include "square.hpp"

namespace {

using players::Board;
using players::PieceGrid;
using players::Solution;
using players::Square;
using players::SquareKind;

using Cells = std::map<std::pair<uint64_t, uint64_t>, Square>;  // keyed (y, x): row-major

Cells snapshot(const players::CellGrid& grid) {
    Cells cells;
    grid.for_each([&](uint64_t x, uint64_t y, const Square& square) { cells[{y, x}] = square; });
    return cells;
}

// Distances from all opponent cells at once, through every non-opponent cell of the rectangle.
Cells expectedDistances(const Cells& before, uint64_t width, uint64_t height) {
    Cells after = before;
    std::map<std::pair<uint64_t, uint64_t>, uint64_t> distance;
    std::deque<std::pair<uint64_t, uint64_t>> queue;
    for (const auto& [key, square] : before) {
        if (square.kind == SquareKind::Opponent && key.first < height && key.second < width) {
            distance[key] = 0;
            queue.push_back(key);
        }
    }
    while (!queue.empty()) {
        const auto [y, x] = queue.front();
        queue.pop_front();
        const std::pair<uint64_t, uint64_t> steps[4] = {
            {y - 1, x}, {y, x - 1}, {y + 1, x}, {y, x + 1}};
        for (const auto& next : steps) {
            if (next.first >= height || next.second >= width || distance.count(next) != 0) {
                continue;
            }
            distance[next] = distance[{y, x}] + 1;
            queue.push_back(next);
        }
    }
    for (auto& [key, square] : after) {
        const auto found = distance.find(key);
        if (found == distance.end() || square.kind == SquareKind::Opponent) {
            continue;
        }
        square = square.kind == SquareKind::Own ? Square::own(found->second)
                                                : Square::heat(found->second);
    }
    return after;
}

std::vector<Solution> expectedSolutions(const Cells& board, const Cells& piece) {
    std::vector<Solution> found;
    for (const auto& [origin, unused] : board) {
        uint64_t score = 0;
        int own = 0;
        bool rejected = false;
        for (const auto& [offset, square] : piece) {
            if (square.kind != SquareKind::Filled) {
                continue;
            }
            const auto covered =
                board.find({origin.first + offset.first, origin.second + offset.second});
            if (covered == board.end()) {
                rejected = true;
            } else if (covered->second.kind == SquareKind::Own) {
                rejected = rejected || ++own > 1;
            } else if (covered->second.kind == SquareKind::Heat) {
                score += covered->second.distance;
            } else {
                rejected = true;
            }
        }
        if (!rejected && own == 1) {
            found.push_back({origin.second, origin.first, score});
        }
    }
    return found;  // row-major, as the map is keyed (y, x)
}

// Whether the board holds every cell of its width x height rectangle; the distance map stops the
// process on the first one missing, and the reference must not walk a rectangle that is mostly
// absent (a header may claim billions of cells).
bool holdsWholeRectangle(const Cells& cells, uint64_t width, uint64_t height) {
    uint64_t area = 0;
    if (__builtin_mul_overflow(width, height, &area) || area > cells.size()) {
        return false;
    }
    uint64_t inside = 0;
    for (const auto& entry : cells) {
        inside += entry.first.first < height && entry.first.second < width;
    }
    return inside == area;
}

void checkTurn(Board& board, const PieceGrid& piece) {
    const Cells before = snapshot(board);
    if (!holdsWholeRectangle(before, board.width(), board.height())) {
        players::calculate_heatmap(board);
        std::abort();  // it must have stopped at the missing cell
    }
    const Cells expected = expectedDistances(before, board.width(), board.height());
    players::calculate_heatmap(board);  // may stop on a cell missing from the rectangle
    if (snapshot(board) != expected) {
        std::abort();
    }
    const std::vector<Solution> solutions = players::get_all_solutions(board, piece);
    const std::vector<Solution> reference = expectedSolutions(expected, snapshot(piece));
    if (solutions != reference) {
        std::abort();
    }
    const auto best = players::get_best_solution(solutions);
    const auto firstMax =
        std::max_element(reference.begin(), reference.end(),
                         [](const Solution& a, const Solution& b) { return a.score < b.score; });
    if (best.has_value() != (firstMax != reference.end()) || (best && *best != *firstMax)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const players::CapturedRun run = players::run_captured(input);
    if (run.status != 0 && run.status != players::STOP_STATUS) {
        std::abort();
    }
    if (run.status == 0 && run.errors.size() != 0) {
        std::abort();  // a normal run writes nothing on standard error
    }
    players::StringSink output;
    players::StringSink errors;
    const players::StopHook hook = players::set_stop_hook(players::throw_stop_requested);
    players::TextSink* previousOutput = players::set_stop_output(&output);
    players::TextSink* previousErrors = players::set_stop_errors(&errors);
    try {
        players::LineReader reader(input);
        const char player = players::parse_player(reader);
        Board board;
        PieceGrid piece;
        while (players::parse_input(reader, player, board, piece)) {
            checkTurn(board, piece);
        }
    } catch (const players::StopRequested&) {
    }
    players::set_stop_hook(hook);
    players::set_stop_output(previousOutput);
    players::set_stop_errors(previousErrors);
    return 0;
}
