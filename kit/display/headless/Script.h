// The script language of the headless display: one command a line.
//
// The language is one table, kWords: each command's name, its arguments and
// the rules they keep.  The parser reads a line by it, NameOf() names a
// command by it, the display carries a command out by its Op (one executor
// for each, in the same order, which the display's build checks), and the
// tests hold the documentation's lists of commands and the fuzzer's seeds
// and checks against it.  A new command is a row here, an Op and its
// executor.
//
// Parsing is separate from carrying out, so that it can be tested and fuzzed
// on its own.  ParseLine never throws and accepts any bytes.
#pragma once

#include <DisplayContract.h>
#include <ProcessUtilities.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kit::script {

// Every command, in the order of kWords.
enum class Op : uint8_t {
    kPress,
    kRelease,
    kClick,
    kMove,
    kResize,
    kExpose,
    kPost,
    kWaitIdle,
    kWait,
    kRecord,
    kDigest,
    kSnapshot,
    kInfo,
    kRate,
    kStep,
    kAnimate,
    kAnimateEnd,
    kClose,
};

// The longest `wait idle` or `wait`, in seconds.
inline constexpr double kMaxWait = 86400.0;
inline constexpr double kDefaultIdleWait = 60.0;
// The most messages one `step` lets through, and that one frame of
// `animate` counts (cmake/Facts.cmake).
inline constexpr uint32_t kMaxStep = uint32_t(curves::facts::kMaxStep);
static_assert(kMaxStep == curves::facts::kMaxStep, "a step's count fits a uint32_t");
// How long a frame of `animate` is shown, in milliseconds: 40 unless the
// line says, from 20 (50 frames a second: viewers show a frame of 10 ms or
// less for 100 ms) to a minute.
inline constexpr uint32_t kDefaultFrameMs = 40;
inline constexpr uint32_t kLeastFrameMs = 20;
inline constexpr uint32_t kLongestFrameMs = 60000;

// What an argument is: how it is written, which values it may take, and
// which member of Command keeps it.
enum class Kind : uint8_t {
    kCoordinate,    // a finite binary32; into v, in the order given
    kSize,          // a binary32 from 0 to kMaxExtent; into v
    kRate,          // messages a second, read as every rate is (kRateRule); into rate
    kCode,          // four printable ASCII characters other than space and '#'; into code
    kCount,         // a whole number of messages from 0 to kMaxStep; into count
    kSeconds,       // more than 0 and at most kMaxWait; into seconds
    kMilliseconds,  // from 0 to kMaxWait * 1000; into seconds, as seconds
    kFile,          // a file name without control bytes; into path
    kEvery,         // a whole number of messages from 1 to kMaxStep; into count
    kFrameMs,       // a whole number of milliseconds from kLeastFrameMs to kLongestFrameMs; into frame_ms
};

struct Param {
    std::string_view name;  // as the documentation writes it: "X", "FILE"
    Kind kind;
    bool optional = false;  // may be left out; only the last ones may
    double fallback = 0;    // its value when left out (a left-out file is standard output)
};

// A rule between a command's arguments, beyond each argument's own.
enum class Between : uint8_t {
    kNothing,
    kRectangle,  // L T R B: R ≥ L and B ≥ T
};

struct Word {
    std::string_view name;  // as a script writes it; `wait idle` is two words
    Op op;
    std::span<const Param> params;
    Between between = Between::kNothing;
    std::string_view example;  // a line that parses: the fuzzer starts from it
};

inline constexpr Param kPoint[] = {{"X", Kind::kCoordinate}, {"Y", Kind::kCoordinate}};
inline constexpr Param kSizes[] = {{"W", Kind::kSize}, {"H", Kind::kSize}};
inline constexpr Param kRectangle[] = {
    {"L", Kind::kCoordinate}, {"T", Kind::kCoordinate}, {"R", Kind::kCoordinate}, {"B", Kind::kCoordinate}};
