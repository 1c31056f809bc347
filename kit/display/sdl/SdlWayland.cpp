/*
 * Shows a window's frames on Wayland from shared memory, calling libwayland through functions
 * looked up at run time. WaylandBuffers::For binds wl_shm on an event queue of its own; from then
 * on a frame is a call of Next, which gives a surface over a buffer the compositor does not hold,
 * the painting, and a call of Show, which commits it. A shown buffer stays held until a later Next
 * dispatches its release. The remaining functions keep libwayland's last log line, look for a
 * seat, and let a caller wait on SDL's connection or learn that it has failed.
 */
#include "SdlWayland.h"

#include "SdlLibrary.h"

#include <SDL_syswm.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>
// Only the protocol's names, types and numbers: its inline functions would
// link libwayland, so the requests go through the table below instead.
#include <wayland-client-core.h>
#include <wayland-client-protocol.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace kit {

namespace {

// Guards wayland_message, since libwayland logs from whichever thread is calling it.
std::mutex wayland_mutex;
std::string wayland_message;

void OnWaylandLog(const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::string line = text;
    // libwayland ends its messages with a newline, which would break the line of whoever quotes
    // this one.
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    std::lock_guard lock(wayland_mutex);
    wayland_message = line;
}

// The libwayland-client functions and interfaces the display uses.
struct Wayland {
    decltype(&wl_display_connect) connect = nullptr;
    decltype(&wl_display_disconnect) disconnect = nullptr;
    decltype(&wl_display_roundtrip) roundtrip = nullptr;
    decltype(&wl_display_roundtrip_queue) roundtrip_queue = nullptr;
    decltype(&wl_display_dispatch_queue_pending) dispatch_queue_pending = nullptr;
    decltype(&wl_display_create_queue) create_queue = nullptr;
    decltype(&wl_event_queue_destroy) destroy_queue = nullptr;
    decltype(&wl_display_flush) flush = nullptr;
    decltype(&wl_display_get_error) get_error = nullptr;
    decltype(&wl_display_get_fd) get_fd = nullptr;
    decltype(&wl_proxy_create_wrapper) create_wrapper = nullptr;
    decltype(&wl_proxy_wrapper_destroy) destroy_wrapper = nullptr;
    decltype(&wl_proxy_set_queue) set_queue = nullptr;
    decltype(&wl_proxy_marshal_flags) marshal = nullptr;
    decltype(&wl_proxy_add_listener) add_listener = nullptr;
    decltype(&wl_proxy_destroy) destroy = nullptr;
    decltype(&wl_proxy_get_version) version = nullptr;
    const wl_interface* registry = nullptr;
    const wl_interface* shm = nullptr;
    const wl_interface* shm_pool = nullptr;
    const wl_interface* buffer = nullptr;
};

// Null when libwayland-client is not there, or lacks one of them
// (wl_proxy_marshal_flags came with 1.20).
const Wayland* TheWayland()
{
    // Looked up once, on the first call from whichever thread; a failure is remembered too and not
    // tried again. The library is never closed, so the pointers stay good for the rest of the
    // process.
    static const Wayland* const found = []() -> const Wayland* {
        static Wayland w;
        void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_GLOBAL);
        if (library == nullptr)
            return nullptr;
        bool all = true;
        auto find = [&](auto& member, const char* name) {
            member = reinterpret_cast<std::remove_reference_t<decltype(member)>>(dlsym(library, name));
            // One missing name makes the whole table unavailable, so code that has the table need
            // not check its members.
            all = all && member != nullptr;
        };
        find(w.connect, "wl_display_connect");
        find(w.disconnect, "wl_display_disconnect");
        find(w.roundtrip, "wl_display_roundtrip");
        find(w.roundtrip_queue, "wl_display_roundtrip_queue");
        find(w.dispatch_queue_pending, "wl_display_dispatch_queue_pending");
        find(w.create_queue, "wl_display_create_queue");
        find(w.destroy_queue, "wl_event_queue_destroy");
        find(w.flush, "wl_display_flush");
        find(w.get_error, "wl_display_get_error");
        find(w.get_fd, "wl_display_get_fd");
        find(w.create_wrapper, "wl_proxy_create_wrapper");
        find(w.destroy_wrapper, "wl_proxy_wrapper_destroy");
        find(w.set_queue, "wl_proxy_set_queue");
        find(w.marshal, "wl_proxy_marshal_flags");
        find(w.add_listener, "wl_proxy_add_listener");
        find(w.destroy, "wl_proxy_destroy");
        find(w.version, "wl_proxy_get_version");
        find(w.registry, "wl_registry_interface");
        find(w.shm, "wl_shm_interface");
        find(w.shm_pool, "wl_shm_pool_interface");
        find(w.buffer, "wl_buffer_interface");
        return all ? &w : nullptr;
    }();
    return found;
}

