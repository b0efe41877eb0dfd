// Extension ports as a client walks them: the real server (korvante-testhost) with the test
// extension program installed as "KorvanteExtension" in its extensions folder, and the network
// board simulator. The client opens the board, opens an extension port, reads what the extension
// process serves and closes the port; afterwards no extension process (not even a zombie), no
// shared memory and no semaphore of the server is left.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/CommandCodes.h"
#include "sim/BoardSim.h"
#include "sim/ExtensionSim.h"
#include "support/ExtensionProcesses.h"
#include "support/Loopback.h"
#include "support/PatternCamera.h"
#include "support/SharedConstants.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

namespace {

using ExtensionProcesses::ChildrenOf;
using ExtensionProcesses::ExtensionPayload;
using TestHost::Bytes;
using TestHost::ParsePortReply;
using TestHost::PortReply;
using TestHost::WordAt;
using TestHost::Words;
using WireBytes::Word;

const char* const kPortScenarios[] = {"normal",    "status4", "silent",     "short",
                                      "wrongkind", "crash",   "smallmemory"};

class ExtensionPortEndToEnd : public ::testing::Test {
protected:
    // Further korvante-testhost arguments of a test.
    virtual std::vector<std::string> ExtraHostArguments() const { return {}; }

    void SetUp() override {
        m_extensions = TestPaths::MakeTempDir("korvante-extport");
        std::filesystem::create_symlink(TestPaths::BinPath("korvante-extension"),
                                        m_extensions + "/KorvanteExtension");
        for (const char* scenario : kPortScenarios) {
            std::ofstream(m_extensions + "/" + scenario + ".so") << scenario;
        }
        // A pattern camera as USB camera 0; its images are written by the test that uses it.
        PatternCamera::WriteVideoClass(m_extensions + "/class", {"Pattern"});
        BoardSim::Settings settings;
        settings.n = SmallScene::kN;
        settings.nrChn = SmallScene::kNrChn;
        settings.mult = 1;  // one raw frame is one frame of the extension
        m_board = std::make_unique<BoardSim>(settings);
        ASSERT_TRUE(m_board->Start());
        std::vector<std::string> arguments = {"--extensions",  m_extensions,
                                              "--video-class", m_extensions + "/class",
                                              "--video-frames", m_extensions + "/frames"};
        const std::vector<std::string> extra = ExtraHostArguments();
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ASSERT_TRUE(m_host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries(), arguments));
        m_started = true;
        ASSERT_TRUE(m_client.Connect(m_host.GetListenPort()));
        const Bytes open =
            TestHost::OpenBoardPayload(m_board->GetCommandPort(), m_board->GetDataPort());
        ASSERT_EQ(m_client.Command(ServerCommand::kOpenByType, open), TestHost::OkReply());
        ASSERT_EQ(m_client.Command(
                      ServerCommand::kSetConfig,
                      WireBytes::ConfigPayload(ConfigWireType::kInt, "N", Word(SmallScene::kN))),
                  TestHost::OkReply());
        ASSERT_EQ(m_client.Command(ServerCommand::kSetConfig,
                                   WireBytes::ConfigPayload(ConfigWireType::kInt, "NrChn",
                                                            Word(SmallScene::kNrChn))),
                  TestHost::OkReply());
    }

    void TearDown() override {
        m_client.Close();
        if (m_started) {
            EXPECT_EQ(m_host.Stop(), 0) << m_host.Output();
        }
        std::filesystem::remove_all(m_extensions);
    }

    void UseExtension(const std::string& scenario) {
        ASSERT_EQ(m_client.Command(ExtensionCommand::kConfigExtension,
                                   ExtensionPayload(0, scenario + ".so", 0)),
                  TestHost::OkReply());
    }

    // 0x6133 on device 0: buffer size, Mult 1, packets, selection 0.
    PortReply OpenExtensionPort(uint32_t packets = 0) {
        return ParsePortReply(
            m_client.Command(PortCommand::kOpenExtensionPort, Words({0, 64, 1, packets, 0})));
    }

