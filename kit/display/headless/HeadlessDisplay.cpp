// The headless display: windows live in memory and a script plays the user.
//
// The script runs in the display's own thread, one command at a time, against
// the first window shown.  Input commands post messages to the window and
// return at once; `wait idle` is how a script waits for the window to catch
// up.  Snapshots, digests and `info` take the window's lock, so they see the
// window between two messages.
#include "HeadlessDisplay.h"

#include <DisplayContract.h>
#include <HeadlessWindow.h>
#include <ProcessUtilities.h>

#include "../record/OutputFileTarget.h"
#include "Animation.h"
#include "OutputFile.h"
#include "PngWriter.h"
#include "RemoveOnSignal.h"
#include "Script.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

namespace kit {

namespace {

constexpr size_t kMaxLine = 4096;

// Reads lines from a file descriptor; a byte on the wake pipe interrupts a
// read that would block, so the display can stop while it waits for input.
class LineReader {
public:
    LineReader(int fd, int wake) : fd_(fd), wake_(wake) {}

    // False at the end of the input, when woken, or on an error (error()).
    bool Next(std::string* line)
    {
        for (;;) {
            // A line is judged by its own length, not by how much of it one
            // read happened to bring.
            const size_t nl = buffer_.find('\n');
            if ((nl == std::string::npos ? buffer_.size() : nl) > kMaxLine) {
                error_ = "the line is longer than " + std::to_string(kMaxLine) + " characters";
                return false;
            }
            if (nl != std::string::npos) {
                line->assign(buffer_, 0, nl);
                buffer_.erase(0, nl + 1);
                return true;
            }
            if (eof_) {
                if (buffer_.empty())
                    return false;
                line->swap(buffer_);
                buffer_.clear();
                return true;
            }
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                error_ = std::string("cannot read the script: ") + std::strerror(errno);
                return false;
            }
            if (fds[1].revents)
                return false;
            char chunk[4096];
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                error_ = std::string("cannot read the script: ") + std::strerror(errno);
                return false;
            }
            if (n == 0)
                eof_ = true;
            buffer_.append(chunk, size_t(n));
        }
    }

    const std::string& error() const { return error_; }

private:
    int fd_;
    int wake_;
    std::string buffer_;
    std::string error_;
    bool eof_ = false;
};

class HeadlessDisplay final : public Display {
public:
    HeadlessDisplay(int fd, bool owns_fd, int wake_read, int wake_write)
        : fd_(fd), owns_fd_(owns_fd), wake_read_(wake_read), wake_write_(wake_write)
    {
    }

    ~HeadlessDisplay() override
    {
        Stop();
        if (owns_fd_)
            close(fd_);
        close(wake_read_);
        close(wake_write_);
    }

    void Attach(const DisplayedWindow& window) override
    {
        std::lock_guard lock(mutex_);
        if (window_ || stopping_)
            return;
        window_.emplace(window);
        // Under a tight limit on the address space there may be no room for
        // the thread's stack; nothing has been drawn yet.
        try {
            thread_ = std::thread([this] { RunScript(); });
        } catch (const std::system_error& failure) {
            std::fprintf(stderr, "curves: cannot start the display's thread: %s\n", failure.code().message().c_str());
            std::fflush(stderr);
            std::_Exit(1);
        }
    }

    void Detach(const DisplayedWindow&) override {}

    // The window could not carry out a resize of the script: the run ends
    // with its line, which is the resize's tag.
    void Refused(const DisplayedWindow&, int32_t line, const std::string& what) override { Fail(line, what); }

    void Stop() override
    {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            thread.swap(thread_);
        }
        stop_.notify_all();
        const char byte = 0;
        [[maybe_unused]] ssize_t n = write(wake_write_, &byte, 1);
        if (thread.joinable())
            thread.join();
        // An animation still running ends with the run, and its file is
        // complete before the program exits, unless the run failed.
        if (animation_) {
            if (failed_.load())
                animation_->Encoder().Abandon();
            else
                window_->EndFrames();
            animation_->Encoder().Join();
            animation_.reset();
        }
    }

