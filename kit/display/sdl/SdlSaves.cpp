#include "SdlSaves.h"

#include <ProcessUtilities.h>

#include "../headless/OutputFile.h"
#include "../headless/RemoveOnSignal.h"
#include "../record/OutputFileTarget.h"
#include "../record/Recording.h"
#include "PngWriter.h"
#include "SdlIcon.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>

namespace kit {

namespace {

using Clock = std::chrono::steady_clock;

bool IsFolder(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Home()
{
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

// The value of a line `XDG_PICTURES_DIR="..."` of user-dirs.dirs, which is
// written for a shell to read: in double quotes, where a backslash keeps
// the next character as it is, and with "$HOME" (or "${HOME}") only at its
// start, for the home folder; any other value is an absolute path.  Empty
// when the line says nothing usable.
std::string PicturesLine(const std::string& line)
{
    static const std::string kKey = "XDG_PICTURES_DIR=";
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, kKey.size(), kKey) != 0)
        return "";
    at += kKey.size();
    if (at >= line.size() || line[at] != '"')
        return "";
    std::string value;
    bool closed = false;
    for (++at; at < line.size(); ++at) {
        if (line[at] == '\\' && at + 1 < line.size()) {
            value += line[++at];
        } else if (line[at] == '"') {
            closed = true;
            break;
        } else {
            value += line[at];
        }
    }
    if (!closed)
        return "";
    for (const std::string home : {"$HOME", "${HOME}"})
        if (value.compare(0, home.size(), home) == 0 && (value.size() == home.size() || value[home.size()] == '/'))
            return Home() + value.substr(home.size());
    return value.starts_with('/') ? value : "";
}

// A file of that name in `folder` that is not there yet: `stem.ext`, or
// `stem-2.ext`, `stem-3.ext`, ...
std::string FreeName(const std::string& folder, const std::string& stem, const std::string& extension)
{
    for (int n = 1;; ++n) {
        std::string path = folder + "/" + stem + (n == 1 ? "" : "-" + std::to_string(n)) + "." + extension;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || n >= 1000)
            return path;
    }
}

std::string Program()
{
    std::string name = ProgramName();
    return name.empty() ? "curves" : name;
}

// One line on standard error, the program's name in front.
void Say(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", Printable(Program()).c_str(), Printable(text).c_str());
    std::fflush(stderr);
}

std::string Whole(float v) { return std::to_string(int64_t(std::floor(v))); }

// The local time in a file's name.
std::string Now()
{
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &local);
    return when;
}

// A save's name: the program, the press, the time.
std::string Stem(const std::string& pressed, const std::string& when)
{
    return Program() + (pressed.empty() ? "" : "-" + pressed) + "-" + when;
}

}  // namespace

// The name of a recording, which may learn its press after it began: a
// recording begun before any press is named after the press that comes
// first, and renamed to that once it is written.  The display thread tells
// it presses; the encoder's thread names the file at the end.
struct RecordingName {
    std::mutex mutex;
    const std::string folder;
    const std::string when;
    const std::string opened;  // the stem it was opened under
    std::string path;          // where it is, or will be once written
    std::string pressed;       // as it will be named
    bool pressed_at_start = false;

    RecordingName(std::string in, std::string at, const std::string& press)
        : folder(std::move(in)), when(std::move(at)), opened(Stem(press, when)), pressed(press),
          pressed_at_start(!press.empty())
    {
        path = FreeName(folder, opened, "webp");
    }

    // The encoder's thread, when another file has taken `path` meanwhile.
    std::string Another()
    {
        std::lock_guard lock(mutex);
        path = FreeName(folder, opened, "webp");
        return path;
    }

    // The press and release the display sent since the recording began.
    void Sent(const std::string& press)
    {
        std::lock_guard lock(mutex);
        if (!pressed_at_start && (pressed.empty() || press.starts_with(pressed.substr(0, pressed.find('-')))))
            pressed = press;
    }

    // The encoder's thread, once the file is in place: its final name.
    std::string Final()
    {
        std::lock_guard lock(mutex);
        if (pressed.empty() || pressed_at_start)
            return path;
        // A name another save takes meanwhile is left to it.
        for (int tries = 0; tries < 1000; ++tries) {
            std::string named = FreeName(folder, Stem(pressed, when), "webp");
            if (RenameIfFree(path, named))
                return named;
            if (errno != EEXIST)
                break;
        }
        return path;
    }
};

std::string PicturesFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string dirs = (config != nullptr && *config == '/' ? std::string(config) : Home() + "/.config") +
                             "/user-dirs.dirs";
    std::ifstream in(dirs);
    std::string chosen;
    for (std::string line; std::getline(in, line);)
        if (std::string value = PicturesLine(line); !value.empty())
            chosen = value;  // the last line of the key counts, as for a shell
    if (IsFolder(chosen))
        return chosen;
    if (std::string pictures = Home() + "/Pictures"; IsFolder(pictures))
        return pictures;
    // The current folder, by its name, so that the line of a save says
    // where it is.
    char here[4096];
    return getcwd(here, sizeof here) != nullptr ? here : ".";
}