wl_proxy* AsProxy(void* object) { return static_cast<wl_proxy*>(object); }

// A registry's announcements, to a function of the interface's name, its
// global name and its version.
template <class Found>
struct Globals {
    // The listener's data pointer is the callable itself, so that callable must live until the
    // last dispatch that can announce a global.
    static void Global(void* data, wl_registry* /*registry*/, uint32_t name, const char* interface, uint32_t version)
    {
        (*static_cast<Found*>(data))(interface, name, version);
    }
    // Nothing here follows removals, but libwayland calls through this slot when one arrives, so
    // it cannot be left null.
    static void Removed(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}
    static constexpr wl_registry_listener kListener{Global, Removed};

    static void Listen(const Wayland& w, wl_proxy* registry, Found* found)
    {
        // libwayland calls a listener through an array of functions.
        w.add_listener(registry, reinterpret_cast<void (**)()>(const_cast<wl_registry_listener*>(&kListener)), found);
    }
};

// Deduces the type of a lambda, which its caller could not write out as the argument of Globals.
template <class Found>
void ListenToGlobals(const Wayland& w, wl_proxy* registry, Found* found)
{
    Globals<Found>::Listen(w, registry, found);
}

}  // namespace

void QuietWayland()
{
    // Loaded here so that SDL finds it loaded, with the handler in place.
    void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_GLOBAL);
    if (library == nullptr)
        return;
    using SetHandler = void (*)(void (*)(const char*, va_list));
    // Replaces libwayland's default handler, which prints to standard error. Where the symbol is
    // missing, the default stays.
    if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "wl_log_set_handler_client")))
        set(OnWaylandLog);
}

std::string LastWaylandMessage()
{
    std::lock_guard lock(wayland_mutex);
    return wayland_message;
}

// Asks over a short connection of its own, apart from SDL's. False needs proof: the compositor
// answered and no wl_seat was among its globals. No library, no connection or a failed roundtrip
// all give true and leave the reason untouched.
bool WaylandHasSeat(std::string* reason)
{
    const Wayland* w = TheWayland();
    if (w == nullptr)
        return true;
    wl_display* display = w->connect(nullptr);
    if (display == nullptr)
        return true;
    wl_proxy* registry = w->marshal(AsProxy(display), WL_DISPLAY_GET_REGISTRY, w->registry,
                                    w->version(AsProxy(display)), 0, nullptr);
    bool seat = false;
    auto found = [&](const char* interface, uint32_t, uint32_t) {
        seat = seat || std::strcmp(interface, "wl_seat") == 0;
    };
    bool told = false;
    if (registry != nullptr) {
        ListenToGlobals(*w, registry, &found);
        // The globals arrive during this roundtrip, so the listener has to be in place before it;
        // once it returns, `seat` is final.
        told = w->roundtrip(display) >= 0;
        w->destroy(registry);
    }
    w->disconnect(display);
    if (!told || seat)
        return true;
    *reason = "the Wayland compositor offers no seat (no pointer, keyboard or touch)";
    return false;
}

// Null unless the window is on Wayland and the table is complete. The two functions below use the
// table unchecked, so they must be given only a display that came from here.
wl_display* WaylandDisplayOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL reads this version to learn which layout of the structure the caller was built with, and
    // refuses the call without it.
    SDL_VERSION(&info.version);
    if (TheWayland() == nullptr || !Sdl().SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND)
        return nullptr;
    return info.info.wl.display;
}

int WaylandPrepareToWait(wl_display* display)
{
    const Wayland& w = *TheWayland();
    // Requests still in the client's buffer would otherwise stay there while the caller sleeps,
    // waiting for an answer to something never sent.
    w.flush(display);
    return w.get_fd(display);
}

