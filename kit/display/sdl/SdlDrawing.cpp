#include "SdlDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kit {

namespace {

// The first line for a window drawing long comes after this; each next one
// after twice as long as the one before.
constexpr auto kFirstLine = std::chrono::seconds(5);
// How often a window that draws is asked whether it is done.
constexpr auto kLook = std::chrono::milliseconds(250);

// A window's pace, as the lines say it.
std::string PaceText(double rate) { return rate > 0 ? "at " + RateText(rate) + " messages a second" : "at full speed"; }

// Whether the window is still there: a read of no rows that leaves its
// change to be shown, and waits for the window's lock.
bool There(const DisplayedWindow& window)
{
    return window.ReadCanvas([](const uint32_t*, int32_t, int32_t) {}, DisplayedWindow::Read::kMore);
}

}  // namespace

std::string RateText(double rate)
{
    if (rate < 1 || rate != std::floor(rate) || rate >= 1e15) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", rate);
        return text;
    }
    const std::string digits = std::to_string(uint64_t(rate));
    std::string text;
    for (size_t at = 0; at < digits.size(); ++at) {
        if (at > 0 && (digits.size() - at) % 3 == 0)
            text += ',';
        text += digits[at];
    }
    return text;
}

std::string DrawingWatch::Duration(Clock::duration drawn)
{
    const double seconds = std::chrono::duration<double>(drawn).count();
    char text[48];
    if (seconds < 9.95) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
        return text;
    }
    const auto s = static_cast<long long>(std::llround(seconds));
    if (s < 60)
        std::snprintf(text, sizeof text, "%lld s", s);
    else if (s < 3600 && s % 60 != 0)
        std::snprintf(text, sizeof text, "%lld min %lld s", s / 60, s % 60);
    else if (s < 3600)
        std::snprintf(text, sizeof text, "%lld min", s / 60);
    else if (const long long m = (s + 30) / 60; m % 60 != 0)
        std::snprintf(text, sizeof text, "%lld h %lld min", m / 60, m % 60);
    else
        std::snprintf(text, sizeof text, "%lld h", m / 60);
    return text;
}

void DrawingWatch::Sent(const DisplayedWindow& window, Clock::time_point now)
{
    Forget(window);
    watched_.push_back({window, now, now + kFirstLine, false});
}

void DrawingWatch::Shown(const DisplayedWindow& window)
{
    for (Watched& watched : watched_)
        if (watched.window == window)
            watched.drew = true;
}

void DrawingWatch::Forget(const DisplayedWindow& window)
{
    std::erase_if(watched_, [&](const Watched& watched) { return watched.window == window; });
}

std::optional<DrawingWatch::Clock::time_point> DrawingWatch::Look(Clock::time_point now)
{
    std::optional<Clock::time_point> next;
    const auto later = [&](Clock::time_point at) { next = next ? std::min(*next, at) : at; };
    std::erase_if(watched_, [&](Watched& watched) {
        if (!watched.drew)
            return false;
        // A window whose loop has ended counts as idle too; it ends with its
        // lock held until it has gone, so the look at it after the idle one
        // tells the two apart.
        if (watched.window.WaitIdle(now)) {
            if (!There(watched.window))
                return true;
            std::fprintf(stderr, "%s: done drawing, after %s %s\n", name_.c_str(),
                         Duration(now - watched.since).c_str(), PaceText(watched.window.Rate()).c_str());
            std::fflush(stderr);
            return true;
        }
        if (now >= watched.next_line) {
            std::fprintf(stderr, "%s: still drawing after %s, %s%s\n", name_.c_str(),
                         Duration(now - watched.since).c_str(), PaceText(watched.window.Rate()).c_str(),
                         watched.window.Rate() > 0 ? " (Ctrl+0: full speed)" : "");
            std::fflush(stderr);
            watched.next_line = watched.since + 2 * (watched.next_line - watched.since);
        }
        later(std::min(now + kLook, watched.next_line));
        return false;
    });
    return next;
}

}  // namespace kit
