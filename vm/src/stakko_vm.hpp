// Entry of the game master: the command line, the start-up checks and the hand-over to the game.
// The parser is table-driven; its messages, usage text and exit statuses are part of the
// program's interface and are tested byte for byte.
#pragma once

#include <cstdint>
#include <string>

// Process-wide settings, written during start-up only and read by the game afterwards.
struct Settings {
    std::string mapPath;
    std::string player1;
    std::string player2;
    int64_t seed = 0;
    int64_t currSeed = 0;  // running draw counter of the piece generator, starts at `seed`
    int64_t timeout = 10;  // seconds per answer (and per write to a player)
    bool refresh = false;  // throttling mode
    bool quiet = false;    // no per-turn transcript
};

// Runs the whole program: parses argv, checks the paths, loads the map, plays the game.
// Returns the exit status; every message has been written when it returns.
int stakkoVmMain(int argc, char* argv[]);
