// Runs a program as a child process, watched from outside: its exit status,
// the time it took, its peak memory and what it wrote.
#pragma once

#include "ScratchDir.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace curves::reliability {

// How much slower this build runs the programs: 10 when CURVES_TEST_SLOW is
// set (the sanitizer presets set it), else 1.  Every time limit is scaled
// by it.
int TimeScale();

// How long a run that should end soon may take before it counts as hung:
// a watchdog, far beyond what any machine needs, times TimeScale().
inline constexpr double kWatchdog = 60;

// A folder of its own, removed with everything in it.
using Scratch = curves::test::ScratchDir;


struct Exit {
    int status = -1;         // exit status, or -1 when a signal ended it
    int signal = 0;          // the signal that ended it, if any
    bool timed_out = false;  // killed after the limit
    double seconds = 0;      // from the spawn to the exit
    long peak_kib = 0;       // the child's peak resident set (ru_maxrss)
    std::string out;
    std::string err;
};

struct Launch {
    std::string program;                 // a path
    std::vector<std::string> args;       // after argv[0]
    std::vector<std::pair<std::string, std::string>> env;  // added to ours, less CURVES_*
    std::string input;                   // standard input (a file, so it never blocks)
    double limit = 60;                   // seconds before the child is killed
    bool close_stdin = false;            // start it with standard input closed
    bool close_stdout = false;           // ... or standard output closed
    std::string stdout_path;             // standard output into this file instead of a capture
    int stdout_fd = -1;                  // ... or this descriptor
    std::string limits;                  // shell commands run first, such as "ulimit -f 1"
    // Called with the child's pid once it runs, before it is waited for.
    std::function<void(pid_t)> while_running;
};

// Runs `launch` with its output going to files in `scratch`.
Exit RunChild(const Launch& launch, const Scratch& scratch);

// The path of a program in the build's bin folder.
std::string BinPath(const std::string& name);

// Runs bin/<program> on the headless display with `script` as its script
// file, or on its standard input.
Exit RunScript(const std::string& program, const std::string& script, const Scratch& scratch, double limit,
               bool on_stdin = false);
// The same, with the launch's other settings taken from `base`.
Exit RunScript(const std::string& program, const std::string& script, const Scratch& scratch, Launch base);

// Status, signal, time and the start of both streams, for failure messages.
std::string Describe(const Exit& exit);

}  // namespace curves::reliability
