// The contract between the kit's windows and the displays that show them.
//
// A display reports what a person did to a window as typed transitions (a
// button went down or up, the pointer moved, the window was resized,
// exposed or closed) and shows the window's canvas.  This header, in an
// include directory of its own, is everything a display compiles against:
// none of the kit's other headers, public or not, is on a display's
// include path (kit/CMakeLists.txt), so a display cannot use what the
// contract does not give.  It holds the Display interface a display
// implements, a DisplayedWindow for each window it shows and the table of
// backends.  A display never sees a BWindow or a message of the kit's and
// never calls program code.  The kit keeps what follows from the
// transitions: the buttons held and the count of a double or triple click.
//
// The headless display asks a window for a little more (HeadlessWindow.h),
// and every display may print, read numbers and end the process the kit's
// way (ProcessUtilities.h); neither is needed to show a window.
//
// The kit picks a backend by name from the table that DisplayBackends()
// returns; the table lives with the backends (kit/display/Backends.cpp), so
// a backend is added without touching the kit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace kit {

struct WindowShared;

// The largest right or bottom edge of a window's content: a canvas holds at
// most 16384 pixels along each side.
inline constexpr float kMaxExtent = 16383.0f;

// A place on a window's canvas, in pixels from its top left corner: pixel
// (x, y) is centred on the whole numbers x and y.
struct Point {
    float x = 0;
    float y = 0;
};

// A rectangle of the canvas, its edges included: (0, 0, 150, 150) is
// 151 x 151 pixels.
struct Area {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

// The mouse's buttons, each a bit of the kit's count of those held.
enum class Button : uint8_t { kPrimary = 1, kSecondary = 2, kTertiary = 4, kFourth = 8, kFifth = 16 };

// One thing a person did to a window, as a display reports it.  There is no
// default: each is made by the function of its kind.
struct Input {
    enum class Kind : uint8_t { kPress, kRelease, kMove, kResize, kExpose, kClose };

    Kind kind;
    Button button = Button::kPrimary;  // kPress, kRelease: the one that went down or came up
    Point where;                       // kPress, kRelease, kMove: the pixel under the pointer
    Area area;                         // kResize: the new content (0, 0, right, bottom); kExpose: what was lost
    int32_t tag = 0;                   // kResize: the display's own, handed back to Display::Refused()

    // `button` went down or came up with the pointer over `where`.
    static Input Press(Point where, Button button) { return Mouse(Kind::kPress, where, button); }
    static Input Release(Point where, Button button) { return Mouse(Kind::kRelease, where, button); }
    // The pointer moved to `where`; a move right after a move replaces it.
    static Input Move(Point where) { return Mouse(Kind::kMove, where, Button::kPrimary); }
    static Input Resize(float right, float bottom, int32_t tag = 0)
    {
        Input input(Kind::kResize);
        input.area = {0.0f, 0.0f, right, bottom};
        input.tag = tag;
        return input;
    }
    static Input Expose(Area area)
    {
        Input input(Kind::kExpose);
        input.area = area;
        return input;
    }
    // The close box, or whatever the desktop has in its place.
    static Input Close() { return Input(Kind::kClose); }

private:
    explicit Input(Kind what) : kind(what) {}
    static Input Mouse(Kind kind, Point where, Button button)
    {
        Input input(kind);
        input.where = where;
        input.button = button;
        return input;
    }
};

// What became of an input or a post.
enum class Sent : uint8_t {
    kTaken,
    kFull,  // the queue had no room, and the call was not to wait for it
    kGone,  // the window has gone
};

// What takes the frames of a window's animation (DisplayedWindow::
// StartFrames).
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // The canvas as it is (0xAARRGGBB, row after row), with the window
    // locked: in the window's thread, or in the thread that calls
    // StartFrames() or EndFrames().  `last` is said once, with the last
    // frame; the window then lets go of the sink.  The pixels are only
    // there for the call, which must not wait for the window.
    virtual void Frame(const uint32_t* pixels, int32_t width, int32_t height, bool last) = 0;
};

