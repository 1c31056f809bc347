// curve-sweep: a press draws a whole figure at once.
#pragma once

#define CURVES_TITLE "Vell"
#define CURVES_GLOBAL_APP 0
#define CURVES_VIEW_MOUSE_UP 0
#define CURVES_VIEW_DRAW_IT 1
