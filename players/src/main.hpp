// The player's main loop: read the banner, then answer turn after turn until the input ends or
// no placement is legal. Everything runs from a LineReader and into a TextSink, so a whole run
// can be driven in-process from bytes (run_captured); stakko_players.cpp is only the shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "board.hpp"
#include "parser.hpp"
#include "solution.hpp"
#include "square.hpp"

namespace players {

// The records of a turn, kept across turns so that their storage is reused.
struct TurnWorkspace {
    Board board;
    PieceGrid piece;
    SearchScratch scratch;
};

// Distances, search and choice for a turn already read into workspace.board and .piece.
std::optional<Solution> choose_move(TurnWorkspace& workspace);

enum class TurnOutcome { Answered, NoPlacement, InputEnded };

// Reads one turn, chooses and writes the answer line ("x y\n", or "0 0\n" when nothing is legal)
// in one write. A failed write stops the process.
TurnOutcome play_turn(LineReader& input, char player, TurnWorkspace& workspace, TextSink& output);

// Banner, then turns until the input ends or a turn has no legal placement. Returns the exit
// status of a normal end (0); malformed input stops through stop() (square.hpp).
int run_player(LineReader& input, TextSink& output);

// The program: SIGPIPE ignored, standard input and output. Returns the exit status.
int run_program();

// A whole run in-process: the given bytes as standard input, with a stop turned into a return.
// Restores the previous stop settings before it returns.
struct CapturedRun {
    int status;
    std::string output;
    std::string errors;
};
CapturedRun run_captured(std::string_view input);

}  // namespace players
