// Recordings made from port streams, as a client walks them: the real server
// (korvante-testhost) with the network board simulator and the test extension program. A raw
// data port logged into a file while its client reads it, a log that cannot be made, and a
// recording of what the extension process computes; h5py reads the files back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/CommandCodes.h"
#include "sim/BoardSim.h"
#include "sim/ExtensionSim.h"
#include "support/Loopback.h"
#include "support/SharedConstants.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

namespace {

using TestHost::Bytes;
using TestHost::WordAt;
using TestHost::Words;
using WireBytes::Word;

const char* const kPortLogName = "portlog";

std::string JsonList(const std::vector<uint64_t>& values) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        text += (i ? ", " : "") + std::to_string(values[i]);
    }
    return text + "]";
}

class FileSinkEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = TestPaths::MakeTempDir("korvante-sink");
        m_extensions = TestPaths::MakeTempDir("korvante-sinkext");
        // The host is started with --extensions pointing at this folder, which holds a link to the
        // test extension program and a placeholder normal.so that UseExtension later selects by
        // name.
        std::filesystem::create_symlink(TestPaths::BinPath("korvante-extension"),
                                        m_extensions + "/KorvanteExtension");
        std::ofstream(m_extensions + "/normal.so") << "normal";
        BoardSim::Settings settings;
        settings.n = SmallScene::kN;
        settings.nrChn = SmallScene::kNrChn;
        settings.mult = SmallScene::kMult;
        // Paced: a recording closed while it runs stays small however long the wait for its
        // first rows took.
        settings.frameRate = 1000.0;
        m_board = std::make_unique<BoardSim>(settings);
        // A fatal ASSERT here only leaves SetUp; gtest then skips the test body but still runs
        // TearDown, so m_started is set only once the host has really started and TearDown stops
        // nothing that never ran.
        ASSERT_TRUE(m_board->Start());
        ASSERT_TRUE(m_host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries(),
                                 {"--extensions", m_extensions}));
        m_started = true;
        ASSERT_TRUE(m_client.Connect(m_host.GetListenPort()));
        Bytes path(m_folder.begin(), m_folder.end());
        // Pads the path with spaces so the payload is a whole number of 32-bit words; e.g. a
        // 22-byte folder path grows to 24 bytes.
        path.resize((path.size() + 3) / 4 * 4, ' ');
        ASSERT_EQ(m_client.Command(ServerCommand::kSetHdfPath, path), TestHost::OkReply());
        ASSERT_EQ(m_client.Command(ServerCommand::kSetHdfTime, Word(0)), TestHost::OkReply());
        const Bytes open =
            TestHost::OpenBoardPayload(m_board->GetCommandPort(), m_board->GetDataPort());
        ASSERT_EQ(m_client.Command(ServerCommand::kOpenByType, open), TestHost::OkReply());
        SetInt("N", SmallScene::kN);
        SetInt("NrChn", SmallScene::kNrChn);
        // The raw-log test reads the last 8 bytes of every frame as its timestamp, which only
        // holds because of this setting.
        ASSERT_EQ(m_client.Command(PortCommand::kSetAppendTimestamp, Word(1)), TestHost::OkReply());
    }

    void TearDown() override {
        // m_data is the data-port socket opened by ReadFrames; -1 means no test opened one.
        if (m_data >= 0) {
            ::close(m_data);
        }
        m_client.Close();
        if (m_started) {
            EXPECT_EQ(m_host.Stop(), 0) << m_host.Output();
        }
        // Errors are swallowed so a folder that is already gone does not fail cleanup.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        std::filesystem::remove_all(m_extensions, ignored);
    }

    // A failed ASSERT in this void helper only returns from the helper, so the caller carries on
    // unless it checks for a fatal failure itself.
    void SetInt(const std::string& name, uint32_t value) {
        ASSERT_EQ(
            m_client.Command(ServerCommand::kSetConfig,
                             WireBytes::ConfigPayload(ConfigWireType::kInt, name, Word(value))),
            TestHost::OkReply());
    }

    // 0x610F: logging on, the log name, the level.
    void LogDataPort(uint32_t level) {
        // Word 1 switches logging on, then comes the name as PutName encodes it, then the level
        // word; every test here passes level 0.
        Bytes payload = Word(1);
        WireBytes::PutName(payload, kPortLogName);
        WireBytes::PutWord(payload, level);
        ASSERT_EQ(m_client.Command(ServerCommand::kSetDataPortLog, payload), TestHost::OkReply());
    }

    // 0x6130 on device 0; the port number, or 0.
    uint32_t OpenPort(uint32_t packets) {
        const Bytes reply = m_client.Command(PortCommand::kOpenDataPort,
                                             Words({0, 64, SmallScene::kMult, packets, 0}));
        // A successful open is a 20-byte reply whose first byte is 4, with the port number in the
        // word at offset 4; any other reply, such as an error text, gives 0, which the tests treat
        // as refused.
        return reply.size() == 20 && reply[0] == 4 ? WordAt(reply, 4) : 0;
    }

    // Connects to the port and reads up to count frames of kFrameBytes each, with each read
    // bounded by kServerMs. It stops early on a failed connect, a short read or a timeout, so
    // callers compare the returned size with what they asked for. The socket stays in m_data for
    // TearDown to close.
    std::vector<Bytes> ReadFrames(uint32_t port, size_t count) {
        m_data = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(port));
        std::vector<Bytes> frames;
        for (size_t i = 0; m_data >= 0 && i < count; ++i) {
            Bytes frame(SmallScene::kFrameBytes);
            if (!TestHost::ReadExact(m_data, frame.data(), frame.size(), WaitBound::kServerMs)) {
                break;
            }
            frames.push_back(std::move(frame));
        }
        return frames;
    }

    bool WaitUntilFinished(uint16_t code, const Bytes& payload) {
        return m_client.WaitUntilFinished(code, payload, WaitBound::kServerMs);
    }

    // For example, folder "/tmp/k" and name "portlog" give "/tmp/k/portlog.h5".
    std::string FileOf(const std::string& name) const { return m_folder + "/" + name + ".h5"; }

    std::string RunPython(const std::string& arguments, bool* passed) {
        // status starts at -1, so the run counts as passed only if RunCapture stores an exit
        // status of 0; stderr is merged into the output so a failure message shows both streams.
        int status = -1;
        const std::string output =
            TestPaths::RunCapture(TestPaths::Python() + " " + arguments + " 2>&1", &status);
        *passed = status == 0;
        return output;
    }

    std::string m_folder;
    std::string m_extensions;
    std::unique_ptr<BoardSim> m_board;
    TestHost::Host m_host;
    TestHost::Client m_client;
    int m_data = -1;
    bool m_started = false;
};

