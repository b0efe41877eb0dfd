// The test programs' main: each test in a working folder of its own.
#include "support/WorkingFolder.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new WorkingFolder::PerTest);
    return RUN_ALL_TESTS();
}
