// Runs of the build's programs on the headless display, with the time
// limits every such run is given.
#pragma once

#include "Process.h"

#include <string>

namespace curves::test {

// How much slower this build runs the programs: 10 in a sanitized build or
// when CURVES_TEST_SLOW is set (the sanitizer test presets set it), else 1.
// Every time limit of a run is scaled by it.
int TimeScale();

// How long a run that should end soon may take before it counts as hung: a
// watchdog, far beyond what any machine needs; callers scale it by
// TimeScale().
inline constexpr double kWatchdog = 60;

// The build's bin/, which holds what users run, and the path of a program
// there.
std::string BinDir();
std::string BinPath(const std::string& name);

// How the script reaches the program.
enum class ScriptVia { kFile, kStandardInput };

// Runs `program`, a path or the name of a program in bin/, with
// CURVES_DISPLAY=headless and `script` in a file named by CURVES_SCRIPT, or
// on its standard input; `env` is applied on top.  The program is killed
// after `limit` seconds (not scaled).
Exit RunScript(const std::string& program, const std::string& script, double limit, const Env& env = {},
               ScriptVia via = ScriptVia::kFile);
// The same with the rest of the launch (limit, environment, streams) taken
// from `base`.  With `base.close_input` no script file is named either, so
// the program reads its closed standard input.
Exit RunScript(const std::string& program, const std::string& script, Launch base, ScriptVia via = ScriptVia::kFile);

}  // namespace curves::test
