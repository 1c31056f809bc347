// Fuzzes the headless display's script parser with single lines.
//
// Beyond not crashing, a parse must keep what the display relies on: an
// error is one printable line; a command's numbers are finite and within
// the ranges the display's commands take; the same line parses the same
// way twice, and a comment changes nothing before it.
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
using kit::script::Op;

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
    // Bit for bit: -0 is not 0, and a NaN equals its own bits.
    for (int n = 0; n < 4; ++n)
        if (std::bit_cast<std::uint32_t>(x.v[n]) != std::bit_cast<std::uint32_t>(y.v[n]))
            return false;
    return x.op == y.op && x.code == y.code && x.seconds == y.seconds && x.path == y.path;
}

void CheckCommand(const Command& c)
{
    for (float v : c.v)
        Require(std::isfinite(v));
    switch (c.op) {
    case Op::kResize:
        Require(c.v[0] >= 0 && c.v[0] <= kit::kMaxExtent && c.v[1] >= 0 && c.v[1] <= kit::kMaxExtent);
        break;
    case Op::kExpose:
        Require(c.v[0] <= c.v[2] && c.v[1] <= c.v[3]);
        break;
    case Op::kPost:
        for (int shift = 0; shift < 32; shift += 8) {
            const unsigned byte = (c.code >> shift) & 0xff;
            Require(byte >= 0x21 && byte <= 0x7e && byte != '#');
        }
        break;
    case Op::kWaitIdle:
        Require(c.seconds > 0 && c.seconds <= kit::script::kMaxWait);
        break;
    case Op::kWait:
        Require(c.seconds >= 0 && c.seconds <= kit::script::kMaxWait);
        break;
    case Op::kSnapshot:
        Require(!c.path.empty());
        [[fallthrough]];
    case Op::kDigest:
    case Op::kInfo:
        Require(c.path.find_first_of(" \t#") == std::string::npos);
        break;
    default:
        break;
    }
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
