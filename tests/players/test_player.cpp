// A scripted player for whole-game tests. It learns from the banner whether it is p1 or p2 and
// takes its behaviour from the environment variable STAKKO_TEST_P1 or STAKKO_TEST_P2: a list of
// actions separated by ';', one per turn of this player, the last one repeating. Actions:
//   first          play the first legal placement (row-major over all origins, negatives too)
//   say:TEXT       answer TEXT as given, with \n, \r, \t, \xNN and \\ escapes, in one write
//   split          write "0 " and, a second later, "0\n"
//   sleep          write nothing and keep running with the output open
//   exit           end without answering (after reading the turn)
//   quit           end right after the banner, before any turn arrives
//   crash          end by SIGSEGV
//   closeout       close standard output and keep running
//   noread         stop reading input and sleep, so the game master's writes fill the pipe
//   floodout       write 4 MB of 'x' to standard output in one go
//   flooderr       write 4 MB to standard error, then answer like "first"
//   garbage        write 3000 bytes of binary garbage
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Grid {
    int64_t columns = 0;
    int64_t rows = 0;
    std::vector<std::string> cells;
};

void writeOut(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            std::exit(3);
        }
        done += static_cast<size_t>(n);
    }
}

// Keeps running while the game master lives; an orphan ends itself instead of lingering.
[[noreturn]] void sleepForever() {
    const pid_t parent = ::getppid();
    for (;;) {
        ::usleep(50000);
        if (::getppid() != parent) {
            std::exit(0);
        }
    }
}

bool readHeader(const std::string& line, Grid& grid) {
    const size_t first = line.find(' ');
    if (first == std::string::npos) {
        return false;
    }
    grid.columns = std::strtoll(line.c_str() + first + 1, nullptr, 10);
    const size_t second = line.find(' ', first + 1);
    grid.rows =
        second == std::string::npos ? 0 : std::strtoll(line.c_str() + second + 1, nullptr, 10);
    return true;
}

// Reads one turn message; false at end of input.
bool readTurn(Grid& board, Grid& piece) {
    std::string line;
    if (!std::getline(std::cin, line) || !readHeader(line, board)) {
        return false;
    }
    std::getline(std::cin, line);  // column index
    board.cells.assign(static_cast<size_t>(board.rows), "");
    for (auto& row : board.cells) {
        std::getline(std::cin, line);
        row = line.size() > 4 ? line.substr(4) : "";
    }
    if (!std::getline(std::cin, line) || !readHeader(line, piece)) {
        return false;
    }
    piece.cells.assign(static_cast<size_t>(piece.rows), "");
    for (auto& row : piece.cells) {
        std::getline(std::cin, row);
    }
    return static_cast<bool>(std::cin);
}

bool isLegal(const Grid& board, const Grid& piece, int64_t x, int64_t y, char upper, char lower) {
    int own = 0;
    for (int64_t r = 0; r < piece.rows; ++r) {
        for (int64_t c = 0; c < piece.columns; ++c) {
            if (piece.cells[static_cast<size_t>(r)][static_cast<size_t>(c)] != 'O') {
                continue;
            }
            const int64_t br = y + r;
            const int64_t bc = x + c;
            if (br < 0 || br >= board.rows || bc < 0 || bc >= board.columns) {
                return false;
            }
            const char cell = board.cells[static_cast<size_t>(br)][static_cast<size_t>(bc)];
            if (cell == upper || cell == lower) {
                ++own;
            } else if (cell != '.') {
                return false;
            }
        }
    }
    return own == 1;
}

std::string firstLegal(const Grid& board, const Grid& piece, bool isP1) {
    const char upper = isP1 ? '@' : '$';
    const char lower = isP1 ? 'a' : 's';
    for (int64_t y = -piece.rows + 1; y < board.rows; ++y) {
        for (int64_t x = -piece.columns + 1; x < board.columns; ++x) {
            if (isLegal(board, piece, x, y, upper, lower)) {
                return std::to_string(x) + " " + std::to_string(y) + "\n";
            }
        }
    }
    return "0 0\n";
}

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
            continue;
        }
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
    }
    return out;
}

std::vector<std::string> actionsFromEnvironment(bool isP1) {
    const char* script = std::getenv(isP1 ? "STAKKO_TEST_P1" : "STAKKO_TEST_P2");
    std::vector<std::string> actions;
    std::string rest = script != nullptr ? script : "first";
    size_t start = 0;
    for (;;) {
        const size_t end = rest.find(';', start);
        actions.push_back(rest.substr(start, end - start));
        if (end == std::string::npos) {
            return actions;
        }
        start = end + 1;
    }
}

void perform(const std::string& action, const Grid& board, const Grid& piece, bool isP1) {
    if (action == "first") {
        writeOut(1, firstLegal(board, piece, isP1));
    } else if (action.rfind("say:", 0) == 0) {
        writeOut(1, unescape(action.substr(4)));
    } else if (action == "split") {
        writeOut(1, "0 ");
        ::usleep(1000000);
        writeOut(1, "0\n");
    } else if (action == "sleep" || action == "noread") {
        sleepForever();
    } else if (action == "exit") {
        std::exit(0);
    } else if (action == "crash") {
        std::raise(SIGSEGV);
    } else if (action == "closeout") {
        ::close(1);
        sleepForever();
    } else if (action == "floodout") {
        writeOut(1, std::string(4 << 20, 'x'));
    } else if (action == "flooderr") {
        writeOut(2, std::string(4 << 20, 'e'));
        writeOut(1, firstLegal(board, piece, isP1));
    } else if (action == "garbage") {
        std::string junk;
        for (int i = 0; i < 3000; ++i) {
            junk += static_cast<char>((i * 131 + 7) % 256);
        }
        writeOut(1, junk);
    }
}

}  // namespace

int main() {
    std::string banner;
    if (!std::getline(std::cin, banner)) {
        return 0;
    }
    const bool isP1 = banner.rfind("$$$ exec p1 ", 0) == 0;
    const std::vector<std::string> actions = actionsFromEnvironment(isP1);
    if (actions.front() == "noread") {
        sleepForever();
    }
    if (actions.front() == "quit") {
        return 0;
    }
    Grid board;
    Grid piece;
    for (size_t turn = 0;; ++turn) {
        const std::string& action = actions[std::min(turn, actions.size() - 1)];
        if (action == "noread") {
            sleepForever();
        }
        if (!readTurn(board, piece)) {
            return 0;
        }
        perform(action, board, piece, isP1);
    }
}
