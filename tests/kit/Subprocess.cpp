/*
 * Starts a program with its three standard streams on pipes, feeds it the input while collecting
 * both outputs, and then reaps it. One poll loop serves all three pipes and ends when both outputs
 * are closed or the time is up. Failing to make a pipe or to start the program throws; whatever
 * happens after the start is reported in the Outcome.
 */
#include "Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace curves::test {

namespace {

// Owns both ends of a pipe, so a throw part of the way through RunProgram leaks no descriptor. An
// end that is closed holds -1.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe()
    {
        // Close-on-exec keeps the child from inheriting the parent's ends; holding a copy of its
        // own input's write end, it would never see end of file. The dup2 copies on 0, 1 and 2 do
        // not carry the flag.
        if (pipe2(fd, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    ~Pipe()
    {
        Close(0);
        Close(1);
    }
    void Close(int end)
    {
        if (fd[end] >= 0)
            close(fd[end]);
        fd[end] = -1;
    }
};

}  // namespace

Outcome RunProgram(const std::string& program, const std::vector<std::pair<std::string, std::string>>& env,
            const std::string& input, int seconds)
{
    std::vector<std::string> environment;
    // PROBE_ variables are dropped as well, so such settings reach the program only through `env`.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "CURVES_", 7) != 0 && std::strncmp(*e, "PROBE_", 6) != 0)
            environment.emplace_back(*e);
    for (const auto& [name, value] : env)
        environment.push_back(name + "=" + value);
    // These pointers lead into the strings of `environment`, which must not change from here until
    // the spawn.
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};

    Pipe in, out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    pid_t pid;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot run " + program + ": " + std::strerror(spawned));
    // While this process held a write end of the outputs, reading them would never report end of
    // file.
    in.Close(0);
    out.Close(1);
    err.Close(1);

    // Feed the input and read both outputs at once, so neither side can fill
    // a pipe and stall the other.
    Outcome outcome;
    size_t written = 0;
    if (input.empty())
        in.Close(1);
    else
        fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
    // Writing to a program that has stopped reading then fails with EPIPE instead of ending this
    // process.
    signal(SIGPIPE, SIG_IGN);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool killed = false;
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        // poll skips negative descriptors, so closed ends can keep their places in the array.
        pollfd fds[3] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}, {in.fd[1], POLLOUT, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (poll(fds, 3, int(left.count())) < 0 && errno != EINTR)
            break;
        for (int n = 0; n < 2; ++n) {
            if (fds[n].fd < 0 || !(fds[n].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char chunk[4096];
            const ssize_t got = read(fds[n].fd, chunk, sizeof chunk);
            if (got > 0)
                (n == 0 ? outcome.out : outcome.err).append(chunk, size_t(got));
            else if (got == 0 || errno != EINTR)
                (n == 0 ? out : err).Close(0);
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t put = write(in.fd[1], input.data() + written, input.size() - written);
            if (put > 0)
                written += size_t(put);
            // A failed write gives up on the input but not on the outputs, which are still read to
            // their end.
            if (put < 0 || written == input.size())
                in.Close(1);
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (killed)
        outcome.err += "\n(killed after " + std::to_string(seconds) + " s)";
    // A program ended by SIGKILL, signal 9, gives 137.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

}  // namespace curves::test
