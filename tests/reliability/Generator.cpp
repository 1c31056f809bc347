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

// A script as it is written, and what the window will have seen once it has
// run it: each command below draws its words, writes its line and notes what
// it predicts, in that order.
struct Generator::Writer {
    Generator& draw;
    Plan& plan;
    const std::string idle;  // a `wait idle` that must not time out
    // The window's extents, and its largest canvas since the start: a
    // snapshot of a big one takes long.
    float width = 150, height = 150;
    double largest = 151.0 * 151.0;
    bool recording = false;
    // An animation may be running: a `wait idle` would wait for its end.
    bool busy = false;
    // The pace: a step or a rate above 0 is in effect, so program messages
    // may be held.  A `wait idle` then waits for every one of them, which a
    // hold never lets go of and a low rate lets go of in hours.
    bool paced = false;
    // Program messages may be waiting: something was posted since the last
    // `wait idle`.
    bool posted = false;
    // A pace has held program messages back since the last `wait idle`:
    // once the pace lets them go, input posted after them may come first.
    bool held = false;

    bool Sweep() const { return plan.program == Program::kSweep; }
    std::string& Script() { return plan.script; }

    // A press or a release that the window will dispatch.
    InputEvent Input(bool press, float x, float y);
    void Record();

    void PressReleaseOrClick();
    void Move();
    void Resize();
    void Expose();
    void Post();
    void Wait();
    void WaitIdle();
    void DigestOrRecord();
    void Snapshot();
    void Info();
    void Step();
    void Rate();
    void PaceAmongPostsAndInput();
    void Finish();

    // The commands a script is made of, each picked with its weight out of
    // the weights' sum.
    struct Command {
        int weight;
        void (Writer::*write)();
    };
    static constexpr Command kCommands[] = {
        {30, &Writer::PressReleaseOrClick},     // press X Y, release X Y, click X Y
        {10, &Writer::Move},                    // move X Y
        {10, &Writer::Resize},                  // resize W H
        {7, &Writer::Expose},                   // expose L T R B
        {15, &Writer::Post},                    // post CODE, once or in a burst
        {10, &Writer::Wait},                    // wait MS
        {4, &Writer::WaitIdle},                 // wait idle S
        {7, &Writer::DigestOrRecord},           // digest, or record before the first
        {2, &Writer::Record},                   // record
        {2, &Writer::Snapshot},                 // snapshot FILE
        {3, &Writer::Info},                     // info FILE
        {14, &Writer::PaceAmongPostsAndInput},  // step N, rate N, post CODE, press X Y ...
    };

    // One command, picked by its weight.
    void Any();
};

void Generator::Writer::Any()
{
    std::uint64_t total = 0;
    for (const Command& c : kCommands)
        total += std::uint64_t(c.weight);
    std::uint64_t r = draw.Below(total);
    for (const Command& c : kCommands) {
        if (r < std::uint64_t(c.weight))
            return (this->*c.write)();
        r -= std::uint64_t(c.weight);
    }
}

InputEvent Generator::Writer::Input(bool press, float x, float y)
{
    InputEvent e;
    e.text = test::EventText(press ? "press" : "release", x, y);
    e.press = press;
    e.x = x;
    e.y = y;
    e.width = width;
    e.height = height;
    plan.events.push_back(e);
    if (press && Sweep())
        ++plan.sweeps;
    // curve-dots starts a figure on a press, curve-lines on a release.
    if (plan.program == Program::kDots ? press : plan.program == Program::kLines && !press) {
        busy = true;
        held = held || paced;
    }
    return e;
}

void Generator::Writer::Record()
{
    if (!recording)
        plan.events_before_record = plan.events.size();
    recording = true;
    Script() += "record\n";
}

// Anywhere, inside the view or not.  curve-sweep draws a whole sweep per
// press, so after ten of them its presses become moves.
void Generator::Writer::PressReleaseOrClick()
{
    float x, y;
    const std::string tx = draw.Coordinate(&x), ty = draw.Coordinate(&y);
    const int kind = int(draw.Below(3));
    if (Sweep() && kind != 1 && plan.sweeps >= 10) {
        Script() += "move " + tx + " " + ty + "\n";
        return;
    }
    Script() += (kind == 0 ? "press " : kind == 1 ? "release " : "click ") + tx + " " + ty + "\n";
    if (kind != 1)
        Input(true, x, y);
    if (kind != 0)
        Input(false, x, y);
    if (x < 0 || y < 0 || x > 150 || y > 150)
        ++plan.faults["input outside the view"];
}

