/*
 * Starts a program with posix_spawn, with its standard streams on three pipes, and drives them all
 * from one poll loop. Output and error are read into the result while the input is written in
 * non-blocking pieces, so neither side can stall the other. The loop ends when both output pipes
 * reach end of file, or when the time limit passes, in which case the child is killed. The child
 * is then reaped and its status and elapsed time recorded. The environment is the caller's own,
 * with the requested variables replacing any inherited ones of the same name.
 */
#include "run_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace {

// An inherited entry is dropped if its name matches a requested variable; the name is the text
// before '=', or the whole entry if it has none. The requested variables are then appended in
// their given order.
std::vector<std::string> mergedEnvironment(const ProcessOptions& options) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        bool overridden = false;
        for (const auto& added : options.env) {
            overridden = overridden || text.substr(0, text.find('=')) == added.first;
        }
        if (!overridden) {
            env.emplace_back(text);
        }
    }
    for (const auto& [name, value] : options.env) {
        env.push_back(name + "=" + value);
    }
    return env;
}

// The pointers point into texts and end with the null entry that posix_spawn expects, so texts
// must stay alive and unchanged until the spawn.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    ::signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the test
    int in[2];
    int out[2];
    int err[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child. The dup2 actions give the child its
    // own copies on 0, 1 and 2 without that flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Whatever the test runner left open stays out of the child: it starts with 0, 1 and 2 only.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    }
    // argv is copied because posix_spawn takes non-const char pointers.
    std::vector<std::string> args = argv;
    std::vector<std::string> env = mergedEnvironment(options);
    std::vector<char*> argPointers = pointersTo(args);
    std::vector<char*> envPointers = pointersTo(env);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argPointers.data(),
                                      envPointers.data());
    // The parent must close the child's pipe ends. Otherwise its own read ends would never see end
    // of file after the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + args[0]);
    }
    ProcessResult result;
    // Feed the input from here too, so a child that does not read cannot block the test.
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t inputDone = 0;
    int inputFd = in[1];
    // With no input, closing at once gives the child end of file on its first read.
    if (options.input.empty()) {
        ::close(inputFd);
        inputFd = -1;
    }
    int fds[2] = {out[0], err[0]};
    std::string* sinks[2] = {&result.out, &result.err};
    const auto deadline = start + options.limit;
    while (fds[0] >= 0 || fds[1] >= 0) {
        pollfd entries[3];
        int count = 0;
        for (int k = 0; k < 2; ++k) {
            entries[count++] = pollfd{fds[k], POLLIN, 0};
        }
        // Once the input is closed this entry holds fd -1, which poll ignores.
        entries[count++] = pollfd{inputFd, POLLOUT, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The deadline is checked before every poll, so the limit holds even while output keeps
        // arriving.
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            result.killed = true;
            break;
        }
        if (::poll(entries, static_cast<nfds_t>(count), static_cast<int>(left.count())) < 0 &&
            errno != EINTR) {
            break;
        }
        for (int k = 0; k < 2; ++k) {
            // POLLHUP and POLLERR also lead to a read, so a closed pipe returns 0 and is retired.
            if (fds[k] >= 0 && (entries[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char buffer[65536];
                const ssize_t got = ::read(fds[k], buffer, sizeof buffer);
                if (got > 0) {
                    sinks[k]->append(buffer, static_cast<size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    ::close(fds[k]);
                    fds[k] = -1;
                }
            }
        }
        if (inputFd >= 0 && (entries[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t written = ::write(inputFd, options.input.data() + inputDone,
                                            options.input.size() - inputDone);
            if (written > 0) {
                inputDone += static_cast<size_t>(written);
            }
            // EAGAIN or EINTR keeps the input for the next round. Any other error, such as EPIPE
            // once the child has closed its input, ends the feeding.
            if ((written < 0 && errno != EAGAIN && errno != EINTR) ||
                inputDone == options.input.size()) {
                ::close(inputFd);
                inputFd = -1;
            }
        }
    }
    for (int& fd : fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (inputFd >= 0) {
        ::close(inputFd);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A death by signal maps to 128 plus the signal number, so a child ended by SIGKILL reports
    // 137.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return result;
}
