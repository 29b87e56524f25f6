/*
 * Writes one whole piece of text to a descriptor, looping until every byte has been accepted.
 */
#include "output.hpp"

#include <unistd.h>
#include <cerrno>

namespace players {

bool FdSink::write_all(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A partial write leaves the rest in text for the next pass, and EINTR retries with
        // nothing consumed.
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace players
