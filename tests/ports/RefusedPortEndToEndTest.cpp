// A refused port request leaves what it did not start alone: the real server (korvante-testhost)
// on the fake USB bus records the data logger while the recording's session, and then a second
// session on the same logger, ask for ports the device cannot give. Each request is refused with
// its reason, and the recording goes on growing and answers running until it is closed.
#include <gtest/gtest.h>

#include <hdf5.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/CommandCodes.h"
#include "support/Loopback.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

namespace {

using TestHost::Bytes;
using TestHost::Words;
using WireBytes::Word;

constexpr uint32_t kLoggerN = 256;
// A frame stamped this long after a refusal shows the recording went on past it: a stop the
// refusal caused would have shown by then.
constexpr auto kSettle = std::chrono::milliseconds(150);

// The timestamp of the last frame of a closed recording; 0 when there is none.
uint64_t LastFrameTime(const std::string& file) {
    uint64_t time = 0;
    const hid_t recording = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (recording < 0) {
        return time;
    }
    const hid_t set = H5Dopen2(recording, "ChnTime", H5P_DEFAULT);
    if (set >= 0) {
        const hid_t space = H5Dget_space(set);
        hsize_t frames = 0;
        if (H5Sget_simple_extent_dims(space, &frames, nullptr) == 1 && frames > 0) {
            const hsize_t last = frames - 1;
            const hsize_t one = 1;
            const hid_t memory = H5Screate_simple(1, &one, nullptr);
            if (H5Sselect_hyperslab(space, H5S_SELECT_SET, &last, nullptr, &one, nullptr) < 0 ||
                H5Dread(set, H5T_NATIVE_UINT64, memory, space, H5P_DEFAULT, &time) < 0) {
                time = 0;
            }
            H5Sclose(memory);
        }
        H5Sclose(space);
        H5Dclose(set);
    }
    H5Fclose(recording);
    return time;
}

struct Refusal {
    const char* name;
    bool secondSession;
    uint16_t code;
    Bytes payload;
    std::string error;
};

const char* const kRawRefused = "DataPort couldn't be opened. Creation of Raw Data Port failed.";

std::string LevelRefused(const std::string& kind) {
    return kind + " Port couldn't be opened. Buffer creation failed.";
}

class RefusedPortEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = TestPaths::MakeTempDir("korvante-refused");
        m_host.SetEnvironment({"LD_PRELOAD=" + TestPaths::FakeUsbPreload(),
                               "KORVANTE_FAKEUSB_BUS=logger cypress=0x020103 fpga=0x010002"});
        ASSERT_TRUE(m_host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries()))
            << m_host.Output();
        m_started = true;
        for (TestHost::Client* client : {&m_recorder, &m_other}) {
            ASSERT_TRUE(client->Connect(m_host.GetListenPort()));
            OpenLogger(*client);
        }
    }
    void TearDown() override {
        m_recorder.Close();
        m_other.Close();
        if (m_started) {
            EXPECT_EQ(m_host.Stop(), 0) << m_host.Output();
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    void OpenLogger(TestHost::Client& client) {
        const Bytes open = client.Command(ServerCommand::kOpenByType, Words({0, 0}));
        // Open, with or without the remark on the bus speed.
        ASSERT_TRUE(open == TestHost::OkReply() ||
                    open == TestHost::TextReply("Device not recognized as SuperSpeed."));
        for (const auto& [name, value] :
             {std::pair<const char*, uint32_t>{"N", kLoggerN}, {"NrChn", 1}}) {
            ASSERT_EQ(
                client.Command(ServerCommand::kSetConfig,
                               WireBytes::ConfigPayload(ConfigWireType::kInt, name, Word(value))),
                TestHost::OkReply());
        }
        ASSERT_EQ(client.Command(ServerCommand::kSetMult, Word(1)), TestHost::OkReply());
    }

    // 0x6145: kind 0, the name, no packet count, no frame limit.
    std::string StartRecording(const std::string& name) {
        Bytes path(m_folder.begin(), m_folder.end());
        path.resize((path.size() + 3) / 4 * 4, ' ');
        EXPECT_EQ(m_recorder.Command(ServerCommand::kSetHdfPath, path), TestHost::OkReply());
        EXPECT_EQ(m_recorder.Command(ServerCommand::kSetHdfTime, Word(0)), TestHost::OkReply());
        Bytes create = Words({0, static_cast<uint32_t>(name.size())});
        create.insert(create.end(), name.begin(), name.end());
        create = WireBytes::Concat(create, Words({0, 0}));
        create.resize((create.size() + 3) / 4 * 4, 0);
        const std::string file = m_folder + "/" + name + ".h5";
        EXPECT_EQ(m_recorder.Command(CurrentDeviceCommand::kCreateFile, create),
                  TestHost::TextReply(file));
        return file;
    }

    std::string m_folder;
    TestHost::Host m_host;
    TestHost::Client m_recorder;
    TestHost::Client m_other;
    bool m_started = false;
};

TEST_F(RefusedPortEndToEnd, RecordingGoesOnThroughEveryRefusedPortRequest) {
    const std::string file = StartRecording("kept");
    ASSERT_TRUE(TestHost::WaitForRecordedRows(file, "ChnTime", 1));
    ASSERT_EQ(m_recorder.Command(CurrentDeviceCommand::kQueryFile), TestHost::ValueReply(1));

    const Refusal refusals[] = {
        {"RawPort", false, PortCommand::kOpenDataPort, Words({0, 16, 1, 0, 0}), kRawRefused},
        {"RawKind", false, CurrentDeviceCommand::kOpenPort, Words({0, 0}), kRawRefused},
        {"RangeProfile", false, CurrentDeviceCommand::kOpenPort, Words({2, 0}),
         LevelRefused("Range Profile")},
        {"RangeDoppler", false, CurrentDeviceCommand::kOpenPort, Words({3, 0}),
         LevelRefused("Range Doppler")},
        {"DetectionList", false, CurrentDeviceCommand::kOpenPort, Words({4, 0}),
         LevelRefused("Detection List")},
        {"TargetTracker", false, CurrentDeviceCommand::kOpenPort, Words({5, 0}),
         LevelRefused("Target Tracker")},
        {"SecondSession", true, PortCommand::kOpenDataPort, Words({0, 16, 1, 0, 0}), kRawRefused},
    };
    uint64_t lastRefusal = 0;
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        TestHost::Client& client = refusal.secondSession ? m_other : m_recorder;
        EXPECT_EQ(client.Command(refusal.code, refusal.payload),
                  TestHost::ErrorReply(refusal.error));
        lastRefusal = TestHost::NowMs();
        EXPECT_EQ(m_recorder.Command(CurrentDeviceCommand::kQueryFile), TestHost::ValueReply(1));
    }
    // A stop any refusal caused ends the recording for good: frames well after the last one
    // reach the file.
    const uint64_t settled = lastRefusal + static_cast<uint64_t>(kSettle.count());
    EXPECT_TRUE(TestHost::WaitForRecordedRows(file, "ChnTime", 1, settled));
    EXPECT_EQ(m_recorder.Command(CurrentDeviceCommand::kQueryFile), TestHost::ValueReply(1));

    EXPECT_EQ(m_recorder.Command(CurrentDeviceCommand::kCloseFile), TestHost::OkReply());
    const uint64_t closed = TestHost::NowMs();
    const uint64_t last = LastFrameTime(file);
    // Frames kept coming in after the last refusal, up to the close.
    EXPECT_GT(last, settled);
    EXPECT_LE(last, closed);
}

}  // namespace
