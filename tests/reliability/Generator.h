// A seeded generator of scripts for the headless display, and what a run of
// each script must show.
//
// A script plays a user and other programs at random: presses, releases,
// clicks and moves anywhere (inside the view, outside it, far away),
// resizes (0 x 0, 1 x 1, fractional, very wide or tall), exposures, posts
// of foreign codes (ROUN among them), short waits, records and digests,
// changes of pace (`step N`, `rate N`) among posts and input, and a close at
// a random point.  Some runs instead end with one last figure
// that is left to finish, so that its digest can be checked exactly.
//
// The same seed gives the same script on every machine: the generator draws
// from std::mt19937_64 (whose sequence the language fixes) through its own
// arithmetic, never through a library distribution.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace curves::reliability {

enum class Program { kSweep, kDots, kLines };
const char* ProgramName(Program program);

// A press or a release as the window dispatches it: it begins a segment.
struct InputEvent {
    std::string text;  // as the digest names it
    bool press = false;
    float x = 0, y = 0;
    float width = 150, height = 150;  // the view's extents when it is dispatched
};

struct Plan {
    std::uint64_t seed = 0;
    Program program = Program::kSweep;
    bool on_stdin = false;  // the script comes on standard input, not as a file
    // Paths in the script start with "@/", which stands for a scratch folder.
    std::string script;

    // Every press and release in the order posted.
    std::vector<InputEvent> events;
    // How many events had been posted before the first record, and before
    // each digest (all digests go to standard output).
    std::size_t events_before_record = 0;
    std::vector<std::size_t> events_before_digest;

    // The run ends with a figure left to finish: its digest is the last
    // segment of the last digest.
    bool finishes = false;
    InputEvent last_press;    // curve-dots and curve-sweep: the figure's press
    InputEvent last_release;  // curve-lines: the release that starts it

    bool closes_early = false;  // a close before the script's last command
    double waits = 0;           // seconds of `wait MS` in the script
    int sweeps = 0;             // presses of curve-sweep (each a whole sweep)
    // What the script does that a user would rarely do, counted by kind
    // ("resize 0x0", "post ROUN", ...), for the run's report.
    std::map<std::string, int> faults;
};

class Generator {
public:
    explicit Generator(std::uint64_t seed) : seed_(seed), rng_(seed) {}

    // `scale` stretches the waits that must not time out (see TimeScale()).
    Plan Make(int scale);

private:
    // The script being written, with one function per command
    // (Generator.cpp).
    struct Writer;

    std::uint64_t Below(std::uint64_t n) { return rng_() % n; }
    bool Chance(int percent) { return Below(100) < std::uint64_t(percent); }
    std::string Coordinate(float* value);
    std::string Size();
    std::string Code();

    std::uint64_t seed_;
    std::mt19937_64 rng_;
};

}  // namespace curves::reliability
