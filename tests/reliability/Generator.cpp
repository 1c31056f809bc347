#include "Generator.h"

#include "Digest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace curves::reliability {

namespace {

// The kit's own codes, as another program might send them without the
// fields the kit would attach.  B_QUIT_REQUESTED is left out: a window that
// agrees to quit ends the run whatever the script says next.
constexpr const char* kKitCodes[] = {"_MDN", "_MUP", "_MMV", "_WRS", "_UPD", "_KQT"};

// What a script's number becomes in the program: the parser reads a double
// and narrows it to float.
float ValueOf(const std::string& text) { return static_cast<float>(std::strtod(text.c_str(), nullptr)); }

std::string Text(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

}  // namespace

const char* ProgramName(Program program)
{
    switch (program) {
    case Program::kSweep:
        return "curve-sweep";
    case Program::kDots:
        return "curve-dots";
    case Program::kLines:
        return "curve-lines";
    }
    return "?";
}

std::string Generator::Coordinate(float* value)
{
    const std::uint64_t r = Below(100);
    std::string text;
    if (r < 65)  // in or near the view, with decimals
        text = Text("%.2f", (double(Below(17001)) - 1000.0) / 100.0);
    else if (r < 82)  // whole pixels of the view
        text = std::to_string(Below(151));
    else if (r < 90)  // far outside, either side
        text = Text("%.1f", (double(Below(20'000'001)) - 10'000'000.0) / 10.0);
    else {  // values at the edges of what a float or an int holds
        static const char* const kOdd[] = {"0",   "-0",   "-0.7", "-1.2",  "1e-30", "149.999", "150",   "151",
                                           "3e9", "-3e9", "1e30", "-1e30", "0.5",   "16383",   "1e-45", "65536.5"};
        text = kOdd[Below(std::size(kOdd))];
    }
    *value = ValueOf(text);
    return text;
}

std::string Generator::Size()
{
    const std::uint64_t r = Below(100);
    std::string text;
    if (r < 55)
        text = std::to_string(Below(401));
    else if (r < 70)
        text = Text("%.2f", double(Below(40001)) / 100.0);
    else if (r < 80)
        text = Text("%.3g", double(Below(1000)) / 997.0);  // below one pixel
    else if (r < 90)
        text = std::to_string(1000 + Below(3001));
    else
        text = std::to_string(16383 - Below(3));
    return text;
}

std::string Generator::Code()
{
    const std::uint64_t r = Below(100);
    if (r < 35)
        return "ROUN";
    if (r < 55)
        return "ABCD";
    if (r < 70)
        return kKitCodes[Below(std::size(kKitCodes))];
    std::string code;
    while (code.size() < 4) {
        const char c = char(0x21 + Below(0x7f - 0x21));
        if (c != '#' && c != '@')  // a comment; the scratch folder
            code += c;
    }
    return code;
}

Plan Generator::Make(int scale)
{
    Plan plan;
    plan.seed = seed_;
    plan.program = Program(Below(3));
    plan.on_stdin = Chance(30);
    plan.finishes = Chance(8);
    const bool sweep = plan.program == Program::kSweep;
    std::string& s = plan.script;
    float width = 150, height = 150;
    // Largest canvas since the start: a snapshot of a big one takes long.
    double largest = 151.0 * 151.0;
    bool recording = false, busy = false;
    const std::string idle = "wait idle " + std::to_string(300 * scale) + "\n";

    auto input = [&](bool press, float x, float y) {
        InputEvent e;
        e.text = test::EventText(press ? "press" : "release", x, y);
        e.press = press;
        e.x = x;
        e.y = y;
        e.width = width;
        e.height = height;
        plan.events.push_back(e);
        if (press && sweep)
            ++plan.sweeps;
        if (plan.program == Program::kDots ? press : plan.program == Program::kLines && !press)
            busy = true;
        return e;
    };
    auto record = [&] {
        if (!recording)
            plan.events_before_record = plan.events.size();
        recording = true;
        s += "record\n";
    };

    if (Chance(85))
        record();
    const int commands = int(Below(50));
    for (int n = 0; n < commands; ++n) {
        if (!plan.finishes && n > 0 && Chance(3)) {
            s += "close\n";
            plan.closes_early = true;
            break;
        }
        const std::uint64_t r = Below(100);
        float x, y;
        if (r < 30) {  // press, release, click
            const std::string tx = Coordinate(&x), ty = Coordinate(&y);
            const int kind = int(Below(3));
            if (sweep && kind != 1 && plan.sweeps >= 10) {
                s += "move " + tx + " " + ty + "\n";
                continue;
            }
            s += (kind == 0 ? "press " : kind == 1 ? "release " : "click ") + tx + " " + ty + "\n";
            if (kind != 1)
                input(true, x, y);
            if (kind != 0)
                input(false, x, y);
            if (x < 0 || y < 0 || x > 150 || y > 150)
                ++plan.faults["input outside the view"];
        } else if (r < 40) {
            const std::string tx = Coordinate(&x), ty = Coordinate(&y);
            s += "move " + tx + " " + ty + "\n";
        } else if (r < 50) {
            std::string tw, th;
            const std::uint64_t k = Below(10);
            if (k == 0) {
                tw = th = "0";
            } else if (k == 1) {
                tw = th = "1";
            } else {
                tw = Size();
                th = Size();
                // Keep the canvas below 2^24 pixels: many runs share the machine.
                while ((double(ValueOf(tw)) + 1) * (double(ValueOf(th)) + 1) > 16.8e6)
                    th = Size();
            }
            const float w = ValueOf(tw), h = ValueOf(th);
            s += "resize " + tw + " " + th + "\n";
            width = w;
            height = h;
            largest = std::max(largest, (double(w) + 1) * (double(h) + 1));
            if (w < 1 || h < 1)
                ++plan.faults[w == 0 && h == 0 ? "resize 0x0" : "resize below one pixel"];
            else if (w == 1 && h == 1)
                ++plan.faults["resize 1x1"];
            else if (w > 1000 || h > 1000)
                ++plan.faults["resize large"];
        } else if (r < 57) {
            float l, t, rr, b;
            std::string tl = Coordinate(&l), tt = Coordinate(&t), tr = Coordinate(&rr), tb = Coordinate(&b);
            if (l > rr)
                std::swap(tl, tr);
            if (t > b)
                std::swap(tt, tb);
            s += "expose " + tl + " " + tt + " " + tr + " " + tb + "\n";
        } else if (r < 72) {
            const std::string code = Code();
            // One post, or a burst that may fill the queue.
            const int count = Chance(10) ? 1 + int(Below(6000)) : 1;
            for (int k = 0; k < count; ++k)
                s += "post " + code + "\n";
            const bool named = code == "ROUN" || code == "ABCD" ||
                               std::find(std::begin(kKitCodes), std::end(kKitCodes), code) != std::end(kKitCodes);
            plan.faults[count > 1 ? "post burst" : "post " + (named ? code : "of another code")] += 1;
            if (code == "ROUN" && !sweep)
                busy = true;
        } else if (r < 82) {
            const int ms = Chance(90) ? int(Below(16)) : 30;
            s += "wait " + std::to_string(ms) + "\n";
            plan.waits += ms / 1000.0;
        } else if (r < 86) {
            // Only a sweep, or an animation that has not started, gets idle
            // soon; a running figure would take seconds.
            if (sweep || !busy)
                s += idle;
        } else if (r < 93) {
            if (recording) {
                s += "digest\n";
                plan.events_before_digest.push_back(plan.events.size());
            } else {
                record();
            }
        } else if (r < 95) {
            record();
        } else if (r < 97) {
            if (largest < 1.1e6)
                s += "snapshot @/snapshot.png\n";
        } else {
            s += "info @/info.txt\n";
        }
    }

    if (plan.finishes) {
        if (!recording)
            record();
        // A line costs its length in pixels: ten million of them across a
        // window thousands wide take minutes, not seconds.
        if (plan.program == Program::kLines && (width > 400 || height > 400)) {
            std::string tw = std::to_string(Below(401)), th = std::to_string(Below(401));
            s += "resize " + tw + " " + th + "\n";
            width = ValueOf(tw);
            height = ValueOf(th);
        }
        float x, y;
        std::string tx = Coordinate(&x), ty = Coordinate(&y);
        s += "press " + tx + " " + ty + "\n";
        plan.last_press = input(true, x, y);
        if (plan.program == Program::kLines) {
            tx = Coordinate(&x);
            ty = Coordinate(&y);
            s += "release " + tx + " " + ty + "\n";
            plan.last_release = input(false, x, y);
        }
        // The figure takes seconds: the window must be left to it.
        s += idle;
        s += "digest\n";
        plan.events_before_digest.push_back(plan.events.size());
    } else if (!plan.closes_early && Chance(50)) {
        s += "close\n";
    }
    if (plan.closes_early)
        ++plan.faults["early close"];
    return plan;
}

}  // namespace curves::reliability
