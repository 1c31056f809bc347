// The browser: each window of the kit is a window drawn on a web page, its
// view an HTML canvas (built with Emscripten; WebDisplay.js is the page's
// half).
#pragma once

#include <memory>
#include <string>

namespace kit {

class Display;

// Starts the display's thread.  Null with the reason when the browser gives
// the program no threads to run it on.
std::unique_ptr<Display> OpenWebDisplay(std::string* error);

}  // namespace kit
