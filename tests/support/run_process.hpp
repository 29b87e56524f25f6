// Runs a program with pipes on its three standard streams and collects what it wrote, its exit
// status and how long it ran. Tests use it for everything that crosses a process boundary.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
    int exitStatus = -1;  // exit code, or 128 + signal number
    std::string out;
    std::string err;
    std::chrono::milliseconds elapsed{0};
    bool killed = false;  // still running at the limit and killed
};

struct ProcessOptions {
    std::string input;                                     // written to standard input
    std::vector<std::pair<std::string, std::string>> env;  // added to the environment
    std::string workingDirectory;                          // empty: unchanged
    std::chrono::seconds limit{60};                        // killed after this long
};

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});
