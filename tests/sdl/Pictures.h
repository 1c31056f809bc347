// What the SDL tests compare a screen with, and read of a program.
#pragma once

#include "Png.h"
#include "XServer.h"

#include <sys/types.h>

#include <initializer_list>
#include <string>

namespace curves::test {

// A PNG's pixels as the screen's, its alpha left out.
Image ImageOf(const PngImage& png);

// What the headless display shows after `input` (script lines), as the
// window's picture.
Image HeadlessPicture(const std::string& program, const std::string& input);

// The value of a field of /proc/PID/status, such as "VmRSS:" in KiB.
long StatusField(pid_t pid, const std::string& field);

// The display's lines on a program's standard error of a figure that has
// drawn for seconds, and of a figure done.
constexpr const char* kStillDrawing = ": still drawing after ";
constexpr const char* kDoneDrawing = ": done drawing, after ";
// A program's standard error without its lines that hold any of `texts`.
std::string WithoutLines(const std::string& err, std::initializer_list<const char*> texts);

}  // namespace curves::test
