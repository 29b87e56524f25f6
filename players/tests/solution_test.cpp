#include "solution.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "get_best_solution.hpp"
#include "main.hpp"
#include "parser.hpp"

namespace players {

void PrintTo(const Solution& s, std::ostream* os) {
    *os << "{" << s.x << ", " << s.y << ", score " << s.score << "}";
}

namespace {

// A turn for player '@' from raw rows (any length) and a declared board size.
std::string turn_text(const std::vector<std::string>& rows, uint64_t width,
                      const std::vector<std::string>& piece) {
    std::string text = "Anfield " + std::to_string(width) + " " + std::to_string(rows.size()) +
                       ":\n    " + std::string(width, '0') + "\n";
    for (const auto& row : rows) {
        text += "000 " + row + "\n";
    }
    text += "Piece " + std::to_string(piece.empty() ? 0 : piece[0].size()) + " " +
            std::to_string(piece.size()) + ":\n";
    for (const auto& row : piece) {
        text += row + "\n";
    }
    return text;
}

// Board and piece read from the rows, distances computed: the search's input.
Turn prepared(const std::vector<std::string>& rows, const std::vector<std::string>& piece) {
    const std::string text = turn_text(rows, rows.at(0).size(), piece);
    LineReader reader(text);
    auto turn = parse_input(reader, '@');
    calculate_heatmap(turn->board);
    return std::move(*turn);
}

std::vector<Solution> solutions_of(const std::vector<std::string>& rows,
                                   const std::vector<std::string>& piece) {
    const Turn turn = prepared(rows, piece);
    return get_all_solutions(turn.board, turn.piece);
}

TEST(Search, WorkedExample) {
    Board board;
    board.reset(6, 4);
    for (uint64_t y = 0; y < 4; ++y) {
        for (uint64_t x = 0; x < 6; ++x) {
            board.insert(x, y, Square::opponent());
        }
    }
    board.insert(3, 2, Square::own(2));
    board.insert(4, 2, Square::heat(5));
    PieceGrid piece;
    piece.reset(2, 1);
    piece.insert(0, 0, Square::filled());
    piece.insert(1, 0, Square::filled());
    EXPECT_EQ(get_all_solutions(board, piece), (std::vector<Solution>{{3, 2, 5}}));
}

TEST(Search, LegalityRules) {
    // Distances: row 0 from x = 0: own, 4, own, 2, 1, opponent; row 1: 6, 5, 4, 3, 2, own.
    const std::vector<std::string> rows = {"@.@..$", ".....@"};
    const struct {
        const char* name;
        std::vector<std::string> piece;
        std::vector<Solution> expected;
    } cases[] = {
        {"no filled cell", {"..", ".."}, {}},
        // (5, 1) is not listed: its right cell is off the board.
        {"pair", {"OO"}, {{0, 0, 4}, {1, 0, 4}, {2, 0, 2}, {4, 1, 2}}},
        // (0, 0) covers two own cells, (1, 0) none, (3, 0) the opponent.
        {"gapped pair", {"O.O"}, {{2, 0, 1}, {3, 1, 3}}},
        // The empty right column may hang past the right edge: (5, 1) is listed.
        {"hanging column", {"O."}, {{0, 0, 0}, {2, 0, 0}, {5, 1, 0}}},
        // Empty top row: the own cells of row 0 are never reached.
        {"empty top row", {"..", "O."}, {{5, 0, 0}}},
        // From row 1 the lower cell would be below the board.
        {"column", {"O", "O"}, {{0, 0, 6}, {2, 0, 4}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(solutions_of(rows, c.piece), c.expected) << c.name;
    }
}

TEST(Search, BoardWithoutOpponentAcceptsOnlySingleOwnCells) {
    const std::vector<std::string> rows = {".@.", "..@"};
    EXPECT_EQ(solutions_of(rows, {"O"}), (std::vector<Solution>{{1, 0, 0}, {2, 1, 0}}));
    EXPECT_EQ(solutions_of(rows, {"OO"}), std::vector<Solution>{});
    // The filled cell is at (1, 0) of the piece: own (1, 0) needs origin column 0.
    EXPECT_EQ(solutions_of(rows, {".O"}), (std::vector<Solution>{{0, 0, 0}, {1, 1, 0}}));
}

TEST(Choice, FirstOfTheHighestScoresInListOrder) {
    EXPECT_EQ(get_best_solution(std::vector<Solution>{}), std::nullopt);
    EXPECT_EQ(get_best_solution(std::vector<Solution>{{4, 4, 0}}), (Solution{4, 4, 0}));
    const std::vector<Solution> list = {{0, 0, 5}, {1, 0, 9}, {2, 0, 9}, {3, 0, 5}};
    EXPECT_EQ(get_best_solution(list), (Solution{1, 0, 9}));
}

TEST(Choice, TieBrokenByRowMajorOrigin) {
    // A symmetric board: the two best placements score the same; the upper one is played.
    const std::vector<std::string> rows = {"@....", ".....", "....$", ".....", "@...."};
    const auto list = solutions_of(rows, {"OO"});
    ASSERT_FALSE(list.empty());
    const Solution best = get_best_solution(list).value();
    EXPECT_EQ(best, (Solution{0, 0, 5}));
    EXPECT_NE(std::find(list.begin(), list.end(), Solution{0, 4, 5}), list.end());
}

TEST(Choice, TextForm) {
    char text[SOLUTION_TEXT_MAX];
    EXPECT_EQ(std::string(text, format_solution({12, 0, 99}, text)), "12 0");
    EXPECT_EQ(std::string(text, format_solution({UINT64_MAX, 10, 0}, text)),
              "18446744073709551615 10");
}

// ---- The whole turn against a direct computation from the text ----

struct Expected {
    std::vector<Solution> solutions;
    std::string answer;
};

// Straight from the rules: distances as minima over the opponent cells of the rectangle, every
// board entry tried as origin, every filled cell looked up.
Expected compute_directly(const std::vector<std::string>& rows, uint64_t width,
                          const std::vector<std::string>& piece) {
    std::map<std::pair<uint64_t, uint64_t>, char> cells;  // (y, x): row-major iteration
    for (uint64_t y = 0; y < rows.size(); ++y) {
        for (uint64_t x = 0; x < rows[y].size(); ++x) {
            cells[{y, x}] = rows[y][x];
        }
    }
    const uint64_t height = rows.size();
    auto in_rect = [&](uint64_t x, uint64_t y) { return x < width && y < height; };
    auto is_opponent = [](char c) { return c == '$' || c == 's'; };
    auto is_own = [](char c) { return c == '@' || c == 'a'; };
    std::vector<std::pair<uint64_t, uint64_t>> seeds;
    for (const auto& [key, c] : cells) {
        if (is_opponent(c) && in_rect(key.second, key.first)) {
            seeds.push_back({key.second, key.first});
        }
    }
    auto distance = [&](uint64_t x, uint64_t y) {
        uint64_t best = UINT64_MAX;
        for (const auto& [sx, sy] : seeds) {
            best =
                std::min<uint64_t>(best, (sx > x ? sx - x : x - sx) + (sy > y ? sy - y : y - sy));
        }
        return best;
    };
    Expected expected;
    for (const auto& [origin, unused] : cells) {
        const uint64_t oy = origin.first;
        const uint64_t ox = origin.second;
        int own = 0;
        bool legal = true;
        uint64_t score = 0;
        for (uint64_t py = 0; py < piece.size() && legal; ++py) {
            for (uint64_t px = 0; px < piece[py].size() && legal; ++px) {
                if (piece[py][px] != 'O') {
                    continue;
                }
                const auto it = cells.find({oy + py, ox + px});
                if (it == cells.end()) {
                    legal = false;
                } else if (is_own(it->second)) {
                    legal = ++own == 1;
                } else if (it->second == '.' && !seeds.empty() && in_rect(ox + px, oy + py)) {
                    score += distance(ox + px, oy + py);
                } else {
                    legal = false;
                }
            }
        }
        if (legal && own == 1) {
            expected.solutions.push_back({ox, oy, score});
        }
    }
    Solution best{0, 0, 0};
    bool found = false;
    for (const Solution& s : expected.solutions) {
        if (!found || s.score > best.score) {
            best = s;
            found = true;
        }
    }
    expected.answer = std::to_string(best.x) + " " + std::to_string(best.y) + "\n";
    return expected;
}

TEST(WholeTurn, MatchesDirectComputationOnRandomBoards) {
    std::mt19937_64 rng(2024);
    const char board_chars[] = {'.', '.', '.', '@', 'a', '$', 's'};
    for (int round = 0; round < 400; ++round) {
        const uint64_t width = 1 + rng() % 9;
        const uint64_t height = 1 + rng() % 9;
        // One round in five has rows past the width (searched entry by entry).
        const bool ragged = rng() % 5 == 0;
        std::vector<std::string> rows;
        for (uint64_t y = 0; y < height; ++y) {
            std::string row;
            const uint64_t length = width + (ragged ? rng() % 3 : 0);
            const bool blob_row = rng() % 2 == 0;
            for (uint64_t x = 0; x < length; ++x) {
                row += blob_row && x > 0 && rng() % 3 != 0 ? row.back() : board_chars[rng() % 7];
            }
            rows.push_back(row);
        }
        const uint64_t piece_w = 1 + rng() % 4;
        const uint64_t piece_h = 1 + rng() % 4;
        std::vector<std::string> piece(piece_h, std::string(piece_w, '.'));
        const unsigned fill = 1 + rng() % 4;
        for (auto& row : piece) {
            for (char& c : row) {
                c = rng() % 6 < fill ? 'O' : '.';
            }
        }
        const std::string text = turn_text(rows, width, piece);
        const Expected expected = compute_directly(rows, width, piece);

        LineReader reader(text);
        auto turn = parse_input(reader, '@');
        ASSERT_TRUE(turn);
        calculate_heatmap(turn->board);
        ASSERT_EQ(get_all_solutions(turn->board, turn->piece), expected.solutions)
            << "round " << round << "\n"
            << text;

        // Twice in one run: the second turn reuses the first one's records.
        const CapturedRun run = run_captured("$$$ exec p1 : [x]\n" + text + text);
        EXPECT_EQ(run.status, 0) << run.errors;
        const std::string answers =
            expected.solutions.empty() ? "0 0\n" : expected.answer + expected.answer;
        EXPECT_EQ(run.output, answers) << "round " << round << "\n" << text;
    }
}

}  // namespace
}  // namespace players
