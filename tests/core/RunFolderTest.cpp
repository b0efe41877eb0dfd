// The server's run folder (the home of the extension message sockets) on the test host: a start
// removes the folders that ended servers left behind, and the stop on SIGTERM removes its own.
#include "support/Loopback.h"
#include "support/RunFolders.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(RunFolderTest, AStartRemovesOrphansAndTheStopRemovesItsOwnFolder) {
    const std::string base = TestPaths::MakeTempDir("korvante-runbase");
    RunFolders::PlantOrphanAndLiving(base);
    TestHost::Host host;
    // A logger on the bus gets its message window at the start: the run folder is made.
    host.SetEnvironment({"TMPDIR=" + base,
                         "XDG_RUNTIME_DIR=", "LD_PRELOAD=" + TestPaths::FakeUsbPreload(),
                         "KORVANTE_FAKEUSB_BUS=logger"});
    ASSERT_TRUE(host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries()));
    ASSERT_TRUE(RunFolders::WaitForProgramsFolder(base, 20000)) << host.Output();

    EXPECT_EQ(host.Stop(), 0);
    EXPECT_EQ(RunFolders::In(base), std::vector<std::string>({RunFolders::kLiving}));
    std::filesystem::remove_all(base);
}

}  // namespace
