// A private X server for a test: Xvfb on a display number of its own, and
// a connection to it that looks at the windows the way a user sees them.
#pragma once

#include "Process.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Xlib's own name for its connection, declared here so that this header
// needs no X11 header.
typedef struct _XDisplay Display;  // NOLINT(bugprone-reserved-identifier)

namespace curves::test {

// Pixels as 0xRRGGBB, row after row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    static Image Filled(int width, int height, uint32_t colour);
    uint32_t& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool operator==(const Image&) const = default;
};

// Where the differences lie, in a few words for a failure message.
std::string Differences(const Image& seen, const Image& expected);

struct Geometry {
    int x = 0;  // the content's top left corner on the screen
    int y = 0;
    int width = 0;
    int height = 0;
};

class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Starts Xvfb with one 1024x768x24 screen and connects to it.  False
    // with a reason when it cannot.
    bool Start(std::string* error);
    // ":N", for DISPLAY.
    const std::string& Name() const { return name_; }

    // The mapped top-level window titled exactly `title`, once it is there.
    std::optional<unsigned long> WaitForWindow(const std::string& title, std::chrono::milliseconds timeout);
    Geometry GeometryOf(unsigned long window);
    // The window's content as the screen shows it, or its top left corner
    // of at most `width` x `height` pixels.
    Image Screenshot(unsigned long window, int width = 1 << 16, int height = 1 << 16);
    // Takes screenshots until one equals `expected`; the last one otherwise.
    Image WaitForImage(unsigned long window, const Image& expected, std::chrono::milliseconds timeout);

    // What a window manager does when the close box is pressed: a
    // WM_DELETE_WINDOW client message, which asks and destroys nothing.
    void SendDeleteWindow(unsigned long window);

    // Runs openbox on this server until the test ends, once it manages
    // windows.  False with a reason when it cannot.
    bool StartWindowManager(std::string* error);
    // Puts a window of its own over (x, y, width, height) of the screen,
    // with no window manager's say (override-redirect), until the server
    // has it on the screen, then takes it away again.
    void Cover(int x, int y, int width, int height);
    // The 32-bit items of a window's property, empty when it has none.
    std::vector<unsigned long> Property(unsigned long window, const std::string& name);
    // The bytes of a window's 8-bit property (WM_CLASS), empty when it has none.
    std::string TextProperty(unsigned long window, const std::string& name);
    // What xkill and `xdotool windowclose` do: the window is destroyed.
    void DestroyWindow(unsigned long window);
    // A key held down repeats after `delay`, then every `interval`.
    bool SetKeyRepeat(std::chrono::milliseconds delay, std::chrono::milliseconds interval);

private:
    Process server_;
    Process window_manager_;
    std::string name_;
    Display* connection_ = nullptr;
};

}  // namespace curves::test
