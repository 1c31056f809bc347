// The application: the process's main looper.  Its loop runs in the thread
// that calls Run(), and Run() returns once the application has quit.
//
// When the application quits, every window still open is made to quit and
// every thread of the kit is joined before Run() returns.
#pragma once

// The codes an application posts to itself and its windows (B_QUIT_REQUESTED)
// come with it.
#include "AppDefs.h"
#include "Looper.h"

class CURVES_API BApplication : public BLooper {
public:
    explicit BApplication(const char* signature);
    ~BApplication() override;

    // Runs the message loop in the calling thread.  The application agrees
    // to quit when asked (BLooper::QuitRequested()).
    std::thread::id Run() override;

    const char* Signature() const { return signature_; }

private:
    char signature_[256];
};

// The running application, set by its constructor.
extern CURVES_API BApplication* be_app;
