// Little-endian loads and stores on byte buffers.  Callers check bounds
// first; these helpers only assemble and split the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace curves::rsrc {

inline std::uint16_t Load16(std::span<const std::uint8_t> b, std::size_t at)
{
    // The bytes are promoted to int before the shift, so the upper one is not lost: 34 12 in hex
    // loads as 0x1234.
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t Load32(std::span<const std::uint8_t> b, std::size_t at)
{
    // Each byte is widened to unsigned first, since shifting a promoted byte of 0x80 or more by 24
    // would reach the sign bit of an int.
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

inline std::uint64_t Load64(std::span<const std::uint8_t> b, std::size_t at)
{
    // The low half comes first, so eight bytes must be readable from `at`.
    return static_cast<std::uint64_t>(Load32(b, at)) | static_cast<std::uint64_t>(Load32(b, at + 4)) << 32;
}

inline void Append16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void Append32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // The cast keeps the low eight bits of each shifted value, so the least significant byte goes
    // out first.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline void Append64(std::vector<std::uint8_t>& out, std::uint64_t v)
{
    for (int shift = 0; shift < 64; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Overwrites four bytes that already exist, where the Append functions grow their buffer.
inline void Store32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace curves::rsrc
