/*
 * Runs the player. run_player reads the banner once, then calls play_turn repeatedly. Each turn is
 * parsed into one reused TurnWorkspace, choose_move keeps the best legal placement, and
 * write_answer sends exactly one line. The loop ends at the first turn that is not Answered.
 * run_program binds this to descriptors 0 and 1, and run_captured drives the same loop from bytes
 * into in-memory sinks.
 */
#include "main.hpp"

#include <csignal>

#include "get_best_solution.hpp"
#include "parser.hpp"
#include "square.hpp"

namespace players {

namespace {

void write_answer(TextSink& output, const Solution& move) {
    char line[SOLUTION_TEXT_MAX + 1];
    size_t length = format_solution(move, line);
    // format_solution writes at most SOLUTION_TEXT_MAX bytes, so the one extra byte of line always
    // has room for the newline.
    line[length++] = '\n';
    if (!output.write_all(std::string_view(line, length))) {
        stop("Error: io stdout");
    }
}

}  // namespace

std::optional<Solution> choose_move(TurnWorkspace& workspace) {
    // Distances are filled in before the search, because each placement's score sums the distances
    // of the cells it covers.
    calculate_heatmap(workspace.board);
    BestSolutionPicker picker;
    for_each_solution(workspace.board, workspace.piece, workspace.scratch,
                      [&](const Solution& solution) { picker.offer(solution); });
    return picker.best();
}

TurnOutcome play_turn(LineReader& input, char player, TurnWorkspace& workspace, TextSink& output) {
    if (!parse_input(input, player, workspace.board, workspace.piece)) {
        return TurnOutcome::InputEnded;
    }
    const auto move = choose_move(workspace);
    // Even with no legal placement the line "0 0" is written, so the turn is answered before the
    // loop ends.
    write_answer(output, move.value_or(Solution{0, 0, 0}));
    return move ? TurnOutcome::Answered : TurnOutcome::NoPlacement;
}

int run_player(LineReader& input, TextSink& output) {
    const char player = parse_player(input);
    TurnWorkspace workspace;
    // NoPlacement and InputEnded both leave the loop, and both end with status 0.
    while (play_turn(input, player, workspace, output) == TurnOutcome::Answered) {
    }
    return 0;
}

int run_program() {
    // A reader that has gone away must show up as a failed write, not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    LineReader input(0);
    FdSink output(1);
    return run_player(input, output);
}

CapturedRun run_captured(std::string_view bytes) {
    StringSink output;
    StringSink errors;
    // While this hook is installed, stop() throws StopRequested, and the catch below turns it into
    // the returned status.
    const StopHook previous_hook = set_stop_hook(throw_stop_requested);
    TextSink* previous_output = set_stop_output(&output);
    TextSink* previous_errors = set_stop_errors(&errors);
    int status = 0;
    try {
        LineReader input(bytes);
        status = run_player(input, output);
    } catch (const StopRequested& stop_request) {
        status = stop_request.status;
    }
    // The previous hook and sinks are put back after a normal end or a caught stop, before the
    // collected text is copied out.
    set_stop_hook(previous_hook);
    set_stop_output(previous_output);
    set_stop_errors(previous_errors);
    return CapturedRun{status, output.text(), errors.text()};
}

}  // namespace players
