// The answer check and parse from arbitrary bytes, against a regular expression for the form
// and the C library's clamping conversion for the values.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "run_game.hpp"

namespace {

const std::regex ANSWER_FORM("^-?(\\d+) -?(\\d+)\n");

// strtoll clamps to the 64-bit limits on overflow, which is the answer's rule.
int64_t clampedValue(const std::string& digits) {
    errno = 0;
    return std::strtoll(digits.c_str(), nullptr, 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    const bool matches =
        std::regex_search(answer, ANSWER_FORM, std::regex_constants::match_continuous);
    if (checkAnswer(answer) != matches) {
        std::abort();
    }
    if (!matches) {
        return 0;
    }
    int64_t x = 0;
    int64_t y = 0;
    parseAnswer(answer, x, y);
    const size_t blank = answer.find(' ');
    const size_t lineEnd = answer.find('\n');
    if (x != clampedValue(answer.substr(0, blank)) ||
        y != clampedValue(answer.substr(blank + 1, lineEnd - blank - 1))) {
        std::abort();
    }
    return 0;
}
