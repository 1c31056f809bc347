/*
 * Turns one line of a script into a Command or an error text. ParseLine cuts the line into words,
 * finds the command in kWords by the longest name the line begins with, checks the number of
 * arguments, then has Read convert each word as its Param's kind asks, or LeaveOut put in the
 * fallback. Both advance the same Reading, so numbers fill Command::v in the order of the
 * parameters. Rules that span several arguments are checked last, by Unkept.
 */
#include "Script.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace kit::script {

std::string_view NameOf(Op op) { return WordOf(op).name; }

// Shows optional parameters in brackets: a word `w` with a required `a` and an optional `b` reads
// "w a [b]".
std::string Synopsis(const Word& word)
{
    std::string text(word.name);
    for (const Param& param : word.params)
        text += param.optional ? " [" + std::string(param.name) + "]" : " " + std::string(param.name);
    return text;
}

namespace {

Parsed Error(std::string text) { return {std::nullopt, std::move(text)}; }

// The words are views into `line`, so they hold only as long as its characters do. A run of blanks
// and tabs separates once and gives no empty word.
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
        // Blanks at the end of the line leave `end` equal to `at`: there is no word to add.
        if (end > at)
            words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// How many of `words` the name spells, from the first: 0 when it does not.
size_t Spells(std::string_view name, const std::vector<std::string_view>& words)
{
    // A name may itself be several words, and each must match a whole word of the line. The size
    // check comes first because the loop indexes `words` by the name's parts.
    const std::vector<std::string_view> parts = Split(name);
    if (parts.size() > words.size())
        return 0;
    for (size_t n = 0; n < parts.size(); ++n)
        if (parts[n] != words[n])
            return 0;
    return parts.size();
}

// The whole word must be used up: "12px" stops at the p and fails. from_chars ignores the locale
// and takes no leading plus sign, but it does accept "inf" and "nan", so callers must check the
// range themselves.
bool Number(std::string_view word, double* value)
{
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, *value);
    return ec == std::errc() && ptr == end;
}

// A whole number from `least` to `most`, written as any number may be.
bool Whole(std::string_view word, uint32_t least, uint32_t most, uint32_t* value)
{
    double number;
    // The negated comparison also turns away NaN, which fails every ordering test. The range is
    // settled before the cast, since converting a double that does not fit a uint32_t is
    // undefined. "1e3" passes as 1000, "2.5" does not.
    if (!Number(word, &number) || !(number >= least && number <= most) || number != std::floor(number))
        return false;
    *value = static_cast<uint32_t>(number);
    return true;
}

// A word as an error message shows it: in quotes, every byte that is not
// printable ASCII written as \xNN.
std::string Quoted(std::string_view word) { return "'" + Printable(word) + "'"; }

// A file name must not hold a NUL, which would cut it short, or any other
// control byte.
bool HasControlByte(std::string_view word)
{
    // Where char is signed, the bytes of a UTF-8 name above 0x7f would be negative and look like
    // control bytes without the cast.
    for (const char c : word)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

// What an argument of the kind is called when a line has too few or too
// many: "expected 2 numbers".
std::string_view Noun(Kind kind)
{
    switch (kind) {
    case Kind::kCoordinate:
    case Kind::kSize:
    case Kind::kRate:
        return "number";
    case Kind::kCode:
        return "four-character code";
    case Kind::kCount:
    case Kind::kEvery:
        return "whole number of messages";
    case Kind::kSeconds:
        return "number of seconds";
    case Kind::kMilliseconds:
    case Kind::kFrameMs:
        return "number of milliseconds";
    case Kind::kFile:
        return "file name";
    }
    return "argument";
}

// What the word takes, for a line with the wrong number of arguments:
// "2 numbers", "at most one file name", "one file name and one number".
std::string Wanted(const Word& word)
{
    // Neighbours are grouped by noun and not by kind, so a required coordinate followed by a
    // required size counts as "2 numbers". A change from required to optional starts a new group.
    std::vector<std::string> groups;
    for (size_t n = 0; n < word.params.size();) {
        const Param& first = word.params[n];
        size_t same = 1;
        while (n + same < word.params.size() && word.params[n + same].optional == first.optional &&
               Noun(word.params[n + same].kind) == Noun(first.kind))
            ++same;
        std::string group = first.optional ? "at most " : "";
        group += same == 1 ? "one " + std::string(Noun(first.kind))
                           : std::to_string(same) + " " + std::string(Noun(first.kind)) + "s";
        groups.push_back(group);
        n += same;
    }
    std::string text;
    for (size_t n = 0; n < groups.size(); ++n)
        text += (n == 0 ? "" : n + 1 == groups.size() ? " and " : ", ") + groups[n];
    return text;
}

// A number that must fit a binary32 and be finite: "" or what is wrong.
std::string Float(std::string_view word, float* value)
{
    double number;
    if (!Number(word, &number))
        return Quoted(word) + " is not a number";
    // Checked as a double, before narrowing: 1e39 is finite here but lies beyond a float's range.
    if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max())
        return Quoted(word) + " is not a finite coordinate";
    *value = static_cast<float>(number);
    return {};
}

