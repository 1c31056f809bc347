/*
 * Runs child programs for tests and collects their exit status. Start builds the environment,
 * arguments and descriptor setup and spawns the child; Wait polls for its end and Kill forces it.
 * They share pid_, negative when nothing was spawned, and status_, empty until the child has been
 * reaped, so a finished child is not waited for twice.
 */
#include "Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

extern char** environ;

namespace curves::test {

namespace {

// A normal exit gives its own code; death by signal gives 128 plus the signal number, as shells
// do, so SIGKILL (9) becomes 137.
int StatusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

}  // namespace

bool Process::Start(const Options& options, std::string* error)
{
    std::vector<std::string> env;
    // Inherited entries named in options.env are dropped here, so an override never appears twice
    // and a name without a value ends up unset.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!options.env.contains(entry.substr(0, entry.find('='))))
            env.push_back(entry);
    }
    for (const auto& [name, value] : options.env)
        if (value)
            env.push_back(name + "=" + *value);
    // Pointers are taken only once the strings are all in place, since a growing vector would move
    // them.
    std::vector<char*> envp, argv;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = options.argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    } else if (!options.stderr_path.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.stderr_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // A descriptor that already is 3 is copied first: dup2 onto itself
    // would leave it closed on exec.
    const int pass = options.pass_fd == 3 ? fcntl(3, F_DUPFD_CLOEXEC, 10) : options.pass_fd;
    if (pass >= 0)
        posix_spawn_file_actions_adddup2(&actions, pass, 3);
    const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // They differ only when the copy was made, so the caller's own descriptor stays open.
    if (pass != options.pass_fd)
        close(pass);
    if (failed != 0) {
        pid_ = -1;
        *error = "cannot run " + options.argv[0] + ": " + std::strerror(failed);
        return false;
    }
    status_.reset();
    return true;
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout)
{
    if (status_ || pid_ < 0)
        return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int raw = 0;
        const pid_t done = waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            status_ = StatusOf(raw);
            return status_;
        }
        // A failed wait is stored as -1, so later calls return at once.
        if (done < 0 && errno != EINTR) {
            status_ = -1;
            return status_;
        }
        // Checked after the poll, so a zero timeout still looks once; nullopt means still running.
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Process::Kill()
{
    // A reaped pid may belong to another process by now, so it must not be signalled.
    if (pid_ < 0 || status_)
        return;
    kill(pid_, SIGKILL);
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    status_ = StatusOf(raw);
}

int RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout)
{
    Process process;
    std::string error;
    Process::Options options;
    options.argv = argv;
    if (!process.Start(options, &error))
        return -1;
    // Both a failed start and a timeout come back as -1.
    const auto status = process.Wait(timeout);
    return status ? *status : -1;
}

bool InPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // An unset PATH reads as an empty list, so nothing is found.
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

}  // namespace curves::test
