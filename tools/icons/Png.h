// Pixels as a PNG file's bytes.
#pragma once

#include "Raster.h"

#include <string>

namespace curves::icons {

// An 8-bit RGBA PNG of the pixels, with no chunk that changes from run to
// run.  False with libpng's reason in `error` when it fails.
bool EncodePng(const Pixels& pixels, std::string* png, std::string* error);

}  // namespace curves::icons