void Generator::Writer::Move()
{
    float x, y;
    const std::string tx = draw.Coordinate(&x), ty = draw.Coordinate(&y);
    Script() += "move " + tx + " " + ty + "\n";
}

void Generator::Writer::Resize()
{
    std::string tw, th;
    const std::uint64_t k = draw.Below(10);
    if (k == 0) {
        tw = th = "0";
    } else if (k == 1) {
        tw = th = "1";
    } else {
        tw = draw.Size();
        th = draw.Size();
        // Keep the canvas below 2^24 pixels: many runs share the machine.
        while ((double(ValueOf(tw)) + 1) * (double(ValueOf(th)) + 1) > 16.8e6)
            th = draw.Size();
    }
    const float w = ValueOf(tw), h = ValueOf(th);
    Script() += "resize " + tw + " " + th + "\n";
    width = w;
    height = h;
    largest = std::max(largest, (double(w) + 1) * (double(h) + 1));
    if (w < 1 || h < 1)
        ++plan.faults[w == 0 && h == 0 ? "resize 0x0" : "resize below one pixel"];
    else if (w == 1 && h == 1)
        ++plan.faults["resize 1x1"];
    else if (w > 1000 || h > 1000)
        ++plan.faults["resize large"];
}

// Any rectangle, its edges put in order.
void Generator::Writer::Expose()
{
    float l, t, r, b;
    std::string tl = draw.Coordinate(&l), tt = draw.Coordinate(&t), tr = draw.Coordinate(&r), tb = draw.Coordinate(&b);
    if (l > r)
        std::swap(tl, tr);
    if (t > b)
        std::swap(tt, tb);
    Script() += "expose " + tl + " " + tt + " " + tr + " " + tb + "\n";
}

// One post, or a burst that may fill the queue.  A ROUN starts a chain of
// steps in either animation.
void Generator::Writer::Post()
{
    const std::string code = draw.Code();
    const int count = draw.Chance(10) ? 1 + int(draw.Below(6000)) : 1;
    for (int k = 0; k < count; ++k)
        Script() += "post " + code + "\n";
    const bool named = code == "ROUN" || code == "ABCD" ||
                       std::find(std::begin(kKitCodes), std::end(kKitCodes), code) != std::end(kKitCodes);
    plan.faults[count > 1 ? "post burst" : "post " + (named ? code : "of another code")] += 1;
    if (code == "ROUN" && !Sweep())
        busy = true;
    posted = true;
    held = held || paced;
}

void Generator::Writer::Wait()
{
    const int ms = draw.Chance(90) ? int(draw.Below(16)) : 30;
    Script() += "wait " + std::to_string(ms) + "\n";
    plan.waits += ms / 1000.0;
}

// Only a sweep, or an animation that has not started, gets idle soon; a
// running figure would take seconds.  Under a pace, only a window that has
// been posted nothing does: what is held waits for its turn.
void Generator::Writer::WaitIdle()
{
    if ((Sweep() || !busy) && !(paced && posted)) {
        Script() += idle;
        posted = false;
        held = false;
    }
}

void Generator::Writer::DigestOrRecord()
{
    if (!recording)
        return Record();
    Script() += "digest\n";
    plan.events_before_digest.push_back(plan.events.size());
}

void Generator::Writer::Snapshot()
{
    if (largest < 1.1e6)
        Script() += "snapshot @/snapshot.png\n";
}

void Generator::Writer::Info() { Script() += "info @/info.txt\n"; }

