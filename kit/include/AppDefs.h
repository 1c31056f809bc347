// Message codes the kit itself sends and understands.  A window handles the
// mouse, resizes and updates itself, as the display reported them: the
// fields below are written for a program that looks at them, and a
// program's own message with one of those codes does nothing.
#pragma once

#include "SupportDefs.h"

enum : uint32 {
    B_QUIT_REQUESTED = four_char_code("_QRQ"),  // asks a looper to quit
    B_MOUSE_DOWN = four_char_code("_MDN"),      // "where" (window coordinates), "buttons", "clicks"
    B_MOUSE_UP = four_char_code("_MUP"),        // "where", "buttons"
    B_MOUSE_MOVED = four_char_code("_MMV"),     // "where", "buttons"
    B_WINDOW_RESIZED = four_char_code("_WRS"),  // "width", "height": the new Bounds().right and bottom
    B_WINDOW_UPDATE = four_char_code("_UPD"),   // "updateRect": a region to erase and redraw
};
