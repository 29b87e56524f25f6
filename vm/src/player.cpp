#include "player.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <optional>

#include "board.hpp"
#include "stakko_vm.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A time limit beyond this many seconds (about 30 years) is as good as none. Limits are clamped
// to (0, UNBOUNDED_SECONDS) before they meet the clock, whose nanosecond arithmetic would
// overflow on extreme values.
constexpr int64_t UNBOUNDED_SECONDS = int64_t{1} << 30;
constexpr int PIPE_SIZE = 1 << 20;  // fewer wake-ups per turn message on large boards
constexpr int MAX_IOVECS = 8;

// An absolute deadline, or none for an unbounded limit. A limit of 0 or less is already over.
std::optional<Clock::time_point> deadlineAfter(int64_t seconds) {
    if (seconds >= UNBOUNDED_SECONDS) {
        return std::nullopt;
    }
    const Clock::time_point now = Clock::now();
    return seconds <= 0 ? now : now + std::chrono::seconds(seconds);
}

// Waits until fd is ready for `events` or the deadline passes; false on the deadline.
// The remaining time is recomputed before every poll, so interruptions never extend it.
bool waitReady(int fd, short events, const std::optional<Clock::time_point>& deadline) {
    for (;;) {
        int waitMs = -1;
        if (deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            waitMs = left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
        }
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, waitMs);
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return true;  // let the following read or write report the error
        }
    }
}

// Drops `done` bytes from the front of the vector list.
void advanceIovecs(iovec*& vecs, int& count, size_t done) {
    while (count > 0 && done >= vecs->iov_len) {
        done -= vecs->iov_len;
        ++vecs;
        --count;
    }
    if (count > 0) {
        vecs->iov_base = static_cast<char*>(vecs->iov_base) + done;
        vecs->iov_len -= done;
    }
}

int fillIovecs(iovec (&vecs)[MAX_IOVECS], std::initializer_list<std::string_view> parts) {
    int count = 0;
    for (const std::string_view part : parts) {
        if (!part.empty() && count < MAX_IOVECS) {
            vecs[count++] = iovec{const_cast<char*>(part.data()), part.size()};
        }
    }
    return count;
}

// Gathering write within a deadline (none: wait as long as it takes), also on a non-blocking
// descriptor. Returns 0 or an errno value (ETIMEDOUT when the reader did not take the text in
// time).
int writeWithin(int fd, std::initializer_list<std::string_view> parts,
                const std::optional<Clock::time_point>& deadline) {
    iovec storage[MAX_IOVECS];
    int count = fillIovecs(storage, parts);
    iovec* vecs = storage;
    while (count > 0) {
        const ssize_t written = ::writev(fd, vecs, count);
        if (written >= 0) {
            advanceIovecs(vecs, count, static_cast<size_t>(written));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitReady(fd, POLLOUT, deadline)) {
                return ETIMEDOUT;
            }
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

bool isExecutableFile(const std::string& candidate) {
    struct stat status {};
    return ::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(candidate.c_str(), X_OK) == 0;
}

// A bare name is looked up in the absolute directories of PATH only: never in the working
// directory, also not through an empty or relative entry.
std::optional<std::string> searchPath(const std::string& name) {
    const char* pathVariable = std::getenv("PATH");
    std::string_view dirs = pathVariable != nullptr ? pathVariable : "";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        if (dir.empty() || dir.front() != '/') {
            continue;
        }
        std::string candidate(dir);
        candidate += '/';
        candidate += name;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

struct PipeEnds {
    int read = -1;
    int write = -1;
};

void closeIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

bool writeAll(int fd, std::initializer_list<std::string_view> parts) {
    return writeWithin(fd, parts, std::nullopt) == 0;
}

void appendDecimal(std::string& out, int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void ensureStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int opened = ::open("/dev/null", O_RDWR);
            if (opened >= 0 && opened != fd) {
                ::close(opened);  // cannot happen while fd is the lowest free number
            }
        }
    }
}

Player::Player(int64_t playerId, const Settings& settings)
    : id(playerId),
      path(playerId == 0 ? settings.player1 : settings.player2),
      timeoutSeconds_(settings.timeout) {}

Player::~Player() {
    closeIfOpen(stdinFd);
    closeIfOpen(stdoutFd);
    closeIfOpen(stderrFd);
}

void Player::reportStartError(const std::string& text) {
    writeAll(STDERR_FILENO, {text, "\n"});
    status = ExecError;
}

bool Player::runPlayer() {
    std::string program = path;
    if (path.find('/') == std::string::npos) {
        std::optional<std::string> found = searchPath(path);
        if (!found) {
            execErr = ENOENT;
            reportStartError("exec: \"" + path + "\": executable file not found in $PATH");
            return false;
        }
        program = std::move(*found);
    }
    PipeEnds pipes[3];
    for (PipeEnds& ends : pipes) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            // A missing pipe end would leave the player half connected: treat it as a failed start.
            execErr = errno;
            for (PipeEnds& created : pipes) {
                closeIfOpen(created.read);
                closeIfOpen(created.write);
            }
            reportStartError(std::string("pipe: ") + std::strerror(execErr));
            return false;
        }
        ends = PipeEnds{fds[0], fds[1]};
    }
    const bool started = spawnChild(program, pipes[0].read, pipes[1].write, pipes[2].write);
    closeIfOpen(pipes[0].read);
    closeIfOpen(pipes[1].write);
    closeIfOpen(pipes[2].write);
    if (!started) {
        closeIfOpen(pipes[0].write);
        closeIfOpen(pipes[1].read);
        closeIfOpen(pipes[2].read);
        reportStartError("fork/exec " + path + ": " + std::strerror(execErr));
        return false;
    }
    stdinFd = pipes[0].write;
    stdoutFd = pipes[1].read;
    stderrFd = pipes[2].read;
    // Writes to the player are bounded by the time limit, so they must never block.
    ::fcntl(stdinFd, F_SETFL, ::fcntl(stdinFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(stdinFd, F_SETPIPE_SZ, PIPE_SIZE);  // best effort
    return true;
}

bool Player::spawnChild(const std::string& program, int childIn, int childOut, int childErr) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, childIn, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childOut, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childErr, STDERR_FILENO);
    // The game master ignores SIGPIPE; the player starts with the default disposition.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t noMask;
    sigemptyset(&noMask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &noMask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char* argv[] = {path.data(), nullptr};
    execErr = ::posix_spawn(&cmd, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return execErr == 0;
}

bool Player::sendInfo(std::initializer_list<std::string_view> parts) {
    const int error =
        stdinFd < 0 ? EBADF : writeWithin(stdinFd, parts, deadlineAfter(timeoutSeconds_));
    if (error == 0) {
        return true;
    }
    const char* reason = error == ETIMEDOUT ? "write timed out" : std::strerror(error);
    writeAll(STDERR_FILENO, {"Error sending data: ", reason, "\n"});
    return false;
}

std::string_view Player::getAnswer() {
    if (timeoutSeconds_ <= 0 || !waitReady(stdoutFd, POLLIN, deadlineAfter(timeoutSeconds_))) {
        status = Timeout;
        return {};
    }
    return getAnswerResult();
}

std::string_view Player::getAnswerResult() {
    ssize_t got = -1;
    do {
        got = ::read(stdoutFd, answer_, ANSWER_CAPACITY);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        return {answer_, static_cast<size_t>(got)};
    }
    const char* reason = got == 0 ? "EOF" : std::strerror(errno);
    writeAll(STDERR_FILENO, {"Error reading the answer: ", reason, "\n"});
    return {};
}

void Player::setScore(const Board& board) {
    score = board.countCells(id);
}
