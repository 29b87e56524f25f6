// Helpers for the player's tests: turning a stop into an exception with captured streams.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "square.hpp"

namespace players::testing {

// While alive, stops throw StopRequested and their text goes to `output` and `errors`.
class StopCapture {
  public:
    StopCapture()
        : hook_(set_stop_hook(throw_stop_requested)),
          output_(set_stop_output(&output)),
          errors_(set_stop_errors(&errors)) {}
    ~StopCapture() {
        set_stop_hook(hook_);
        set_stop_output(output_);
        set_stop_errors(errors_);
    }
    StopCapture(const StopCapture&) = delete;
    StopCapture& operator=(const StopCapture&) = delete;

    StringSink output;
    StringSink errors;

  private:
    StopHook hook_;
    TextSink* output_;
    TextSink* errors_;
};

struct StopResult {
    int status;
    std::string output;
    std::string errors;
};

// Runs f; the stop it made, or nullopt when it returned normally.
inline std::optional<StopResult> stop_of(const std::function<void()>& f) {
    StopCapture capture;
    try {
        f();
    } catch (const StopRequested& stop) {
        return StopResult{stop.status, capture.output.text(), capture.errors.text()};
    }
    return std::nullopt;
}

}  // namespace players::testing
