/*
 * Runs one game: runGame ignores SIGPIPE, starts both players, plays the turns, then prints the
 * seed line and the result. In playTurns, choosePlayer picks who moves; each turn draws a piece,
 * sends the board and piece blocks, reads one answer, validates and parses it, echoes the turn and
 * places the piece. The loop ends on any ExecError, on a Timeout, or once neither player is
 * Active.
 */
#include "run_game.hpp"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "piece.hpp"

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Skips an optional minus sign and one or more digits; npos when there are no digits.
size_t skipNumber(std::string_view text, size_t at) {
    if (at < text.size() && text[at] == '-') {
        ++at;
    }
    const size_t digitsStart = at;
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    return at == digitsStart ? std::string_view::npos : at;
}

// A decimal number with an optional minus sign, clamped to the signed 64-bit range.
int64_t parseClamped(std::string_view text) {
    // Expects digits already checked. "99999999999999999999" clamps to INT64_MAX, and building
    // negatives downward keeps "-9223372036854775808" exact.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    // Accumulate towards the sign's limit so that -2^63 itself is exact.
    int64_t value = 0;
    for (const char c : text) {
        const int digit = c - '0';
        if (negative) {
            // Division truncates toward zero, so this tests value * 10 - digit >= INT64_MIN before
            // computing it.
            if (value < (INT64_MIN + digit) / 10) {
                return INT64_MIN;
            }
            value = value * 10 - digit;
        } else {
            if (value > (INT64_MAX - digit) / 10) {
                return INT64_MAX;
            }
            value = value * 10 + digit;
        }
    }
    return value;
}

// Number of code points; each byte that is not part of a valid UTF-8 sequence counts as one.
size_t codePointCount(std::string_view text) {
    size_t count = 0;
    while (!text.empty()) {
        char32_t codePoint = 0;
        const size_t length = decodeUtf8(text, &codePoint);
        text.remove_prefix(length == 0 ? 1 : length);
        ++count;
    }
    return count;
}

// The path is padded to 40 code points, so "./bot" gets 35 spaces: "Player1 (" + spaces + "./bot):
// 12"; longer paths get none.
void appendScoreLine(std::string& out, std::string_view label, const Player& player) {
    out += label;
    out += " (";
    const size_t width = codePointCount(player.path);
    if (width < 40) {
        out.append(40 - width, ' ');
    }
    out += player.path;
    out += "): ";
    appendDecimal(out, player.score);
    out += '\n';
}

void pauseMilliseconds(int64_t ms) {
    // sleep_for resumes after interruptions until the whole pause has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

char playerChar(const Player& player) {
    return upperCharOf(player.id);
}

// Board block, piece block, answer echo and spacer of one turn, in one write.
class TranscriptWriter {
  public:
    void writeTurn(const Board& board, const Piece& piece, const Player& player,
                   std::string_view answer) {
        char echo[] = "-> Answer (?): ";
        echo[11] = playerChar(player);
        // Piece rows plus spacer make maxNbRows lines: a 20-row board (maxNbRows 5) with a 2-row
        // piece gives 3 line feeds. lineFeeds_ only grows and is reused.
        const int64_t spacerCount = piece.maxNbRows - piece.nbRows;  // negative on tiny boards
        const size_t spacer = spacerCount > 0 ? static_cast<size_t>(spacerCount) : 0;
        if (lineFeeds_.size() < spacer) {
            lineFeeds_.assign(spacer, '\n');
        }
        writeAll(STDOUT_FILENO,
                 {board.toStr(), piece.toStr(), std::string_view(echo, sizeof echo - 1), answer,
                  "\n", std::string_view(lineFeeds_).substr(0, spacer)});
    }

  private:
    std::string lineFeeds_;
};

void playTurns(Board& board, Settings& settings, Player& p1, Player& p2) {
    Piece piece;
    TranscriptWriter transcript;
    for (int64_t currTurn = 0; p1.status != ExecError && p2.status != ExecError &&
                               (p1.status == Active || p2.status == Active);
         ++currTurn) {
        Player& player = choosePlayer(currTurn, p1, p2);
        piece.newPiece(board.nbRows(), board.nbColumns(), settings.currSeed);
        std::string_view answer;
        int64_t x = 0;
        int64_t y = 0;
        if (!player.sendInfo({board.toStr(), piece.toStr()})) {
            player.status = ExecError;
        } else {
            answer = player.getAnswer();
            // A time-out leaves the loop at once, so this turn is neither echoed nor placed.
            if (player.status == Timeout) {
                break;
            }
            if (checkAnswer(answer)) {
                parseAnswer(answer, x, y);
            } else {
                // x and y stay 0, but the placement below is skipped because the status is no
                // longer Active.
                player.status = ExecError;
            }
        }
        if (!settings.quiet) {
            transcript.writeTurn(board, piece, player, answer);
        }
        // A player whose piece does not fit becomes Inactive; choosePlayer then hands every turn
        // to the other until it fails too.
        if (player.status == Active && !board.insertPiece(piece, x, y, player.id)) {
            player.status = Inactive;
        }
        if (settings.refresh) {
            pauseMilliseconds(THROTTLE_PAUSE_MS);
        }
    }
}

}  // namespace

