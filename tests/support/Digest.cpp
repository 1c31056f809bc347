/*
 * Folds drawing calls into a running FNV-1a hash and a count, prints the result as a segment line,
 * and parses such lines back. Add packs a call into bytes and chains the hash through Fnv1a64, so
 * the order of the calls matters. ParseDigests renders each line it has parsed with
 * DigestHash::Line and compares the two, so printer and parser must change together.
 */
#include "Digest.h"

#include <bit>
#include <cstdio>
#include <sstream>

namespace curves::test {

std::uint64_t Fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t hash)
{
    for (const std::uint8_t byte : bytes)
        hash = (hash ^ byte) * kFnvPrime;
    return hash;
}

void DigestHash::Add(const Call& call)
{
    // Byte 0 is the op, 1 to 4 are the colour, and value n starts at 5 + 4n, so the last byte is 5
    // + 12 + 3 = 20.
    std::uint8_t bytes[21] = {std::uint8_t(call.op), call.colour.red, call.colour.green, call.colour.blue,
                              call.colour.alpha};
    for (int n = 0; n < 4; ++n) {
        const auto bits = std::bit_cast<std::uint32_t>(call.v[n]);
        // Shifts rather than a memory copy fix the byte order: 1.0f is 0x3f800000 and gives 00 00
        // 80 3f.
        for (int k = 0; k < 4; ++k)
            bytes[5 + 4 * n + k] = std::uint8_t(bits >> (8 * k));
    }
    hash = Fnv1a64(bytes, hash);
    ++ops;
}

std::string DigestHash::Line(int segment, const std::string& event) const
{
    return "segment " + std::to_string(segment) + " " + event + " ops " + std::to_string(ops) + " fnv1a64 " +
           HashText(hash);
}

std::string HashText(std::uint64_t hash)
{
    // Sixteen digits and the terminating zero.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string EventText(const char* what, float x, float y)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s %g %g", what, double(x), double(y));
    return text;
}

std::optional<std::vector<std::vector<Segment>>> ParseDigests(const std::string& out, std::string* error)
{
    std::vector<std::vector<Segment>> digests;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> words;
        std::istringstream split(line);
        for (std::string w; split >> w;)
            words.push_back(w);
        auto bad = [&](const char* why) {
            *error = std::string(why) + ": \"" + line + "\"";
            return std::nullopt;
        };
        if (words.empty() || words[0] != "segment")
            return bad("not a segment line");
        const bool start = words.size() == 7 && words[2] == "start";
        const bool input = words.size() == 9 && (words[2] == "press" || words[2] == "release");
        if (!start && !input)
            return bad("malformed segment line");
        const std::size_t n = words.size();
        // At most nine digits keep the value within int, so stoi cannot throw.
        if (words[1].empty() || words[1].find_first_not_of("0123456789") != std::string::npos || words[1].size() > 9)
            return bad("malformed segment number");
        // Nineteen digits always fit in 64 bits, twenty may not.
        if (words[n - 4] != "ops" || words[n - 2] != "fnv1a64" || words[n - 1].size() != 16 ||
            words[n - 1].find_first_not_of("0123456789abcdef") != std::string::npos || words[n - 3].empty() ||
            words[n - 3].size() > 19 || words[n - 3].find_first_not_of("0123456789") != std::string::npos)
            return bad("malformed count or hash");
        Segment s;
        s.number = std::stoi(words[1]);
        s.event = words[2];
        if (input)
            s.event += " " + words[3] + " " + words[4];
        s.calls.ops = std::stoull(words[n - 3]);
        s.calls.hash = std::stoull(words[n - 1], nullptr, 16);
        // One space between words, no leading zeros, nothing around them.
        if (s.calls.Line(s.number, s.event) != line)
            return bad("malformed segment line");
        // Number 1 opens a new list, so 1 2 3 1 2 gives lists of three and two; a first line
        // numbered 2 finds no list and is refused.
        if (s.number == 1)
            digests.emplace_back();
        if (digests.empty() || s.number != int(digests.back().size()) + 1)
            return bad("segments out of order");
        digests.back().push_back(s);
    }
    return digests;
}

}  // namespace curves::test
