// A child process for a test: started with an environment of the test's
// choosing, waited for with a deadline, killed if the test leaves it behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace curves::test {

class Process {
public:
    struct Options {
        std::vector<std::string> argv;  // argv[0] is looked up in PATH
        // Overrides of the test's environment; nullopt removes a variable.
        std::map<std::string, std::optional<std::string>> env;
        std::string stderr_path;  // empty: the test's own stderr
        bool quiet = false;       // stdout and stderr to /dev/null
        int pass_fd = -1;         // handed to the child as descriptor 3
    };

    Process() = default;
    ~Process() { Kill(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Start(const Options& options, std::string* error);
    // The exit status (128 + N for a signal N), or nullopt if the process
    // is still running at the deadline.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // SIGKILL, then reaps it.  Nothing when it has ended.
    void Kill();
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a command to its end and returns its exit status, or -1 when it
// cannot start or is still running after `timeout` (then it is killed).
int RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

// Whether `name` is an executable file somewhere in PATH.
bool InPath(const std::string& name);

}  // namespace curves::test
