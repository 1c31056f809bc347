/*
 * Runs the application's loop on the thread that calls Run(), with be_app set from construction
 * until destruction.
 */
#include <Application.h>

#include "Kit.h"
#include "ThreadShared.h"

#include <AppDefs.h>
#include <Message.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

BApplication* be_app = nullptr;

BApplication::BApplication(const char* signature) : BLooper("application")
{
    std::snprintf(signature_, sizeof signature_, "%s", signature ? signature : "");
    be_app = this;
    kit::SetApplication(SharedPointer());
}

BApplication::~BApplication()
{
    kit::Shutdown();
    // A BApplication constructed later has replaced be_app, and its pointer must stay.
    if (be_app == this)
        be_app = nullptr;
}

std::thread::id BApplication::Run()
{
    Loop();
    Shared().lock.Unlock();
    kit::Shutdown();
    // A nonzero status ends the process here, so the caller gets control back only on zero.
    if (const int status = kit::ExitStatus())
        std::exit(status);
    return std::this_thread::get_id();
}
