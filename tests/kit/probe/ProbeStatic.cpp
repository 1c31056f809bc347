// The probe started by static initialisation: the application is a global
// whose constructor shows the window before main runs, and which is
// destroyed after main has returned.
#include "Probe.h"

// Objects of one file are built in order: this runs before `app` is built.
[[maybe_unused]] static const bool started = (probe::Startup(), true);

static probe::ProbeApp app;

int main()
{
    probe::main_started = true;
    app.Run();
    probe::ProbeApp::SayFinished();
    probe::main_returned = true;
    return 0;
}
