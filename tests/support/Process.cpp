/*
 * Starts a child with posix_spawnp, feeds its standard input and gathers its output and error
 * while waiting, then records how it ended. Start() lays out environment, arguments and pipes. The
 * waiting methods go through Pump(), a poll() loop that moves data both ways so that neither side
 * stalls on a full pipe, and that calls Reap() when the child exits. Descriptors are -1 when not
 * open, and ended_ guards against signalling or reaping a child twice. RunChild() wraps the whole
 * sequence for callers that just want the result.
 */
#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace curves::test {

namespace {

using Clock = std::chrono::steady_clock;

// Resetting to -1 makes a second call harmless, and poll() passes over a negative descriptor, so a
// closed stream simply drops out of Pump().
void Close(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// The caller's environment less what `launch` leaves out or sets, then what
// it sets.
std::vector<std::string> Environment(const Launch& launch)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string name(entry.substr(0, entry.find('=')));
        const bool dropped = std::any_of(launch.drop.begin(), launch.drop.end(),
                                         [&](const std::string& prefix) { return name.starts_with(prefix); });
        // Names in launch.env are skipped here so that the child never gets two entries for one
        // variable. The drop prefixes apply to inherited entries only: an inherited CURVES_X goes,
        // but a CURVES_X set in launch.env is still added below.
        if (!dropped && !launch.env.contains(name))
            env.emplace_back(entry);
    }
    for (const auto& [name, value] : launch.env)
        if (value)
            env.push_back(name + "=" + *value);
    return env;
}