    // The extension process listens before it describes itself, so the port takes a client as
    // soon as the server has answered.
    int ConnectTo(uint32_t port, const std::string& from = "127.0.0.1") {
        return TestHost::ConnectFrom(from, static_cast<int>(port));
    }

    bool WaitUntilPortFinished() {
        return m_client.WaitUntilFinished(PortCommand::kQueryExtensionPort, Word(0),
                                          WaitBound::kServerMs);
    }

    // Nothing of an extension is left: no child process of the server, no shared names.
    void ExpectNothingLeft() {
        EXPECT_EQ(ExtensionProcesses::WaitUntilNothingLeft(m_host.GetPid(), WaitBound::kServerMs),
                  "");
    }

    // A plain raw port opens and closes again: nothing of the extension holds the device.
    void ExpectPlainPortOpens() {
        const PortReply plain =
            ParsePortReply(m_client.Command(PortCommand::kOpenDataPort, Words({0, 64, 1, 0, 0})));
        EXPECT_TRUE(plain.ok) << plain.error;
        EXPECT_EQ(m_client.Command(PortCommand::kCloseDataPort, Word(0)), TestHost::OkReply());
    }

    std::string m_extensions;
    std::unique_ptr<BoardSim> m_board;
    TestHost::Host m_host;
    TestHost::Client m_client;
    bool m_started = false;
};

TEST_F(ExtensionPortEndToEnd, MainRoad_FramesThroughTheExtensionThenCloseLeavesNothing) {
    UseExtension("normal");
    const PortReply reply = OpenExtensionPort();
    ASSERT_TRUE(reply.ok) << reply.error << m_host.Output();
    // The extension's own port is the first of the data series; the raw port it reads is an
    // internal one. Its description gives Mult and the channel size in 16-bit words.
    EXPECT_EQ(reply.port, static_cast<uint32_t>(m_host.GetDataPortStart()));
    EXPECT_EQ(reply.mult, ExtensionSim::kMult);
    EXPECT_EQ(reply.frameSize, ExtensionSim::ChannelSize(SmallScene::kN, SmallScene::kNrChn));
    EXPECT_EQ(reply.videoCount, 0u);
    EXPECT_TRUE(m_host.WaitForOutput("AddLogHighlight\tOpen Extension Port.\n"));
    EXPECT_TRUE(m_host.WaitForOutput(
        "\tExtension\t127.0.0.1:" + std::to_string(m_host.GetDataPortStart()) + "\n"))
        << m_host.Output();
    EXPECT_EQ(m_client.Command(PortCommand::kQueryExtensionPort, Word(0)), TestHost::ValueReply(1));

    const int data = ConnectTo(reply.port);
    ASSERT_GE(data, 0);
    const size_t frameBytes = ExtensionSim::FrameBytes(SmallScene::kN, SmallScene::kNrChn);
    uint32_t previousCounter = 0;
    uint16_t previousBoardCounter = 0;
    for (int i = 0; i < 20; ++i) {
        Bytes block(ExtensionSim::kHeaderBytes + frameBytes);
        ASSERT_TRUE(TestHost::ReadExact(data, block.data(), block.size(), WaitBound::kServerMs))
            << i;
        // Each block carries one raw frame of the board, whole and unchanged.
        const Bytes frame(block.begin() + ExtensionSim::kHeaderBytes, block.end());
        const auto boardCounter = static_cast<uint16_t>(frame[0] | frame[1] << 8);
        Bytes expected(frameBytes);
        BoardSim::FillFrame(boardCounter, expected.data(), expected.size());
        EXPECT_EQ(frame, expected) << i;
        EXPECT_EQ(block, ExtensionSim::Block(WordAt(block, 0), 0, frame)) << i;
        if (i > 0) {
            EXPECT_EQ(WordAt(block, 0), previousCounter + 1);
            EXPECT_EQ(boardCounter, static_cast<uint16_t>(previousBoardCounter + 1));
        }
        previousCounter = WordAt(block, 0);
        previousBoardCounter = boardCounter;
    }

    EXPECT_EQ(m_client.Command(PortCommand::kCloseExtensionPort, Word(0)), TestHost::OkReply());
    EXPECT_TRUE(m_host.WaitForOutput("AddLogHighlight\tClose Extension Port.\n"));
    EXPECT_TRUE(WaitUntilPortFinished());
    EXPECT_TRUE(TestHost::WaitForClose(data, WaitBound::kServerMs));
    ::close(data);
    ExpectNothingLeft();
    ExpectPlainPortOpens();
}

