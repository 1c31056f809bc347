// The digest of a sequence of drawing calls, worked out the long way, to
// check the kit's recorder against: FNV-1a 64 over 21 bytes per call.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

namespace curves::test {

struct DigestHash {
    uint64_t hash = 0xcbf29ce484222325ull;
    uint64_t count = 0;

    void Byte(uint8_t byte) { hash = (hash ^ byte) * 0x100000001b3ull; }
    void Float(float value)
    {
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        for (int n = 0; n < 4; ++n)
            Byte(uint8_t(bits >> (8 * n)));  // little-endian, whatever the host
    }
    void Call(char op, uint8_t r, uint8_t g, uint8_t b, uint8_t a, float v0, float v1, float v2, float v3)
    {
        for (uint8_t byte : {uint8_t(op), r, g, b, a})
            Byte(byte);
        for (float v : {v0, v1, v2, v3})
            Float(v);
        ++count;
    }

    // "segment N EVENT ops COUNT fnv1a64 HASH", without the newline.
    std::string Line(int segment, const std::string& event) const
    {
        char text[160];
        std::snprintf(text, sizeof text, "segment %d %s ops %llu fnv1a64 %016llx", segment, event.c_str(),
                      static_cast<unsigned long long>(count), static_cast<unsigned long long>(hash));
        return text;
    }
};

}  // namespace curves::test
