// One whole game: start both players, run the turn loop, count and report the result. Also the
// banner and the answer handling of the turn protocol.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "board.hpp"
#include "player.hpp"
#include "stakko_vm.hpp"

inline constexpr int64_t THROTTLE_PAUSE_MS = 400;

// Plays the game on a loaded board. settings.currSeed advances with every piece drawn.
void runGame(Board& board, Settings& settings);

void initPlayers(Player& p1, Player& p2);
Player& choosePlayer(int64_t currTurn, Player& p1, Player& p2);

// "$$$ exec p1 : [<path>]\n" for id 0, "p2" for id 1.
std::string bannerFor(const Player& player);

// True when the answer begins with: optional '-', digits, one blank, optional '-', digits, '\n'.
bool checkAnswer(std::string_view answer);
// X and Y of an answer that passed checkAnswer, from its first line only; values beyond the
// 64-bit range are clamped to its limits.
void parseAnswer(std::string_view answer, int64_t& x, int64_t& y);

// The two score lines and the verdict.
std::string formatScores(const Player& p1, const Player& p2);
void printScores(const Player& p1, const Player& p2);
