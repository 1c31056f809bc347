// The mouse as a window keeps it from a display's transitions: the buttons
// held, and the count of a double or triple click.
#include "Pointer.h"

#include <InterfaceDefs.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using kit::Button;
using kit::Pointer;
using namespace std::chrono_literals;

struct Press {
    Button button;
    float x, y;
    Pointer::Clock::duration at;  // after the first
    int32 clicks;                 // the count this press makes
};

struct ClickCase {
    // The lambda at the end of the instantiation turns this into the test's suffix, so GoogleTest
    // needs it to be unique within the suite and made of letters, digits or underscores.
    const char* name;
    // One Pointer receives these in order, so each expected count depends on the presses listed
    // before it.
    std::vector<Press> presses;
};

class PointerClickTest : public testing::TestWithParam<ClickCase> {};

TEST_P(PointerClickTest, CountsPressesCloseInTimeAndPlace)
{
    Pointer pointer;
    // The clock is read once and each press gets a computed time, so gaps such as 499 ms are exact
    // and the test never sleeps.
    const Pointer::Clock::time_point start = Pointer::Clock::now();
    for (const Press& press : GetParam().presses) {
        EXPECT_EQ(pointer.Press(press.button, {press.x, press.y}, start + press.at), press.clicks)
            << "the press at " << press.x << ", " << press.y;
        // The release comes before the next press, so a series has to survive it: the second press
        // of a double click still expects 2.
        pointer.Release(press.button);
    }
}

// The cases sit close to the limits. In time, a gap of 500 ms starts again, while 999 - 500 = 499
// ms still counts. In place, 4 off on both axes counts, but 18.5 - 14 = 4.5 on one axis does not.
// In the last case the primary press at 30 ms gets 1, because the secondary presses in between
// ended its series.
INSTANTIATE_TEST_SUITE_P(Pointer, PointerClickTest,
                         testing::Values(ClickCase{"DoubleAndTriple",
                                                   {{Button::kPrimary, 10, 10, 0ms, 1},
                                                    {Button::kPrimary, 10, 10, 200ms, 2},
                                                    {Button::kPrimary, 11, 9, 400ms, 3}}},
                                         // Each gap is measured from the press before: a slow series starts
                                         // again.
                                         ClickCase{"TooLateStartsAgain",
                                                   {{Button::kPrimary, 10, 10, 0ms, 1},
                                                    {Button::kPrimary, 10, 10, 500ms, 1},
                                                    {Button::kPrimary, 10, 10, 999ms, 2}}},
                                         ClickCase{"TooFarStartsAgain",
                                                   {{Button::kPrimary, 10, 10, 0ms, 1},
                                                    {Button::kPrimary, 14, 6, 10ms, 2},
                                                    {Button::kPrimary, 18.5, 6, 20ms, 1}}},
                                         ClickCase{"AnotherButtonStartsAgain",
                                                   {{Button::kPrimary, 10, 10, 0ms, 1},
                                                    {Button::kSecondary, 10, 10, 10ms, 1},
                                                    {Button::kSecondary, 10, 10, 20ms, 2},
                                                    {Button::kPrimary, 10, 10, 30ms, 1}}}),
                         [](const testing::TestParamInfo<ClickCase>& info) { return info.param.name; });

// Each button is held from its press to its release, whatever the others do.
TEST(Pointer, HoldsEachButtonFromItsPressToItsRelease)
{
    Pointer pointer;
    // All presses share one time, since what is held follows from the calls alone.
    const auto now = Pointer::Clock::now();
    EXPECT_EQ(pointer.Down(), 0);
    pointer.Press(Button::kPrimary, {1, 1}, now);
    EXPECT_EQ(pointer.Down(), B_PRIMARY_MOUSE_BUTTON);
    pointer.Press(Button::kSecondary, {1, 1}, now);
    EXPECT_EQ(pointer.Down(), B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON);
    pointer.Release(Button::kPrimary);
    EXPECT_EQ(pointer.Down(), B_SECONDARY_MOUSE_BUTTON);
    // This button was never pressed, so a release that toggled its bit instead of clearing it
    // would show up here.
    pointer.Release(Button::kTertiary);
    EXPECT_EQ(pointer.Down(), B_SECONDARY_MOUSE_BUTTON) << "a release of a button not held changes nothing";
    pointer.Release(Button::kSecondary);
    EXPECT_EQ(pointer.Down(), 0);
}

}  // namespace
