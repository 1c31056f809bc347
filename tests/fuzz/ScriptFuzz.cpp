// Fuzzes the headless display's script parser with single lines.
//
// Beyond not crashing, a parse must keep what the display relies on: an
// error is one printable line; each argument of a command is of the kind
// the language's table gives it, finite and within its range, and nothing
// else of the command is set; the same line parses the same way twice, and
// a comment changes nothing before it.
#include "Script.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using kit::script::Command;
using kit::script::Kind;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool Same(const kit::script::Parsed& a, const kit::script::Parsed& b)
{
    if (a.error != b.error || a.command.has_value() != b.command.has_value())
        return false;
    if (!a.command)
        return true;
    const Command &x = *a.command, &y = *b.command;
    // Every member, and the numbers bit for bit: -0 is not 0.
    for (int n = 0; n < 4; ++n)
        if (std::bit_cast<std::uint32_t>(x.v[n]) != std::bit_cast<std::uint32_t>(y.v[n]))
            return false;
    return x == y;
}

bool NoControlByte(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

// Each argument holds a value of its kind, as the language's table lists
// them, and every member of the command that no argument names is as a
// Command starts.
void CheckCommand(const Command& c)
{
    const kit::script::Word& word = kit::script::WordOf(c.op);
    Command rest = c;
    int numbers = 0;
    for (const kit::script::Param& param : word.params) {
        switch (param.kind) {
        case Kind::kCoordinate:
            Require(std::isfinite(c.v[numbers]));
            rest.v[numbers++] = 0;
            break;
        case Kind::kSize:
            Require(c.v[numbers] >= 0 && c.v[numbers] <= kit::kMaxExtent);
            rest.v[numbers++] = 0;
            break;
        case Kind::kRate:
            Require(c.rate >= 0 && c.rate <= curves::facts::kMostRate);
            rest.rate = 0;
            break;
        case Kind::kCode:
            for (int shift = 0; shift < 32; shift += 8) {
                const unsigned byte = (c.code >> shift) & 0xff;
                Require(byte >= 0x21 && byte <= 0x7e && byte != '#');
            }
            rest.code = 0;
            break;
        case Kind::kCount:
            Require(c.count <= kit::script::kMaxStep);
            rest.count = 0;
            break;
        case Kind::kEvery:
            Require(c.count >= 1 && c.count <= kit::script::kMaxStep);
            rest.count = 0;
            break;
        case Kind::kFrameMs:
            Require(c.frame_ms >= kit::script::kLeastFrameMs && c.frame_ms <= kit::script::kLongestFrameMs);
            rest.frame_ms = 0;
            break;
        case Kind::kSeconds:
            Require(c.seconds > 0 && c.seconds <= kit::script::kMaxWait);
            rest.seconds = 0;
            break;
        case Kind::kMilliseconds:
            Require(c.seconds >= 0 && c.seconds <= kit::script::kMaxWait);
            rest.seconds = 0;
            break;
        case Kind::kFile:
            Require(param.optional || !c.path.empty());
            Require(c.path.find_first_of(" \t#") == std::string::npos && NoControlByte(c.path));
            rest.path.clear();
            break;
        }
    }
    switch (word.between) {
    case kit::script::Between::kNothing:
        break;
    case kit::script::Between::kRectangle:
        Require(c.v[0] <= c.v[2] && c.v[1] <= c.v[3]);
        break;
    }
    Command fresh;
    fresh.op = c.op;
    Require(rest == fresh);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const kit::script::Parsed parsed = kit::script::ParseLine(line);
    if (!parsed.error.empty()) {
        Require(!parsed.command);
        for (char c : parsed.error)
            Require(c >= 0x20 && c < 0x7f);
    } else if (parsed.command) {
        CheckCommand(*parsed.command);
    }
    Require(Same(parsed, kit::script::ParseLine(line)));
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
        Require(Same(parsed, kit::script::ParseLine(line.substr(0, hash))));
    return 0;
}
