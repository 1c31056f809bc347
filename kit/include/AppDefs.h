// Message codes the kit itself sends and understands.
#pragma once

#include <SupportDefs.h>

enum : uint32 {
    B_QUIT_REQUESTED = '_QRQ',  // asks a looper to quit
    B_MOUSE_DOWN = '_MDN',      // "where" (window coordinates), "buttons", "clicks"
    B_MOUSE_UP = '_MUP',        // "where", "buttons"
    B_MOUSE_MOVED = '_MMV',     // "where", "buttons"
    B_WINDOW_RESIZED = '_WRS',  // "width", "height": the new Bounds().right and bottom
    B_WINDOW_UPDATE = '_UPD',   // "updateRect": a region to erase and redraw
};
