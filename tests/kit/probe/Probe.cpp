/*
 * Runs an application with one window whose hooks print what they were called with and whether
 * they ran in the expected thread with their looper locked. Startup() has to come first, since it
 * takes the thread count that later lines print as the baseline. The constructor of ProbeApp then
 * queues a ping, shows the window and waits until the window's thread answers through ping_seen. A
 * close request travels from the window to the application as a posted message, and both count it
 * in atomics that SayFinished() prints once Run() is over.
 */
#include "Probe.h"

#include <AppDefs.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace probe {

// These atomics start from constants, so they hold their values before any dynamic initialisation;
// a static ProbeApp in another file can use them before main. There the ping line says
// main-started no, while a ProbeApp local to main gets yes.
std::atomic<bool> main_started{false};
std::atomic<bool> main_returned{false};

namespace {

std::atomic<int> baseline_tasks{0};
std::atomic<int> window_quits{0};
std::atomic<int> app_quits{0};
std::atomic<bool> ping_seen{false};

constexpr uint32 kPing = 'PING';
constexpr uint32 kBusy = 'BUSY';

std::string Code(uint32 what)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(what >> shift);
        text += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return text;
}

// The faults of a hook that should run in `looper`'s thread with it locked.
std::string Verdict(const BLooper* looper)
{
    // Each fault brings its own leading space, and the return drops the first one. A null looper
    // counts as unlocked and as a foreign thread.
    std::string faults;
    const auto me = std::this_thread::get_id();
    if (looper == nullptr || !looper->IsLocked())
        faults += " unlocked";
    if (BLooper::LooperForThisThread() != looper)
        faults += " foreign-looper";
    if (looper == nullptr || looper->Thread() != me)
        faults += " foreign-thread";
    // On Linux the main thread's id equals the process id; a window's hooks belong in the window's
    // own thread.
    if (gettid() == getpid())
        faults += " main-thread";
    return faults.empty() ? "ok" : faults.substr(1);
}

class ProbeView : public BView {
public:
    ProbeView(BRect frame, const char* name, uint32 mode) : BView(frame, name, mode, B_WILL_DRAW) {}

    void MouseDown(BPoint p) override
    {
        Say("down %s %g %g %s", Name(), double(p.x), double(p.y), Verdict(Window()).c_str());
        SetHighColor(200, 0, 0);
        StrokeEllipse(p, 0.0f, 0.0f);
        SetHighColor(0, 0, 200);
        // A press at (30, 40) draws from (32, 42) to (38, 45), clear of the dot.
        StrokeLine(p + BPoint(2.0f, 2.0f), p + BPoint(8.0f, 5.0f));
    }
    void MouseUp(BPoint p) override
    {
        Say("up %s %g %g %s", Name(), double(p.x), double(p.y), Verdict(Window()).c_str());
        SetHighColor(0, 150, 0);
        StrokeEllipse(p, 0.0f, 0.0f);
    }
    void MouseMoved(BPoint p, uint32, const BMessage*) override
    {
        Say("moved %s %g %g %s", Name(), double(p.x), double(p.y), Verdict(Window()).c_str());
    }
    void Draw(BRect r) override
    {
        Say("draw %s %g %g %g %g %s", Name(), double(r.left), double(r.top), double(r.right), double(r.bottom),
            Verdict(Window()).c_str());
        SetHighColor(255, 0, 255);
        StrokeEllipse(r.LeftTop(), 0.0f, 0.0f);
    }
    void FrameResized(float width, float height) override
    {
        Say("view-resized %s %g %g %s", Name(), double(width), double(height), Verdict(Window()).c_str());
    }
};

class ProbeWindow : public BWindow {
public:
    ProbeWindow() : BWindow(BRect(50, 50, 200, 200), "probe", B_TITLED_WINDOW, B_OUTLINE_RESIZE)
    {
        AddChild(new ProbeView(Bounds(), "canvas", B_FOLLOW_ALL_SIDES));
        const char* views = std::getenv("PROBE_VIEWS");
        // The inset lies within the canvas, which spans (0, 0, 150, 150), so the two views
        // overlap.
        if (views != nullptr && std::strcmp(views, "2") == 0)
            AddChild(new ProbeView(BRect(100, 100, 140, 140), "inset", B_FOLLOW_NONE));
    }

