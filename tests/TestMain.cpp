// The test programs' main: each process in a working folder of its own.
#include "support/WorkingFolder.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    const std::string folder = WorkingFolder::Enter();
    const int result = RUN_ALL_TESTS();
    WorkingFolder::Remove(folder);
    return result;
}
