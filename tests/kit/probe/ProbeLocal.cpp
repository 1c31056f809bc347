// The probe started from main: the application is a local of main.
#include "Probe.h"

int main()
{
    probe::Startup();
    probe::main_started = true;
    {
        probe::ProbeApp app;
        app.Run();
        probe::ProbeApp::SayFinished();
        probe::main_returned = true;
    }
    return 0;
}
