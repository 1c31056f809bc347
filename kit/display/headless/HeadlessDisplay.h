// The headless display: windows live in memory and a script plays the user
// (docs/kit.md has the script language).
#pragma once

#include <memory>
#include <string>

namespace kit {

class Display;

// Reads the script from CURVES_SCRIPT, or from standard input.  Null with
// the reason when the script cannot be read.
std::unique_ptr<Display> OpenHeadlessDisplay(std::string* error);

}  // namespace kit
