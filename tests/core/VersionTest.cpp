/*
 * Checks that the version text the core reports is 3.4.11.
 */
#include "core/Version.h"

#include <gtest/gtest.h>

TEST(Version, IsTheReleasedNumber) {
    EXPECT_EQ(KorvanteVersion::Text(), "3.4.11");
}
