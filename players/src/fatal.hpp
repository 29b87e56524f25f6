// The one way the player fails: stop() writes a diagnostic to the error sink and ends the process
// with status 101. The final action is a replaceable hook, so tests and fuzz targets can turn a
// stop into an exception (see StopRequested) and carry on in the same process.
#pragma once

#include <string_view>

#include "output.hpp"

namespace players {

inline constexpr int STOP_STATUS = 101;

// Called with the exit status as the last action of a stop. It must not return: the default ends
// the process; a test hook throws. A hook that returns anyway makes stop() abort.
using StopHook = void (*)(int status);

// Writes "stakko_players: <message>\n" to the error sink, then calls the stop hook.
[[noreturn]] void stop(std::string_view message);
// Writes "Error at char: <character>\n" to the output sink in one write, then stops with message.
[[noreturn]] void stop_at_char(std::string_view character_utf8, std::string_view message);

// The process-wide stop settings; each setter returns the previous value. The sinks default to
// the process's standard output and standard error, the hook to ending the process.
StopHook set_stop_hook(StopHook hook);
TextSink* set_stop_output(TextSink* output);
TextSink* set_stop_errors(TextSink* errors);

// Thrown by throw_stop_requested, the hook for in-process runs.
struct StopRequested {
    int status;
};
[[noreturn]] void throw_stop_requested(int status);

}  // namespace players
