// The contract between the kit's windows and the displays that show them.
//
// A display turns native input into messages for a window and shows the
// window's canvas.  This header is everything it may use of the kit: the
// Display interface it implements, a DisplayedWindow for each window it
// shows, and the kit's exit path.  A display never sees a BWindow and never
// calls program code.  The kit picks a backend by name from the table that
// DisplayBackends() returns; the table lives with the backends
// (kit/display/Backends.cpp), so a backend is added without touching the
// kit.
#pragma once

#include <Message.h>
#include <Rect.h>
#include <SupportDefs.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kit {

struct WindowShared;

// The largest right or bottom edge of a window's content: a canvas holds at
// most 16384 pixels along each side.
inline constexpr float kMaxExtent = 16383.0f;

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

    // Input: a system message, never refused while the window lives.  While
    // the window's queue of input is full, `wait` waits for room; otherwise
    // the post returns B_WOULD_BLOCK.  A message that `merges` (a pointer
    // move) replaces the one posted just before it if that one merges too.
    // B_BAD_PORT_ID once the window has gone.
    status_t PostInput(const BMessage& message, bool wait, bool merges = false) const;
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

    // Whether the canvas changed since the last copy: a look without the
    // window's lock, so that a window that draws nothing is never held up.
    bool Changed() const;
    // With the window locked: if the canvas changed since the last copy,
    // copies it into `pixels` (0xAARRGGBB, row after row) and returns true.
    bool CopyIfChanged(std::vector<uint32_t>* pixels, int32* width, int32* height) const;
    // Calls `read` with the window locked and its canvas; false when the
    // window has gone, else what `read` returns.
    bool ReadCanvas(const std::function<bool(const uint32_t* pixels, int32 width, int32 height)>& read) const;
    // The same, but only if the canvas changed since the last copy or read
    // of it, or `anyway`; false when `read` was not called.
    bool ReadCanvasIfChanged(const std::function<void(const uint32_t* pixels, int32 width, int32 height)>& read,
                             bool anyway) const;
    // Has `wake` called whenever the window's thread goes to sleep with its
    // canvas changed since the last copy or read, so that a display that
    // sleeps until something changes misses no drawing.  Called once, from
    // Attach(); `wake` runs in the window's thread with the window locked
    // and must not wait.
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
    // The window could not do what one of the display's messages asked (a
    // canvas of that size does not fit in memory); `what` says so in a few
    // words, and the window goes on as before the message.  Called in the
    // window's thread with the window locked: the display must not wait for
    // the window here.  By default one line on stderr.
    virtual void Refused(const DisplayedWindow& window, const BMessage& message, const std::string& what);
};

// A backend: its name in CURVES_DISPLAY, and how to open it.  `open`
// returns null and says why in `error` when it cannot.
struct DisplayBackend {
    const char* name;
    std::unique_ptr<Display> (*open)(std::string* error);
};

// Every backend, the default first.  Defined with the backends.
std::span<const DisplayBackend> DisplayBackends();

// How a number from the environment must look (CURVES_RATE, CURVES_SCALE):
// every such number is read by one rule, ReadEnvironmentNumber().
struct NumberRule {
    const char* what;  // for the message: "a whole number from 1 to 8"
    bool whole;        // digits only; otherwise digits, a point and digits
    double lowest;
    double highest;
};

// The number in the environment variable `name`: nullopt when it is unset
// or empty.  The whole value must be decimal digits, with one point inside
// them where `rule` allows fractions, from `rule.lowest` to `rule.highest`:
// no sign, no blank before or after, no exponent or hexadecimal.  Otherwise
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
