// The ports test servers are started on: two holders of one lock file (as two test processes
// are, of one user or of two) never hand out the same port, even while neither binds it, and a
// block comes free when its holder ends.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "support/Loopback.h"
#include "support/OtherUser.h"
#include "support/TestPaths.h"

namespace {

// Far from the range FreePort uses, so the test meets no server of another test.
constexpr int kFirstPort = 15000;
constexpr int kBlockSize = 4;
constexpr int kBlocks = 3;

class PortBlocksTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = TestPaths::MakeTempDir("korvante-portblocks"); }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::unique_ptr<Loopback::PortBlocks> Holder() {
        return std::make_unique<Loopback::PortBlocks>(m_folder + "/ports.lock", kFirstPort,
                                                      kBlockSize, kBlocks);
    }

    static int BlockOf(int port) { return (port - kFirstPort) / kBlockSize; }

    std::string m_folder;
};

TEST_F(PortBlocksTest, TwoHoldersNeverHandOutTheSamePortAndRunOutOfBlocksAlone) {
    auto first = Holder();
    auto second = Holder();
    std::set<int> firstPorts, secondPorts, firstBlocks;
    // The first takes two blocks, the second the last one; nothing is bound meanwhile.
    for (int i = 0; i < 2 * kBlockSize; ++i) {
        const int port = first->Next();
        firstPorts.insert(port);
        firstBlocks.insert(BlockOf(port));
    }
    for (int i = 0; i < kBlockSize; ++i) {
        secondPorts.insert(second->Next());
    }
    EXPECT_EQ(firstPorts.size(), 2u * kBlockSize);
    EXPECT_EQ(firstBlocks.size(), 2u);
    ASSERT_EQ(secondPorts.size(), static_cast<size_t>(kBlockSize));
    EXPECT_EQ(firstBlocks.count(BlockOf(*secondPorts.begin())), 0u);
    for (int port : secondPorts) {
        EXPECT_EQ(firstPorts.count(port), 0u) << port;
    }
    // Every block is used or held: each says so rather than handing out another's port.
    EXPECT_THROW(first->Next(), std::runtime_error);
    EXPECT_THROW(second->Next(), std::runtime_error);
}

TEST_F(PortBlocksTest, ABlockComesFreeWhenItsHolderEnds) {
    auto first = Holder();
    auto second = Holder();
    for (int i = 0; i < 2 * kBlockSize; ++i) {
        first->Next();
    }
    const int held = BlockOf(second->Next());
    second.reset();
    for (int i = 0; i < kBlockSize; ++i) {
        EXPECT_EQ(BlockOf(first->Next()), held);
    }
}

// The lock file the first holder makes is one every user may lock, whatever that holder's umask
// (in a sticky folder, as /tmp is): another user's holder shares its blocks. Where the file is
// one that user may not lock (made by an earlier run for its own user), its holder says so and
// whose the file is rather than hand out ports no lock guards.
TEST_F(PortBlocksTest, HoldersOfTwoUsersShareOneLockFile) {
    ::chmod(m_folder.c_str(), 01777);
    const mode_t umask = ::umask(077);
    auto first = Holder();
    ::umask(umask);
    const int held = BlockOf(first->Next());
    struct stat status {};
    ASSERT_EQ(::stat((m_folder + "/ports.lock").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666u);
    if (!OtherUser::Reaches(m_folder)) {
        GTEST_SKIP() << "no other user to run a holder as (tests not run as root, or a private "
                        "TMPDIR)";
    }
    // The other user's holder takes the two blocks left, and then has none.
    EXPECT_EQ(OtherUser::Run([&] {
                  auto other = Holder();
                  for (int i = 0; i < 2 * kBlockSize; ++i) {
                      if (BlockOf(other->Next()) == held) {
                          return 1;
                      }
                  }
                  try {
                      other->Next();
                  } catch (const std::runtime_error&) {
                      return 0;
                  }
                  return 2;
              }),
              0);
    ASSERT_EQ(::chmod((m_folder + "/ports.lock").c_str(), 0644), 0);
    EXPECT_EQ(OtherUser::Run([&] {
                  try {
                      Holder()->Next();
                  } catch (const std::runtime_error& error) {
                      return std::string(error.what()).find("belongs to user root") !=
                                     std::string::npos
                                 ? 0
                                 : 1;
                  }
                  return 2;
              }),
              0);
}

}  // namespace
