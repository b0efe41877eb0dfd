// The test programs' main: each test in a working folder of its own, and a watchdog that ends a
// program that hangs with the place it hung.
#include "support/Watchdog.h"
#include "support/WorkingFolder.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new WorkingFolder::PerTest);
    Watchdog::Start(listeners);
    return RUN_ALL_TESTS();
}