// The client's close ends the process's input before it ends the process, and the process ends
// with its input (exit code 0): that end belongs to the close and is no failure. Whether the
// server sees the end before the close stops the process is a race, hence many closes.
TEST_F(ExtensionPortEndToEnd, ClosingThePortIsNoUnexpectedEndOfTheExtension) {
    constexpr int kCloses = 40;
    UseExtension("normal");
    Bytes block(ExtensionSim::kHeaderBytes +
                ExtensionSim::FrameBytes(SmallScene::kN, SmallScene::kNrChn));
    for (int i = 0; i < kCloses; ++i) {
        const PortReply reply = OpenExtensionPort();
        ASSERT_TRUE(reply.ok) << "open " << i << ": " << reply.error << m_host.Output();
        const int data = ConnectTo(reply.port);
        ASSERT_GE(data, 0) << "open " << i;
        EXPECT_TRUE(TestHost::ReadExact(data, block.data(), block.size(), WaitBound::kServerMs))
            << i;
        ASSERT_EQ(m_client.Command(PortCommand::kCloseExtensionPort, Word(0)),
                  TestHost::OkReply());
        ASSERT_TRUE(WaitUntilPortFinished()) << "close " << i;
        ::close(data);
    }
    ExpectNothingLeft();
    // Stopped, the host has printed every report of those ends.
    m_client.Close();
    EXPECT_EQ(m_host.Stop(), 0) << m_host.Output();
    m_started = false;
    const std::string output = m_host.Output();
    EXPECT_EQ(output.find("ended unexpectedly"), std::string::npos) << output;
}

struct FailedPortStart {
    const char* scenario;
    const char* error;
};

class ExtensionStartFails : public ExtensionPortEndToEnd,
                            public ::testing::WithParamInterface<FailedPortStart> {
protected:
    // The server gives a silent extension up after a second instead of four.
    std::vector<std::string> ExtraHostArguments() const override {
        if (std::string(GetParam().scenario) == "silent") {
            return {"--extension-wait", "1000"};
        }
        return {};
    }
};

TEST_P(ExtensionStartFails, ClientGetsTheStatusAndNothingIsLeft) {
    UseExtension(GetParam().scenario);
    const PortReply reply = OpenExtensionPort();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, std::string("DataPort couldn't be opened. ") + GetParam().error);
    EXPECT_TRUE(m_host.WaitForOutput(std::string("AddLogError\tDataPort couldn't be opened. ") +
                                     GetParam().error + "\n"))
        << m_host.Output();
    EXPECT_TRUE(WaitUntilPortFinished());
    ExpectNothingLeft();
    ExpectPlainPortOpens();
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, ExtensionStartFails,
    ::testing::Values(FailedPortStart{"status4", "Required functions are not available."},
                      FailedPortStart{"silent", "Communication failed."},
                      FailedPortStart{"short", "Invalid extension description."},
                      FailedPortStart{"wrongkind", "Communication failed."}),
    [](const ::testing::TestParamInfo<FailedPortStart>& info) {
        return std::string(info.param.scenario);
    });

TEST_F(ExtensionPortEndToEnd, ExtensionThatDiesEndsItsPortWithAnError) {
    UseExtension("crash");
    const PortReply reply = OpenExtensionPort();
    ASSERT_TRUE(reply.ok) << reply.error << m_host.Output();  // it described itself first
    EXPECT_TRUE(
        m_host.WaitForOutput("AddLogError\tKorvanteExtension ended unexpectedly (exit code 3).\n"))
        << m_host.Output();
    EXPECT_TRUE(WaitUntilPortFinished());
    ExpectNothingLeft();
    ExpectPlainPortOpens();
}

