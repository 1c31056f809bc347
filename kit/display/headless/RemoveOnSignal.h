// Files that a signal must not leave behind: the new files that the
// headless display's outputs write beside their targets.
//
// Once Install() has run, every signal that would end the process and can
// be caught (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
// SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT, the real-time
// signals, and SIGPIPE and SIGXFSZ where they are not ignored) removes every file that is armed, then ends the process
// by the same signal, with its default action, as if it had not been caught (the shell sees 128 + the signal).  A
// signal that the process ignored when Install() ran stays ignored, as nohup expects, and one that already had a
// handler keeps it.  SIGKILL, a crash (SIGSEGV, SIGBUS, SIGABRT, ...) or a
// power cut can still leave a file behind.
//
// The handler may run in any thread and touches nothing but fixed buffers
// and lock-free atomics; it calls only unlink, sigaction and raise, which
// are async-signal-safe.
#pragma once

#include <string>

namespace kit {

// Puts the handler in place for those of the signals that have their
// default action now.  Safe to call more than once, from any thread.
void InstallRemoveOnSignal();

// A file the handler removes while it is armed.  Any thread may arm one;
// a few may be armed at once.
class RemoveOnSignal {
public:
    RemoveOnSignal() = default;
    ~RemoveOnSignal() { Disarm(); }
    RemoveOnSignal(const RemoveOnSignal&) = delete;
    RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

    // From now on a signal removes `path`, which may not exist yet.  A path
    // of PATH_MAX bytes or more (which no file can have) is not armed, nor
    // one that finds every slot taken.
    void Arm(const std::string& path);
    // A signal leaves the file alone from now on: call it once the file has
    // been renamed or removed, never before.
    void Disarm();

private:
    int slot_ = -1;
};

}  // namespace kit