// An error on a Wayland connection is final: once this is true it stays true.
bool WaylandFailed(wl_display* display) { return TheWayland()->get_error(display) != 0; }

// One buffer in shared memory, and the surface that paints it.
struct WaylandBuffers::Buffer {
    wl_proxy* proxy = nullptr;
    // mmap reports failure with MAP_FAILED and not null, so that value stands for "nothing
    // mapped".
    void* pixels = MAP_FAILED;
    size_t size = 0;
    int width = 0;
    int height = 0;
    bool held = false;  // by the compositor, until it releases it
    SDL_Surface* surface = nullptr;

    // Also cleans up a buffer that Next gave up on halfway, hence a check for each part. The
    // surface goes before the memory it paints into.
    ~Buffer()
    {
        if (surface)
            Sdl().SDL_FreeSurface(surface);
        if (proxy)
            TheWayland()->marshal(proxy, WL_BUFFER_DESTROY, nullptr, TheWayland()->version(proxy),
                                  WL_MARSHAL_FLAG_DESTROY);
        if (pixels != MAP_FAILED)
            munmap(pixels, size);
    }
};

WaylandBuffers::WaylandBuffers(wl_display* display, wl_surface* surface) : display_(display), surface_(surface) {}

WaylandBuffers::~WaylandBuffers()
{
    // The buffers' proxies belong to the queue, so they go before it does; the flush below then
    // sends their destroy requests.
    buffers_.clear();
    const Wayland& w = *TheWayland();
    // Version 1 of wl_shm has no request to let it go.
    if (shm_)
        w.destroy(shm_);
    if (queue_) {
        w.flush(display_);
        w.destroy_queue(queue_);
    }
}

// Null sends the caller elsewhere: no table, not a Wayland window, or no wl_shm. On each early
// return the destructor releases whatever had been made by then.
std::unique_ptr<WaylandBuffers> WaylandBuffers::For(SDL_Window* window)
{
    const Wayland* w = TheWayland();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (w == nullptr || !Sdl().SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND)
        return nullptr;
    std::unique_ptr<WaylandBuffers> buffers(new WaylandBuffers(info.info.wl.display, info.info.wl.surface));
    wl_display* display = buffers->display_;
    // The window's own queue, so that SDL never sees the replies to these
    // requests, nor this code SDL's.
    buffers->queue_ = w->create_queue(display);
    if (buffers->queue_ == nullptr)
        return nullptr;
    auto* wrapper = static_cast<wl_proxy*>(w->create_wrapper(display));
    if (wrapper == nullptr)
        return nullptr;
    // Objects made through the wrapper inherit its queue, and so do those made from them in turn:
    // registry, wl_shm, pools and buffers. Moving the registry over after creating it would leave
    // a moment in which its events could land in the default queue.
    w->set_queue(wrapper, buffers->queue_);
    wl_proxy* registry = w->marshal(wrapper, WL_DISPLAY_GET_REGISTRY, w->registry, w->version(wrapper), 0, nullptr);
    w->destroy_wrapper(wrapper);
    if (registry == nullptr)
        return nullptr;
    auto found = [&](const char* interface, uint32_t name, uint32_t version) {
        if (buffers->shm_ != nullptr || std::strcmp(interface, "wl_shm") != 0)
            return;
        // A bind names the interface and version beside the new object, because the protocol does
        // not fix the type. Version 1 is enough for the pool request used here.
        if (version >= 1)
            buffers->shm_ = w->marshal(registry, WL_REGISTRY_BIND, w->shm, 1, 0, name, w->shm->name, 1, nullptr);
    };
    ListenToGlobals(*w, registry, &found);
    const bool told = w->roundtrip_queue(display, buffers->queue_) >= 0;
    w->destroy(registry);
    if (!told || buffers->shm_ == nullptr)
        return nullptr;
    return buffers;
}

// Runs inside a dispatch of the private queue, on the thread that calls it, so `held` needs no
// lock. The data pointer stays valid as the list grows, because each buffer is allocated on its
// own.
void WaylandBuffers::Released(void* data, wl_buffer* /*buffer*/) { static_cast<Buffer*>(data)->held = false; }