TEST_F(FileSinkEndToEnd, RawPortLog_HoldsEveryFrameTheClientGotWithTheSameTimestamps) {
    LogDataPort(0);
    constexpr size_t kFrames = 50;
    const uint32_t port = OpenPort(kFrames);
    ASSERT_NE(port, 0u) << m_host.Output();
    const std::vector<Bytes> frames = ReadFrames(port, kFrames);
    ASSERT_EQ(frames.size(), kFrames);
    std::vector<uint64_t> stamps;
    for (const Bytes& frame : frames) {
        // With timestamps appended, each frame ends in an 8-byte little-endian stamp.
        stamps.push_back(WireBytes::LittleEndian64(frame.data() + frame.size() - 8));
    }
    // The first two bytes of the first frame, read as a little-endian 16-bit counter, tell the
    // checker where the board pattern began; e.g. bytes 0x34 0x12 give 4660.
    const uint32_t firstCounter = frames[0][0] | frames[0][1] << 8;
    // The port was opened for 50 packets, so the test waits for the query to report it finished
    // before closing it.
    ASSERT_TRUE(WaitUntilFinished(PortCommand::kQueryDataPort, Word(0)));
    // Closing the port waits for its log: the file is complete once the reply is there.
    EXPECT_EQ(m_client.Command(PortCommand::kCloseDataPort, Word(0)), TestHost::OkReply());
    EXPECT_TRUE(m_host.WaitForOutput("Log to \"portlog.h5\"")) << m_host.Output();
    EXPECT_TRUE(m_host.WaitForOutput("Log-File portlog.h5")) << m_host.Output();

    const std::string file = FileOf(kPortLogName);
    std::ostringstream json;
    // Expected contents for check_recording.py: the frame shape, the frame count, the board
    // pattern starting at firstCounter, and the client's own stamps. The same list is given as
    // both stamps and stampTail, so the file's timestamps must match exactly what the client
    // received.
    json << "{\"n\": " << SmallScene::kN << ", \"nrChn\": " << SmallScene::kNrChn
         << ", \"mult\": " << SmallScene::kMult << ", \"frames\": " << kFrames
         << ", \"pattern\": \"board\", \"firstCounter\": " << firstCounter
         << ", \"raw\": true, \"standard\": true, \"measurementStart\": true, "
         << "\"anyProperties\": true, \"properties\": [], \"fileName\": \"" << file
         << "\", \"stamps\": " << JsonList(stamps) << ", \"stampTail\": " << JsonList(stamps)
         << "}";
    bool passed = false;
    const std::string output =
        TestPaths::CheckRecording("check_recording.py", file, json.str(), &passed);
    EXPECT_TRUE(passed) << output;
}

