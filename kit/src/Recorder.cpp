/*
 * Writes the record out as text, one line per segment numbered from 1, with the hash padded to 16
 * hex digits.
 */
#include "Recorder.h"

#include <cinttypes>
#include <cstdio>

namespace kit {

std::string Recorder::Digest() const
{
    std::string out;
    char line[64];
    for (size_t n = 0; n < segments_.size(); ++n) {
        const Segment& s = segments_[n];
        out += "segment " + std::to_string(n + 1) + " " + s.event;
        std::snprintf(line, sizeof line, " ops %" PRIu64 " fnv1a64 %016" PRIx64 "\n", s.count, s.hash);
        out += line;
    }
    return out;
}

}  // namespace kit
