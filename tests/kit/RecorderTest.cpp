// The recorder's digests against FNV-1a 64 worked out here, byte by byte.
#include "Digest.h"
#include "HiddenWindow.h"
#include "Recorder.h"

#include <View.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using curves::test::DigestHash;
using kit::Recorder;

uint64_t Fnv1a64(const std::vector<uint8_t>& bytes) { return curves::test::Fnv1a64(bytes); }

std::string Hex(uint64_t v) { return curves::test::HashText(v); }

// The published test vectors of FNV-1a 64, so the helpers below are right.
TEST(Recorder, HashIsFnv1a64)
{
    // An empty list leaves the hash at its starting value, so a segment with no calls must show
    // this same number; SegmentsInOrder relies on that for its last segment.
    EXPECT_EQ(Fnv1a64({}), 0xcbf29ce484222325ull);
    EXPECT_EQ(Fnv1a64({'a'}), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(Fnv1a64({'f', 'o', 'o', 'b', 'a', 'r'}), 0x85944171f73967e8ull);
}

// One call is 21 bytes: the op, red, green, blue, alpha, then four binary32
// values, little-endian.
TEST(Recorder, OneCallIsTwentyOneBytes)
{
    // A new recorder is already in segment 1, named "start", so calls made before any Begin have a
    // place to go.
    Recorder recorder;
    recorder.Line(rgb_color{255, 0, 0, 255}, BPoint(1, 2), BPoint(3, 4));
    // The value 1 is 0x3f800000 as a binary32, so its bytes go in as 00 00 80 3f. The two points
    // follow in argument order, x before y.
    const uint64_t line = Fnv1a64({'L',  0xff, 0x00, 0x00, 0xff,  //
                                   0x00, 0x00, 0x80, 0x3f,        // 1
                                   0x00, 0x00, 0x00, 0x40,        // 2
                                   0x00, 0x00, 0x40, 0x40,        // 3
                                   0x00, 0x00, 0x80, 0x40});      // 4
    EXPECT_EQ(recorder.Digest(), "segment 1 start ops 1 fnv1a64 " + Hex(line) + "\n");

    Recorder ellipse;
    // The signs are the point here: 0 and -0.0f compare equal as floats, yet the last byte must be
    // 0x80 for the second.
    ellipse.Ellipse(rgb_color{1, 2, 3, 4}, BPoint(-2, 0.5f), 0, -0.0f);
    const uint64_t hash = Fnv1a64({'E',  1,    2,    3,    4,  //
                                   0x00, 0x00, 0x00, 0xc0,     // -2
                                   0x00, 0x00, 0x00, 0x3f,     // 0.5
                                   0x00, 0x00, 0x00, 0x00,     // 0
                                   0x00, 0x00, 0x00, 0x80});   // -0
    EXPECT_EQ(ellipse.Digest(), "segment 1 start ops 1 fnv1a64 " + Hex(hash) + "\n");

    DigestHash check;
    // This ties DigestHash to the bytes written out by hand above, so the tests below can use it
    // for their expected values.
    check.Add({'L', {255, 0, 0, 255}, {1, 2, 3, 4}});
    EXPECT_EQ(check.hash, line);
}

TEST(Recorder, SegmentsInOrder)
{
    Recorder recorder;
    DigestHash start, press, release;
    recorder.Ellipse(rgb_color{10, 20, 30, 255}, BPoint(5.25f, 6), 0, 0);
    start.Add({'E', {10, 20, 30, 255}, {5.25f, 6, 0, 0}});
    // 1e-45f becomes the smallest subnormal, with only its lowest bit set, and 0.1f has no exact
    // decimal form; flushing to zero or rounding through text would change the hash.
    recorder.Line(rgb_color{0, 0, 0, 128}, BPoint(1e-45f, -7), BPoint(1e30f, 0.1f));
    start.Add({'L', {0, 0, 0, 128}, {1e-45f, -7, 1e30f, 0.1f}});
    recorder.Begin("press 3 4");
    recorder.Line(rgb_color{9, 9, 9, 255}, BPoint(3, 4), BPoint(4, 3));
    press.Add({'L', {9, 9, 9, 255}, {3, 4, 4, 3}});
    // Nothing is drawn after this Begin, and the segment must still get its line, with ops 0.
    recorder.Begin("release 0.5 1e+06");
    EXPECT_EQ(recorder.Digest(), start.Line(1, "start") + "\n" + press.Line(2, "press 3 4") + "\n" +
                                     release.Line(3, "release 0.5 1e+06") + "\n");
    EXPECT_EQ(release.Line(3, "x"), "segment 3 x ops 0 fnv1a64 cbf29ce484222325");
}

// Everything in a call counts, and so does the order of calls.
TEST(Recorder, EveryBitCounts)
{
    // Each drawing gets a recorder of its own, so two digests can differ only through the calls
    // made.
    auto digest = [](auto draw) {
        Recorder recorder;
        draw(recorder);
        return recorder.Digest();
    };
    const rgb_color c{1, 2, 3, 255};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first three entries vary a single coordinate: 0, then -0.0f, then a NaN. The comparison
    // is on digest text, so NaN being unequal to itself plays no part.
    const std::vector<std::string> digests = {
        digest([&](Recorder& r) { r.Line(c, BPoint(0, 0), BPoint(1, 1)); }),
        digest([&](Recorder& r) { r.Line(c, BPoint(-0.0f, 0), BPoint(1, 1)); }),
        digest([&](Recorder& r) { r.Line(c, BPoint(0, 0), BPoint(1, nan)); }),
        digest([&](Recorder& r) {
            r.Line(rgb_color{1, 2, 3, 254}, BPoint(0, 0), BPoint(1, 1));
        }),
        digest([&](Recorder& r) { r.Ellipse(c, BPoint(0, 0), 1, 1); }),
        digest([&](Recorder& r) {
            // These two calls come again in the opposite order in the next entry. Both digests
            // count 2 ops, so only the hash can tell them apart.
            r.Line(c, BPoint(0, 0), BPoint(1, 1));
            r.Ellipse(c, BPoint(0, 0), 1, 1);
        }),
        digest([&](Recorder& r) {
            r.Ellipse(c, BPoint(0, 0), 1, 1);
            r.Line(c, BPoint(0, 0), BPoint(1, 1));
        }),
    };
    // Starting b after a compares each pair once: 7 digests make 21 comparisons.
    for (size_t a = 0; a < digests.size(); ++a)
        for (size_t b = a + 1; b < digests.size(); ++b)
            EXPECT_NE(digests[a], digests[b]) << a << " and " << b;
}

// The hash is printed as 16 digits, leading zeros included.
TEST(Recorder, HashKeepsLeadingZeros)
{
    for (int x = 0; x < 1000; ++x) {
        DigestHash want;
        want.Add({'E', {0, 0, 0, 255}, {float(x), 0, 0, 0}});
        // The top four bits are the first hex digit, so only a hash that prints with a leading 0
        // gets past this. About one in sixteen does.
        if (want.hash >> 60 != 0)
            continue;
        Recorder recorder;
        recorder.Ellipse(rgb_color{0, 0, 0, 255}, BPoint(float(x), 0), 0, 0);
        EXPECT_EQ(recorder.Digest(), want.Line(1, "start") + "\n");
        return;
    }
    // Without this the test would pass having compared nothing.
    FAIL() << "no hash with a leading zero digit found";
}

// A view records what the program passed, in the view's coordinates and its
// high colour, whether or not anything lands on a pixel; filling is not a
// recorded call.
TEST(Recorder, ViewRecordsTheCallsAsMade)
{
    auto* window = new curves::test::HiddenWindow(BRect(0, 0, 49, 49));
    auto* view = new BView(BRect(10, 20, 30, 40), "v", B_FOLLOW_NONE, B_WILL_DRAW);
    window->AddChild(view);
    // If this call were recorded, the digest would count 3 ops rather than the 2 in `want`.
    view->StrokeLine(BPoint(1, 1), BPoint(2, 2));  // not recording yet
    window->Internals().recorder = std::make_unique<Recorder>();

    DigestHash want;
    view->SetHighColor(200, 100, 50);
    // The view sits at (10, 20) in the window, yet the expected numbers are unshifted, and -400 is
    // kept although it lies far above the view.
    view->StrokeLine(BPoint(1, 2), BPoint(3.5f, -400));
    want.Add({'L', {200, 100, 50, 255}, {1, 2, 3.5f, -400}});
    view->FillRect(view->Bounds());
    view->SetHighColor(rgb_color{7, 8, 9, 10});
    view->StrokeEllipse(BPoint(1000, 1000), 0, 0);
    want.Add({'E', {7, 8, 9, 10}, {1000, 1000, 0, 0}});
    EXPECT_EQ(window->Internals().recorder->Digest(), want.Line(1, "start") + "\n");
    delete window;
}

}  // namespace
