#include "SdlSaves.h"

#include <ProcessUtilities.h>

#include "../headless/OutputFile.h"
#include "../headless/RemoveOnSignal.h"
#include "../record/FrameEncoder.h"
#include "PngWriter.h"
#include "SdlIcon.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>

namespace kit {

namespace {

using Clock = std::chrono::steady_clock;

// The least time a frame of a recording is shown (viewers show a frame of
// 10 ms or less for 100 ms), and how long its last frame, the figure as it
// ended, is shown before the animation starts again.
constexpr uint64_t kLeastFrameMs = 11;
constexpr uint64_t kLastFrameMs = 1000;
// The share of the window's time its thread may spend held up by the
// copies of a recording's frames.
constexpr double kHeldShare = 0.05;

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
    std::string path;     // as opened
    std::string pressed;  // as it will be named
    bool pressed_at_start = false;

    RecordingName(std::string in, std::string at, const std::string& press)
        : folder(std::move(in)), when(std::move(at)), pressed(press), pressed_at_start(!press.empty())
    {
        path = FreeName(folder, Stem(pressed, when), "webp");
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
        const std::string named = FreeName(folder, Stem(pressed, when), "webp");
        return rename(path.c_str(), named.c_str()) == 0 ? named : path;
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

// The frames of one recording, from the display's presents and the window's
// last frame; see SdlSaves.h.  Frame() runs with the window locked, in the
// window's thread or the display's; Presented() takes the lock, so the two
// never meet.
class Recording final : public FrameSink {
public:
    Recording(std::unique_ptr<FrameEncoder> encoder, std::shared_ptr<RecordingName> name)
        : encoder_(std::move(encoder)), name_(std::move(name)), start_(Clock::now())
    {
    }

    void Frame(const uint32_t* pixels, int32_t width, int32_t height, bool last) override
    {
        std::lock_guard lock(mutex_);
        if (ended_)
            return;
        if (!size_known_) {
            width_ = width;
            height_ = height;
            size_known_ = true;
        }
        const uint64_t at = Stamp();
        // A frame of another size than the first ends the recording: the
        // window had changed size before the display could say so.  The
        // first and the last frame wait for room; the others are dropped
        // while the encoder is behind.
        if (width == width_ && height == height_ && encoder_->Add(pixels, width, height, at, last || frames_ == 0)) {
            ++frames_;
            last_ms_ = at;
        }
        if (last || width != width_ || height != height_) {
            encoder_->End(last_ms_ + kLastFrameMs);
            ended_ = true;
        }
    }

    // The canvas right after the display presented it, unless the last
    // frame was too recent.
    void Presented(const DisplayedWindow& window)
    {
        if (Clock::now() < not_before_ || Ended())
            return;
        const Clock::time_point before = Clock::now();
        window.ReadCanvas([&](const uint32_t* pixels, int32_t width,
                              int32_t height) { Frame(pixels, width, height, false); },
                          DisplayedWindow::Read::kMore);
        const Clock::duration held = Clock::now() - before;
        not_before_ = Clock::now() + std::max<Clock::duration>(std::chrono::milliseconds(kLeastFrameMs),
                                                               std::chrono::duration_cast<Clock::duration>(
                                                                   held * ((1 - kHeldShare) / kHeldShare)));
    }

    bool Ended()
    {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    FrameEncoder& Encoder() { return *encoder_; }
    RecordingName& Name() { return *name_; }

private:
    // Milliseconds since the recording began, each frame at least
    // kLeastFrameMs after the one before and at most an hour after it (a
    // frame of the file lasts at most 4.6 hours): a window left alone
    // with a recording on shows its picture for an hour in the file.
    uint64_t Stamp() const
    {
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
        if (frames_ == 0)
            return 0;
        return std::clamp<uint64_t>(uint64_t(since), last_ms_ + kLeastFrameMs, last_ms_ + uint64_t(3600) * 1000);
    }

    const std::unique_ptr<FrameEncoder> encoder_;
    const std::shared_ptr<RecordingName> name_;
    const Clock::time_point start_;
    Clock::time_point not_before_{};  // the display thread's

    std::mutex mutex_;
    bool ended_ = false;
    bool size_known_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint64_t frames_ = 0;
    uint64_t last_ms_ = 0;
};

SdlSaves::SdlSaves() = default;

SdlSaves::~SdlSaves() = default;

SdlSaves::Shown& SdlSaves::Of(const DisplayedWindow& window)
{
    for (Shown& shown : shown_)
        if (shown.window == window)
            return shown;
    shown_.push_back({window, "", {}, nullptr});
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
        shown.recording->Name().Sent(shown.pressed);
}

void SdlSaves::SavePicture(const DisplayedWindow& window)
{
    const std::string path = FreeName(PicturesFolder(), Stem(Of(window).pressed, Now()), "png");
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
            return Say("saved " + path);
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
    auto file = std::make_unique<OutputFile>();
    std::string error;
    if (!file->Open(path, &error))
        return Say("cannot record the figure: " + error);
    auto encoder = std::make_unique<FrameEncoder>(std::move(file), path, [name](const std::string& why) {
        Say(why.empty() ? "saved " + name->Final() : "cannot save the recording: " + why);
    });
    if (!encoder->Start(&error))
        return Say("cannot record the figure: " + error);
    auto recording = std::make_shared<Recording>(std::move(encoder), name);
    // Frames by the kit only at its end; the display gives the others.
    if (!window.StartFrames(0, recording)) {
        recording->Encoder().Abandon();
        return;
    }
    Say("recording the figure until it ends (Ctrl+Shift+S ends it sooner)");
    shown.recording = recording;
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
