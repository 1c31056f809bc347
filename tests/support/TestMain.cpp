// The main of every test executable: GoogleTest plus a watchdog
// (Watchdog.h), which aborts the executable with the name of a test that runs
// past the watchdog's limit, so that a hang names its test wherever the
// executable runs; under ctest, ctest's own limit for the test usually comes
// first.
#include "Watchdog.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new curves::test::WatchdogEnvironment);
    return RUN_ALL_TESTS();
}
