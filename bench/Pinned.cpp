/*
 * Keeps a measuring thread on one CPU for as long as a Pinned object lives. The CPU is chosen once
 * per process, from the environment or from the CPUs allowed. The constructor saves the thread's
 * old mask and the destructor puts it back.
 */
#include "Bench.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

namespace {

int ChooseCpu()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return -1;
    if (const char* wanted = std::getenv("CURVES_BENCH_CPU"); wanted && *wanted) {
        char* end = nullptr;
        const long cpu = std::strtol(wanted, &end, 10);
        // The whole text must be a number: "3x" is refused, and no other CPU is tried instead.
        if (*end == '\0' && cpu >= 0 && cpu < CPU_SETSIZE && CPU_ISSET(int(cpu), &allowed))
            return int(cpu);
        std::fprintf(stderr, "bench: CURVES_BENCH_CPU=%s is not a CPU this process may use; nothing is pinned\n",
                     wanted);
        return -1;
    }
    // Takes the highest CPU allowed: 7 when 0 to 7 are.
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
        if (CPU_ISSET(cpu, &allowed))
            return cpu;
    return -1;
}

}  // namespace

int MeasuringCpu()
{
    static const int cpu = ChooseCpu();
    return cpu;
}

Pinned::Pinned()
{
    CPU_ZERO(&before_);
    const int cpu = MeasuringCpu();
    if (cpu < 0 || sched_getaffinity(0, sizeof before_, &before_) != 0)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
}

Pinned::~Pinned()
{
    // Without a successful pin there is nothing to restore.
    if (pinned_)
        sched_setaffinity(0, sizeof before_, &before_);
}

}  // namespace bench