// Where the next number of a command goes in Command::v.
struct Reading {
    Command* command;
    int numbers = 0;
};

// Reads one argument into the command: "" or what is wrong.
std::string Read(const Param& param, std::string_view word, Reading* reading)
{
    Command& c = *reading->command;
    switch (param.kind) {
    case Kind::kCoordinate:
        return Float(word, &c.v[reading->numbers++]);
    case Kind::kSize: {
        float& size = c.v[reading->numbers++];
        if (std::string error = Float(word, &size); !error.empty())
            return error;
        if (!(size >= 0.0f && size <= kMaxExtent))
            return "sizes must lie between 0 and " + std::to_string(int(kMaxExtent));
        return {};
    }
    case Kind::kRate: {
        // As CURVES_RATE and the page read a rate, to the last bit of a
        // double: a rate below a float's range is not 0, no limit.
        const std::optional<double> rate = ReadNumber(word, kRateRule);
        if (!rate)
            return Quoted(word) + " is not " + kRateRule.what;
        c.rate = *rate;
        return {};
    }
    case Kind::kCode:
        if (word.size() != 4)
            return Quoted(word) + " is not a four-character code";
        for (char ch : word) {
            if (ch < 0x21 || ch > 0x7e)
                return Quoted(word) + " is not a four-character code";
            // The first character ends up highest: "abcd" gives 0x61626364, from a code that
            // starts at 0.
            c.code = (c.code << 8) | static_cast<unsigned char>(ch);
        }
        return {};
    case Kind::kCount:
    case Kind::kEvery: {
        const uint32_t least = param.kind == Kind::kEvery ? 1 : 0;
        if (!Whole(word, least, kMaxStep, &c.count))
            return Quoted(word) + " is not a whole number of messages from " + std::to_string(least) + " to " +
                   std::to_string(kMaxStep);
        return {};
    }
    case Kind::kFrameMs:
        if (!Whole(word, kLeastFrameMs, kLongestFrameMs, &c.frame_ms))
            return Quoted(word) + " is not a whole number of milliseconds from " + std::to_string(kLeastFrameMs) +
                   " to " + std::to_string(kLongestFrameMs);
        return {};
    case Kind::kSeconds:
        // Zero is refused here, while kMilliseconds below accepts it. Writing the test as !(x > 0)
        // refuses NaN as well.
        if (!Number(word, &c.seconds) || !(c.seconds > 0) || c.seconds > kMaxWait)
            return Quoted(word) + " is not a number of seconds between 0 and " + std::to_string(int(kMaxWait));
        return {};
    case Kind::kMilliseconds: {
        double ms;
        if (!Number(word, &ms) || !(ms >= 0) || ms > kMaxWait * 1000)
            return Quoted(word) + " is not a number of milliseconds between 0 and " +
                   std::to_string(int(kMaxWait * 1000));
        // Both units share Command::seconds: 250 milliseconds are stored as 0.25.
        c.seconds = ms / 1000;
        return {};
    }
    case Kind::kFile:
        if (HasControlByte(word))
            return "the file name " + Quoted(word) + " holds a control byte";
        c.path = std::string(word);
        return {};
    }
    return "cannot read " + Quoted(word);
}

