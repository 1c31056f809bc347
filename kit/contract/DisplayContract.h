// The contract between the kit's windows and the displays that show them.
//
// A display reports what a person did to a window through typed calls and
// shows the window's canvas.  This header is everything it may use of the
// kit, and the only header of the kit it includes (the build checks): the
// Display interface it implements, a DisplayedWindow for each window it
// shows, and the kit's exit path.  A display never sees a BWindow or a
// message of the kit's and never calls program code.  The kit picks a backend by name from the table that
// DisplayBackends() returns; the table lives with the backends
// (kit/display/Backends.cpp), so a backend is added without touching the
// kit.
#pragma once

#include <InterfaceDefs.h>
#include <Point.h>
#include <Rect.h>
#include <SharedFacts.h>
#include <SupportDefs.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kit {

struct WindowShared;

// The largest right or bottom edge of a window's content: a canvas holds at
// most 16384 pixels along each side.
inline constexpr float kMaxExtent = 16383.0f;

// What a person did to a window, as a display reports it.  Points and
// rectangles are in canvas pixels; buttons are the ones held down after the
// event (B_PRIMARY_MOUSE_BUTTON, B_SECONDARY_MOUSE_BUTTON, ...).
struct Input {
    enum class Kind { kPress, kRelease, kMove, kResize, kExpose, kClose };

    Kind kind = Kind::kClose;
    BPoint where;       // kPress, kRelease, kMove: the pixel under the pointer
    int32 buttons = 0;  // kPress, kRelease, kMove
    int32 clicks = 0;   // kPress: 1, 2 for the second press of a double click, ...
    BRect area;         // kResize: the new content (0, 0, right, bottom); kExpose: what was lost
    int32 tag = 0;      // kResize: the display's own, handed back to Display::Refused()

    static Input Press(BPoint where, int32 buttons, int32 clicks)
    {
        Input input = Mouse(Kind::kPress, where, buttons);
        input.clicks = clicks;
        return input;
    }
    static Input Release(BPoint where, int32 buttons) { return Mouse(Kind::kRelease, where, buttons); }
    static Input Move(BPoint where, int32 buttons) { return Mouse(Kind::kMove, where, buttons); }
    static Input Resize(float right, float bottom, int32 tag = 0)
    {
        Input input;
        input.kind = Kind::kResize;
        input.area = BRect(0.0f, 0.0f, right, bottom);
        input.tag = tag;
        return input;
    }
    static Input Expose(BRect area)
    {
        Input input;
        input.kind = Kind::kExpose;
        input.area = area;
        return input;
    }
    // The close box, or whatever the desktop has in its place.
    static Input Close() { return {}; }

private:
    static Input Mouse(Kind kind, BPoint where, int32 buttons)
    {
        Input input;
        input.kind = kind;
        input.where = where;
        input.buttons = buttons;
        return input;
    }
};

// One window as a display sees it.  Copies refer to the same window and
// stay valid after the window has gone: from then on posts are refused and
// reads find nothing.  Any thread may call any member.
class DisplayedWindow {
public:
    using Clock = std::chrono::steady_clock;

    explicit DisplayedWindow(std::shared_ptr<WindowShared> shared);

    bool operator==(const DisplayedWindow& other) const { return shared_ == other.shared_; }

    // Fixed before the window's thread starts.
    const std::string& Title() const;
    bool Resizable() const;
    // The content area on the screen, and the canvas's size in pixels, as
    // they are now.
    BRect Frame() const;
    void CanvasSize(int32* width, int32* height) const;

