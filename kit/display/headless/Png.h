// Writes a canvas's pixels as an 8-bit RGB PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// `pixels` holds width x height values 0xAARRGGBB, row after row.  Returns
// false and sets `error` when the file cannot be written; a partly written
// file is removed.
bool WritePng(const std::string& path, int32_t width, int32_t height, const std::vector<uint32_t>& pixels,
              std::string* error);

}  // namespace kit