inline constexpr Param kCode[] = {{"CODE", Kind::kCode}};
inline constexpr Param kIdleSeconds[] = {{"S", Kind::kSeconds, true, kDefaultIdleWait}};
inline constexpr Param kMilliseconds[] = {{"MS", Kind::kMilliseconds}};
inline constexpr Param kFile[] = {{"FILE", Kind::kFile}};
inline constexpr Param kOptionalFile[] = {{"FILE", Kind::kFile, true}};
inline constexpr Param kRate[] = {{"N", Kind::kRate}};
inline constexpr Param kCount[] = {{"N", Kind::kCount}};
inline constexpr Param kAnimation[] = {{"FILE", Kind::kFile},
                                       {"EVERY", Kind::kEvery},
                                       {"MS", Kind::kFrameMs, true, kDefaultFrameMs}};

// The language.  A line's command is the longest name its first words
// spell.
inline constexpr Word kWords[] = {
    {"press", Op::kPress, kPoint, Between::kNothing, "press 30 40"},
    {"release", Op::kRelease, kPoint, Between::kNothing, "release 40 30"},
    {"click", Op::kClick, kPoint, Between::kNothing, "click 5 4"},
    {"move", Op::kMove, kPoint, Between::kNothing, "move 75 75"},
    {"resize", Op::kResize, kSizes, Between::kNothing, "resize 200 100"},
    {"expose", Op::kExpose, kRectangle, Between::kRectangle, "expose 0 0 150 150"},
    {"post", Op::kPost, kCode, Between::kNothing, "post ROUN"},
    {"wait idle", Op::kWaitIdle, kIdleSeconds, Between::kNothing, "wait idle 0.5"},
    {"wait", Op::kWait, kMilliseconds, Between::kNothing, "wait 15"},
    {"record", Op::kRecord, {}, Between::kNothing, "record"},
    {"digest", Op::kDigest, kOptionalFile, Between::kNothing, "digest out.txt"},
    {"snapshot", Op::kSnapshot, kFile, Between::kNothing, "snapshot a.png"},
    {"info", Op::kInfo, kOptionalFile, Between::kNothing, "info"},
    {"rate", Op::kRate, kRate, Between::kNothing, "rate 2.5"},
    {"step", Op::kStep, kCount, Between::kNothing, "step 1000"},
    {"animate", Op::kAnimate, kAnimation, Between::kNothing, "animate a.webp 1000"},
    {"animate end", Op::kAnimateEnd, {}, Between::kNothing, "animate end"},
    {"close", Op::kClose, {}, Between::kNothing, "close"},
};

inline constexpr size_t kWordCount = std::size(kWords);

// The row of `op`.
constexpr const Word& WordOf(Op op) { return kWords[static_cast<size_t>(op)]; }

constexpr bool WordsInOrder()
{
    for (size_t n = 0; n < kWordCount; ++n)
        if (static_cast<size_t>(kWords[n].op) != n)
            return false;
    return true;
}
static_assert(WordsInOrder(), "kWords holds each Op once, in the order of Op");

struct Command {
    Op op = Op::kClose;
    float v[4] = {0, 0, 0, 0};  // coordinates, sizes or a rectangle
    double rate = 0;            // messages a second
    uint32_t code = 0;          // a message code
    uint32_t count = 0;         // a number of messages
    uint32_t frame_ms = 0;      // how long a frame is shown
    double seconds = 0;         // a wait
    std::string path;           // a file; empty for standard output

    bool operator==(const Command&) const = default;
};

struct Parsed {
    std::optional<Command> command;  // empty for a blank or comment line
    std::string error;               // set when the line is malformed
};

Parsed ParseLine(std::string_view line);

// The command's name, as a script writes it: "press", "wait idle", ...
std::string_view NameOf(Op op);

// The command as the documentation lists it: "press X Y", "wait idle [S]".
std::string Synopsis(const Word& word);

}  // namespace kit::script
