// The programs of the build as the benchmarks run them, through the test
// support's process runner (tests/support/Process.h).  A child gets the
// driver's environment less the kit's variables, DISPLAY and LD_PRELOAD,
// plus what the caller names.
#pragma once

#include "Process.h"

#include <string>
#include <string_view>
#include <vector>

namespace bench {

using curves::test::Env;
using curves::test::Exit;

// Writes `text` into a file of the scratch folder and returns its path.
std::string WriteScratch(const std::string& name, const std::string& text);
// The path of a file of the scratch folder.
std::string ScratchFile(const std::string& name);
// The path of the allocation counter, for LD_PRELOAD.
std::string AllocationCounterPath();

// What a child is started with: argv (argv[0] a path or a name in PATH),
// the environment above plus `env`, no input, its output thrown away and
// its stderr kept for the error.
curves::test::Launch ChildLaunch(std::vector<std::string> argv, const Env& env = {});

// Runs `program` of the build with CURVES_DISPLAY=headless and the script
// file `script`, plus `env`, to its end.
Exit RunProgram(const std::string& program, const std::string& script, const Env& env = {});

// Empty when the run ended with status 0; else what went wrong, with its
// stderr on one line.
std::string Failure(const std::string& what, const Exit& exit);

// The text the headless display's `info` command starts with: a script
// marks a moment the driver times by writing it.
inline constexpr std::string_view kInfoMark = "window \"";

// What a run that marks moments on its standard output showed: the
// seconds from just before the spawn to each mark, or what went wrong.
struct Marked {
    std::vector<double> marks;
    std::string error;
};

// Starts `launch` with its standard output captured, and notes the time at
// which each of the first `count` writes holding `mark` arrived (a mark is
// one write, so it arrives whole).  Once it has them, lets the child run to
// its end, untimed, and checks that it ended with status 0.
Marked RunMarked(curves::test::Launch launch, const std::string& what, std::string_view mark, size_t count);

// `program` of the build on the headless display with the script `script`
// (a path), whose `info` commands mark the moments.
Marked RunProgramMarked(const std::string& program, const std::string& script, size_t count);

// The load average over the last minute, from /proc/loadavg; -1 when it
// cannot be read.
double LoadAverage();

}  // namespace bench
