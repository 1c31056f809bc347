// The probe: an application, a window and views built on the kit alone,
// whose hooks say on standard output what they were called with, and whether
// they ran in the window's thread with the window locked.
//
// Every line is one write, so lines from different threads never mix.  A
// hook line ends in "ok" or in the faults it found ("unlocked",
// "foreign-looper", "foreign-thread", "main-thread").
//
// What the hooks do:
//   press P      a red (200, 0, 0) dot at P and a blue (0, 0, 200) line from
//                P + (2, 2) to P + (8, 5)
//   release P    a green (0, 150, 0) dot at P
//   Draw(R)      a magenta (255, 0, 255) dot at R's left-top corner
//   'BUSY'       posts itself another 'BUSY', for ever
//   'PING'       tells the application's constructor that the window runs
//   other codes  "message CODE"
//   input        "input CODE buttons N [clicks N]" for each mouse message the
//                window dispatches: the buttons held after it, the clicks
//                of a press
//   close        counts QuitRequested, posts B_QUIT_REQUESTED to the
//                application and agrees
//
// PROBE_VIEWS=2 adds a second view, "inset", at (100, 100, 140, 140) that
// does not follow the window's edges; the first, "canvas", covers the window
// and follows all its sides.
#pragma once

#include <Application.h>

#include <atomic>

namespace probe {

// The first thing either program does: counts the threads there are before
// the kit starts any.
void Startup();
// The threads of the process now.
int Tasks();
// One line on standard output.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));

extern std::atomic<bool> main_started;
extern std::atomic<bool> main_returned;

class ProbeApp : public BApplication {
public:
    ProbeApp();
    ~ProbeApp() override;

    bool QuitRequested() override;

    // What Run() left behind: "run returned window-quits N app-quits N
    // tasks N baseline N".
    static void SayFinished();
};

}  // namespace probe
