#include "Child.h"

#include "Bench.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace bench {

std::string WriteScratch(const std::string& name, const std::string& text)
{
    const std::string path = ScratchDir() + "/" + name;
    std::ofstream(path, std::ios::trunc) << text;
    return path;
}

std::string ScratchDirFile(const std::string& name) { return ScratchDir() + "/" + name; }
std::string ProgramPath(const std::string& name) { return std::string(CURVES_PROGRAM_DIR) + "/" + name; }
std::string AllocationCounterPath() { return CURVES_ALLOCATION_COUNTER; }

ChildRun RunProgram(const std::string& program, const std::string& script, const std::vector<std::string>& extra)
{
    ChildRun run;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view v(*e);
        if (!v.starts_with("CURVES_") && !v.starts_with("LD_PRELOAD="))
            env.emplace_back(v);
    }
    env.push_back("CURVES_DISPLAY=headless");
    env.push_back("CURVES_SCRIPT=" + script);
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string err_path = ScratchDir() + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::string path = ProgramPath(program);
    char* argv[] = {path.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.error = "cannot start " + path + ": " + std::strerror(spawned);
        return run;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (run.status != 0) {
        std::ifstream in(err_path);
        std::stringstream text;
        text << in.rdbuf();
        std::string said = text.str();
        std::replace(said.begin(), said.end(), '\n', ' ');
        run.error = program + " ended with " +
                    (WIFEXITED(status) ? "status " + std::to_string(run.status)
                                       : "signal " + std::to_string(WTERMSIG(status))) +
                    ": " + said;
    }
    return run;
}

}  // namespace bench
