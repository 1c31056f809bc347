#include "Script.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace kit::script {

namespace {

Parsed Error(std::string text) { return {std::nullopt, std::move(text)}; }

struct Word {
    std::string_view name;
    Op op;
    int numbers;  // how many numbers follow
};

// Every command by its first word; `wait idle` is `wait` with a second one.
constexpr Word kWords[] = {
    {"press", Op::kPress, 2},   {"release", Op::kRelease, 2}, {"click", Op::kClick, 2},       {"move", Op::kMove, 2},
    {"resize", Op::kResize, 2}, {"expose", Op::kExpose, 4},   {"post", Op::kPost, 0},         {"wait", Op::kWait, 0},
    {"record", Op::kRecord, 0}, {"digest", Op::kDigest, 0},   {"snapshot", Op::kSnapshot, 0}, {"info", Op::kInfo, 0},
    {"rate", Op::kRate, 1},     {"step", Op::kStep, 0},       {"close", Op::kClose, 0},
};

}  // namespace

std::string_view NameOf(Op op)
{
    if (op == Op::kWaitIdle)
        return "wait idle";
    for (const Word& word : kWords)
        if (word.op == op)
            return word.name;
    return "a command";
}

namespace {

std::vector<std::string_view> Split(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            ++end;
        if (end > at)
            words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

bool Number(std::string_view word, double* value)
{
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, *value);
    return ec == std::errc() && ptr == end;
}

// A word as an error message shows it: in quotes, every byte that is not
// printable ASCII written as \xNN.
std::string Quoted(std::string_view word) { return "'" + Printable(word) + "'"; }

// A file name must not hold a NUL, which would cut it short, or any other
// control byte.
bool HasControlByte(std::string_view word)
{
    for (const char c : word)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

Parsed PathError(const std::string& name, std::string_view word)
{
    return {std::nullopt, name + ": the file name " + Quoted(word) + " holds a control byte"};
}

}  // namespace

Parsed ParseLine(std::string_view line)
{
    if (size_t hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const std::vector<std::string_view> words = Split(line);
    if (words.empty())
        return {};

    const Word* word = nullptr;
    for (const Word& w : kWords)
        if (w.name == words[0])
            word = &w;
    if (word == nullptr)
        return Error("unknown command " + Quoted(words[0]));
    const std::string name(word->name);
    const size_t args = words.size() - 1;

    Command command;
    command.op = word->op;
    if (word->numbers > 0) {
        if (args != size_t(word->numbers))
            return Error(name + ": expected " + std::to_string(word->numbers) + " numbers, got " +
                         std::to_string(args));
        for (int n = 0; n < word->numbers; ++n) {
            double value;
            if (!Number(words[size_t(n) + 1], &value))
                return Error(name + ": " + Quoted(words[size_t(n) + 1]) + " is not a number");
            if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
                return Error(name + ": " + Quoted(words[size_t(n) + 1]) + " is not a finite coordinate");
            command.v[n] = static_cast<float>(value);
        }
        if (word->op == Op::kResize)
            for (int n = 0; n < 2; ++n)
                if (!(command.v[n] >= 0.0f && command.v[n] <= kMaxExtent))
                    return Error("resize: sizes must lie between 0 and " + std::to_string(int(kMaxExtent)));
        if (word->op == Op::kRate && !(command.v[0] >= 0.0f))
            return Error("rate: the number of messages a second must be 0 or more");
        if (word->op == Op::kExpose && (command.v[0] > command.v[2] || command.v[1] > command.v[3]))
            return Error("expose: the rectangle's right and bottom must not lie before its left and top");
        return {command, {}};
    }

    switch (word->op) {
    case Op::kPost:
        if (args != 1)
            return Error("post: expected one four-character code, got " + std::to_string(args) + " arguments");
        if (words[1].size() != 4)
            return Error("post: " + Quoted(words[1]) + " is not a four-character code");
        for (char c : words[1]) {
            if (c < 0x21 || c > 0x7e)
                return Error("post: " + Quoted(words[1]) + " is not a four-character code");
            command.code = (command.code << 8) | static_cast<unsigned char>(c);
        }
        return {command, {}};
    case Op::kWait: {
        const bool idle = args >= 1 && words[1] == "idle";
        if (idle) {
            command.op = Op::kWaitIdle;
            command.seconds = kDefaultIdleWait;
            if (args > 2)
                return Error("wait idle: expected at most one number of seconds");
            if (args == 2 &&
                (!Number(words[2], &command.seconds) || !(command.seconds > 0) || command.seconds > kMaxWait))
                return Error("wait idle: " + Quoted(words[2]) + " is not a number of seconds between 0 and " +
                             std::to_string(int(kMaxWait)));
            return {command, {}};
        }
        double ms;
        if (args != 1)
            return Error("wait: expected 'idle' or a number of milliseconds");
        if (!Number(words[1], &ms) || !(ms >= 0) || ms > kMaxWait * 1000)
            return Error("wait: " + Quoted(words[1]) + " is not a number of milliseconds between 0 and " +
                         std::to_string(int(kMaxWait * 1000)));
        command.seconds = ms / 1000;
        return {command, {}};
    }
    case Op::kStep: {
        double count;
        if (args != 1 || !Number(words[1], &count) || !(count >= 0) || count > kMaxStep || count != std::floor(count))
            return Error("step: expected a whole number of messages from 0 to " + std::to_string(kMaxStep));
        command.count = static_cast<uint32_t>(count);
        return {command, {}};
    }
    case Op::kSnapshot:
        if (args != 1)
            return Error("snapshot: expected one file name");
        if (HasControlByte(words[1]))
            return PathError(name, words[1]);
        command.path = std::string(words[1]);
        return {command, {}};
    case Op::kDigest:
    case Op::kInfo:
        if (args > 1)
            return Error(name + ": expected at most one file name");
        if (args == 1) {
            if (HasControlByte(words[1]))
                return PathError(name, words[1]);
            command.path = std::string(words[1]);
        }
        return {command, {}};
    default:
        if (args != 0)
            return Error(name + ": takes no arguments");
        return {command, {}};
    }
}

}  // namespace kit::script