    // Input, handled by the window between two of its messages, never
    // refused while the window lives.  While the window's queue of input is
    // full, `wait` waits for room; otherwise the call returns
    // B_WOULD_BLOCK.  A move replaces the move sent just before it if
    // nothing came between them.  B_BAD_PORT_ID once the window has gone.
    status_t Send(const Input& input, bool wait) const;
    status_t Press(BPoint where, int32 buttons, int32 clicks, bool wait = true) const
    {
        return Send(Input::Press(where, buttons, clicks), wait);
    }
    status_t Release(BPoint where, int32 buttons, bool wait = true) const
    {
        return Send(Input::Release(where, buttons), wait);
    }
    status_t Move(BPoint where, int32 buttons, bool wait = true) const
    {
        return Send(Input::Move(where, buttons), wait);
    }
    status_t Resize(float right, float bottom, int32 tag = 0, bool wait = true) const
    {
        return Send(Input::Resize(right, bottom, tag), wait);
    }
    status_t Expose(BRect area, bool wait = true) const { return Send(Input::Expose(area), wait); }
    status_t Close(bool wait = true) const { return Send(Input::Close(), wait); }
    // A message with only a code, as another program would post it: refused
    // with B_WOULD_BLOCK while the queue is full of the program's messages.
    status_t PostForeign(uint32 code) const;

    // The pace of the window's own messages (Port::SetRate, Port::Step).
    void SetRate(double per_second) const;
    double Rate() const;
    void Step(uint64_t count) const;
    bool WaitStepped(Clock::time_point deadline) const;
    // Until the window has nothing waiting and is handling nothing, or has
    // gone; false when the deadline passes first.
    bool WaitIdle(Clock::time_point deadline) const;

    // Whether the canvas changed since it was last read: a look without the
    // window's lock, so that a window that draws nothing is never held up.
    bool Changed() const;
    // Calls `read` with the window locked and its canvas (0xAARRGGBB, row
    // after row), when `only_if_changed` only if it changed since it was
    // last read; true when `read` was called, false when it was not or the
    // window has gone.  A display that copies a large canvas may read it a
    // slice of rows at a time, so that the window goes on drawing between
    // slices, and then says where each slice starts: only a read from the
    // first row counts as reading the canvas, so that a change made while
    // the slices go on is shown the next time.
    bool ReadCanvas(const std::function<void(const uint32_t* pixels, int32 width, int32 height)>& read,
                    bool only_if_changed = false, int32 first_row = 0) const;
    // Has `wake` called whenever the canvas changes for the first time
    // since the last copy or read of it, busy window or not, so that a
    // display that sleeps until something changes misses no drawing.
    // Called once, from Attach(); `wake` runs in the window's thread with
    // the window locked and must not wait.
    void WakeWhenChanged(std::function<void()> wake) const;

    // Records every drawing call from now on, in a new segment; false when
    // the window has gone.
    bool Record() const;
    // The record's digest lines; false when the window has gone, and
    // `recorded` false when nothing is recorded.
    bool Digest(std::string* text, bool* recorded) const;
    // The window's title, frame, flags and views, as `info` prints them;
    // false when the window has gone.
    bool Describe(std::string* text) const;

private:
    std::shared_ptr<WindowShared> shared_;
};

class Display {
public:
    virtual ~Display() = default;

    // A window is being shown.  Called in the thread that shows it, before
    // the window's thread starts.
    virtual void Attach(const DisplayedWindow& window) = 0;
    // A window has gone.  Called in its thread after its last hook, with
    // nothing locked; also after Stop().
    virtual void Detach(const DisplayedWindow& window) = 0;
    // Stops every thread of the display and waits for them.  Called once,
    // in the application's thread, when the application quits.
    virtual void Stop() = 0;
    // The window could not do what a resize asked (a canvas of that size
    // does not fit in memory); `tag` is the resize's, `what` says why in a
    // few words, and the window goes on as it was.  Called in the window's
    // thread with the window locked: the display must not wait for the
    // window here.  By default one line on stderr.
    virtual void Refused(const DisplayedWindow& window, int32 tag, const std::string& what);
};

// A backend: its name in CURVES_DISPLAY, and how to open it.  `open`
// returns null and says why in `error` when it cannot.
struct DisplayBackend {
    const char* name;
    std::unique_ptr<Display> (*open)(std::string* error);
};

// Every backend, the default first.  Defined with the backends.
std::span<const DisplayBackend> DisplayBackends();