private:
    bool Stopping()
    {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    void RunScript()
    {
        LineReader reader(fd_, wake_read_);
        std::string line;
        int number = 0;
        while (!closing_ && reader.Next(&line)) {
            ++number;
            script::Parsed parsed = script::ParseLine(line);
            if (!parsed.error.empty())
                return Fail(number, parsed.error);
            if (!parsed.command)
                continue;
            std::string error;
            bool done;
            try {
                done = (this->*kExecutions[size_t(parsed.command->op)].run)(*parsed.command, number, &error);
            } catch (const std::bad_alloc&) {
                error = "not enough memory for " + std::string(script::NameOf(parsed.command->op));
                done = false;
            }
            if (!done) {
                // A window that has closed on its own (it agreed to a quit
                // request another program posted) ends the script the way
                // the close box does: the program quits with its own status.
                if (!Stopping() && !window_closed_)
                    Fail(number, error);
                return;
            }
        }
        if (!reader.error().empty())
            return Fail(number + 1, reader.error());
        if (!Stopping())
            window_->Send(Input::Close(), true);
    }

    // Only the first failure is told: the window and the script may each
    // meet one.
    void Fail(int line, const std::string& what)
    {
        if (failed_.exchange(true))
            return;
        std::fprintf(stderr, "script:%d: %s\n", line, Printable(what).c_str());
        std::fflush(stderr);
        RequestExit(2);
    }

    // Input waits while the window's queue of input is full, so a script
    // of any length needs no more memory than that queue.  The script's
    // button is the primary one.
    bool Send(const Input& input, std::string* error)
    {
        if (window_->Send(input, true) == Sent::kTaken)
            return true;
        return Closed(error);
    }

    bool Closed(std::string* error)
    {
        window_closed_ = true;
        *error = "the window has closed";
        return false;
    }

    // What each command does, in the order of script::Op: `line` is the
    // command's own, false and `error` when it fails.
    using Executor = bool (HeadlessDisplay::*)(const script::Command&, int line, std::string* error);
    struct Execution {
        script::Op op;
        Executor run;
    };
    static const Execution kExecutions[];
    friend constexpr bool EveryCommandCarriedOut();

    bool Press(const script::Command& c, int, std::string* error)
    {
        return Send(Input::Press({c.v[0], c.v[1]}, Button::kPrimary), error);
    }

    bool Release(const script::Command& c, int, std::string* error)
    {
        return Send(Input::Release({c.v[0], c.v[1]}, Button::kPrimary), error);
    }

    bool Click(const script::Command& c, int line, std::string* error)
    {
        return Press(c, line, error) && Release(c, line, error);
    }

    bool Move(const script::Command& c, int, std::string* error) { return Send(Input::Move({c.v[0], c.v[1]}), error); }

    bool Resize(const script::Command& c, int line, std::string* error)
    {
        // Every frame of an animation has the size of the first.
        if (animation_ && !animation_->Ended()) {
            *error = "resize: not while the animation of line " + std::to_string(animation_->Line()) +
                     " runs ('animate end' first)";
            return false;
        }
        return Send(Input::Resize(c.v[0], c.v[1], line), error);
    }

    bool Expose(const script::Command& c, int, std::string* error)
    {
        return Send(Input::Expose({c.v[0], c.v[1], c.v[2], c.v[3]}), error);
    }

    bool Post(const script::Command& c, int, std::string* error)
    {
        // Another program ignores whether its post was taken; so do we.
        if (window_->PostForeign(c.code) == Sent::kGone)
            return Closed(error);
        return true;
    }

    bool WaitIdle(const script::Command& c, int, std::string* error)
    {
        return WaitFor("wait idle", c.seconds, error, [this](auto deadline) { return window_->WaitIdle(deadline); });
    }

    bool Wait(const script::Command& c, int, std::string*)
    {
        std::unique_lock lock(mutex_);
        stop_.wait_for(lock, std::chrono::duration<double>(c.seconds), [this] { return stopping_; });
        return !stopping_;
    }

    bool Record(const script::Command&, int, std::string* error) { return kit::Record(*window_) || Closed(error); }

    bool Digest(const script::Command& c, int, std::string* error)
    {
        std::string text;
        bool recorded = false;
        if (!kit::Digest(*window_, &text, &recorded))
            return Closed(error);
        if (!recorded) {
            *error = "digest: nothing is recorded; 'record' comes first";
            return false;
        }
        return WriteText(c.path, text, error);
    }

    bool Snapshot(const script::Command& c, int, std::string* error)
    {
        // Encoded straight from the canvas with the window locked, so that
        // it needs no copy of it.
        OutputFile file;
        if (!file.Open(c.path, error))
            return false;
        std::string why;
        bool encoded = false;
        if (!window_->ReadCanvas(
                [&](const uint32_t* pixels, int32_t width, int32_t height) {
                    // The canvas holds sRGB colours; the chunk says so, as every
                    // snapshot has said it, so that a viewer shows them
                    // unchanged.
                    const curves::png::Format format{
                        .width = uint32_t(width), .height = uint32_t(height), .alpha = false, .srgb = true};
                    curves::png::ArgbRows rows(pixels, uint32_t(width));
                    curves::png::FileOutput output(file.Stream());
                    encoded = curves::png::WritePng(format, rows, output, &why);
                },
                DisplayedWindow::Read::kShow))
            return Closed(error);
        if (!encoded) {
            *error = "cannot write " + Printable(c.path) + ": " + why;
            return false;
        }
        return file.Commit(error);
    }

    bool Info(const script::Command& c, int, std::string* error)
    {
        std::string text;
        if (!kit::Describe(*window_, &text))
            return Closed(error);
        return WriteText(c.path, text, error);
    }

    bool Rate(const script::Command& c, int, std::string*)
    {
        window_->SetRate(c.rate);
        return true;
    }

    bool Step(const script::Command& c, int, std::string* error)
    {
        window_->Step(c.count);
        return WaitFor("step", script::kDefaultIdleWait, error,
                       [this](auto deadline) { return window_->WaitStepped(deadline); });
    }

    // The view's frames from now on, encoded beside the window's thread.
    // The file is opened here, so that a folder that cannot be written
    // fails this line.
    bool Animate(const script::Command& c, int line, std::string* error)
    {
        if (animation_ && !animation_->Ended()) {
            *error = "animate: the animation of line " + std::to_string(animation_->Line()) +
                     " still runs ('animate end' ends it)";
            return false;
        }
        FinishAnimation();
        auto file = std::make_unique<OutputFileTarget>();
        if (!file->Open(c.path, error))
            return false;
        // A run that fails before the animation is complete leaves no
        // file, even one whose window gives its last frame as it closes.
        auto encoder = std::make_unique<FrameEncoder>(
            std::move(file), c.path,
            [this, line](const std::string& why) {
                if (!why.empty())
                    Fail(line, why);
            },
            [this] { return !failed_.load(); });
        if (!encoder->Start(error))
            return false;
        auto animation = std::make_shared<Animation>(std::move(encoder), c.frame_ms, line);
        if (!window_->StartFrames(c.count, animation)) {
            animation->Encoder().Abandon();
            return Closed(error);
        }
        animation_ = std::move(animation);
        return true;
    }

    // The last frame now, unless the window's idle gave it already; the
    // line returns once the file is in place.
    bool AnimateEnd(const script::Command&, int, std::string* error)
    {
        if (!animation_) {
            *error = "animate end: no animation has begun";
            return false;
        }
        window_->EndFrames();
        FinishAnimation();
        return !failed_.load();
    }

    // Waits until the file of an animation that has ended is in place, so
    // that two animations of one file are put there in order.
    void FinishAnimation()
    {
        if (!animation_)
            return;
        animation_->Encoder().Join();
        animation_.reset();
    }

    // No command after it is read; the end of the script closes the window.
    bool Close(const script::Command&, int, std::string*)
    {
        closing_ = true;
        return true;
    }

    // Waits in slices until `done` holds, so that a display that stops
    // is not kept waiting.
    template <class Done>
    bool WaitFor(const char* what, double seconds, std::string* error, Done done)
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() +
                              std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        for (;;) {
            if (Stopping())
                return false;
            const auto slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(100));
            if (done(slice))
                return true;
            if (Clock::now() >= deadline) {
                char text[96];
                std::snprintf(text, sizeof text, "%s: the window is still busy after %g s", what, seconds);
                *error = text;
                return false;
            }
        }
    }

    const int fd_;
    const bool owns_fd_;
    const int wake_read_;
    const int wake_write_;

    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
    std::optional<DisplayedWindow> window_;  // set once, before the script thread starts
    bool window_closed_ = false;             // script thread only
    bool closing_ = false;                   // script thread only: `close` was read
    std::shared_ptr<Animation> animation_;   // script thread only, then Stop()
    std::atomic<bool> failed_{false};
};