TEST_F(FileSinkEndToEnd, LogThatCannotBeMade_LeavesThePortStreamingAndSaysSo) {
    LogDataPort(0);
    // A folder where the log file would go: it can be neither replaced nor written.
    const std::string blocker = FileOf(kPortLogName);
    std::filesystem::create_directory(blocker);
    // The file inside keeps the directory non-empty; the last two checks confirm the server left
    // both the directory and its file in place.
    std::ofstream(blocker + "/keep") << "keep";
    constexpr size_t kFrames = 20;
    const uint32_t port = OpenPort(kFrames);
    ASSERT_NE(port, 0u) << m_host.Output();
    EXPECT_EQ(ReadFrames(port, kFrames).size(), kFrames);
    EXPECT_TRUE(WaitUntilFinished(PortCommand::kQueryDataPort, Word(0)));
    // The whole tab-separated line, including its newline, must appear in the host output.
    EXPECT_TRUE(m_host.WaitForOutput("AddLogError\tLogfile couldn't be created.\n"))
        << m_host.Output();
    EXPECT_EQ(m_client.Command(PortCommand::kCloseDataPort, Word(0)), TestHost::OkReply());
    EXPECT_TRUE(std::filesystem::is_directory(blocker));
    EXPECT_TRUE(std::filesystem::exists(blocker + "/keep"));
}

TEST_F(FileSinkEndToEnd, LibraryLevelNoStageServesIsRefusedAndNothingIsLeftWaiting) {
    LogDataPort(0);
    const auto selectLevel = [this](int32_t selection) {
        // 0x6160 for the data-port library: key -1, no name, the selection, no parameters.
        return m_client.Command(
            ExtensionCommand::kConfigExtension,
            Words({static_cast<uint32_t>(-1), 0, static_cast<uint32_t>(selection), 0}));
    };
    // Each refused level is tried twice, which shows that a refused open leaves nothing behind to
    // change the second answer; a close after a refused open still answers OK.
    for (const int32_t selection : {6, 7, -1}) {
        SCOPED_TRACE(selection);
        ASSERT_EQ(selectLevel(selection), TestHost::OkReply());
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(m_client.Command(PortCommand::kOpenDataPort,
                                       Words({0, 16, SmallScene::kMult, 5, 0})),
                      TestHost::ErrorReply(
                          "DataPort couldn't be opened. Invalid computation level given."));
            EXPECT_EQ(m_client.Command(PortCommand::kCloseDataPort, Word(0)), TestHost::OkReply());
        }
    }
    // Nothing of the refusals holds the device: a logged raw port opens, streams and closes.
    ASSERT_EQ(selectLevel(0), TestHost::OkReply());
    const uint32_t port = OpenPort(5);
    ASSERT_NE(port, 0u) << m_host.Output();
    EXPECT_EQ(ReadFrames(port, 5).size(), 5u);
    EXPECT_EQ(m_client.Command(PortCommand::kCloseDataPort, Word(0)), TestHost::OkReply());
    // Logging was switched on at the start, so the raw port that finally opened has written the
    // log file.
    EXPECT_TRUE(std::filesystem::exists(FileOf(kPortLogName)));
    // And the server ends when asked.
    m_client.Close();
    // The client is closed and m_started cleared first, so the host is stopped here under an
    // explicit bound and TearDown does not stop it a second time.
    m_started = false;
    EXPECT_EQ(m_host.Stop(WaitBound::kServerMs), 0) << m_host.Output();
}