TEST_F(ExtensionPortEndToEnd, DataPortLibraryLevelInFrontOfTheExtension) {
    // The data-port library computes the range profile on an internal stage; the user's
    // extension reads that stage and serves the client. 0x6140 with a kind that names no level
    // opens the extension port of the current device.
    ASSERT_EQ(
        m_client.Command(ExtensionCommand::kConfigExtension, ExtensionPayload(-1, "", 2)).size(),
        24u);
    UseExtension("normal");
    const PortReply reply =
        ParsePortReply(m_client.Command(CurrentDeviceCommand::kOpenPort, Words({1, 0})));
    ASSERT_TRUE(reply.ok) << reply.error << m_host.Output();
    EXPECT_EQ(reply.port, static_cast<uint32_t>(m_host.GetDataPortStart()));
    EXPECT_TRUE(m_host.WaitForOutput("\tRange Profile\t127.0.0.1:")) << m_host.Output();
    const int data = ConnectTo(reply.port);
    ASSERT_GE(data, 0);
    // The extension's blocks count its input frames, here cut from the level's stream; each
    // carries its input whole.
    Bytes block(ExtensionSim::kHeaderBytes +
                ExtensionSim::FrameBytes(SmallScene::kN, SmallScene::kNrChn));
    uint32_t previous = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(TestHost::ReadExact(data, block.data(), block.size(), WaitBound::kServerMs));
        const Bytes frame(block.begin() + ExtensionSim::kHeaderBytes, block.end());
        EXPECT_EQ(block, ExtensionSim::Block(WordAt(block, 0), 0, frame));
        if (i > 0) {
            EXPECT_EQ(WordAt(block, 0), previous + 1);
        }
        previous = WordAt(block, 0);
    }
    EXPECT_EQ(m_client.Command(PortCommand::kCloseExtensionPort, Word(0)), TestHost::OkReply());
    EXPECT_TRUE(WaitUntilPortFinished());
    ::close(data);
    ExpectNothingLeft();
}

// Ports an extension process serves keep the server's rule: a peer from another address than
// the client's is closed at once, and the client still gets its blocks.
struct ServedPort {
    const char* name;
    int32_t key;  // the extension entry to configure: 0 the user's extension, -1 the data port
    uint32_t selection;
    uint16_t open;
    uint16_t close;
};

void PrintTo(const ServedPort& row, std::ostream* os) {
    *os << row.name;
}

class ExtensionPortPeer : public ExtensionPortEndToEnd,
                          public ::testing::WithParamInterface<ServedPort> {};

TEST_P(ExtensionPortPeer, StrangerIsRefusedAndTheClientReads) {
    const ServedPort& row = GetParam();
    const std::string library = row.key == 0 ? "normal.so" : "";
    EXPECT_FALSE(m_client
                     .Command(ExtensionCommand::kConfigExtension,
                              ExtensionPayload(row.key, library, row.selection))
                     .empty());
    const PortReply reply = ParsePortReply(m_client.Command(row.open, Words({0, 64, 1, 0, 0})));
    ASSERT_TRUE(reply.ok) << reply.error << m_host.Output();
    const int stranger = ConnectTo(reply.port, "127.0.0.2");
    ASSERT_GE(stranger, 0);
    EXPECT_TRUE(TestHost::WaitForClose(stranger, 5000));
    ::close(stranger);
    const int data = ConnectTo(reply.port);
    ASSERT_GE(data, 0);
    Bytes block(ExtensionSim::kHeaderBytes +
                ExtensionSim::FrameBytes(SmallScene::kN, SmallScene::kNrChn));
    EXPECT_TRUE(TestHost::ReadExact(data, block.data(), block.size(), WaitBound::kServerMs));
    EXPECT_EQ(m_client.Command(row.close, Word(0)), TestHost::OkReply());
    ::close(data);
    ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Ports, ExtensionPortPeer,
    ::testing::Values(ServedPort{"UserExtension", 0, 0, PortCommand::kOpenExtensionPort,
                                 PortCommand::kCloseExtensionPort},
                      ServedPort{"DataPortLevelChain", -1, 2, PortCommand::kOpenDataPort,
                                 PortCommand::kCloseDataPort}),
    [](const ::testing::TestParamInfo<ServedPort>& info) { return std::string(info.param.name); });

