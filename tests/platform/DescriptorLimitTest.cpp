// A program started with the shell's soft limit of descriptors raises it to the hard limit; in a
// child, so that this process keeps its own.
#include "platform/DescriptorLimit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(DescriptorLimitTest, RaisesTheSoftLimitToTheHardLimit) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_GT(limit.rlim_max, rlim_t{64});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit low = limit;
        low.rlim_cur = 64;
        const bool lowered = ::setrlimit(RLIMIT_NOFILE, &low) == 0 && DescriptorLimit::Soft() == 64;
        const bool raised =
            DescriptorLimit::RaiseToHard() && DescriptorLimit::Soft() == limit.rlim_max;
        ::_exit(!lowered ? 2 : raised ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the soft limit could not be lowered; 1: not raised";
}

}  // namespace
