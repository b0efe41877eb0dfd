// Recordings at a computation level, in-process: the device's access object records the network
// board simulator's frames as range profiles, and the stored rows equal what the computation
// gives for the same frames here.
#include <gtest/gtest.h>

#include <hdf5.h>

#include <chrono>
#include <complex>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/SocketDeviceHandler.h"
#include "computation/ConfigurationBase.h"
#include "computation/ExtensionManager.h"
#include "computation/RangeProfile.h"
#include "core/Observer.h"
#include "recording/HdfManager.h"
#include "sim/BoardSim.h"
#include "support/HdfRows.h"
#include "support/RangeBoard.h"
#include "support/RecordingNotifier.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

namespace {

// Used both as the frame limit given to CreateFile and as the number of rows expected in each
// channel's dataset.
constexpr uint32_t kProfileFrames = 25;

class LevelRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        BoardSim::Settings settings;
        settings.n = RangeBoard::kN;
        settings.nrChn = RangeBoard::kNrChn;
        settings.mult = RangeBoard::kMult;
        m_board = std::make_unique<BoardSim>(settings);
        ASSERT_TRUE(m_board->Start());
        m_folder = TestPaths::MakeTempDir("korvante-level");
        ASSERT_TRUE(m_registry.GetHdfManager().SetHdfPath(m_folder));
        // With time stamps off, the test expects the plain name <folder>/profiles.h5.
        m_registry.GetHdfManager().SetHdfTime(false);
    }
    // Runs even after a failed assertion, so the temporary folder is always cleaned up. The
    // error_code overload keeps cleanup from throwing.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::shared_ptr<SocketDeviceHandler> OpenBoard() {
        return RangeBoard::Open(*m_board, &m_registry);
    }

    // Polls every 5 ms and gives up after 20 s, so the caller's ASSERT fails instead of the test
    // hanging.
    static bool WaitUntilFileClosed(SocketDeviceHandler& device) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!device.IsFileClosed()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    RecordingNotifier m_notifier;
    Observer m_registry{&m_notifier};
    std::unique_ptr<BoardSim> m_board;
    std::string m_folder;
};

TEST_F(LevelRecordingTest, RangeProfileRowsEqualTheComputationOfTheSameFrames) {
    // Level 2 makes the recording store range profiles.
    ASSERT_TRUE(m_registry.GetExtensionManager().SetExtensionParam(ExtensionManager::kDataPortKey,
                                                                   2, 0, nullptr));
    auto device = OpenBoard();
    std::string fileName;
    ASSERT_EQ(device->CreateFile("profiles", 0, kProfileFrames, fileName), "");
    EXPECT_EQ(fileName, m_folder + "/profiles.h5");
    ASSERT_TRUE(WaitUntilFileClosed(*device));
    EXPECT_TRUE(m_notifier.WaitForCount("RemoveActivity", 1));

    // The same computation, here, on the frames the board sent (counters 1, 1 + Mult, ...).
    ConfigurationBase settings;
    ASSERT_TRUE(settings.ParseRangeProfileConfig(*device, RangeBoard::kN, RangeBoard::kNrChn,
                                                 RangeBoard::kMult));
    RangeProfile profile;
    profile.SetConfig(settings.GetRangeProfileConfig());
    const uint32_t bytes = profile.Init();
    ASSERT_GT(bytes, 0u);
    // Output is read as int16 values: bytes / 2 of them, split evenly per channel. For example,
    // 512 bytes gives 256 values, or 128 columns for each of 2 channels.
    const uint32_t values = bytes / 2;
    const uint32_t cols = values / RangeBoard::kNrChn;
    // A raw frame holds N × NrChn × Mult samples of two bytes each.
    std::vector<uint8_t> frame(RangeBoard::kN * RangeBoard::kNrChn * RangeBoard::kMult * 2);
    // out is sized in complex<float> units, but only its raw bytes are used; memcpy below copies
    // exactly `bytes` of them into `values` int16 slots.
    std::vector<std::complex<float>> out(bytes / sizeof(std::complex<float>));
    std::vector<std::vector<int16_t>> expected(kProfileFrames);
    for (uint32_t f = 0; f < kProfileFrames; ++f) {
        // The frame counter steps by Mult starting at 1, matching what the board sent for frame f.
        BoardSim::FillFrame(static_cast<uint16_t>(1 + RangeBoard::kMult * f), frame.data(),
                            frame.size());
        ASSERT_TRUE(profile.Compute(reinterpret_cast<const int16_t*>(frame.data()), out.data()));
        expected[f].resize(values);
        std::memcpy(expected[f].data(), out.data(), bytes);
    }

    const hid_t file = H5Fopen(fileName.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    // H5Lexists returns 0 when the link is absent and a negative value on error, so <= 0 accepts
    // both.
    EXPECT_LE(H5Lexists(file, "Chn1", H5P_DEFAULT), 0) << "a level recording holds no raw data";
    EXPECT_LE(H5Lexists(file, "ChnTime", H5P_DEFAULT), 0);
    // Each channel has its own dataset, Extension_RangeProfile1 to NrChn, with one row per frame.
    for (uint32_t c = 0; c < RangeBoard::kNrChn; ++c) {
        hsize_t dims[2] = {0, 0};
        const std::vector<int16_t> rows =
            ReadRows(file, "Extension_RangeProfile" + std::to_string(c + 1), dims);
        ASSERT_EQ(dims[0], kProfileFrames) << "channel " << c;
        ASSERT_EQ(dims[1], cols) << "channel " << c;
        for (uint32_t f = 0; f < kProfileFrames; ++f) {
            // Row f of channel c is compared with the c-th block of cols values in expected[f],
            // because the computation lays out its output channel after channel.
            EXPECT_EQ(0, std::memcmp(rows.data() + f * cols, expected[f].data() + c * cols,
                                     cols * sizeof(int16_t)))
                << "frame " << f << " channel " << c;
        }
    }
    H5Fclose(file);
}

TEST_F(LevelRecordingTest, LevelAboveFiveIsRefusedBeforeAnyBufferExists) {
    ASSERT_TRUE(m_registry.GetExtensionManager().SetExtensionParam(ExtensionManager::kDataPortKey,
                                                                   7, 0, nullptr));
    auto device = OpenBoard();
    std::string fileName;
    EXPECT_EQ(device->CreateFile("never", 0, 0, fileName),
              "File creation failed. Invalid computation level given.");
    EXPECT_TRUE(fileName.empty());
    // The refusal comes before any buffer is made: none is left behind and no file is written to
    // the folder.
    EXPECT_TRUE(device->GetBufferHandler().expired());
    EXPECT_TRUE(std::filesystem::is_empty(m_folder));
}

}  // namespace
