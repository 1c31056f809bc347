// The mouse of a window, as its thread keeps it from the transitions a
// display reports: the buttons held down, and how many presses of one
// button came close together (2 for the second press of a double click).
#pragma once

#include <DisplayContract.h>

#include <SupportDefs.h>

#include <chrono>
#include <cmath>

namespace kit {

class Pointer {
public:
    using Clock = std::chrono::steady_clock;

    // Presses this close together in time and in place (pixels along
    // either axis) count as one more click.
    static constexpr Clock::duration kClickTime = std::chrono::milliseconds(500);
    static constexpr float kClickDistance = 4;

    // The count of clicks this press makes.
    int32 Press(Button button, Point where, Clock::time_point when)
    {
        const bool again = clicks_ > 0 && button == last_button_ && when - last_press_ < kClickTime &&
                           std::fabs(where.x - last_where_.x) <= kClickDistance &&
                           std::fabs(where.y - last_where_.y) <= kClickDistance;
        clicks_ = again ? clicks_ + 1 : 1;
        last_button_ = button;
        last_where_ = where;
        last_press_ = when;
        down_ |= int32(button);
        return clicks_;
    }
    void Release(Button button) { down_ &= ~int32(button); }

    // B_PRIMARY_MOUSE_BUTTON, ... of the buttons down.
    int32 Down() const { return down_; }

private:
    int32 down_ = 0;
    int32 clicks_ = 0;
    Button last_button_ = Button::kPrimary;
    Point last_where_;
    Clock::time_point last_press_{};
};

}  // namespace kit
