/*
 * Ends the player on a fatal error: stop() writes one diagnostic line to the error sink, calls the
 * stop hook, and aborts if that hook returns. The setters swap the process-wide hook and sinks,
 * each returning what it replaced. A null sink means the standard stream, and a null hook means
 * ending the process.
 */
#include "fatal.hpp"

#include <cstdlib>
#include <string>

namespace players {

namespace {

[[noreturn]] void exit_process(int status) {
    std::exit(status);
}

FdSink& standard_output() {
    static FdSink sink(1);
    return sink;
}

FdSink& standard_error() {
    static FdSink sink(2);
    return sink;
}

StopHook g_hook = exit_process;
TextSink* g_output = nullptr;
TextSink* g_errors = nullptr;

TextSink& output_sink() {
    return g_output != nullptr ? *g_output : standard_output();
}
TextSink& error_sink() {
    return g_errors != nullptr ? *g_errors : standard_error();
}

}  // namespace

void stop(std::string_view message) {
    std::string line = "stakko_players: ";
    line.append(message);
    line.push_back('\n');
    // Nothing more can be done if the diagnostic cannot be written: the status still tells.
    (void)error_sink().write_all(line);
    // A test hook leaves by throwing, so the abort below is reached only by a hook that returns.
    g_hook(STOP_STATUS);
    std::abort();
}

void stop_at_char(std::string_view character_utf8, std::string_view message) {
    std::string line = "Error at char: ";
    line.append(character_utf8);
    line.push_back('\n');
    (void)output_sink().write_all(line);
    stop(message);
}

StopHook set_stop_hook(StopHook hook) {
    const StopHook previous = g_hook;
    // A null hook restores the default rather than leaving nothing to call.
    g_hook = hook != nullptr ? hook : exit_process;
    return previous;
}

TextSink* set_stop_output(TextSink* output) {
    TextSink* previous = g_output;
    g_output = output;
    return previous;
}

TextSink* set_stop_errors(TextSink* errors) {
    TextSink* previous = g_errors;
    g_errors = errors;
    return previous;
}

void throw_stop_requested(int status) {
    throw StopRequested{status};
}

}  // namespace players
