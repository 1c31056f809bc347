// What a display's input becomes in a window's queue: a message with one of
// the codes of AppDefs.h and these fields, written by the contract
// (DisplayContract.cpp) and read back by the window (Window.cpp).
#pragma once

#include <DisplayContract.h>

#include <Message.h>

namespace kit::input {

inline constexpr char kWhere[] = "where";            // BPoint: mouse messages
inline constexpr char kButtons[] = "buttons";        // int32: mouse messages
inline constexpr char kClicks[] = "clicks";          // int32: B_MOUSE_DOWN
inline constexpr char kWidth[] = "width";            // float: B_WINDOW_RESIZED, the new right edge
inline constexpr char kHeight[] = "height";          // float: B_WINDOW_RESIZED, the new bottom edge
inline constexpr char kTag[] = "tag";                // int32: B_WINDOW_RESIZED, the display's own
inline constexpr char kUpdateRect[] = "updateRect";  // BRect: B_WINDOW_UPDATE

BMessage MessageOf(const Input& input);

}  // namespace kit::input
