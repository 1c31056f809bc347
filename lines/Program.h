// curve-lines: press and release set two curves; the release starts a figure
// that grows one line per message.
#pragma once

#define CURVES_TITLE "Vell 2.1"
#define CURVES_GLOBAL_APP 1
#define CURVES_VIEW_MOUSE_UP 1
#define CURVES_VIEW_DRAW_IT 0
