// Runs a program to its end and keeps what it said.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace curves::test {

struct Outcome {
    // The exit status, or 128 + the signal that ended the program.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `program` with the environment of this process less every CURVES_*
// variable, plus `env`, and `input` on its standard input.  A program still
// running after `seconds` is killed.
Outcome RunProgram(const std::string& program, const std::vector<std::pair<std::string, std::string>>& env,
            const std::string& input = "", int seconds = 60);

}  // namespace curves::test
