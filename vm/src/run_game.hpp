// One whole game: start both players, run the turn loop, count and report the result.
#pragma once

#include "board.hpp"
#include "stakko_vm.hpp"

// Plays the game on a loaded board. settings.currSeed advances with every piece drawn.
void runGame(Board& board, Settings& settings);
