// The move choice: of the legal placements, the first one (in list order) with the highest score.
// BestSolutionPicker makes the same choice from a stream of placements without keeping them.
#pragma once

#include <optional>
#include <span>

#include "solution.hpp"

namespace players {

class BestSolutionPicker {
  public:
    // Keeps the offered placement only when its score is strictly higher than the best so far.
    void offer(const Solution& solution) {
        if (!best_ || solution.score > best_->score) {
            best_ = solution;
        }
    }
    const std::optional<Solution>& best() const { return best_; }

  private:
    std::optional<Solution> best_;
};

// nullopt for an empty list.
std::optional<Solution> get_best_solution(std::span<const Solution> solutions);

}  // namespace players
