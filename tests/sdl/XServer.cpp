/*
 * Runs an Xvfb process for a test and works with it over one Xlib connection: it finds windows by
 * title, reads their geometry, properties and pixels, and sends them requests. Start comes first,
 * because it opens connection_ for the methods that talk to X and stores the display name the
 * window manager is launched with. Waiting for a window, an image or the manager is polling
 * against a steady-clock deadline, while Cover blocks on an event. A window id may go stale
 * between two calls; with the error handler from Start in place, queries on it then give empty or
 * zero results.
 */
#include "XServer.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace curves::test {

namespace {

// Windows come and go under the test's feet (a program that quits takes
// its window along); a request about one that is gone is no failure.
int IgnoreErrors(::Display*, XErrorEvent*) { return 0; }

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME. A window with neither gives
// an empty title.
std::string TitleOf(::Display* x, Window window)
{
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    const Atom net_name = XInternAtom(x, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    // A missing property still returns Success, with type None, so the type check is what leads to
    // the fallback. The length 1024 counts 4-byte units, which allows 4096 bytes of title.
    if (XGetWindowProperty(x, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && type == utf8) {
        title.assign(reinterpret_cast<char*>(data), count);
    } else {
        char* name = nullptr;
        if (XFetchName(x, window, &name) && name)
            title = name;
        if (name)
            XFree(name);
    }
    if (data)
        XFree(data);
    return title;
}

// Counts the zero bits below a channel mask: 0xff00 gives 8. A zero mask gives 0, as the loop
// would otherwise never end.
int Shift(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

Image Image::Filled(int width, int height, uint32_t colour)
{
    // Both sides are widened before multiplying, so the product is not computed in int.
    return Image{width, height, std::vector<uint32_t>(size_t(width) * size_t(height), colour)};
}

std::string Differences(const Image& seen, const Image& expected)
{
    char text[160];
    // Sizes must match before the pixel loop, which uses the coordinates of `seen` to index
    // `expected` too.
    if (seen.width != expected.width || seen.height != expected.height) {
        std::snprintf(text, sizeof text, "the screen shows %d x %d pixels, expected %d x %d", seen.width, seen.height,
                      expected.width, expected.height);
        return text;
    }
    std::string out;
    // Counts every differing pixel but describes the first five: with 7 differences in a 10 x 10
    // image the text starts "7 of 100 pixels differ:" and lists five.
    size_t count = 0;
    for (int y = 0; y < seen.height; ++y)
        for (int x = 0; x < seen.width; ++x)
            if (seen.At(x, y) != expected.At(x, y) && ++count <= 5) {
                std::snprintf(text, sizeof text, " (%d, %d) is %06x, expected %06x;", x, y, seen.At(x, y),
                              expected.At(x, y));
                out += text;
            }
    return std::to_string(count) + " of " + std::to_string(seen.pixels.size()) + " pixels differ:" + out;
}

XServer::~XServer()
{
    // The connection closes while the server still runs, since Xlib by default exits the process
    // when its connection breaks.
    if (connection_)
        XCloseDisplay(connection_);
    window_manager_.Kill();
    // Asked to go, Xvfb removes its lock file and socket.
    server_.Stop(std::chrono::seconds(5));
}

bool XServer::Start(std::string* error)
{
    // Xvfb picks a free display number itself and writes it to its standard
    // output once it accepts connections, so tests running side by side
    // never collide.
    Launch launch;
    // With -noreset the server keeps its state when its last client disconnects.
    launch.argv = {"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"};
    launch.err = Stream::kDiscard;
    if (!server_.Start(launch, error))
        return false;
    // The newline marks the number as complete; without it, "1" could be the first half of "12".
    if (!server_.WaitForOutput("\n", std::chrono::seconds(20))) {
        *error = "Xvfb did not say which display it opened";
        return false;
    }
    const std::string& said = server_.Result().out;
    // Output "99\n" becomes ":99".
    name_ = ":" + said.substr(0, said.find('\n'));
    // The handler is process-wide. Xlib's default one prints the error and exits, which would end
    // the test on the first stale window.
    XSetErrorHandler(IgnoreErrors);
    connection_ = XOpenDisplay(name_.c_str());
    if (connection_ == nullptr) {
        *error = "cannot connect to Xvfb on " + name_;
        return false;
    }
    return true;
}

// The viewable window titled `title` among `window` and its descendants, to
// `depth` levels: a window manager puts each top-level window into a frame
// of its own.
std::optional<unsigned long> FindTitled(::Display* x, Window window, const std::string& title, int depth)
{
    XWindowAttributes attributes;
    // IsViewable also requires every ancestor to be mapped, so a window inside an unmapped frame
    // does not match yet.
    if (XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable &&
        TitleOf(x, window) == title)
        return window;
    if (depth == 0)
        return std::nullopt;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    std::optional<unsigned long> found;
    // Children come in stacking order, bottom first, and the search stops at the first match,
    // which decides between equal titles.
    if (XQueryTree(x, window, &root, &parent, &children, &count))
        for (unsigned n = 0; n < count && !found; ++n)
            found = FindTitled(x, children[n], title, depth - 1);
    if (children)
        XFree(children);
    return found;
}

std::optional<unsigned long> XServer::WaitForWindow(const std::string& title, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The search runs at least once, even with a zero timeout.
    do {
        if (auto found = FindTitled(connection_, DefaultRootWindow(connection_), title, 3))
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

Geometry XServer::GeometryOf(unsigned long window)
{
    Geometry g;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(connection_, window, &attributes))
        return g;
    Window child;
    // The position in the attributes is relative to the parent, possibly a manager's frame, so the
    // window's own origin is translated to root coordinates.
    XTranslateCoordinates(connection_, window, DefaultRootWindow(connection_), 0, 0, &g.x, &g.y, &child);
    g.width = attributes.width;
    g.height = attributes.height;
    return g;
}

Image XServer::Screenshot(unsigned long window, int width, int height)
{
    Geometry g = GeometryOf(window);
    g.width = std::min(g.width, width);
    g.height = std::min(g.height, height);
    Image image;
    if (g.width <= 0 || g.height <= 0)
        return image;
    // The server refuses a window that is unmapped or reaches past the screen edge; the result is
    // then null and the caller gets an empty image.
    XImage* shot = XGetImage(connection_, window, 0, 0, unsigned(g.width), unsigned(g.height), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return image;
    image = Image::Filled(g.width, g.height, 0);
    const int r = Shift(shot->red_mask), gr = Shift(shot->green_mask), b = Shift(shot->blue_mask);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const unsigned long p = XGetPixel(shot, x, y);
            // Each channel is moved down to bit 0 and then to its place in 0xRRGGBB. With a red
            // mask of 0xff and a blue mask of 0xff0000, pixel 0x332211 becomes 0x112233. This
            // relies on 8-bit channels.
            image.At(x, y) = uint32_t((((p & shot->red_mask) >> r) << 16) | (((p & shot->green_mask) >> gr) << 8) |
                                      ((p & shot->blue_mask) >> b));
        }
    XDestroyImage(shot);
    return image;
}

Image XServer::WaitForImage(unsigned long window, const Image& expected, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The whole window is compared, so `expected` must have its full size. On timeout the last
    // image comes back, and the caller has to compare it again.
    Image seen = Screenshot(window);
    while (seen != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        seen = Screenshot(window);
    }
    return seen;
}

void XServer::SendDeleteWindow(unsigned long window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(connection_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(connection_, window, False, NoEventMask, &event);
    // Flushing sends the request without waiting, so the window may still exist on return.
    XFlush(connection_);
}

bool XServer::StartWindowManager(std::string* error)
{
    Launch launch;
    launch.argv = {"openbox", "--sm-disable"};
    launch.env = {{"DISPLAY", name_}};
    launch.out = Stream::kDiscard;
    launch.err = Stream::kDiscard;
    if (!window_manager_.Start(launch, error))
        return false;
    // A window manager manages windows once it maps the ones asked for: a
    // window of the test's own is mapped until it shows in the manager's
    // list of clients.  (Openbox holds the root's redirection and says it
    // runs a little before it takes requests.)
    const Window probe = XCreateSimpleWindow(connection_, DefaultRootWindow(connection_), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(connection_, probe);
    XSync(connection_, False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool managed = false;
    while (!managed && std::chrono::steady_clock::now() < deadline) {
        // Until the manager publishes its list, Property returns nothing and the probe counts as
        // unmanaged.
        for (unsigned long client : Property(DefaultRootWindow(connection_), "_NET_CLIENT_LIST"))
            managed = managed || client == probe;
        if (!managed)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The probe goes on success and on timeout alike, so it cannot turn up in the test's own
    // searches.
    XDestroyWindow(connection_, probe);
    XSync(connection_, False);
    if (!managed)
        *error = "openbox did not start managing windows";
    return managed;
}

void XServer::Cover(int x, int y, int width, int height)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(connection_, DefaultScreen(connection_));
    const Window cover = XCreateWindow(connection_, DefaultRootWindow(connection_), x, y, unsigned(width),
                                       unsigned(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect | CWBackPixel, &attributes);
    // Exposure is selected before mapping; otherwise the event could be missed and the wait below
    // would never end.
    XSelectInput(connection_, cover, ExposureMask);
    XMapWindow(connection_, cover);
    // The cover is on the screen once the server has exposed it.
    XEvent event;
    // This wait has no timeout, so part of the rectangle must lie on the screen for an Expose to
    // arrive.
    XWindowEvent(connection_, cover, ExposureMask, &event);
    XDestroyWindow(connection_, cover);
    // After this round trip the server has removed the cover and exposed what lay beneath it.
    XSync(connection_, False);
}

std::vector<unsigned long> XServer::Property(unsigned long window, const std::string& name)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    // Xlib hands over 32-bit items as an array of unsigned long, even where that type has 64 bits,
    // hence the cast. The length limit is 4 MiB.
    if (XGetWindowProperty(connection_, window, XInternAtom(connection_, name.c_str(), False), 0, 1 << 20, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32)
        items.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data)
        XFree(data);
    return items;
}

std::string XServer::TextProperty(unsigned long window, const std::string& name)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string text;
    // The text is copied by count, so embedded zero bytes survive: WM_CLASS holds two
    // zero-terminated strings, and both are kept.
    if (XGetWindowProperty(connection_, window, XInternAtom(connection_, name.c_str(), False), 0, 1 << 20, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 8)
        text.assign(reinterpret_cast<char*>(data), count);
    if (data)
        XFree(data);
    return text;
}

void XServer::DestroyWindow(unsigned long window)
{
    XDestroyWindow(connection_, window);
    XFlush(connection_);
}

bool XServer::SetKeyRepeat(std::chrono::milliseconds delay, std::chrono::milliseconds interval)
{
    const bool set = XkbSetAutoRepeatRate(connection_, XkbUseCoreKbd, unsigned(delay.count()),
                                          unsigned(interval.count())) != 0;
    // The round trip makes sure the server has handled the new rate before the test presses a key.
    XSync(connection_, False);
    return set;
}

}  // namespace curves::test
