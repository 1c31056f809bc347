// The script language of the headless display: one command a line.
//
// Parsing is separate from carrying out, so that it can be tested and fuzzed
// on its own.  ParseLine never throws and accepts any bytes.
#pragma once

#include "../../src/DisplayContract.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit::script {

enum class Op {
    kPress,     // press X Y
    kRelease,   // release X Y
    kClick,     // click X Y
    kMove,      // move X Y
    kResize,    // resize W H
    kExpose,    // expose L T R B
    kPost,      // post CODE
    kWaitIdle,  // wait idle [S]
    kWait,      // wait MS
    kRecord,    // record
    kDigest,    // digest [FILE]
    kSnapshot,  // snapshot FILE
    kInfo,      // info [FILE]
    kRate,      // rate N
    kStep,      // step N
    kClose,     // close
};

struct Command {
    Op op = Op::kClose;
    float v[4] = {0, 0, 0, 0};  // coordinates, sizes, a rectangle or a rate
    uint32_t code = 0;          // post
    uint32_t count = 0;         // step
    double seconds = 0;         // wait idle, wait
    std::string path;           // digest, snapshot, info; empty for standard output
};

// The longest `wait idle` or `wait`, in seconds.
inline constexpr double kMaxWait = 86400.0;
inline constexpr double kDefaultIdleWait = 60.0;
// The most messages one `step` lets through.
inline constexpr uint32_t kMaxStep = 1000000000;

struct Parsed {
    std::optional<Command> command;  // empty for a blank or comment line
    std::string error;               // set when the line is malformed
};

Parsed ParseLine(std::string_view line);

// The command's name, as a script writes it: "press", "wait idle", ...
std::string_view NameOf(Op op);

}  // namespace kit::script
