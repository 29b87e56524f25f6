// Placeholder until the board lands.
#include "board.hpp"
LoadStatus Board::init(const std::string&, std::string*) { return LoadStatus::InvalidMap; }
