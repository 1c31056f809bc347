// Window types and flags, view resizing modes and flags, mouse buttons.
#pragma once

#include "SupportDefs.h"

enum window_type : uint32 {
    B_UNTYPED_WINDOW = 0,
    B_TITLED_WINDOW = 1,
};

// Window flags.
enum : uint32 {
    B_NOT_RESIZABLE = 0x0002,
    B_OUTLINE_RESIZE = 0x1000,
};

// Workspaces.
enum : uint32 {
    B_CURRENT_WORKSPACE = 0,
};

// View resizing modes.  B_FOLLOW_NONE keeps the view's frame as it is when
// the window is resized; B_FOLLOW_ALL_SIDES moves each edge of the view with
// the window's edge on the same side.
enum : uint32 {
    B_FOLLOW_NONE = 0,
    B_FOLLOW_ALL_SIDES = 0x1234,
};

// View flags.
enum : uint32 {
    B_WILL_DRAW = 0x20000000,
};

// How the pointer moved relative to a view, for MouseMoved().
enum : uint32 {
    B_ENTERED_VIEW = 0,
    B_INSIDE_VIEW = 1,
    B_EXITED_VIEW = 2,
    B_OUTSIDE_VIEW = 3,
};

// Mouse buttons, as the "buttons" field of mouse messages carries them.
enum : int32 {
    B_PRIMARY_MOUSE_BUTTON = 1,
    B_SECONDARY_MOUSE_BUTTON = 2,
    B_TERTIARY_MOUSE_BUTTON = 4,
};
