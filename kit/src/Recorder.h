// A record of drawing calls, kept as digests.
//
// The record is a list of segments.  Each has the event that began it, the
// number of drawing calls since and an FNV-1a 64 hash over 21 bytes per call:
// the operation ('E' for an ellipse, 'L' for a line), the high colour's red,
// green, blue and alpha, then four binary32 values in little-endian order
// (centre x, centre y, x radius, y radius; or start x, start y, end x, end y).
#pragma once

#include <GraphicsDefs.h>
#include <Point.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kit {

class Recorder {
public:
    static constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
    static constexpr uint64_t kPrime = 0x100000001b3ull;

    Recorder() { Begin("start"); }

    void Begin(std::string event) { segments_.push_back({std::move(event), 0, kOffsetBasis}); }

    void Ellipse(rgb_color c, BPoint centre, float rx, float ry) { Call('E', c, centre.x, centre.y, rx, ry); }
    void Line(rgb_color c, BPoint start, BPoint end) { Call('L', c, start.x, start.y, end.x, end.y); }

    // One line per segment: "segment N EVENT ops COUNT fnv1a64 HASH".
    std::string Digest() const;

private:
    struct Segment {
        std::string event;
        uint64_t count;
        uint64_t hash;
    };

    static uint64_t Mix(uint64_t hash, uint8_t byte) { return (hash ^ byte) * kPrime; }
    static uint64_t Mix(uint64_t hash, float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int shift = 0; shift < 32; shift += 8)
            hash = Mix(hash, static_cast<uint8_t>(bits >> shift));
        return hash;
    }

    void Call(char op, rgb_color c, float a, float b, float d, float e)
    {
        Segment& s = segments_.back();
        uint64_t h = Mix(s.hash, static_cast<uint8_t>(op));
        h = Mix(Mix(Mix(Mix(h, c.red), c.green), c.blue), c.alpha);
        s.hash = Mix(Mix(Mix(Mix(h, a), b), d), e);
        ++s.count;
    }

    std::vector<Segment> segments_;
};

}  // namespace kit
