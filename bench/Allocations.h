// Heap allocations of the real programs, counted by the preloaded counter.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct AllocationCount {
    std::string program;
    std::string counted;       // what the difference covers
    uint64_t steps = 0;        // its steps
    int64_t allocations = 0;   // in the window's thread during the second figure
    uint64_t first_total = 0;  // in the window's thread over the first run, start-up included
    long peak_kb = 0;          // VmHWM of the first run
    std::string error;
};

// Runs each program twice, with one and with two figures (ten and twenty
// sweeps), and takes the difference in the window's thread: what a figure
// costs once everything is warm, its press included.
AllocationCount CountDotsAllocations();
AllocationCount CountLinesAllocations();
AllocationCount CountSweepAllocations();

}  // namespace bench
