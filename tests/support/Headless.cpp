/*
 * Launches a program with its script and the headless display set, then waits for it through
 * RunChild. The first RunScript only fills in a Launch and hands it to the second, which does the
 * work.
 */
#include "Headless.h"

#include "ScratchDir.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace curves::test {

int TimeScale()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 10;
#else
    const char* slow = std::getenv("CURVES_TEST_SLOW");
    // Unset, empty and exactly "0" all leave the scale at 1.
    return slow && *slow && std::strcmp(slow, "0") != 0 ? 10 : 1;
#endif
}

std::string BinDir() { return CURVES_BIN_DIR; }
std::string BinPath(const std::string& name) { return BinDir() + "/" + name; }

Exit RunScript(const std::string& program, const std::string& script, double limit, const Env& env, ScriptVia via)
{
    Launch base;
    base.env = env;
    base.limit = limit;
    return RunScript(program, script, std::move(base), via);
}

Exit RunScript(const std::string& program, const std::string& script, Launch base, ScriptVia via)
{
    const ScratchDir scratch;
    base.argv = {program.find('/') == std::string::npos ? BinPath(program) : program};
    // try_emplace keeps a value the caller has put in env.
    base.env.try_emplace("CURVES_DISPLAY", "headless");
    if (via == ScriptVia::kStandardInput) {
        base.input = script;
    } else if (!base.close_input) {
        const std::filesystem::path file = scratch / "script";
        std::ofstream out(file, std::ios::binary);
        out << script;
        // The stream is still open when the child runs, so the text must be flushed first.
        if (!out.flush())
            throw std::runtime_error("cannot write " + file.string());
        base.env.try_emplace("CURVES_SCRIPT", file.string());
    }
    return RunChild(base);
}

}  // namespace curves::test
