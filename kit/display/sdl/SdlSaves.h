// What a person keeps of a window on the real screen: the view as a PNG
// (Ctrl+S) and the figure's growth as a lossless animated WebP
// (Ctrl+Shift+S), in the user's pictures folder (PicturesFolder()).
//
// A picture is the canvas copied with the window locked and written by the
// PNG encoder that the headless display's `snapshot` uses, in the same
// format, so the two are equal pixel for pixel for the same input.
//
// A recording has one frame per refresh the display presents
// (kit/display/record/Recording.h), until the figure ends; a second
// Ctrl+Shift+S, a change of the window's size or its closing end it
// sooner.
//
// The files are named after the program, the last press in the window (and
// its release, where that was elsewhere) and the local time, with -2, -3,
// ... where a file of that name is there already, so that no save replaces
// another; each is written beside its place and renamed there once whole
// (OutputFile), never over a file that took its name meanwhile (another
// program's save, or a recording of the same second still being written),
// which moves it on to the next free name.  Each save says one line on standard error: where it went,
// or why it failed, and the window goes on either way.
//
// The display thread calls every member.
#pragma once

#include <DisplayContract.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class Recording;
struct RecordingName;

// The folder pictures go to: XDG_PICTURES_DIR as the XDG user directories
// say it ($XDG_CONFIG_HOME/user-dirs.dirs, or ~/.config/user-dirs.dirs), if
// that is a folder; else ~/Pictures, if that is one; else the current
// folder.
std::string PicturesFolder();

class SdlSaves {
public:
    SdlSaves();
    // Finish() first.
    ~SdlSaves();
    SdlSaves(const SdlSaves&) = delete;
    SdlSaves& operator=(const SdlSaves&) = delete;

    // A press or release the display sent to the window.
    void Sent(const DisplayedWindow& window, const Input& input);
    // Ctrl+S.
    void SavePicture(const DisplayedWindow& window);
    // Ctrl+Shift+S: starts recording the window, or ends its recording.
    void ToggleRecording(const DisplayedWindow& window);
    // The display has presented the window, whose canvas had changed.
    void Presented(const DisplayedWindow& window);
    // The window's size is about to change, or it has gone: its recording
    // ends, with its last frame at the size it had.
    void EndRecording(const DisplayedWindow& window);
    // Ends every recording and waits until its file is written.
    void Finish();

private:
    struct Shown {
        DisplayedWindow window;
        std::string pressed;  // the last press, and its release where that was elsewhere: "30x40"
        Point press{};
        std::shared_ptr<Recording> recording;
        std::shared_ptr<RecordingName> name;  // the recording's
    };

    Shown& Of(const DisplayedWindow& window);
    // The recordings whose files are written, joined.
    void Tidy();

    std::vector<Shown> shown_;
    std::vector<std::shared_ptr<Recording>> ending_;  // until their files are written
};

}  // namespace kit
