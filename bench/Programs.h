// The programs of the build as the benchmarks run them, through the test
// support's process runner (tests/support/Process.h).  A child gets the
// driver's environment less the kit's variables, DISPLAY and LD_PRELOAD,
// plus what the caller names.
#pragma once

#include "Process.h"

#include <string>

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

}  // namespace bench
