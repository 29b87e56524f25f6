/*
 * Feeds every placement to one picker in order, so ties keep the earliest; an empty span gives
 * nullopt.
 */
#include "get_best_solution.hpp"

namespace players {

std::optional<Solution> get_best_solution(std::span<const Solution> solutions) {
    BestSolutionPicker picker;
    for (const Solution& solution : solutions) {
        picker.offer(solution);
    }
    return picker.best();
}

}  // namespace players
