// Child processes of the driver: the programs, and the tools that put them
// on an X server.  Each child gets the driver's environment less the kit's
// variables, DISPLAY and LD_PRELOAD, plus what the caller names; its stderr
// goes to a scratch file and is quoted in errors.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    int status = -1;       // exit status, or -1 when a signal ended it
    double seconds = 0;    // from spawn to exit
    std::string error;     // what went wrong, with the child's stderr
};

// Writes `text` into a file of the scratch folder and returns its path.
std::string WriteScratch(const std::string& name, const std::string& text);
// The path of a file of the scratch folder.
std::string ScratchDirFile(const std::string& name);

// Runs `program` with CURVES_DISPLAY=headless and CURVES_SCRIPT=`script`,
// its output thrown away; `extra` are further NAME=VALUE variables.
ChildRun RunProgram(const std::string& program, const std::string& script,
                    const std::vector<std::string>& extra = {});

// Starts `program` with the NAME=VALUE variables `env`; its pid (the caller
// reaps it), or -1 with the reason in `error`.
pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& env, std::string* error);

// Starts argv (argv[0] looked up in PATH) and reads its stdout into
// `output` until the text `until` appears (not kept), or to its end when
// `until` is empty, for at most `timeout`.  Its pid (the caller reaps it),
// or -1; a silent child sets `error` but is still returned.
pid_t SpawnReading(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& until, std::chrono::milliseconds timeout, std::string* output,
                   std::string* error);

// Runs argv to its end; false with the reason when it fails.
bool RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string* error);

// The path of a program of the build, or of the allocation counter.
std::string ProgramPath(const std::string& name);
std::string AllocationCounterPath();

}  // namespace bench
