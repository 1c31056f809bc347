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
    return slow && *slow && std::strcmp(slow, "0") != 0 ? 10 : 1;
#endif
}

std::string BinPath(const std::string& name) { return std::string(CURVES_BIN_DIR) + "/" + name; }

Exit RunScript(const std::string& program, const std::string& script, double limit, const Env& env, ScriptVia via)
{
    const ScratchDir scratch;
    Launch launch;
    launch.argv = {program.find('/') == std::string::npos ? BinPath(program) : program};
    launch.env["CURVES_DISPLAY"] = "headless";
    if (via == ScriptVia::kStandardInput) {
        launch.input = script;
    } else {
        const std::filesystem::path file = scratch / "script";
        std::ofstream out(file, std::ios::binary);
        out << script;
        if (!out.flush())
            throw std::runtime_error("cannot write " + file.string());
        launch.env["CURVES_SCRIPT"] = file.string();
    }
    for (const auto& [name, value] : env)
        launch.env[name] = value;
    launch.limit = limit;
    return Run(launch);
}

}  // namespace curves::test