// An argument left out takes its fallback.
void LeaveOut(const Param& param, Reading* reading)
{
    Command& c = *reading->command;
    switch (param.kind) {
    case Kind::kCoordinate:
    case Kind::kSize:
        // The slot is used up even though no word was given, so that later numbers still land in
        // their own places.
        c.v[reading->numbers++] = static_cast<float>(param.fallback);
        break;
    case Kind::kRate:
        c.rate = param.fallback;
        break;
    case Kind::kCount:
    case Kind::kEvery:
        c.count = static_cast<uint32_t>(param.fallback);
        break;
    case Kind::kFrameMs:
        c.frame_ms = static_cast<uint32_t>(param.fallback);
        break;
    case Kind::kSeconds:
        c.seconds = param.fallback;
        break;
    case Kind::kMilliseconds:
        // The fallback is in the unit the script uses, so it is converted just as Read converts a
        // word.
        c.seconds = param.fallback / 1000;
        break;
    // These have no numeric fallback to take; the command keeps the value it was created with.
    case Kind::kCode:
    case Kind::kFile:
        break;
    }
}

// Returns an empty view when the rule holds. It must run after every argument is read or has its
// fallback, as it looks at finished values. Equal edges pass, so a rectangle may have no width or
// height.
std::string_view Unkept(Between rule, const Command& c)
{
    switch (rule) {
    case Between::kNothing:
        break;
    case Between::kRectangle:
        if (c.v[0] > c.v[2] || c.v[1] > c.v[3])
            return "the rectangle's right and bottom must not lie before its left and top";
        break;
    }
    return {};
}

}  // namespace

Parsed ParseLine(std::string_view line)
{
    // The cut falls at the first # wherever it stands, even inside a word, so no argument can
    // contain one.
    if (size_t hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    // Lines ending in CR LF leave a CR here, which would otherwise stick to the last word.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const std::vector<std::string_view> words = Split(line);
    // A blank line or a lone comment gives neither a command nor an error text.
    if (words.empty())
        return {};

    const Word* word = nullptr;
    size_t spelled = 0;
    // Only a longer match replaces the one found, so with names "x" and "x y" the line "x y 3"
    // takes the second with one argument, whatever their order in the table.
    for (const Word& w : kWords)
        if (const size_t n = Spells(w.name, words); n > spelled) {
            word = &w;
            spelled = n;
        }
    if (word == nullptr)
        return Error("unknown command " + Quoted(words[0]));
    const std::string name(word->name);

    const size_t given = words.size() - spelled;
    size_t required = 0;
    for (const Param& param : word->params)
        required += param.optional ? 0 : 1;
    if (word->params.empty() && given != 0)
        return Error(name + ": takes no arguments");
    if (given < required || given > word->params.size())
        return Error(name + ": expected " + Wanted(*word) + ", got " + std::to_string(given));

    Command command;
    command.op = word->op;
    Reading reading{&command};
    // Words are matched to parameters by position, so a table entry must list its optional
    // parameters last. With three parameters, the last optional, and two words given, n = 2 goes
    // to LeaveOut.
    for (size_t n = 0; n < word->params.size(); ++n) {
        if (n >= given) {
            LeaveOut(word->params[n], &reading);
            continue;
        }
        if (std::string error = Read(word->params[n], words[spelled + n], &reading); !error.empty())
            return Error(name + ": " + error);
    }
    if (std::string_view error = Unkept(word->between, command); !error.empty())
        return Error(name + ": " + std::string(error));
    return {command, {}};
}

}  // namespace kit::script
