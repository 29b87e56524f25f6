// Runs the built program for what only a process shows: exit statuses, the two streams, answers
// leaving before the next turn arrives, and failed reads and writes of the standard streams.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <string>

namespace {

// Parent-side handles of one started program; each descriptor stays -1 until start_player fills
// it, and close_input puts input back to -1 so that finish closes it at most once.
struct Child {
    pid_t pid = -1;
    int input = -1;   // the program's standard input
    int output = -1;  // its standard output
    int errors = -1;  // its standard error
};

// Starts the program. stdin_fd, when given, replaces the input pipe.
Child start_player(int stdin_fd = -1) {
    int in[2];
    int out[2];
    int err[2];
    // Three pipes: the parent writes in[1] and reads out[0] and err[0], and the other ends become
    // the program's descriptors 0, 1 and 2.
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(stdin_fd >= 0 ? stdin_fd : in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // After the dup2 calls the six original ends are closed, so the program holds no extra
        // copy of in[1], which would keep its own standard input from ever reaching end of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            close(fd);
        }
        execl(STAKKO_PLAYERS_PATH, STAKKO_PLAYERS_PATH, static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit skips the exit handlers of the forked test process,
        // and finish reports the 127.
        _exit(127);
    }
    // The parent drops the program's ends; while it kept out[1] or err[1], drain could never see
    // end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    return Child{pid, in[1], out[0], err[0]};
}

void send(Child& child, const std::string& text) {
    // Any write that does not take the whole text at once fails the current test.
    ASSERT_EQ(write(child.input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

void close_input(Child& child) {
    close(child.input);
    child.input = -1;
}

// Reads fd until end of file.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    // A read interrupted by a signal is retried; end of file or any other error ends the loop with
    // what was read so far.
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    return text;
}

// Reads what one line's worth of output brings, waiting at most 10 seconds.
std::string read_line_within(int fd) {
    std::string text;
    // Stops at the first chunk that holds a line feed, so any text after that line in the same
    // chunk is returned too.
    while (text.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        // Waits up to 10000 ms for each chunk; on a timeout or a poll error the partial text,
        // possibly empty, comes back, so the comparison fails instead of the test hanging.
        if (poll(&p, 1, 10000) <= 0) {
            break;
        }
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

struct Finished {
    int status;
    std::string output;
    std::string errors;
};

// Closing the input first lets the program see end of file; both streams are then read to end of
// file before the child is reaped.
Finished finish(Child& child) {
    if (child.input >= 0) {
        close_input(child);
    }
    Finished done{-1, drain(child.output), drain(child.errors)};
    close(child.output);
    close(child.errors);
    int status = 0;
    waitpid(child.pid, &status, 0);
    // A normal exit gives its status of 0 to 255, and death by a signal gives 1000 plus the signal
    // number, so a death by SIGPIPE cannot pass for an exit status.
    done.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return done;
}

Finished run_with_input(const std::string& input) {
    Child child = start_player();
    send(child, input);
    return finish(child);
}

const std::string BANNER = "$$$ exec p1 : [./stakko_players]\n";
// '@' top-left, '$' bottom-right: the only legal placement of "OO" is at 0 0 for the first turn.
const std::string TURN_1 = "Anfield 4 2:\n    0123\n000 @...\n001 ...$\nPiece 2 1:\nOO\n";
// Player 1's first piece now shows as 'aa'; 'OO' at 0 0 would cover two own cells and at 2 0 none,
// and every row-1 spot covers no own cell, so 1 0 is the only legal placement.
const std::string TURN_2 = "Anfield 4 2:\n    0123\n000 aa..\n001 ...$\nPiece 2 1:\nOO\n";
// No '@' cell is on this board, so no placement can touch exactly one own cell; the cases below
// expect the answer 0 0 and a normal exit before the following turn is answered.
const std::string TURN_NONE = "Anfield 4 2:\n    0123\n000 $...\n001 ...$\nPiece 2 1:\nOO\n";

// The input stays open between turns, so each answer must leave the program before the next turn
// is written, or read_line_within times out.
TEST(Process, EachTurnAnsweredBeforeTheNextArrives) {
    Child child = start_player();
    send(child, BANNER + TURN_1);
    EXPECT_EQ(read_line_within(child.output), "0 0\n");
    send(child, TURN_2);
    EXPECT_EQ(read_line_within(child.output), "1 0\n");
    const Finished done = finish(child);
    EXPECT_EQ(done.status, 0);
    // Both answers were already read by read_line_within, so nothing is left on standard output.
    EXPECT_EQ(done.output, "");
    EXPECT_EQ(done.errors, "");
}

TEST(Process, NormalEnds) {
    const struct {
        const char* name;
        std::string input;
        std::string output;
    } cases[] = {
        {"input ends after the banner", BANNER, ""},
        {"input ends between turns", BANNER + TURN_1 + TURN_2, "0 0\n1 0\n"},
        {"no legal placement ends the game", BANNER + TURN_NONE + TURN_1, "0 0\n"},
    };
    for (const auto& c : cases) {
        const Finished done = run_with_input(c.input);
        EXPECT_EQ(done.status, 0) << c.name;
        EXPECT_EQ(done.output, c.output) << c.name;
        EXPECT_EQ(done.errors, "") << c.name;
    }
}

TEST(Process, MalformedInputStopsWith101) {
    const struct {
        const char* name;
        std::string input;
        std::string output;
        std::string error;
    } cases[] = {
        {"no input", "", "", "banner"},
        {"unexpected board character", BANNER + "Anfield 2 1:\n    01\n000 @O\n",
         "Error at char: O\n", "Unexpected character in the board"},
        {"unexpected piece character after an answer",
         BANNER + TURN_1 + "Anfield 1 1:\n    0\n000 @\nPiece 1 1:\nX\n", "0 0\nError at char: X\n",
         "Unexpected character in the piece"},
        {"invalid UTF-8", BANNER + "Anfield 1 1:\n    0\n000 \xC3\n", "", "Error: io stdin"},
    };
    for (const auto& c : cases) {
        const Finished done = run_with_input(c.input);
        EXPECT_EQ(done.status, 101) << c.name;
        EXPECT_EQ(done.output, c.output) << c.name;
        // Only a part of standard error is fixed, and the whole text is printed when that part is
        // missing.
        EXPECT_NE(done.errors.find(c.error), std::string::npos) << c.name << ": " << done.errors;
    }
}

TEST(Process, UnreadableInputStopsWith101) {
    // A directory opened read-only becomes standard input; reading it fails, so the error comes
    // from reading stdin and not from malformed text.
    const int directory = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    Child child = start_player(directory);
    // The child has its own copy at descriptor 0, so the parent's copy can be closed right after
    // the start.
    close(directory);
    const Finished done = finish(child);
    EXPECT_EQ(done.status, 101);
    EXPECT_NE(done.errors.find("Error: io stdin"), std::string::npos);
}

TEST(Process, ClosedOutputStopsWith101InsteadOfDyingOnSigpipe) {
    Child child = start_player();
    close(child.output);  // nobody reads the answers
    // A descriptor on /dev/null takes its place so that finish reads an empty stream and closes a
    // valid descriptor; a status of 101, rather than 1000 plus SIGPIPE's number, shows that the
    // program reported the failed write.
    child.output = open("/dev/null", O_RDONLY);
    send(child, BANNER + TURN_1);
    const Finished done = finish(child);
    EXPECT_EQ(done.status, 101);
    EXPECT_NE(done.errors.find("io stdout"), std::string::npos) << done.errors;
}

}  // namespace
