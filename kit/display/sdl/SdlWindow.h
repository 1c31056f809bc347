// One window of the SDL display: the native window, its renderer and the
// texture that holds the last canvas shown.
//
// Every member function runs in the display thread; nothing here is touched
// by any other thread.  The window's own thread only ever sees the port
// (through the messages posted here) and the canvas (copied out under the
// window's lock).
#pragma once

#include "../../src/DisplayContract.h"

#include <Message.h>
#include <Point.h>
#include <Rect.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace kit {

class SdlWindow {
public:
    using Clock = std::chrono::steady_clock;

    // What the showing thread reads from the window for the display thread.
    struct Placement {
        std::string title;
        BRect frame;     // the content area on the screen
        int width = 1;   // the canvas, in pixels
        int height = 1;
        bool resizable = true;
    };

    // Creates the native window, hidden, sizes it to the canvas times the
    // scale and shows it.  `forced_scale` is CURVES_SCALE, or 0 to choose
    // the scale from the screen.  Null with a reason when SDL cannot.
    static std::unique_ptr<SdlWindow> Open(const DisplayedWindow& window, const Placement& placement,
                                           int forced_scale, std::string* error);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    uint32_t Id() const { return id_; }
    const DisplayedWindow& Window() const { return window_shown_; }
    int Scale() const { return scale_; }

    // Window units (what SDL reports mouse positions in) to view
    // coordinates: the canvas pixel under the pointer.
    BPoint ToView(int x, int y) const;
    // Input for the window's thread.  System messages are never refused
    // while the window lives; once it has quit, its port drops them.
    void Post(const BMessage& message) const;

    // The window's content became `width` x `height` window units.
    void SizeChanged(int width, int height);
    // SDL reports part of the window exposed.  Posts an update of the whole
    // content unless the expose comes from mapping or resizing the window.
    void Exposed(Clock::time_point now);

    // Shows the canvas if it changed since the last present, or if the
    // native window lost its content.  Takes the window's lock only to copy
    // the canvas.
    void Present();

private:
    SdlWindow(const DisplayedWindow& window, int scale);
    // Copies the canvas into staging_ if it changed; true if it did.
    bool CopyCanvas();
    // A texture of the staged canvas's size.
    bool MakeTexture();

    DisplayedWindow window_shown_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    uint32_t id_ = 0;
    int scale_ = 1;  // window units per canvas pixel

    // The content as the display last told the window, in canvas pixels.
    int content_width_ = 1;
    int content_height_ = 1;

    // The canvas as last copied, and the size of the texture made for it.
    std::vector<uint32_t> staging_;
    int staged_width_ = 0;
    int staged_height_ = 0;
    int texture_width_ = 0;
    int texture_height_ = 0;
    bool staged_ = false;

    // Exposure bookkeeping (see Exposed()).
    Clock::time_point shown_at_;
    Clock::time_point resized_at_;
    bool presented_ = false;
    uint64_t exposes_ = 0;
    bool repaint_ = true;  // the native window needs the staged canvas again
};

}  // namespace kit
