// The kit's process-wide state: the display, the application's port, the
// windows that are open and the threads to join at the end.
//
// Everything here is built on first use, never by a global constructor, so a
// window may be shown during static initialisation.
#pragma once

#include <DisplayContract.h>
#include <ProcessUtilities.h>

#include "ThreadShared.h"

#include <memory>
#include <string>
#include <thread>

class BWindow;

namespace kit {

// The display named by CURVES_DISPLAY, opened on first use.  If it cannot
// be opened the process ends here, with one line on stderr and exit status 1.
Display& TheDisplay();

// CURVES_RATE: the program messages a window handles a second at most, or
// 0 for no limit.  A value that is not a number ends the process with one
// line on stderr and exit status 1.
double MessageRate();

// Ends the process at once with `curves: WHY` on stderr and exit status 1,
// for a fault met before anything was drawn (a display that cannot open, a
// thread that cannot start).
[[noreturn]] void EndProcess(const std::string& why);

void SetApplication(std::shared_ptr<LooperShared> app);
// A looper's thread has started: Shutdown() makes the looper quit and joins
// the thread.
void AdoptThread(std::thread thread, const std::shared_ptr<LooperShared>& looper);

// The status RequestExit() asked for, or 0.
int ExitStatus();

// Makes every looper still running quit (the windows and the plain loopers),
// stops the display and joins every thread of the kit.  Called by the
// application when its loop ends, and as the process's statics are
// destroyed; safe to call again.
void Shutdown();

// What `info` prints of a window: its title, frame, flags and views.
// Called with the window locked (Window.cpp).
std::string DescribeWindow(const BWindow& window);

}  // namespace kit
