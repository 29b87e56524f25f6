// Placeholder until the game loop lands.
#include "run_game.hpp"
void runGame(Board&, Settings&) {}