SdlSaves::SdlSaves() = default;

SdlSaves::~SdlSaves() = default;

SdlSaves::Shown& SdlSaves::Of(const DisplayedWindow& window)
{
    for (Shown& shown : shown_)
        if (shown.window == window)
            return shown;
    shown_.push_back({window, "", {}, nullptr, nullptr});
    return shown_.back();
}

void SdlSaves::Sent(const DisplayedWindow& window, const Input& input)
{
    if (input.button != Button::kPrimary)
        return;
    Shown& shown = Of(window);
    const std::string point = Whole(input.where.x) + "x" + Whole(input.where.y);
    if (input.kind == Input::Kind::kPress) {
        shown.press = input.where;
        shown.pressed = point;
    } else if (input.kind == Input::Kind::kRelease && !shown.pressed.empty() &&
               (Whole(input.where.x) != Whole(shown.press.x) || Whole(input.where.y) != Whole(shown.press.y))) {
        shown.pressed = shown.pressed.substr(0, shown.pressed.find('-')) + "-" + point;
    }
    if (shown.recording && !shown.recording->Ended())
        shown.name->Sent(shown.pressed);
}

void SdlSaves::SavePicture(const DisplayedWindow& window)
{
    const std::string folder = PicturesFolder();
    const std::string when = Now();
    const std::string path = FreeName(folder, Stem(Of(window).pressed, when), "png");
    // The window's thread pays a copy of its canvas; the encoding is done
    // without its lock.
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    window.ReadCanvas(
        [&](const uint32_t* canvas, int32_t w, int32_t h) {
            width = w;
            height = h;
            pixels.assign(canvas, canvas + size_t(w) * size_t(h));
        },
        DisplayedWindow::Read::kMore);
    if (pixels.empty())
        return;
    InstallRemoveOnSignal();
    OutputFile file;
    file.NeverReplace([&] { return FreeName(folder, Stem(Of(window).pressed, when), "png"); });
    std::string error;
    if (file.Open(path, &error)) {
        // As `snapshot` writes it: 8-bit RGB, the sRGB chunk saying what
        // the colours are.
        const curves::png::Format format{
            .width = uint32_t(width), .height = uint32_t(height), .alpha = false, .srgb = true};
        curves::png::ArgbRows rows(pixels.data(), uint32_t(width));
        curves::png::FileOutput output(file.Stream());
        std::string why;
        if (!curves::png::WritePng(format, rows, output, &why))
            error = "cannot write " + path + ": " + why;
        else if (file.Commit(&error))
            return Say("saved " + file.Path());
    }
    Say("cannot save the view: " + error);
}

void SdlSaves::ToggleRecording(const DisplayedWindow& window)
{
    Tidy();
    Shown& shown = Of(window);
    if (shown.recording && !shown.recording->Ended())
        return EndRecording(window);
    auto name = std::make_shared<RecordingName>(PicturesFolder(), Now(), shown.pressed);
    const std::string path = name->path;
    InstallRemoveOnSignal();
    auto file = std::make_unique<OutputFileTarget>();
    file->NeverReplace([name] { return name->Another(); });
    std::string error;
    if (!file->Open(path, &error))
        return Say("cannot record the figure: " + error);
    auto encoder = std::make_unique<FrameEncoder>(std::move(file), path, [name](const std::string& why) {
        Say(why.empty() ? "saved " + name->Final() : "cannot save the recording: " + why);
    });
    if (!encoder->Start(&error))
        return Say("cannot record the figure: " + error);
    auto recording = std::make_shared<Recording>(std::move(encoder));
    // Frames by the kit only at its end; the display gives the others.
    if (!window.StartFrames(0, recording)) {
        recording->Encoder().Abandon();
        return;
    }
    Say("recording the figure until it ends (Ctrl+Shift+S ends it sooner)");
    shown.recording = recording;
    shown.name = name;
    ending_.push_back(std::move(recording));
}

void SdlSaves::Presented(const DisplayedWindow& window)
{
    for (Shown& shown : shown_)
        if (shown.window == window && shown.recording)
            shown.recording->Presented(window);
}

void SdlSaves::EndRecording(const DisplayedWindow& window)
{
    for (Shown& shown : shown_)
        if (shown.window == window && shown.recording) {
            if (!shown.recording->Ended())
                window.EndFrames();
            shown.recording.reset();
        }
    Tidy();
}

void SdlSaves::Tidy()
{
    std::erase_if(ending_, [](const std::shared_ptr<Recording>& recording) {
        if (!recording->Encoder().Finished())
            return false;
        recording->Encoder().Join();
        return true;
    });
}

void SdlSaves::Finish()
{
    for (Shown& shown : shown_)
        if (shown.recording && !shown.recording->Ended())
            shown.window.EndFrames();
    shown_.clear();
    for (const auto& recording : ending_)
        recording->Encoder().Join();
    ending_.clear();
}

}  // namespace kit