// The pointers lead into the strings of `words`, which must stay alive and unchanged until the
// spawn has returned. The closing null ends the list, as argv and envp require.
std::vector<char*> Pointers(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (std::string& w : words)
        pointers.push_back(w.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A write to a pipe whose reader has gone fails with EPIPE and raises
// SIGPIPE, which would end this process.  The signal is blocked in this
// thread for the write, and one it raised is taken back.
ssize_t WriteWithoutSigpipe(int fd, const char* data, std::size_t size)
{
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    const ssize_t put = write(fd, data, size);
    // The calls below may change errno, and Pump() reads it to tell a full pipe from a broken one.
    const int saved = errno;
    if (put < 0 && errno == EPIPE) {
        // A zero timeout takes the pending signal without waiting for one. It must go before the
        // old mask returns, or it would be delivered then.
        const timespec none{};
        sigtimedwait(&pipe_signal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = saved;
    return put;
}

// Keeps the first and last 1000 bytes of a longer text: 5000 bytes become 1000 + 7 for the marker
// + 1000 = 2007.
std::string Shorten(const std::string& text)
{
    constexpr std::size_t kKeep = 2000;
    if (text.size() <= kKeep)
        return text;
    return text.substr(0, kKeep / 2) + "\n[...]\n" + text.substr(text.size() - kKeep / 2);
}

}  // namespace

// Signal 15 gives 128 + 15 = 143.
int Exit::Code() const
{
    if (status >= 0)
        return status;
    return signal != 0 ? 128 + signal : -1;
}

namespace {

// Where the child's standard output and error go, once a file or a
// descriptor given for them is taken into account.
std::array<Stream, 2> StreamsOf(const Launch& launch)
{
    // kInherit here means that OpenPipes() makes no pipe and the loop in AddStreams() leaves the
    // stream alone, so the file or descriptor placed after that loop stands.
    return {!launch.out_file.empty() || launch.out_fd >= 0 ? Stream::kInherit : launch.out,
            launch.err_fd >= 0 ? Stream::kInherit : launch.err};
}

// What the child's standard input, output and error become: `child` holds
// the child's ends of the pipes (-1 where there is none).
void AddStreams(posix_spawn_file_actions_t* actions, const Launch& launch, const std::array<Stream, 2>& streams,
                const int child[3])
{
    // The child performs these actions in the order they are added. The pipe ends are
    // close-on-exec, but the copies dup2 makes are not, so the program keeps them only as
    // descriptors 0 to 2.
    if (child[0] >= 0)
        posix_spawn_file_actions_adddup2(actions, child[0], STDIN_FILENO);
    else if (launch.close_input)
        posix_spawn_file_actions_addclose(actions, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // n = 0 is descriptor 1 with child[1], n = 1 is descriptor 2 with child[2]. An inherited
    // stream needs no action.
    for (int n = 0; n < 2; ++n) {
        if (streams[n] == Stream::kCapture)
            posix_spawn_file_actions_adddup2(actions, child[n + 1], n + 1);
        else if (streams[n] == Stream::kDiscard)
            posix_spawn_file_actions_addopen(actions, n + 1, "/dev/null", O_WRONLY, 0);
        else if (streams[n] == Stream::kClosed)
            posix_spawn_file_actions_addclose(actions, n + 1);
    }
    if (!launch.out_file.empty())
        posix_spawn_file_actions_addopen(actions, STDOUT_FILENO, launch.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    else if (launch.out_fd >= 0)
        posix_spawn_file_actions_adddup2(actions, launch.out_fd, STDOUT_FILENO);
    if (launch.err_fd >= 0)
        posix_spawn_file_actions_adddup2(actions, launch.err_fd, STDERR_FILENO);
}

// The child starts with no signal blocked and every signal at its default
// action, whatever this process has done with them.
void ResetSignals(posix_spawnattr_t* attributes)
{
    // Both resets are needed because the signal mask and ignored signals survive an exec. The
    // flags are what make the two sets take effect.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(attributes, &none);
    posix_spawnattr_setsigdefault(attributes, &all);
    posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

}  // namespace

// The parent's ends in in_, out_ and err_, the child's in `child`.
bool Process::OpenPipes(const std::array<Stream, 2>& streams, int child[3])
{
    int fds[2];
    if (!input_.empty()) {
        // Close-on-exec keeps the parent's ends out of the child: one holding the writing end of
        // its own input would never see that input end.
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        child[0] = fds[0];
        in_ = fds[1];
        // Without this, a write larger than the free room in the pipe would block, while the child
        // might itself be blocked on output that nobody is reading.
        fcntl(in_, F_SETFL, O_NONBLOCK);
    }
    int* mine[2] = {&out_, &err_};
    for (int n = 0; n < 2; ++n) {
        if (streams[n] != Stream::kCapture)
            continue;
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        *mine[n] = fds[0];
        child[n + 1] = fds[1];
    }
    return true;
}

bool Process::Start(const Launch& launch, std::string* error)
{
    // An object can be started again: a child still running from before is killed and its pipes
    // are closed first.
    Kill();
    CloseAll();
    exit_ = Exit();
    ended_ = false;
    input_ = launch.input;
    written_ = 0;

    if (launch.argv.empty()) {
        *error = "nothing to run";
        return false;
    }
    std::vector<std::string> env = Environment(launch);
    std::vector<std::string> args = launch.argv;
    // The program and its arguments follow the script as $0 and $@, so they need no quoting:
    // {"prog", "a b"} still arrives as two words. The exec keeps the pid, and && means the program
    // does not run if the commands fail.
    if (!launch.shell_first.empty())
        args.insert(args.begin(), {"/bin/sh", "-c", launch.shell_first + " && exec \"$0\" \"$@\""});
    std::vector<char*> envp = Pointers(env), argv = Pointers(args);

    int child[3] = {-1, -1, -1};
    // The message is built first, because closing descriptors may change errno.
    auto fail = [&](const std::string& what) {
        *error = what + ": " + std::strerror(errno);
        for (int& fd : child)
            Close(fd);
        CloseAll();
        return false;
    };
    const std::array<Stream, 2> streams = StreamsOf(launch);
    if (!OpenPipes(streams, child))
        return fail("pipe");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    AddStreams(&actions, launch, streams, child);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    ResetSignals(&attributes);
    start_ = Clock::now();
    const int failed = posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copies of the child's ends, or reading the outputs would never
    // reach their end.
    for (int& fd : child)
        Close(fd);
    if (failed != 0) {
        pid_ = -1;
        // posix_spawnp returns its error instead of setting errno, which is where `fail` looks.
        errno = failed;
        return fail("cannot run " + args[0]);
    }
    // A pidfd lets poll() sleep until the exit; without one (before Linux
    // 5.3) the status is looked at every few milliseconds.
    pidfd_ = int(syscall(SYS_pidfd_open, pid_, 0));
    return true;
}

// Each round polls, reads at most one chunk per output, writes what input fits, then checks for
// the exit. The deadline binds only while the child runs; after that the loop goes on until the
// outputs are drained or closed.
template <class Done>
bool Process::Pump(Clock::time_point deadline, Done done)
{
    char chunk[65536];
    for (;;) {
        if (done())
            return ended_;
        if (ended_ && out_ < 0 && err_ < 0)
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Once the child has ended only what it left in the pipes is read:
        // a process it started may hold them open for good.
        long long wait = ended_ ? 0 : std::max<long long>(left.count(), 0);
        if (!ended_ && pidfd_ < 0)
            wait = std::min<long long>(wait, 2);
        pollfd fds[4] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {in_, POLLOUT, 0}, {ended_ ? -1 : pidfd_, POLLIN, 0}};
        // Sleeps at most a second at a time; the time left is worked out afresh each round.
        const int ready = poll(fds, 4, int(std::min<long long>(wait, 1000)));
        if (ready < 0 && errno != EINTR)
            return ended_;
        for (int n = 0; n < 2 && ready > 0; ++n) {
            if (fds[n].fd < 0 || !(fds[n].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // The reading ends are blocking, so there is one read per poll(): a second could hang
            // on an empty pipe.
            const ssize_t got = read(fds[n].fd, chunk, sizeof chunk);
            if (got > 0)
                (n == 0 ? exit_.out : exit_.err).append(chunk, std::size_t(got));
            else if (got == 0 || errno != EINTR)
                Close(n == 0 ? out_ : err_);
        }
        if (ready > 0 && fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t put = WriteWithoutSigpipe(in_, input_.data() + written_, input_.size() - written_);
            if (put > 0)
                written_ += std::size_t(put);
            // Closing the pipe after the last byte is how the child sees the end of its input. A
            // child that stopped reading (EPIPE) also ends the writing, without counting as a
            // failure.
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || written_ == input_.size())
                Close(in_);
        }
        if (!ended_) {
            siginfo_t info{};
            // WNOWAIT leaves the child unreaped, so that Reap() can still collect its status and
            // usage.
            const bool exited = pidfd_ >= 0 ? ready > 0 && (fds[3].revents & POLLIN)
                                            : waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                                                  info.si_pid == pid_;
            if (exited)
                Reap();
        } else if (ready == 0) {
            Close(out_);
            Close(err_);
        }
        // Tested after the poll, so a zero timeout still gets one full round, which Ended() relies
        // on.
        if (!ended_ && left.count() <= 0)
            return false;
    }
}

// Blocks until the child is gone, so it is called only after an exit was seen or SIGKILL sent. The
// output pipes stay open for Pump() to drain.
void Process::Reap()
{
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    exit_.seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    exit_.peak_kib = usage.ru_maxrss;
    exit_.cpu_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (WIFEXITED(status))
        exit_.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        exit_.signal = WTERMSIG(status);
    ended_ = true;
    Close(pidfd_);
    Close(in_);
}

std::optional<int> Process::Wait(std::chrono::duration<double> timeout)
{
    if (pid_ < 0)
        return std::nullopt;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
    // With no early stop, success means the child has ended and its captured output is complete.
    if (!Pump(deadline, [] { return false; }))
        return std::nullopt;
    return exit_.Code();
}

bool Process::WaitForOutput(std::string_view text, std::chrono::duration<double> timeout)
{
    return WaitForText(&Exit::out, text, timeout);
}

bool Process::WaitForError(std::string_view text, std::chrono::duration<double> timeout)
{
    return WaitForText(&Exit::err, text, timeout);
}

bool Process::WaitForText(std::string Exit::*stream, std::string_view text, std::chrono::duration<double> timeout)
{
    if (pid_ < 0)
        return false;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
    // Searches everything captured since the start, so text that came during an earlier wait
    // matches at once.
    auto found = [&] { return (exit_.*stream).find(text) != std::string::npos; };
    Pump(deadline, found);
    // Pump() reports whether the child ended, not whether the text came; the last read may have
    // brought it.
    return found();
}

bool Process::Ended() { return pid_ >= 0 && Wait(std::chrono::seconds(0)).has_value(); }

// Until it is reaped the child's pid cannot be reused, so the signal cannot reach another process.
void Process::Kill()
{
    if (pid_ < 0 || ended_)
        return;
    kill(pid_, SIGKILL);
    Reap();
}

void Process::Stop(std::chrono::duration<double> grace)
{
    if (pid_ < 0 || ended_)
        return;
    kill(pid_, SIGTERM);
    // Wait() keeps reading during the grace period, so a child writing as it shuts down does not
    // block on a full pipe.
    if (!Wait(grace))
        Kill();
}

void Process::CloseAll()
{
    Close(pidfd_);
    Close(in_);
    Close(out_);
    Close(err_);
}

Exit RunChild(const Launch& launch)
{
    const auto start = Clock::now();
    Process process;
    std::string error;
    if (!process.Start(launch, &error)) {
        Exit exit;
        exit.err = error;
        return exit;
    }
    if (launch.while_running)
        launch.while_running(process.Pid());
    // Starting and while_running count against the limit: 5 s spent there leave 55 of 60. A
    // negative remainder acts as zero.
    const auto left = std::chrono::duration<double>(launch.limit) - (Clock::now() - start);
    if (!process.Wait(left)) {
        process.Kill();
        process.Result().timed_out = true;
    }
    return process.Result();
}

std::string Describe(const Exit& exit)
{
    std::ostringstream text;
    text << "status " << exit.status;
    if (exit.signal != 0)
        text << ", signal " << exit.signal << " (" << strsignal(exit.signal) << ")";
    if (exit.timed_out)
        text << ", killed at the time limit";
    text << ", " << exit.seconds << " s, peak " << exit.peak_kib / 1024 << " MiB\n--- stdout ---\n"
         << Shorten(exit.out) << "\n--- stderr ---\n"
         << Shorten(exit.err);
    return text.str();
}

bool InPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // An unset PATH gives no folders, hence false. Empty entries are skipped.
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

}  // namespace curves::test
