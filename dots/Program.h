// curve-dots: a press starts a figure that grows one dot per message.
#pragma once

#define CURVES_TITLE "Vell 2"
#define CURVES_GLOBAL_APP 1
#define CURVES_VIEW_MOUSE_UP 0
#define CURVES_VIEW_DRAW_IT 0
