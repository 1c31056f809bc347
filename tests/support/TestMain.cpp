// The main of every test executable: GoogleTest plus a watchdog, so that a
// test that hangs fails in seconds instead of waiting for ctest's timeout.
#include "Watchdog.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new curves::test::WatchdogEnvironment);
    return RUN_ALL_TESTS();
}
