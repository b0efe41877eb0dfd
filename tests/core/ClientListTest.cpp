#include "core/ClientList.h"

#include <gtest/gtest.h>

// A "Max" from the settings file sizes the slot table; one that no server could serve must be
// refused rather than turned into an allocation that takes the process down.
TEST(ClientList, InitRefusesSizesThatCannotBeServed) {
    struct Case {
        uint32_t maximum;
        bool ok;
    } cases[] = {{0, false},          {1, true},      {5, true},
                 {65535, true},       {65536, false}, {2147483647u, false},
                 {4294967295u, false}};
    for (const Case& c : cases) {
        ClientList list(c.maximum);
        EXPECT_EQ(list.Init(), c.ok) << c.maximum;
    }
}
