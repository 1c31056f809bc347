#include "TemporaryFile.h"

#include "ResourceError.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace curves::rsrc {

namespace {

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGTERM};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// What the handler may touch: a fixed buffer and a flag, both set only while
// the signals are blocked, so the handler never sees them half-written.
char gPath[PATH_MAX + 32];
volatile sig_atomic_t gArmed = 0;
bool gInUse = false;
struct sigaction gPrevious[kSignalCount];

extern "C" void RemoveAndDie(int signal)
{
    const int saved = errno;
    if (gArmed)
        ::unlink(gPath);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // Still blocked while the handler runs, the signal is delivered as it
    // returns, now with its default action: the process ends by it.
    ::raise(signal);
    errno = saved;
}

sigset_t HandledSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals)
        sigaddset(&set, s);
    return set;
}

// Holds off the handled signals for a scope; a signal that comes meanwhile
// is handled when the scope ends.
class SignalsHeld {
public:
    SignalsHeld()
    {
        const sigset_t set = HandledSignals();
        ::pthread_sigmask(SIG_BLOCK, &set, &before_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

void InstallHandlers()
{
    struct sigaction action {};
    action.sa_handler = RemoveAndDie;
    action.sa_mask = HandledSignals();
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        ::sigaction(kSignals[i], nullptr, &gPrevious[i]);
        if (gPrevious[i].sa_handler != SIG_IGN)
            ::sigaction(kSignals[i], &action, nullptr);
    }
}

void RestoreHandlers()
{
    for (std::size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& target) : target_(target)
{
    const std::size_t slash = target.rfind('/');
    const std::string pattern = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".rsrc-XXXXXX";
    if (pattern.size() >= sizeof gPath)
        throw ResourceError("the path is too long for a temporary file beside it");
    if (gInUse)
        throw ResourceError("another temporary file is in use");
    gInUse = true;
    InstallHandlers();
    int error = 0;
    {
        const SignalsHeld held;
        std::memcpy(gPath, pattern.c_str(), pattern.size() + 1);
        fd_ = ::mkostemp(gPath, O_CLOEXEC);
        if (fd_ >= 0)
            gArmed = 1;
        else
            error = errno;
    }
    path_ = gPath;
    if (fd_ < 0) {
        RestoreHandlers();
        gInUse = false;
        throw ResourceError("cannot create a temporary file " + pattern + ": " + std::strerror(error));
    }
}

TemporaryFile::~TemporaryFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    {
        const SignalsHeld held;
        if (gArmed)
            ::unlink(gPath);
        gArmed = 0;
    }
    RestoreHandlers();
    gInUse = false;
}

void TemporaryFile::Commit()
{
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        throw ResourceError("cannot write " + path_ + ": " + std::strerror(error));
    }
    int error = 0;
    {
        const SignalsHeld held;
        if (::rename(gPath, target_.c_str()) == 0)
            gArmed = 0;
        else
            error = errno;
    }
    if (error != 0)
        throw ResourceError(std::string("cannot replace the file: ") + std::strerror(error));
}

}  // namespace curves::rsrc
