// Something that handles messages.  Loopers, windows and views are handlers.
#pragma once

#include "SupportDefs.h"

class BLooper;
class BMessage;

class CURVES_API BHandler {
public:
    explicit BHandler(const char* name = nullptr);
    virtual ~BHandler();

    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    // The default handling: a message nobody understands is dropped.
    virtual void MessageReceived(BMessage* message);

    const char* Name() const { return name_; }
    BLooper* Looper() const { return looper_; }

protected:
    friend class BWindow;
    BLooper* looper_ = nullptr;

private:
    char* name_ = nullptr;
};
