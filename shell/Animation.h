// The message machine of the two animations.
//
// There is no timer: the window posts itself a ROUND_MSG per step, so every
// other message is handled between two steps.  Every message that reaches
// the window's hook advances the parameter, whatever its code.
#pragma once

#include <Geometry.h>
#include <Message.h>
#include <Window.h>

inline constexpr uint32 ROUND_MSG = four_char_code("ROUN");

namespace shell {

// Advances `parameter`; hands a message of another code on to the window's
// default handling; drops a ROUND_MSG at or past the limit, which ends its
// chain; otherwise draws one step and posts the next ROUND_MSG.
template <class Step>
inline void HandleRound(BWindow* window, BMessage* message, float& parameter, Step step)
{
    parameter = curves::NextParameter(parameter);
    if (message->what != ROUND_MSG) {
        window->BWindow::MessageReceived(message);
        return;
    }
    if (!(parameter < curves::kFigureLimit))
        return;
    step(parameter);
    window->PostMessage(ROUND_MSG);
}

}  // namespace shell
