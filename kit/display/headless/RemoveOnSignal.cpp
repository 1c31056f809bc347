#include "RemoveOnSignal.h"

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace kit {

namespace {

// Every signal that ends the process by default and can be caught, but
// those of a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
// SIGSYS): SIGPIPE and SIGXFSZ too, although the headless display ignores
// them before the handler is put in place.  The real-time signals, whose
// numbers are known only at run time, follow them.
constexpr int kSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1,  SIGUSR2,
                            SIGPOLL, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR,  SIGSTKFLT};
constexpr int kSlots = 8;

template <class Each>
void ForEachSignal(Each each)
{
    for (const int signal : kSignals)
        each(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        each(signal);
}

struct Slot {
    std::atomic<bool> taken{false};  // owned by a RemoveOnSignal
    std::atomic<bool> armed{false};  // the handler removes `path`
    char path[PATH_MAX]{};
};

// Constant-initialised: a window, and with it the display's thread that
// writes the outputs, may be shown during static initialisation, before any
// constructor of this file would have run.
constinit Slot gSlots[kSlots]{};
// Handlers that have started.  None ever finishes (each ends the process),
// so once one has started no path may be written again: it may be reading
// it.
constinit std::atomic<int> gHandlers{0};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the handler may use only lock-free atomics");

// A handler of C linkage, as sigaction expects, and `static`: GCC gives a
// function declared extern "C" its plain name as a global symbol even in an
// unnamed namespace, and a program with a function of that name would not
// link with the kit.
extern "C" {
static void RemoveAndEnd(int signal)
{
    const int saved = errno;
    gHandlers.fetch_add(1);
    for (Slot& slot : gSlots)
        if (slot.armed.load())
            unlink(slot.path);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Blocked while the handler runs, the signal comes again as it returns,
    // now with its default action, and ends the process.
    raise(signal);
    errno = saved;
}
}  // extern "C"

}  // namespace

void InstallRemoveOnSignal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = RemoveAndEnd;
        sigemptyset(&action.sa_mask);
        ForEachSignal([&](int signal) { sigaddset(&action.sa_mask, signal); });
        ForEachSignal([&](int signal) {
            struct sigaction now {};
            if (sigaction(signal, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_DFL)
                sigaction(signal, &action, nullptr);
        });
    });
}

void RemoveOnSignal::Arm(const std::string& path)
{
    Disarm();
    if (path.size() >= PATH_MAX)
        return;
    for (int n = 0; n < kSlots; ++n) {
        Slot& slot = gSlots[n];
        bool free = false;
        if (!slot.taken.compare_exchange_strong(free, true))
            continue;
        // The slot was disarmed before it was given back, so a handler that
        // could still read its old path started before that, and counts
        // here: it is ending the process, which this thread waits for.
        while (gHandlers.load() != 0)
            sched_yield();
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.armed.store(true);
        slot_ = n;
        return;
    }
}

void RemoveOnSignal::Disarm()
{
    if (slot_ < 0)
        return;
    gSlots[slot_].armed.store(false);
    gSlots[slot_].taken.store(false);
    slot_ = -1;
}

}  // namespace kit
