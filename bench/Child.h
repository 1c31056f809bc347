// Runs one of the programs on the headless display as a child process.
#pragma once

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

// The path of a program of the build, or of the allocation counter.
std::string ProgramPath(const std::string& name);
std::string AllocationCounterPath();

}  // namespace bench