TEST_F(FileSinkEndToEnd, ShortLibraryChainOpensEveryStageBeforeItsRawPortEnds) {
    // Five frames end the chain's raw port at once; that end must not stop the stages the open
    // is still starting.
    LogDataPort(0);
    const Bytes selected = m_client.Command(ExtensionCommand::kConfigExtension,
                                            Words({static_cast<uint32_t>(-1), 0, 3, 0}));
    // Any reply other than the invalid-command error counts as accepted; its content is not
    // checked.
    ASSERT_FALSE(selected.empty());
    ASSERT_NE(selected, TestHost::ErrorReply("Invalid Command given."));
    // Six rounds of 5-packet opens each give the port's early end a chance to race the stages that
    // are still starting; a 20-byte reply means the open succeeded.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const Bytes reply =
            m_client.Command(PortCommand::kOpenDataPort, Words({0, 16, SmallScene::kMult, 5, 0}));
        // Error replies carry a message, so the reply is printed as text on failure.
        ASSERT_EQ(reply.size(), 20u) << std::string(reply.begin(), reply.end()) << m_host.Output();
        EXPECT_EQ(m_client.Command(PortCommand::kCloseDataPort, Word(0)), TestHost::OkReply());
    }
    // Output containing "not opened" would mean a stage was cut off by the raw port's end.
    EXPECT_EQ(m_host.Output().find("not opened"), std::string::npos) << m_host.Output();
}

class ExtensionRecording : public FileSinkEndToEnd {
protected:
    void UseExtension() {
        // One radar frame is one frame of the extension.
        ASSERT_EQ(m_client.Command(ServerCommand::kSetMult, Word(1)), TestHost::OkReply());
        // Word 0, the name "normal.so" and two zero words select the placeholder library that
        // SetUp placed in the extension folder.
        Bytes payload = Word(0);
        WireBytes::PutName(payload, "normal.so");
        payload = WireBytes::Concat(payload, Words({0, 0}));
        ASSERT_EQ(m_client.Command(ExtensionCommand::kConfigExtension, payload),
                  TestHost::OkReply());
    }

    // 0x6145 with kind 1: name, packets, frame limit.
    Bytes CreateExtensionFile(const std::string& name) {
        // Here the name is written as a length word followed by its raw bytes, then two zero words
        // for packets and frame limit. The whole payload is zero-padded to whole words; e.g.
        // "extrec" gives 4+4+6+8 = 22 bytes, padded to 24.
        Bytes payload = Word(1);
        WireBytes::PutWord(payload, static_cast<uint32_t>(name.size()));
        payload.insert(payload.end(), name.begin(), name.end());
        payload = WireBytes::Concat(payload, Words({0, 0}));
        payload.resize((payload.size() + 3) / 4 * 4, 0);
        return m_client.Command(CurrentDeviceCommand::kCreateFile, payload);
    }
};

