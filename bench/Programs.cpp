/*
 * Prepares child processes for the benchmarks, runs them, and reduces what happened to times and
 * error strings, where an empty error means success. Every launch starts from ChildLaunch; the
 * runs of built programs then add the headless display and a script. A run either goes straight to
 * its end or passes through RunMarked, which follows the child's output while it is still running.
 */
#include "Programs.h"

#include "Bench.h"
#include "Headless.h"

#include <algorithm>
#include <chrono>
#include <fstream>

namespace bench {

std::string WriteScratch(const std::string& name, const std::string& text)
{
    // The stream is a temporary, so the file is flushed and closed before the path is returned and
    // a child can open it.
    std::string path = ScratchFile(name);
    std::ofstream(path, std::ios::trunc) << text;
    return path;
}

std::string ScratchFile(const std::string& name) { return ScratchDir() + "/" + name; }
std::string AllocationCounterPath() { return CURVES_ALLOCATION_COUNTER; }

curves::test::Launch ChildLaunch(std::vector<std::string> argv, const Env& env)
{
    curves::test::Launch launch;
    launch.argv = std::move(argv);
    // A nullopt entry drops the variable from the child. The caller's entries are applied
    // afterwards, so they can set LD_PRELOAD again.
    launch.env = {{"DISPLAY", std::nullopt}, {"LD_PRELOAD", std::nullopt}};
    for (const auto& [name, value] : env)
        launch.env[name] = value;
    launch.out = curves::test::Stream::kDiscard;
    // No run of a benchmark comes near this; only a hang does.
    launch.limit = 3600;
    return launch;
}

Exit RunProgram(const std::string& program, const std::string& script, const Env& env)
{
    curves::test::Launch launch = ChildLaunch({curves::test::BinPath(program)}, env);
    launch.env["CURVES_DISPLAY"] = "headless";
    launch.env["CURVES_SCRIPT"] = script;
    return curves::test::RunChild(launch);
}

std::string Failure(const std::string& what, const Exit& exit)
{
    if (exit.status == 0)
        return {};
    std::string said = exit.err;
    std::replace(said.begin(), said.end(), '\n', ' ');
    // A signal takes precedence over the status: signal 9 at the limit reads "curve-dots ended
    // with signal 9 at the time limit: ...".
    const std::string ending = exit.signal != 0 ? "signal " + std::to_string(exit.signal)
                                                : "status " + std::to_string(exit.status);
    return what + " ended with " + ending + (exit.timed_out ? " at the time limit" : "") + ": " + said;
}

Marked RunMarked(curves::test::Launch launch, const std::string& what, std::string_view mark, size_t count)
{
    using Clock = std::chrono::steady_clock;
    launch.out = curves::test::Stream::kCapture;
    Marked marked;
    curves::test::Process child;
    // Read before Start, so every mark includes the cost of the spawn.
    const auto spawned = Clock::now();
    if (!child.Start(launch, &marked.error))
        return marked;
    // The limit applies afresh to each wait, not to the whole run.
    const auto limit = std::chrono::duration<double>(launch.limit);
    while (marked.marks.size() < count) {
        if (!child.WaitForOutput(mark, limit)) {
            child.Kill();
            marked.error = Failure(what, child.Result());
            // A child can end with status 0 before writing all its marks; Failure is then empty,
            // so the shortfall itself becomes the error.
            if (marked.error.empty())
                marked.error = what + " ended after " + std::to_string(marked.marks.size()) + " of its " +
                               std::to_string(count) + " marks";
            return marked;
        }
        marked.marks.push_back(std::chrono::duration<double>(Clock::now() - spawned).count());
        // The next mark is looked for in what comes after this one.
        child.Result().out.clear();
    }
    if (!child.Wait(limit))
        child.Kill();
    // The marks stay filled in even when this sets an error, so callers check the error first.
    marked.error = Failure(what, child.Result());
    return marked;
}

Marked RunProgramMarked(const std::string& program, const std::string& script, size_t count)
{
    curves::test::Launch launch = ChildLaunch({curves::test::BinPath(program)});
    launch.env["CURVES_DISPLAY"] = "headless";
    launch.env["CURVES_SCRIPT"] = script;
    return RunMarked(launch, program, kInfoMark, count);
}

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = -1;
    in >> load;
    // A failed parse stores 0 in `load`, so the stream's state decides, not the initial -1.
    return in ? load : -1;
}

}  // namespace bench