// One window as a display sees it.  Copies refer to the same window and
// stay valid after the window has gone: from then on input is refused and
// reads find nothing.  Every member may be called from any thread but
// WakeWhenChanged(), which belongs to Display::Attach().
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
    Area Frame() const;
    void CanvasSize(int32_t* width, int32_t* height) const;

    // Input, handled by the window between two of its messages, never
    // refused while the window lives.  While the window's queue of input is
    // full, `wait` waits for room; otherwise the call returns kFull.
    Sent Send(const Input& input, bool wait) const;
    // A message with only a code, as another program would post it: kFull
    // while the queue is full of the program's messages.
    Sent PostForeign(uint32_t code) const;

    // The pace of the window's own messages: at most `per_second` of them a
    // second from now on (0: no limit); or held, and `count` more let
    // through, which WaitStepped() waits for until the deadline (false when
    // it passes first).  A rate ends a hold.
    void SetRate(double per_second) const;
    double Rate() const;
    void Step(uint64_t count) const;
    bool WaitStepped(Clock::time_point deadline) const;
    // Until the window has nothing waiting and is handling nothing, or has
    // gone; false when the deadline passes first.
    bool WaitIdle(Clock::time_point deadline) const;

    // Whether the canvas changed since it was last shown: a look without
    // the window's lock, so that a window that draws nothing is never held
    // up.
    bool Changed() const;
    // How ReadCanvas() treats the change:
    enum class Read : uint8_t {
        kShow,           // read; the canvas counts as shown as it is now
        kShowIfChanged,  // read only if it changed since it was last shown; then as kShow
        kMore,           // a further slice of the reading a kShow began: read, and a
                         // change made meanwhile is still to be shown next time
    };
    // Calls `read` with the window locked and its canvas (0xAARRGGBB, row
    // after row), as `how` says; true when `read` was called, false when it
    // was not or the window has gone.  A display that copies a large canvas
    // reads it a slice of rows at a time, so that the window goes on drawing
    // between slices: kShow (or kShowIfChanged) for the first, kMore for the
    // rest.
    using Reader = std::function<void(const uint32_t* pixels, int32_t width, int32_t height)>;
    bool ReadCanvas(const Reader& read, Read how) const;
    // Has `wake` called whenever the canvas changes for the first time
    // since it was last shown, busy window or not, so that a display that
    // sleeps until something changes misses no drawing.  Called once, from
    // Attach(), before the window's thread starts; `wake` runs in the
    // window's thread with the window locked and must not wait.
    void WakeWhenChanged(std::function<void()> wake) const;

    // Frames for `sink`: the canvas now, then each time `every` more of the
    // program's messages have been handled (counted as Step() counts them;
    // 0: never), and a last time when the window, having handled one of
    // them since, next has nothing to do (as WaitIdle() sees it), at
    // EndFrames() or when the window goes, whichever comes first.  False,
    // and nothing for `sink`, when the window has gone or gives frames
    // already.  The window's thread pays a call of `sink` per frame and a
    // count per message.
    bool StartFrames(uint64_t every, std::shared_ptr<FrameSink> sink) const;
    // The last frame now, if the window gives frames; false if it does not.
    bool EndFrames() const;

    // The kit's own: opaque to a display.
    const std::shared_ptr<WindowShared>& Shared() const { return shared_; }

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
    virtual void Refused(const DisplayedWindow& window, int32_t tag, const std::string& what);
};

// A backend: its name in CURVES_DISPLAY, and how to open it.  `open`
// returns null and says why in `error` when it cannot.
struct DisplayBackend {
    const char* name;
    std::unique_ptr<Display> (*open)(std::string* error);
};

// Every backend, the default first.  Defined with the backends.
std::span<const DisplayBackend> DisplayBackends();

}  // namespace kit