    void MessageReceived(BMessage* message) override
    {
        switch (message->what) {
        case kBusy:
            // Posting instead of looping here lets the window take other messages in between.
            PostMessage(kBusy);
            break;
        case kPing:
            Say("ping main-started %s %s", main_started ? "yes" : "no", Verdict(this).c_str());
            // Set only after the line is out, so a constructor that sees it goes on with the ping
            // already reported.
            ping_seen = true;
            break;
        default:
            Say("message %s %s", Code(message->what).c_str(), Verdict(this).c_str());
            BWindow::MessageReceived(message);
        }
    }

    void FrameResized(float width, float height) override
    {
        Say("window-resized %g %g %s", double(width), double(height), Verdict(this).c_str());
    }

    // What a program sees of the mouse: the buttons held after each event
    // and the clicks of a press, as the kit keeps them.
    void DispatchMessage(BMessage* message, BHandler* target) override
    {
        if (message->what == B_MOUSE_DOWN || message->what == B_MOUSE_UP || message->what == B_MOUSE_MOVED) {
            int32 buttons = -1, clicks = -1;
            message->FindInt32("buttons", &buttons);
            std::string line = "input " + Code(message->what) + " buttons " + std::to_string(buttons);
            if (message->FindInt32("clicks", &clicks) == B_OK)
                line += " clicks " + std::to_string(clicks);
            Say("%s", line.c_str());
        }
        // Passed on after the input line, which therefore precedes the line of the view's mouse
        // hook.
        BWindow::DispatchMessage(message, target);
    }

    bool QuitRequested() override
    {
        ++window_quits;
        Say("window quit-requested %s", Verdict(this).c_str());
        be_app->PostMessage(B_QUIT_REQUESTED);
        return true;
    }
};

}  // namespace

void Startup()
{
    // A runtime may start a helper thread of its own with the first thread
    // a program makes (ThreadSanitizer does); one thread made and joined
    // here puts that helper in the baseline.
    std::thread([] {}).join();
    baseline_tasks = Tasks();
}

int Tasks()
{
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return -1;
    // Counts one entry for each thread, the caller's included, and skips "." and "..".
    int count = 0;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(dir);
    return count;
}

void Say(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, so 600 is cut to 510, leaving
    // room for the newline; a formatting error gives an empty line.
    const size_t length = n < 0 ? 0 : std::min(size_t(n), sizeof line - 2);
    line[length] = '\n';
    std::fwrite(line, 1, length + 1, stdout);
    std::fflush(stdout);
}

ProbeApp::ProbeApp() : BApplication("application/x-vnd.curves-probe")
{
    BWindow* window = new ProbeWindow;
    // Queued before Show(), so the window takes it before anything the
    // script sends; its thread runs from Show() on, before main when this
    // object is a static.
    window->PostMessage(kPing);
    // The last use of the pointer: from here the window's thread runs, and a window deletes itself
    // when it quits.
    window->Show();
    // Gives up after 2000 sleeps of 10 ms, about 20 seconds, so a window that never runs is
    // reported instead of hanging the program.
    for (int n = 0; n < 2000 && !ping_seen; ++n)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ping_seen)
        Say("ping not handled");
}

ProbeApp::~ProbeApp()
{
    // Runs before the BApplication base is torn down, so the count is of the threads still there
    // at that point.
    Say("app destroyed main-returned %s tasks %d baseline %d", main_returned ? "yes" : "no", Tasks(),
        baseline_tasks.load());
}

bool ProbeApp::QuitRequested()
{
    ++app_quits;
    // Verdict() does not serve here, because it faults the main thread, where the application has
    // to run.
    std::string faults;
    if (!IsLocked())
        faults += " unlocked";
    if (BLooper::LooperForThisThread() != this)
        faults += " foreign-looper";
    if (gettid() != getpid())
        faults += " not-main-thread";
    Say("app quit-requested %s", faults.empty() ? "ok" : faults.c_str() + 1);
    return true;
}

void ProbeApp::SayFinished()
{
    Say("run returned window-quits %d app-quits %d tasks %d baseline %d", window_quits.load(), app_quits.load(),
        Tasks(), baseline_tasks.load());
}

}  // namespace probe