constexpr HeadlessDisplay::Execution HeadlessDisplay::kExecutions[] = {
    {script::Op::kPress, &HeadlessDisplay::Press},
    {script::Op::kRelease, &HeadlessDisplay::Release},
    {script::Op::kClick, &HeadlessDisplay::Click},
    {script::Op::kMove, &HeadlessDisplay::Move},
    {script::Op::kResize, &HeadlessDisplay::Resize},
    {script::Op::kExpose, &HeadlessDisplay::Expose},
    {script::Op::kPost, &HeadlessDisplay::Post},
    {script::Op::kWaitIdle, &HeadlessDisplay::WaitIdle},
    {script::Op::kWait, &HeadlessDisplay::Wait},
    {script::Op::kRecord, &HeadlessDisplay::Record},
    {script::Op::kDigest, &HeadlessDisplay::Digest},
    {script::Op::kSnapshot, &HeadlessDisplay::Snapshot},
    {script::Op::kInfo, &HeadlessDisplay::Info},
    {script::Op::kRate, &HeadlessDisplay::Rate},
    {script::Op::kStep, &HeadlessDisplay::Step},
    {script::Op::kAnimate, &HeadlessDisplay::Animate},
    {script::Op::kAnimateEnd, &HeadlessDisplay::AnimateEnd},
    {script::Op::kClose, &HeadlessDisplay::Close},
};