TEST_F(ExtensionRecording, RecordsEveryExtensionBlockAndCloseAnswersWithTheFileComplete) {
    UseExtension();
    ASSERT_EQ(CreateExtensionFile("extrec"), TestHost::TextReply(FileOf("extrec")))
        << m_host.Output();
    // The query answers the value 1 while the recording runs.
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kQueryFile), TestHost::ValueReply(1));
    // The port serves the recording, not a client: closing it leaves the recording running.
    EXPECT_EQ(m_client.Command(PortCommand::kCloseDataPort, Word(0)), TestHost::OkReply());
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kQueryFile), TestHost::ValueReply(1));
    // Waits up to kServerMs for rows in the Extension_Extension dataset, so the file is closed
    // only after the extension has written data.
    EXPECT_TRUE(TestHost::WaitForRecordedRows(FileOf("extrec"), "Extension_Extension", 1, 0,
                                              WaitBound::kServerMs));
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kCloseFile), TestHost::OkReply());
    // The file is complete now; the query answers finished once the device's buffer is gone too.
    EXPECT_TRUE(WaitUntilFinished(CurrentDeviceCommand::kQueryFile, {}));
    EXPECT_TRUE(m_host.WaitForOutput("Write Extension to \"extrec.h5\"")) << m_host.Output();
    EXPECT_TRUE(m_host.WaitForOutput("Create File extrec.h5")) << m_host.Output();
    bool passed = false;
    // The script gets the file path in single quotes and the per-channel size that ExtensionSim
    // derives from N and NrChn.
    const std::string output = RunPython(
        TestPaths::SourcePath("tests/ports/check_extension_recording.py") + " '" +
            FileOf("extrec") + "' " +
            std::to_string(ExtensionSim::ChannelSize(SmallScene::kN, SmallScene::kNrChn)) + " 1",
        &passed);
    EXPECT_TRUE(passed) << output;
    // Nothing of the recording holds the device: a plain port opens again.
    EXPECT_NE(OpenPort(1), 0u);
    EXPECT_EQ(m_client.Command(PortCommand::kCloseDataPort, Word(0)), TestHost::OkReply());
}

// One refusal case: the name used for the test name, whether an extension is configured first, the
// recording name to ask for, and the exact error reply expected.
struct ExtensionRefusal {
    const char* name;
    bool configured;
    std::string recording;
    std::string error;
};

// gtest prints a parameter with this function, so failure messages show the case name instead of
// raw bytes.
void PrintTo(const ExtensionRefusal& c, std::ostream* os) {
    *os << c.name;
}

class ExtensionRecordingRefusals : public ExtensionRecording,
                                   public ::testing::WithParamInterface<ExtensionRefusal> {};

TEST_P(ExtensionRecordingRefusals, AnswerTheErrorCreateNothingAndLeaveTheDeviceFree) {
    const ExtensionRefusal& c = GetParam();
    if (c.configured) {
        UseExtension();
    }
    EXPECT_EQ(CreateExtensionFile(c.recording), TestHost::ErrorReply(c.error));
    // After a refusal, the file query answers a plain OK instead of a value, so no recording is
    // running.
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kQueryFile), TestHost::OkReply());
    // The HDF folder must still be empty: no partial file may be left behind.
    EXPECT_TRUE(std::filesystem::is_empty(m_folder));
    // A raw port still opens, so the refusal does not hold the device.
    EXPECT_NE(OpenPort(1), 0u) << m_host.Output();
    EXPECT_EQ(m_client.Command(PortCommand::kCloseDataPort, Word(0)), TestHost::OkReply());
}

// The two cases are no extension configured, and a name that climbs out of the folder with "../";
// the lambda names each instance after param.name.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ExtensionRecordingRefusals,
    ::testing::Values(ExtensionRefusal{"NoExtension", false, "noext",
                                       "File couldn't be created. Extension error."},
                      ExtensionRefusal{"NameOutsideTheFolder", true, "../outside",
                                       "File creation failed. Invalid recording name given."}),
    [](const ::testing::TestParamInfo<ExtensionRefusal>& info) { return info.param.name; });

}  // namespace
