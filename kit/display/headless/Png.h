// Encodes a canvas's pixels as an 8-bit RGB PNG, row by row, so that it
// needs one row of memory whatever the canvas's size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kit {

// `pixels` holds width x height values 0xAARRGGBB, row after row.  False
// with the reason in `error` when libpng or the stream fails.
bool WritePng(FILE* file, int32_t width, int32_t height, const uint32_t* pixels, std::string* error);

}  // namespace kit
