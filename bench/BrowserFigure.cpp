// A curve-dots figure of the web build in headless Chromium: one page load
// per iteration, timed in the page from the press to the moment
// window.curves.idle() resolves (bench/web/figure.mjs).  The table sets it
// beside the same figure natively on the headless display
// (watched/dots_headless).  Needs the pages and the browser tests' modules,
// which `make bench` builds and installs.
#include "Bench.h"
#include "Programs.h"
#include "Steps.h"

#include <cstdio>
#include <filesystem>

namespace bench {

namespace {

void InBrowser(benchmark::State& state)
{
    if (!std::filesystem::exists(CURVES_WEB_SITE "/curve-dots.wasm")) {
        state.SkipWithError("no pages in " CURVES_WEB_SITE "; make web-build writes them");
        return;
    }
    for (auto _ : state) {
        curves::test::Launch launch = ChildLaunch(
            {"node", CURVES_SOURCE_DIR "/bench/web/figure.mjs", CURVES_WEB_SITE, CURVES_WEB_MODULES});
        launch.out = curves::test::Stream::kCapture;
        launch.limit = 300;
        const Exit run = curves::test::RunChild(launch);
        std::string error = run.timed_out ? "bench/web/figure.mjs said nothing within 300 s" : "";
        double seconds = 0;
        if (error.empty() &&
            (run.status != 0 || std::sscanf(run.out.c_str(), "seconds %lf", &seconds) != 1 || !(seconds > 0)))
            error = "bench/web/figure.mjs failed: " + run.out;
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
    CountSteps(state, double(kFigureSteps));
}

}  // namespace

BENCHMARK(InBrowser)->Name("browser/dots")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace bench
