// The calls a program is expected to make, gathered from the figures of
// tests/support (Figures.h): their digest, the first and last call for
// messages, and, when a picture is given, the dots painted into it.
#pragma once

#include "Figures.h"
#include "ProgramTesting.h"

#include <string>

namespace curves::test {

class Expected {
public:
    explicit Expected(Image* picture = nullptr) : picture_(picture) {}

    // Takes the calls of SweepCalls, DotsCalls and LinesCalls.
    void operator()(const Call& call);
    std::uint64_t ops() const { return digest_.ops; }
    std::uint64_t hash() const { return digest_.hash; }
    // The colour and place of the first and last call, for messages.
    const Call& first() const { return first_; }
    const Call& last() const { return last_; }

private:
    Image* picture_;
    DigestHash digest_;
    Call first_{};
    Call last_{};
};

// The segment is `event` and holds exactly the expected calls.
testing::AssertionResult SegmentIs(const Segment& actual, const std::string& event, const Expected& expected);

}  // namespace curves::test
