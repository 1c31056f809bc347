// What the headless display asks of a window beyond the contract: the record
// of its drawing calls and a description of it, for a script's `record`,
// `digest` and `info`.  No other display needs them.
#pragma once

#include <DisplayContract.h>

#include <string>

namespace kit {

// Records every drawing call of the window from now on, in a new segment;
// false when the window has gone.  Any thread.
bool Record(const DisplayedWindow& window);
// The record's digest lines; false when the window has gone, and `recorded`
// false when nothing is recorded.  Any thread.
bool Digest(const DisplayedWindow& window, std::string* text, bool* recorded);
// The window's title, frame, flags and views, as `info` prints them; false
// when the window has gone.  Any thread.
bool Describe(const DisplayedWindow& window, std::string* text);

}  // namespace kit