// `step N` holds program messages and lets N of them through; the script
// waits until they are handled or nothing is left to let through, never for
// messages that are not there.  That wait is a minute in any build, so while
// an animation runs N stays at a few thousand, which any build takes in
// seconds (a line in a window 16383 wide is thousands of pixels).
void Generator::Writer::Step()
{
    const std::uint64_t r = draw.Below(100);
    std::uint64_t n;
    if (r < 20)
        n = 0;
    else if (r < 75)
        n = 1 + draw.Below(50);
    else if (r < 92 || busy)
        n = 51 + draw.Below(5000);
    else
        n = 1'000'000'000;
    Script() += "step " + std::to_string(n) + "\n";
    ++plan.faults[n == 0 ? "step 0" : n < 1'000'000'000 ? "step N" : "step 1000000000"];
    paced = true;
    held = held || posted || busy;
}

// From no limit (0, which also ends a hold) to a rate whose first message
// is due in years; decimals too.
void Generator::Writer::Rate()
{
    const std::uint64_t r = draw.Below(100);
    std::string text;
    if (r < 40) {
        text = "0";
    } else if (r < 50) {
        static const char* const kSlow[] = {"1e-10", "3e-8", "0.03", "0.5"};
        text = kSlow[draw.Below(std::size(kSlow))];
    } else if (r < 75) {
        text = std::to_string(1 + draw.Below(5000));
    } else if (r < 85) {
        text = Text("%.2f", double(draw.Below(100'000)) / 100.0);
    } else {
        static const char* const kFast[] = {"100000", "1e6", "1e7", "16777216"};
        text = kFast[draw.Below(std::size(kFast))];
    }
    Script() += "rate " + text + "\n";
    paced = ValueOf(text) > 0;
    ++plan.faults[paced ? "rate N" : "rate 0"];
    held = held || (paced && (posted || busy));
}

// Changes of pace in quick succession with posts and input, so that a
// change takes its turn among messages that reach the window together.  It
// starts with a step, which returns once the window sleeps, so what follows
// comes to a sleeping window in one batch: a change of pace (often
// `rate 0`, which ends the hold), posts, input, and a step that may ask for
// more messages than are left.  Each part but the first is there more often
// than not, so that every shape of the mix comes up.
void Generator::Writer::PaceAmongPostsAndInput()
{
    Step();
    if (draw.Chance(80)) {
        if (draw.Chance(75))
            Rate();
        else
            Step();
    }
    const int posts = int(draw.Below(3));
    for (int k = 0; k < posts; ++k)
        Post();
    if (draw.Chance(70))
        PressReleaseOrClick();
    if (draw.Chance(80)) {
        if (draw.Chance(75))
            Step();
        else
            Rate();
    }
}

// One last figure, left to finish so that its digest can be checked exactly.
void Generator::Writer::Finish()
{
    if (!recording)
        Record();
    // The figure runs at full speed.
    if (paced) {
        Script() += "rate 0\n";
        paced = false;
    }
    // A line costs its length in pixels: ten million of them across a
    // window thousands wide take minutes, not seconds.
    if (plan.program == Program::kLines && (width > 400 || height > 400)) {
        std::string tw = std::to_string(draw.Below(401)), th = std::to_string(draw.Below(401));
        Script() += "resize " + tw + " " + th + "\n";
        width = ValueOf(tw);
        height = ValueOf(th);
    }
    // Messages that were held go after the press, which does not wait for
    // its turn; a foreign one among the figure's steps would skip a step.
    // So whatever they are and whatever they started runs to its end first.
    if (held)
        Script() += idle;
    float x, y;
    std::string tx = draw.Coordinate(&x), ty = draw.Coordinate(&y);
    Script() += "press " + tx + " " + ty + "\n";
    plan.last_press = Input(true, x, y);
    if (plan.program == Program::kLines) {
        tx = draw.Coordinate(&x);
        ty = draw.Coordinate(&y);
        Script() += "release " + tx + " " + ty + "\n";
        plan.last_release = Input(false, x, y);
    }
    // The figure takes seconds: the window must be left to it.
    Script() += idle;
    Script() += "digest\n";
    plan.events_before_digest.push_back(plan.events.size());
}

Plan Generator::Make(int scale)
{
    Plan plan;
    plan.seed = seed_;
    plan.program = Program(Below(3));
    plan.on_stdin = Chance(30);
    plan.finishes = Chance(8);
    Writer writer{*this, plan, "wait idle " + std::to_string(300 * scale) + "\n"};

    if (Chance(85))
        writer.Record();
    const int commands = int(Below(50));
    for (int n = 0; n < commands; ++n) {
        if (!plan.finishes && n > 0 && Chance(3)) {
            plan.script += "close\n";
            plan.closes_early = true;
            break;
        }
        writer.Any();
    }

    if (plan.finishes)
        writer.Finish();
    else if (!plan.closes_early && Chance(50))
        plan.script += "close\n";
    if (plan.closes_early)
        ++plan.faults["early close"];
    return plan;
}

}  // namespace curves::reliability