std::string bannerFor(const Player& player) {
    return std::string(player.id == 1 ? "$$$ exec p2 : [" : "$$$ exec p1 : [") + player.path +
           "]\n";
}

// Both players are started even if the first fails, and both banners reach standard output either
// way.
void initPlayers(Player& p1, Player& p2) {
    for (Player* player : {&p1, &p2}) {
        if (!player->runPlayer() || !player->sendInfo(bannerFor(*player))) {
            player->status = ExecError;
        }
    }
    writeAll(STDOUT_FILENO, bannerFor(p1));
    writeAll(STDOUT_FILENO, bannerFor(p2));
}

// p1 takes even turns while Active and every turn once p2 is not Active: with p2 Inactive, turn 3
// goes to p1; with p1 Inactive, turn 2 goes to p2.
Player& choosePlayer(int64_t currTurn, Player& p1, Player& p2) {
    return (currTurn % 2 == 0 && p1.status == Active) || p2.status != Active ? p1 : p2;
}

// Accepts an answer that starts with "<int> <int>" and a newline; anything after that newline is
// ignored. "3 -4\n" passes, while "3 4", "3  4\n" and "+3 4\n" fail.
bool checkAnswer(std::string_view answer) {
    const size_t firstEnd = skipNumber(answer, 0);
    if (firstEnd == std::string_view::npos || firstEnd >= answer.size() ||
        answer[firstEnd] != ' ') {
        return false;
    }
    const size_t secondEnd = skipNumber(answer, firstEnd + 1);
    return secondEnd != std::string_view::npos && secondEnd < answer.size() &&
           answer[secondEnd] == '\n';
}

void parseAnswer(std::string_view answer, int64_t& x, int64_t& y) {
    const size_t blank = answer.find(' ');
    const size_t lineEnd = answer.find('\n', blank);
    x = parseClamped(answer.substr(0, blank));
    y = parseClamped(answer.substr(blank + 1, lineEnd - blank - 1));
}

std::string formatScores(const Player& p1, const Player& p2) {
    std::string out;
    appendScoreLine(out, "Player1", p1);
    appendScoreLine(out, "Player2", p2);
    if (p1.score > p2.score) {
        out += "Player1 won!\n";
    } else if (p2.score > p1.score) {
        out += "Player2 won!\n";
    } else {
        out += "Player1 and Player2 have the same score, it's a draw!\n";
    }
    return out;
}

// Only the first of p1's time-out, p2's time-out, p1's ExecError and p2's ExecError is reported,
// and then no scores appear; Inactive is not an error.
void printScores(const Player& p1, const Player& p2) {
    const char* error = nullptr;
    if (p1.status == Timeout) {
        error = "Error: Timeout for player1\n";
    } else if (p2.status == Timeout) {
        error = "Error: Timeout for player2\n";
    } else if (p1.status == ExecError) {
        error = "Error: Unexpected error for player1\n";
    } else if (p2.status == ExecError) {
        error = "Error: Unexpected error for player2\n";
    }
    if (error != nullptr) {
        writeAll(STDERR_FILENO, error);
    } else {
        writeAll(STDOUT_FILENO, formatScores(p1, p2));
    }
}

// The seed line is printed in every case, before either the scores or the error.
void runGame(Board& board, Settings& settings) {
    // A player that has gone must show up as a failed write, not end the game master (also
    // when the game runs without the program's start-up).
    std::signal(SIGPIPE, SIG_IGN);
    Player p1(0, settings);
    Player p2(1, settings);
    initPlayers(p1, p2);
    playTurns(board, settings, p1, p2);
    p1.setScore(board);
    p2.setScore(board);
    std::string seedLine = "seed: ";
    appendDecimal(seedLine, settings.seed);
    seedLine += '\n';
    writeAll(STDOUT_FILENO, seedLine);
    printScores(p1, p2);
}