TEST_F(ExtensionPortEndToEnd, CamerasReachTheExtensionAndItsOutputsAnswerTheVideoInfo) {
    // Camera 0 as stream "Front" at every 4th radar frame; video in data ports on.
    constexpr uint32_t kCols = 32;
    constexpr uint32_t kRows = 24;
    constexpr uint32_t kRate = 4;
    PatternCamera::WriteSequence(m_extensions + "/frames/video0", 20, kCols, kRows);
    ASSERT_EQ(m_client.Command(
                  ServerCommand::kSelectCamera,
                  WireBytes::Concat(Words({0, kRate, 8}),
                                    WireBytes::Concat(Bytes{'F', 'r', 'o', 'n', 't', ' ', ' ', ' '},
                                                      Words({kCols, kRows})))),
              TestHost::OkReply());
    ASSERT_EQ(m_client.Command(ServerCommand::kSetDataPortVideo, Word(1)), TestHost::OkReply());
    UseExtension("normal");
    const PortReply reply = OpenExtensionPort();
    ASSERT_TRUE(reply.ok) << reply.error << m_host.Output();
    EXPECT_EQ(reply.videoCount, 1u);

    // The process was told of the camera: its format, rate and name, after the endpoints.
    const std::vector<pid_t> children = ChildrenOf(m_host.GetPid());
    ASSERT_EQ(children.size(), 1u);
    const std::vector<std::string> arguments = ExtensionProcesses::CommandLineOf(children[0]);
    const std::vector<std::string> camera = {std::to_string(kRows), std::to_string(kCols), "3",
                                             "16" /* CV_8UC3 */,    std::to_string(kRate), "Front"};
    EXPECT_NE(std::search(arguments.begin(), arguments.end(), camera.begin(), camera.end()),
              arguments.end());

    // The video info of an extension port is the extension's description of its output: the
    // record's value (here its parameter count, 0), format, rate and name.
    const Bytes expected = WireBytes::Concat(Words({0, kCols, kRows, 3, 16, kRate}),
                                             Bytes{'O', 'u', 't', 'F', 'r', 'o', 'n', 't'});
    const Bytes info = m_client.Command(PortCommand::kGetVideoInfo, Words({0, 0}));
    ASSERT_GE(info.size(), 4u);
    EXPECT_EQ(Bytes(info.begin() + 4, info.end()), expected);

    EXPECT_EQ(m_client.Command(PortCommand::kCloseExtensionPort, Word(0)), TestHost::OkReply());
    EXPECT_TRUE(WaitUntilPortFinished());
    ExpectNothingLeft();
}

TEST_F(ExtensionPortEndToEnd, LevelWhoseSharedMemoryIsTooSmallIsRefused) {
    ASSERT_EQ(
        m_client
            .Command(ExtensionCommand::kConfigExtension, ExtensionPayload(-1, "smallmemory.so", 2))
            .size(),
        24u);
    const PortReply reply = OpenExtensionPort();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error,
              "DataPort couldn't be opened. Creation of Range Profile failed. Communication "
              "failed.");
    EXPECT_TRUE(WaitUntilPortFinished());
    ExpectNothingLeft();
    // Without the level the device serves a plain port again.
    ASSERT_EQ(m_client.Command(ExtensionCommand::kConfigExtension, ExtensionPayload(-1, "", 0)),
              TestHost::OkReply());
    ExpectPlainPortOpens();
}

}  // namespace
