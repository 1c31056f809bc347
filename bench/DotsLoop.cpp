// curve-dots's figure as one plain loop, with no kit and no messages: the
// process the real program's figure is set beside.  Each step is the bare
// dots step (Steps.h): NextParameter, CurvePoint, DotColor and one pixel
// into a 151 x 151 buffer.
//
//   curves-dots-loop KX KY WIDTH HEIGHT
//
// The figure's inputs come from the command line, so nothing of the curve is
// folded at compile time.  It writes "loop start" just before the first step
// and "loop end STEPS CHECKSUM" just after the last, each in one write, and
// the driver times the figure between the two as it times the program's
// between two `info` commands.
#include "Steps.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool Say(const std::string& line) { return write(STDOUT_FILENO, line.data(), line.size()) == ssize_t(line.size()); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: curves-dots-loop KX KY WIDTH HEIGHT\n");
        return 2;
    }
    bench::Figure figure;
    figure.kx = std::strtof(argv[1], nullptr);
    figure.ky = std::strtof(argv[2], nullptr);
    figure.w = std::strtof(argv[3], nullptr);
    figure.h = std::strtof(argv[4], nullptr);
    bench::Buffer buffer;

    if (!Say("loop start\n"))
        return 1;
    uint64_t steps = 0;
    while (bench::DotsStep(figure, buffer))
        ++steps;
    if (steps != bench::kFigureSteps) {
        std::fprintf(stderr, "curves-dots-loop: %llu steps instead of %llu\n", (unsigned long long)steps,
                     (unsigned long long)bench::kFigureSteps);
        return 3;
    }
    // What the figure drew, so that no step is left out as unused.
    uint64_t checksum = 0;
    for (const uint32_t pixel : buffer.pixels)
        checksum = checksum * 31 + pixel;
    return Say("loop end " + std::to_string(steps) + " " + std::to_string(checksum) + "\n") ? 0 : 1;
}