// `text` as a message of the kit shows it: every byte that is not printable
// ASCII written as \xNN, so that the message stays one line and no byte of
// a script or the environment reaches the terminal as it is.
inline std::string Printable(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f)
            out += c;
        else
            out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    }
    return out;
}

// How a number the kit reads from text must look (CURVES_RATE and
// CURVES_SCALE in the environment, the script's `rate`): every such number
// is read by one rule, ReadNumber().
struct NumberRule {
    const char* what;  // for the message: "a whole number from 1 to 8"
    bool whole;        // digits only; otherwise digits, a point and digits, an exponent
    double lowest;
    double highest;
};

// The number `text` writes by `rule`, or nullopt when it breaks it.  The
// whole text must be decimal digits, with one point inside them and an
// exponent after them where `rule` allows fractions ("2.5e-3"), from
// `rule.lowest` to `rule.highest`: no sign, no blank before or after, no
// hexadecimal.  A number too large for a double breaks it, and so does one
// too small to be told from 0 (which would mean something else, such as no
// limit); one that only loses precision on the way to the smallest doubles
// does not.  No sign or blank gets past the look at the characters, so
// strtod and strtoll only ever see plain decimals with the "C" locale's
// point, which the kit never changes.  Any thread may call it.
inline std::optional<double> ReadNumber(std::string_view text, const NumberRule& rule)
{
    const auto digits = [&](size_t* at) {
        const size_t from = *at;
        while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9')
            ++*at;
        return *at > from;
    };
    size_t at = 0;
    bool decimal = digits(&at);
    if (decimal && !rule.whole && at < text.size() && text[at] == '.') {
        ++at;
        decimal = digits(&at);
    }
    if (decimal && !rule.whole && at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        decimal = digits(&at);
    }
    if (!decimal || at != text.size())
        return std::nullopt;
    const std::string plain(text);
    errno = 0;
    const double number = rule.whole ? double(std::strtoll(plain.c_str(), nullptr, 10))
                                     : std::strtod(plain.c_str(), nullptr);
    if (errno == ERANGE && (rule.whole || !std::isfinite(number) || number == 0))
        return std::nullopt;
    if (!(number >= rule.lowest && number <= rule.highest))
        return std::nullopt;
    return number;
}

namespace detail {
// Whether `text` ends with the decimal digits of `n`.
constexpr bool EndsWithWhole(std::string_view text, uint64_t n)
{
    do {
        if (text.empty() || text.back() != char('0' + n % 10))
            return false;
        text.remove_suffix(1);
        n /= 10;
    } while (n > 0);
    return text.empty() || text.back() < '0' || text.back() > '9';
}
}  // namespace detail

// Every rate of messages a second, wherever it comes from (CURVES_RATE, the
// script's `rate`, the page, the keys of the window): 0 for no limit, and up
// to the most the pace allows (cmake/Facts.cmake).  A rate too small to let
// a message through in a lifetime is a rate like any other, which lets none
// through.
inline constexpr NumberRule kRateRule{"a number of messages a second from 0 to 1073741824", false, 0.0,
                                      curves::facts::kMostRate};
static_assert(detail::EndsWithWhole(kRateRule.what, uint64_t(curves::facts::kMostRate)),
              "the rate's rule names the most a rate may be");

// The number in the environment variable `name` by `rule`: nullopt when it
// is unset or empty.  A value that breaks the rule is
// false, with "NAME must be WHAT, not "VALUE"" in `error` (one line: bytes
// that are not printable ASCII as \xNN).  Any thread may call it.
bool ReadEnvironmentNumber(const char* name, const NumberRule& rule, std::optional<double>* value, std::string* error);

// Asks the application to quit, as another program's quit request would.
// Any thread may call it.
void AskApplicationToQuit();

// Makes the application quit, without asking it; the process then exits
// with `status` once every thread of the kit has been joined.  Any thread
// may call it.
void RequestExit(int status);

}  // namespace kit
