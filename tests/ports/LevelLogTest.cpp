// Data-port logs of computation-level ports, in-process: the device's access object, the
// network board simulator and a client on 127.0.0.1. The recording settings ask for a log; the
// level port writes the logged level's frames into it, or the buffer its raw frames, while the
// client gets its blocks.
#include <gtest/gtest.h>
#include <hdf5.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "access/PortManager.h"
#include "acquisition/SocketDeviceHandler.h"
#include "core/Observer.h"
#include "recording/HdfManager.h"
#include "sim/BoardSim.h"
#include "support/HdfRows.h"
#include "support/RangeBoard.h"
#include "support/RecordingNotifier.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

namespace {

constexpr uint32_t kBlocks = 20;
const char* const kLevelLogName = "levellog";

struct LogCase {
    const char* name;
    uint32_t logLevel;
    // What the log holds: the range profiles the client got, the raw frames the port took, or
    // nothing (a level the port does not compute).
    enum { kProfiles, kRawFrames, kNone } holds;
};

void PrintTo(const LogCase& c, std::ostream* os) {
    *os << c.name;
}

class LevelLogTest : public ::testing::TestWithParam<LogCase> {
protected:
    void SetUp() override {
        BoardSim::Settings settings;
        settings.n = RangeBoard::kN;
        settings.nrChn = RangeBoard::kNrChn;
        settings.mult = RangeBoard::kMult;
        m_board = std::make_unique<BoardSim>(settings);
        ASSERT_TRUE(m_board->Start());
        m_registry.GetPortManager().SetAddress("127.0.0.1");
        m_registry.GetPortManager().SetDataPortStart(TestHost::FreeDataPortSeries());
        m_folder = TestPaths::MakeTempDir("korvante-levellog");
        HdfManager& manager = m_registry.GetHdfManager();
        ASSERT_TRUE(manager.SetHdfPath(m_folder));
        manager.SetHdfTime(false);
        manager.SetDPLog(true);
        manager.SetDPLogName(kLevelLogName);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::shared_ptr<SocketDeviceHandler> OpenBoard() {
        return RangeBoard::Open(*m_board, &m_registry);
    }

    RecordingNotifier m_notifier;
    Observer m_registry{&m_notifier};
    std::unique_ptr<BoardSim> m_board;
    std::string m_folder;
};

TEST_P(LevelLogTest, RangeProfilePortLogsTheLevelAskedForWhileTheClientGetsItsBlocks) {
    const LogCase& c = GetParam();
    m_registry.GetHdfManager().SetDPLogLevel(c.logLevel);
    auto device = OpenBoard();
    uint32_t port = 0, cameras = 0, chirps = 0, frameSize = 0;
    ASSERT_EQ(device->OpenPort(2, false, kBlocks, "127.0.0.1", port, cameras, chirps, frameSize),
              "");
    const int data = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(port));
    ASSERT_GE(data, 0);
    std::vector<uint8_t> blocks(static_cast<size_t>(frameSize) * kBlocks);
    for (uint32_t i = 0; i < kBlocks; ++i) {
        ASSERT_TRUE(TestHost::ReadExact(data, blocks.data() + i * frameSize, frameSize)) << i;
    }
    ::close(data);
    // Every thread of the device ends and is joined: the log is complete.
    device->StopAll();
    device->Close();

    const std::string file = m_folder + "/" + kLevelLogName + ".h5";
    if (c.holds == LogCase::kNone) {
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(m_notifier.CallsOf("AddLogError").size(), 0u);
        return;
    }
    const hid_t h5 = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(h5, 0);
    hsize_t dims[2] = {0, 0};
    if (c.holds == LogCase::kProfiles) {
        EXPECT_LE(H5Lexists(h5, "Chn1", H5P_DEFAULT), 0);
        const std::vector<int16_t> rows = ReadRows(h5, "Extension_RangeProfile", dims);
        EXPECT_EQ(dims[0], kBlocks);
        EXPECT_EQ(dims[1], frameSize / 2);
        ASSERT_EQ(rows.size() * 2, blocks.size());
        EXPECT_EQ(0, std::memcmp(rows.data(), blocks.data(), blocks.size()));
    } else {
        // The raw frames the port took, one per block, from the board's counter on.
        const std::vector<int16_t> rows = ReadRows(h5, "Chn1", dims);
        EXPECT_EQ(dims[0], kBlocks * RangeBoard::kMult);
        EXPECT_EQ(dims[1], RangeBoard::kN);
        std::vector<uint8_t> frame(RangeBoard::kN * RangeBoard::kNrChn * RangeBoard::kMult * 2);
        const auto first = static_cast<uint16_t>(rows.empty() ? 0 : rows[0]);
        for (uint32_t f = 0;
             f < kBlocks && rows.size() == kBlocks * RangeBoard::kMult * RangeBoard::kN; ++f) {
            BoardSim::FillFrame(static_cast<uint16_t>(first + f * RangeBoard::kMult), frame.data(),
                                frame.size());
            // Chirp 0 of channel 1 is the first N samples of the frame.
            EXPECT_EQ(0, std::memcmp(rows.data() + f * RangeBoard::kMult * RangeBoard::kN,
                                     frame.data(), RangeBoard::kN * 2))
                << f;
        }
    }
    H5Fclose(h5);
    EXPECT_EQ(m_notifier.CallsOf("AddLogError").size(), 0u);
    bool logged = false;
    for (const auto& call : m_notifier.CallsOf("AddActivity")) {
        logged = logged || call.Arg(2).rfind("Log ", 0) == 0;
    }
    EXPECT_TRUE(logged);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LevelLogTest,
    ::testing::Values(LogCase{"RangeProfileLevel", 2, LogCase::kProfiles},
                      LogCase{"RawLevelThroughTheBuffer", 0, LogCase::kRawFrames},
                      LogCase{"LevelAboveThePorts", 3, LogCase::kNone}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

}  // namespace