// Every command of the language has its executor, at the place of its Op.
constexpr bool EveryCommandCarriedOut()
{
    if (std::size(HeadlessDisplay::kExecutions) != script::kWordCount)
        return false;
    for (size_t n = 0; n < script::kWordCount; ++n)
        if (size_t(HeadlessDisplay::kExecutions[n].op) != n || HeadlessDisplay::kExecutions[n].run == nullptr)
            return false;
    return true;
}
static_assert(EveryCommandCarriedOut(), "kExecutions carries out each script::Op once, in its order");

}  // namespace

std::unique_ptr<Display> OpenHeadlessDisplay(std::string* error)
{
    // A write to a pipe that has closed, or past a limit on file sizes,
    // fails with an error the script reports, instead of killing the
    // program without a word; a signal that ends the program removes the
    // new file of an output first.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    InstallRemoveOnSignal();
    int fd = STDIN_FILENO;
    bool owns = false;
    if (const char* path = std::getenv("CURVES_SCRIPT")) {
        fd = open(path, O_RDONLY | O_CLOEXEC);
        struct stat st;
        const bool opened = fd >= 0 && fstat(fd, &st) == 0;
        if (!opened || S_ISDIR(st.st_mode)) {
            *error = std::string("cannot read the script ") + path + ": " +
                     (opened ? "it is a directory" : std::strerror(errno));
            if (fd >= 0)
                close(fd);
            return nullptr;
        }
        owns = true;
    }
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        if (owns)
            close(fd);
        return nullptr;
    }
    return std::make_unique<HeadlessDisplay>(fd, owns, wake[0], wake[1]);
}

}  // namespace kit
