// The game master's side of a player program: the child process with pipes to its three standard
// streams, writes bounded by the time limit, and one read of the answer against a deadline.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class Board;
struct Settings;

enum PlayerStatus : int64_t { Active = 0, ExecError = 1, Timeout = 2, Inactive = 3 };

// Writes all of the parts to fd in one gathering write, going on after partial writes and
// interrupted calls. False on an error (the caller decides whether that matters).
bool writeAll(int fd, std::initializer_list<std::string_view> parts);
inline bool writeAll(int fd, std::string_view text) {
    return writeAll(fd, {text});
}

void appendDecimal(std::string& out, int64_t value);

// Reopens /dev/null on any of descriptors 0, 1, 2 that is closed, so that pipes created later
// never take those numbers.
void ensureStandardStreams();

class Player {
  public:
    static constexpr size_t ANSWER_CAPACITY = 1024;

    Player(int64_t playerId, const Settings& settings);  // a new, Active player with no score
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Starts the child; on failure reports the system's text on standard error, sets ExecError.
    bool runPlayer();
    // Writes the whole text (all parts, in one write) within the time limit; reports failures as
    // "Error sending data: ..." on standard error.
    bool sendInfo(std::initializer_list<std::string_view> parts);
    bool sendInfo(std::string_view info) { return sendInfo({info}); }
    // One read of at most 1024 bytes within the time limit. Empty after end of output, a failed
    // read, or a time-out (then status is Timeout). The view lives until the next call.
    std::string_view getAnswer();
    void setScore(const Board& board);

    int64_t id;
    int64_t status = Active;
    int64_t score = 0;
    std::string path;
    pid_t cmd = -1;
    int execErr = 0;  // errno of the failed start, 0 when it started
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;

  private:
    std::string_view getAnswerResult();
    bool spawnChild(const std::string& program, int childIn, int childOut, int childErr);
    void reportStartError(const std::string& text);

    int64_t timeoutSeconds_;
    char answer_[ANSWER_CAPACITY] = {};
};