// Null when the size is unusable, three buffers are in use or an allocation fails; next_ is then
// null as well, so Show does nothing. A reused buffer still has the older frame last painted into
// it, not the latest one shown.
SDL_Surface* WaylandBuffers::Next(int width, int height)
{
    const Wayland& w = *TheWayland();
    next_ = nullptr;
    // Keeps width * height * 4 within the int32_t that the pool request takes, without overflowing
    // in the test itself. At height 1080 the widest allowed is 536870911 / 1080 = 497102.
    if (width <= 0 || height <= 0 || width > INT_MAX / 4 / height)
        return nullptr;
    // The releases that have come in since.
    w.dispatch_queue_pending(display_, queue_);
    // Buffers of a former size go as soon as they are free. Those still held stay, and count
    // towards the limit of three until released.
    std::erase_if(buffers_, [&](const auto& b) { return !b->held && (b->width != width || b->height != height); });
    for (const auto& b : buffers_)
        if (!b->held)
            return (next_ = b.get())->surface;
    // Two to paint and show by turns, and a third while the compositor
    // holds on to the one it shows until the next arrives.
    if (buffers_.size() >= 3)
        return nullptr;
    auto b = std::make_unique<Buffer>();
    b->width = width;
    b->height = height;
    b->size = size_t(width) * size_t(height) * 4;
    const int fd = memfd_create("curves-window", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A new memfd is empty; touching a mapping beyond the file's end would raise SIGBUS.
    if (ftruncate(fd, off_t(b->size)) != 0) {
        close(fd);
        return nullptr;
    }
    // Shared, so that the compositor, mapping the same descriptor, sees what is painted here.
    b->pixels = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    wl_proxy* pool = b->pixels == MAP_FAILED ? nullptr
                                             : w.marshal(shm_, WL_SHM_CREATE_POOL, w.shm_pool, w.version(shm_), 0,
                                                         nullptr, fd, int32_t(b->size));
    // libwayland sent a copy of the descriptor.
    close(fd);
    if (pool == nullptr)
        return nullptr;
    // One buffer fills the pool from offset 0: at 640 x 480 the stride is 2560 bytes and the pool
    // 1228800.
    b->proxy = w.marshal(pool, WL_SHM_POOL_CREATE_BUFFER, w.buffer, w.version(pool), 0, nullptr, 0, width, height,
                         width * 4, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory.
    w.marshal(pool, WL_SHM_POOL_DESTROY, nullptr, w.version(pool), WL_MARSHAL_FLAG_DESTROY);
    if (b->proxy == nullptr)
        return nullptr;
    static constexpr wl_buffer_listener kListener{&Released};
    w.add_listener(b->proxy, reinterpret_cast<void (**)()>(const_cast<wl_buffer_listener*>(&kListener)), b.get());
    // Borrows the mapped memory, so painting writes the compositor's buffer directly. SDL's RGB888
    // has the same 32-bit layout as XRGB8888.
    b->surface = Sdl().SDL_CreateRGBSurfaceWithFormatFrom(b->pixels, width, height, 32, width * 4,
                                                          SDL_PIXELFORMAT_RGB888);
    if (b->surface == nullptr)
        return nullptr;
    next_ = b.get();
    buffers_.push_back(std::move(b));
    return next_->surface;
}

void WaylandBuffers::Show()
{
    if (next_ == nullptr)
        return;
    const Wayland& w = *TheWayland();
    auto* surface = AsProxy(surface_);
    const uint32_t version = w.version(surface);
    // Attach and damage only collect state; the commit below applies them together.
    w.marshal(surface, WL_SURFACE_ATTACH, nullptr, version, 0, next_->proxy, 0, 0);
    // The older request counts in surface coordinates, this one in the buffer's pixels. Either way
    // the whole frame is marked as changed.
    if (version >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
        w.marshal(surface, WL_SURFACE_DAMAGE_BUFFER, nullptr, version, 0, 0, 0, next_->width, next_->height);
    else
        w.marshal(surface, WL_SURFACE_DAMAGE, nullptr, version, 0, 0, 0, next_->width, next_->height);
    w.marshal(surface, WL_SURFACE_COMMIT, nullptr, version, 0);
    w.flush(display_);
    // From the commit on the compositor may read this memory, so Next must not hand it out before
    // the release. Clearing next_ makes a second Show without a Next do nothing.
    next_->held = true;
    next_ = nullptr;
}

}  // namespace kit
