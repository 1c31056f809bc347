// What a person at the terminal is told of a window's drawing, since the
// window's title is the program's own: after an input that may start
// something (a press or a release), a line each time the window has been
// drawing for 5 s, 10 s, 20 s and so on, doubling, with its pace, and one
// line when it has nothing left to do.  An input that draws nothing says
// nothing.  Only the display thread calls it.
#pragma once

#include <DisplayContract.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// A rate as a person reads it: whole numbers with thousands separated by
// commas (1,048,576), fractions as they are (0.015625).
std::string RateText(double rate);

class DrawingWatch {
public:
    using Clock = std::chrono::steady_clock;

    // `name` begins each line ("curve-dots").
    explicit DrawingWatch(std::string name) : name_(std::move(name)) {}

    // A press or a release was sent to `window`: what it draws from here is
    // timed anew.
    void Sent(const DisplayedWindow& window, Clock::time_point now);
    // The display showed what `window` drew.
    void Shown(const DisplayedWindow& window);
    // `window` closes or has gone: nothing more is said of it.
    void Forget(const DisplayedWindow& window);
    void ForgetAll() { watched_.clear(); }

    // Says what is due: the lines of windows drawing for long, and of those
    // done.  The time the watch wants to look again, if any.
    std::optional<Clock::time_point> Look(Clock::time_point now);

    // How long a window has drawn, as a person says it: "0.7 s", "12 s",
    // "1 min 46 s", "2 h 56 min".
    static std::string Duration(Clock::duration drawn);

private:
    struct Watched {
        DisplayedWindow window;
        Clock::time_point since;
        Clock::time_point next_line;
        bool drew = false;
    };

    std::string name_;
    std::vector<Watched> watched_;
};

}  // namespace kit
