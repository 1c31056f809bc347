// A child process for a test or a benchmark: started with an environment of
// the caller's choosing and, when asked, a standard input; waited for with a
// deadline while what it writes is read; killed if the caller leaves it
// behind.  The only place in tests/ and bench/ that starts a process.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace curves::test {

// Variables set (a value) or removed (nullopt) on top of the caller's
// environment.
using Env = std::map<std::string, std::optional<std::string>>;

// Where the child's standard output or standard error goes.
enum class Stream {
    kCapture,  // read into Exit::out or Exit::err
    kDiscard,  // /dev/null
    kInherit,  // the caller's own
    kClosed,   // no descriptor at all
};

struct Launch {
    // argv[0] is a path, or a name looked up in PATH.
    std::vector<std::string> argv;
    Env env;
    // Inherited variables whose names start with one of these are left out,
    // so that the caller's own settings of the kit never reach the child.
    std::vector<std::string> drop = {"CURVES_"};
    // Written to the child's standard input through a pipe, which is then
    // closed; empty: standard input is /dev/null, or no descriptor at all
    // with `close_input`.
    std::string input;
    bool close_input = false;
    Stream out = Stream::kCapture;
    Stream err = Stream::kCapture;
    // Instead of `out`: standard output into this file (created or
    // truncated), or onto this descriptor of the caller's.
    std::string out_file;
    int out_fd = -1;
    // Instead of `err`: standard error onto this descriptor of the caller's.
    int err_fd = -1;
    // Shell commands the child runs before it becomes the program, such as
    // "ulimit -f 1".
    std::string shell_first;
    // Seconds RunChild() lets the child run before it kills it.
    double limit = 60;
    // Called by RunChild() with the child's pid once it runs, before the
    // wait; the child may end (or be killed) meanwhile.
    std::function<void(pid_t)> while_running;
};

struct Exit {
    int status = -1;         // the exit status, or -1 when it did not exit
    int signal = 0;          // the signal that ended it, if one did
    bool timed_out = false;  // killed at the limit
    double seconds = 0;      // from the start to the end
    long peak_kib = 0;       // its peak resident set (ru_maxrss)
    double cpu_seconds = 0;  // its time on the CPU, user and system
    std::string out;         // what it wrote, where captured
    std::string err;

    // As a shell says it: the exit status, or 128 + the signal; -1 while the
    // child runs.
    int Code() const;
};

class Process {
public:
    Process() = default;
    ~Process() { Kill(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // False with the reason when the child cannot be started.
    bool Start(const Launch& launch, std::string* error);

    // Waits up to `timeout` for the child to end, reading what it writes
    // meanwhile.  Exit::Code() once it has ended, nullopt while it runs.
    std::optional<int> Wait(std::chrono::duration<double> timeout);
    // Reads until the captured standard output holds `text`, for at most
    // `timeout`; false when the child ended or the time ran out first.
    bool WaitForOutput(std::string_view text, std::chrono::duration<double> timeout);
    // The same for the captured standard error.
    bool WaitForError(std::string_view text, std::chrono::duration<double> timeout);
    // Whether the child has ended, without waiting.
    bool Ended();

    // SIGKILL, then reaps it.  Nothing when it has ended.
    void Kill();
    // SIGTERM, and SIGKILL after `grace`, for a child that cleans up after
    // itself when asked to go (an X server removes its lock file).
    void Stop(std::chrono::duration<double> grace);

    pid_t Pid() const { return pid_; }
    // Everything known so far: what it wrote, and once it has ended, how.
    const Exit& Result() const { return exit_; }
    Exit& Result() { return exit_; }

private:
    // Reads and writes the pipes until the child has ended and its output is
    // read, `done` says enough, or the deadline passes; true when the child
    // has ended.
    template <class Done>
    bool Pump(std::chrono::steady_clock::time_point deadline, Done done);
    // Reads until `stream` of the result holds `text`.
    bool WaitForText(std::string Exit::*stream, std::string_view text, std::chrono::duration<double> timeout);
    void Reap();
    void CloseAll();
    // The pipes of what the child reads and of its `streams` (standard
    // output and error) that are captured.
    bool OpenPipes(const std::array<Stream, 2>& streams, int child[3]);

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int in_ = -1;   // the writing end of the child's standard input
    int out_ = -1;  // the reading ends of its outputs, where captured
    int err_ = -1;
    std::string input_;
    std::size_t written_ = 0;
    bool ended_ = false;
    std::chrono::steady_clock::time_point start_;
    Exit exit_;
};

// Runs `launch` to its end, or kills it at its limit.  A child that cannot
// be started ends with status -1 and the reason in `err`.
Exit RunChild(const Launch& launch);

// Status, signal, time, peak memory and both streams (shortened), for
// failure messages.
std::string Describe(const Exit& exit);

// Whether `name` is an executable file somewhere in PATH.
bool InPath(const std::string& name);

}  // namespace curves::test
