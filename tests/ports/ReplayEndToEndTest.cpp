// Replays as a client drives them: the real server (korvante-testhost) replays recordings that
// the server's writer made, over 127.0.0.1; the network board simulator is the current device
// where the current-device block asks for one.
#include <gtest/gtest.h>

#include <hdf5.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CommandCodes.h"
#include "core/CommandResponse.h"
#include "recording/HdfWriter.h"
#include "sim/BoardSim.h"
#include "support/DamagedHeaders.h"
#include "support/LevelRecording.h"
#include "support/Loopback.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/TestHost.h"

namespace {

using TestHost::Bytes;
using TestHost::ParseReplayReply;
using TestHost::ReplayReply;
using TestHost::WordAt;
using TestHost::Words;
using WireBytes::Word;

Bytes Serialized(const CommandResponse& reply) {
    const std::string bytes = reply.Serialize();
    return Bytes(bytes.begin(), bytes.end());
}

Bytes DoubleReply(double value) {
    CommandResponse reply;
    reply.SetDouble(value);
    return Serialized(reply);
}

Bytes TextReply(const std::string& text) {
    CommandResponse reply;
    reply.SetText(text);
    return Serialized(reply);
}

Bytes BytesReply(const void* data, size_t size) {
    CommandResponse reply;
    reply.SetBytes(static_cast<uint32_t>(size), data);
    return Serialized(reply);
}

// A root attribute of 8-bit integers (a text, as the writer stores texts), read with the HDF5
// library as any other program reads the file.
std::string RootText(const std::string& path, const char* name) {
    std::string text;
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t attribute = file >= 0 ? H5Aopen(file, name, H5P_DEFAULT) : -1;
    const hid_t space = attribute >= 0 ? H5Aget_space(attribute) : -1;
    const hssize_t count = space >= 0 ? H5Sget_simple_extent_npoints(space) : 0;
    if (count > 0) {
        text.resize(static_cast<size_t>(count));
        if (H5Aread(attribute, H5T_NATIVE_SCHAR, text.data()) < 0) {
            text.clear();
        }
    }
    if (space >= 0) {
        H5Sclose(space);
    }
    if (attribute >= 0) {
        H5Aclose(attribute);
    }
    if (file >= 0) {
        H5Fclose(file);
    }
    return text;
}

// Whether a reply frame is of the same type as the sample reply.
bool SameType(const Bytes& reply, const Bytes& sample) {
    return reply.size() >= 2 && sample.size() >= 2 && reply[0] == sample[0] &&
           reply[1] == sample[1];
}

bool IsError(const Bytes& reply) {
    return SameType(reply, TestHost::ErrorReply("x"));
}

// Frames of 32-bit floats computed by two processes: FFTW measures its plans in each process, so
// the two may round differently in the last bits. Normal floats agree to 1e-4 of the frame's
// largest value; every other word (counts, indices, zeros, denormals) is equal.
bool NearlyEqual(const Bytes& a, const Bytes& b, std::string& where) {
    if (a.size() != b.size() || a.size() % 4 != 0) {
        where = "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
        return false;
    }
    std::vector<float> x(a.size() / 4), y(b.size() / 4);
    std::memcpy(x.data(), a.data(), a.size());
    std::memcpy(y.data(), b.data(), b.size());
    float scale = 0;
    for (float v : x) {
        if (std::isnormal(v)) {
            scale = std::max(scale, std::fabs(v));
        }
    }
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::memcmp(&x[i], &y[i], 4) == 0) {
            continue;
        }
        const bool numbers =
            (std::isnormal(x[i]) || x[i] == 0) && (std::isnormal(y[i]) || y[i] == 0);
        if (!numbers || std::fabs(x[i] - y[i]) > 1e-4f * scale) {
            where = "word " + std::to_string(i) + ": " + std::to_string(x[i]) + " and " +
                    std::to_string(y[i]);
            return false;
        }
    }
    return true;
}

// The peak resident memory of a process, in KiB (0 when unknown).
uint64_t PeakMemoryKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmHWM:") == 0) {
            return std::strtoull(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

class ReplayEndToEnd : public RecordingFolder {
protected:
    void SetUp() override {
        RecordingFolder::SetUp();
        ASSERT_TRUE(m_host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries()));
        ASSERT_TRUE(m_client.Connect(m_host.GetListenPort()));
        ASSERT_EQ(m_client.Command(ServerCommand::kSetHdfPath, WireBytes::WithName({}, m_folder)),
                  TestHost::OkReply());
    }
    void TearDown() override {
        m_client.Close();
        // A sanitizer finding or an unclean end shows as a non-zero exit status.
        EXPECT_EQ(m_host.Stop(), 0) << m_host.Output();
        m_board.reset();
        RecordingFolder::TearDown();
    }

    // Makes the board simulator the client's current device.
    void OpenBoard() {
        m_board = std::make_unique<BoardSim>(BoardSim::Settings{});
        ASSERT_TRUE(m_board->Start());
        const Bytes open =
            TestHost::OpenBoardPayload(m_board->GetCommandPort(), m_board->GetDataPort());
        ASSERT_EQ(m_client.Command(ServerCommand::kOpenByType, open), TestHost::OkReply());
    }

    ReplayReply ReplayFile(const std::string& name) {
        return ParseReplayReply(m_client.Command(
            FileCommand::kReplayFile,
            WireBytes::WithName(Words({0, 0, static_cast<uint32_t>(name.size())}), name)));
    }

    std::vector<Bytes> ReadAll(uint32_t port, size_t count, size_t size) {
        std::vector<Bytes> blocks;
        const int data = TestHost::ConnectFrom(Loopback::kHost, static_cast<int>(port));
        EXPECT_GE(data, 0);
        if (data < 0) {
            return blocks;
        }
        for (size_t b = 0; b < count; ++b) {
            Bytes block(size);
            if (!TestHost::ReadExact(data, block.data(), size)) {
                ADD_FAILURE() << "block " << b << " of " << count << " missing";
                break;
            }
            blocks.push_back(std::move(block));
        }
        EXPECT_TRUE(TestHost::WaitForClose(data)) << "no end after the last block";
        ::close(data);
        return blocks;
    }

    LevelRecording::Setup m_setup;
    TestHost::Host m_host;
    TestHost::Client m_client;
    std::unique_ptr<BoardSim> m_board;
};

TEST_F(ReplayEndToEnd, RecordingIsReplayedByteEqualThenTheQueryAnswersFinished) {
    ASSERT_TRUE(LevelRecording::Write(m_observer.get(), "levels.h5", m_setup, false));
    const ReplayReply r = ReplayFile("levels");
    ASSERT_TRUE(r.ok);
    const uint32_t chirpBytes = static_cast<uint32_t>(m_setup.n * m_setup.nrChn * 2);
    EXPECT_EQ(r.frameSize, chirpBytes);
    EXPECT_EQ(r.mult, 1u);
    EXPECT_EQ(r.level, 0u);
    EXPECT_EQ(r.cameras, 0u);
    EXPECT_EQ(r.infoBytes, 0u);
    EXPECT_EQ(m_client.Command(FileCommand::kQueryReplay), TestHost::ValueReply(1));

    const size_t chirps = static_cast<size_t>(m_setup.frames * m_setup.mult);
    Bytes received;
    const auto start = std::chrono::steady_clock::now();
    for (const Bytes& block : ReadAll(r.port, chirps, chirpBytes)) {
        received.insert(received.end(), block.begin(), block.end());
    }
    // At most one block every 5 ms, however fast the client reads.
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(5) * static_cast<int>(chirps - 1));
    Bytes recorded;
    for (const auto& frame : LevelRecording::RawFrames(m_setup)) {
        const auto* first = reinterpret_cast<const uint8_t*>(frame.data());
        recorded.insert(recorded.end(), first, first + frame.size() * 2);
    }
    EXPECT_EQ(received, recorded);
    EXPECT_EQ(m_client.Command(FileCommand::kQueryReplay), TestHost::OkReply());
    EXPECT_EQ(m_client.Command(FileCommand::kQueryExtensionReplay), TestHost::OkReply());
}

struct ReplayLevelCase {
    int level;
    size_t infoFloats;
};

class ReplayLevels : public ReplayEndToEnd,
                     public ::testing::WithParamInterface<ReplayLevelCase> {};

TEST_P(ReplayLevels, ReplayAtALevelMatchesTheInProcessComputation) {
    const ReplayLevelCase& c = GetParam();
    // A name of whole words: the level word follows it directly.
    const std::string name = "rec1";
    ASSERT_TRUE(LevelRecording::Write(m_observer.get(), name + ".h5", m_setup, false));
    OpenBoard();
    const ReplayReply r = ParseReplayReply(m_client.Command(
        CurrentDeviceCommand::kReplayFile,
        WireBytes::Concat(
            WireBytes::WithName(Words({0, 0, static_cast<uint32_t>(name.size())}), name),
            Word(static_cast<uint32_t>(c.level)))));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.level, static_cast<uint32_t>(c.level));
    EXPECT_EQ(r.infoBytes, c.infoFloats * sizeof(float));
    const auto live = LevelRecording::LiveFrames(m_setup, c.level);
    ASSERT_FALSE(live.empty());
    ASSERT_EQ(r.frameSize, live[0].size());
    const auto blocks = ReadAll(r.port, live.size(), r.frameSize);
    ASSERT_EQ(blocks.size(), live.size());
    for (size_t f = 0; f < live.size(); ++f) {
        std::string where;
        EXPECT_TRUE(NearlyEqual(blocks[f], live[f], where)) << "frame " << f << ", " << where;
    }
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kQueryReplay), TestHost::OkReply());
}

INSTANTIATE_TEST_SUITE_P(Levels, ReplayLevels,
                         ::testing::Values(ReplayLevelCase{2, 5}, ReplayLevelCase{3, 6},
                                           ReplayLevelCase{4, 1}, ReplayLevelCase{5, 4}));

class ReplayStop : public ReplayEndToEnd, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(ReplayStop, StopsARunningReplayAtOnce) {
    const uint16_t code = GetParam();
    m_setup.frames = 200;  // 1600 chirps: 8 s of paced blocks
    ASSERT_TRUE(LevelRecording::Write(m_observer.get(), "long.h5", m_setup, false));
    if (code == CurrentDeviceCommand::kStopReplay) {
        OpenBoard();
    }
    const ReplayReply r = ReplayFile("long");
    ASSERT_TRUE(r.ok);
    const int data = TestHost::ConnectFrom(Loopback::kHost, static_cast<int>(r.port));
    ASSERT_GE(data, 0);
    Bytes block(r.frameSize);
    ASSERT_TRUE(TestHost::ReadExact(data, block.data(), block.size()));
    EXPECT_EQ(m_client.Command(code), TestHost::OkReply());
    EXPECT_EQ(m_client.Command(FileCommand::kQueryReplay), TestHost::OkReply());
    size_t more = 0;
    for (;;) {
        uint8_t chunk[4096];
        const ssize_t got = ::recv(data, chunk, sizeof chunk, 0);
        if (got <= 0) {
            break;
        }
        more += static_cast<size_t>(got);
    }
    ::close(data);
    EXPECT_LT(more, static_cast<size_t>(r.frameSize) * 100);
}

INSTANTIATE_TEST_SUITE_P(Codes, ReplayStop,
                         ::testing::Values(CurrentDeviceCommand::kStopReplay,
                                           FileCommand::kStopReplay,
                                           FileCommand::kStopExtensionReplay));

// A dataset and a group of the user's own beside a camera stream are no camera streams: the
// reply counts the one stream, which 0x6157 prepares; there is no second.
TEST_F(ReplayEndToEnd, OnlyCameraStreamsCountAsCameras) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"users_own"}), "");
    const ReplayReply r = ReplayFile("users_own");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.cameras, 1u);
    Bytes front = Words({r.port + 1, 2, 3, 1, 0 /* CV_8UC1 */, RecordingFixtures::kMult,
                         RecordingFixtures::kFrames});
    front.insert(front.end(), {'F', 'r', 'o', 'n', 't', 0, 0, 0});
    const Bytes info = m_client.Command(FileCommand::kGetReplayVideoInfo, Word(0));
    ASSERT_GE(info.size(), TestHost::kReplyHeader);
    EXPECT_EQ(Bytes(info.begin() + TestHost::kReplyHeader, info.end()), front);
    EXPECT_EQ(m_client.Command(FileCommand::kGetReplayVideoInfo, Word(1)), TestHost::ValueReply(0));
    EXPECT_EQ(m_client.Command(FileCommand::kStopReplay), TestHost::OkReply());
}

// A dataset "Camera" with a time table beside it but none of the attributes of its images cannot
// be answered: the reply counts the one stream 0x6157 answers, and the Server Log says why the
// other is left out.
TEST_F(ReplayEndToEnd, OnlyStreamsThatCanBeAnsweredCount) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"camera_unanswered"}), "");
    const ReplayReply r = ReplayFile("camera_unanswered");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.cameras, 1u);
    const Bytes info = m_client.Command(FileCommand::kGetReplayVideoInfo, Word(0));
    ASSERT_GE(info.size(), TestHost::kReplyHeader + 7 * 4 + 5);
    EXPECT_EQ(std::string(info.begin() + TestHost::kReplyHeader + 7 * 4,
                          info.begin() + TestHost::kReplyHeader + 7 * 4 + 5),
              "Front");
    EXPECT_EQ(m_client.Command(FileCommand::kGetReplayVideoInfo, Word(1)), TestHost::ValueReply(0));
    EXPECT_TRUE(m_host.WaitForOutput("AddLogError\t" + m_folder +
                                     "/camera_unanswered.h5: the camera stream Camera is left "
                                     "out: its attributes Camera_Rows, _Cols, _Channels and _Type "
                                     "give no image a recording holds."));
    EXPECT_EQ(m_client.Command(FileCommand::kStopReplay), TestHost::OkReply());
}

// A camera stream whose images or times carry flag bits the format reserves is left out: the
// reply counts no stream, and the Server Log says to leave the bits unset.
TEST_F(ReplayEndToEnd, AStreamWithReservedFlagBitsIsLeftOutSayingWhatToUnset) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"users_own"}), "");
    const struct {
        const char* dataset;
        const char* reason;
    } cases[] = {
        {"Front",
         "its dataset Front holds uint8 with reserved flag bits set; a recording holds its images "
         "as plain uint8, without flag bits set."},
        {"FrontTime_ms",
         "FrontTime_ms holds uint64 with reserved flag bits set; a recording holds its "
         "timestamps as plain uint64, without flag bits set."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataset);
        const std::string name = std::string("flags_") + c.dataset;
        // Byte 2 of the datatype's flags: bits the format reserves.
        ASSERT_EQ(DamagedHeaders::One(m_folder + "/users_own.h5", c.dataset, m_folder, name,
                                      DamagedHeaders::kDatatype, 2, 0x01),
                  "");
        const ReplayReply r = ReplayFile(name);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.cameras, 0u);
        EXPECT_TRUE(m_host.WaitForOutput("AddLogError\t" + m_folder + "/" + name +
                                         ".h5: the camera stream Front is left out: " + c.reason));
        EXPECT_EQ(m_client.Command(FileCommand::kStopReplay), TestHost::OkReply());
    }
}

// A good recording of raw data alone: a replay of its stored results (0x615D, and 0x6149 of a
// stored kind without a level or beyond the last) says that it holds none; of one that holds
// stored results of no level's, that it holds none of the user's extension, which such a replay
// asks for then: to the client and in the Server Log; nothing is replayed.
TEST_F(ReplayEndToEnd, AReplayOfStoredResultsOfARecordingWithoutSaysItHoldsNone) {
    ASSERT_TRUE(LevelRecording::Write(m_observer.get(), "raw.h5", m_setup, false));
    ASSERT_TRUE(LevelRecording::Write(m_observer.get(), "other.h5", m_setup, true, {}, "Other"));
    OpenBoard();
    const struct {
        std::string name;
        std::string said;
    } recordings[] = {
        {"raw", "File-Replay failed. File " + m_folder + "/raw.h5 holds no stored results."},
        {"other",
         "File-Replay failed. File " + m_folder + "/other.h5 holds no stored Extension results."},
    };
    for (const auto& recording : recordings) {
        const std::string& name = recording.name;
        const std::string& said = recording.said;
        SCOPED_TRACE(name);
        const uint32_t length = static_cast<uint32_t>(name.size());
        // 0x6149 of kind 1 (stored results): the level word, where given, follows the name's
        // bytes.
        const auto selection = [&](const Bytes& level) {
            Bytes payload = Words({1, 0, length});
            payload.insert(payload.end(), name.begin(), name.end());
            payload = WireBytes::Concat(payload, level);
            payload.resize((payload.size() + 3) / 4 * 4, ' ');
            return payload;
        };
        const struct {
            uint16_t command;
            Bytes payload;
        } cases[] = {
            {FileCommand::kReplayExtensionFile, WireBytes::WithName(Words({0, length}), name)},
            {CurrentDeviceCommand::kReplayFile, selection({})},
            {CurrentDeviceCommand::kReplayFile, selection(Word(0))},
            {CurrentDeviceCommand::kReplayFile, selection(Word(9))},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.payload.size());
            EXPECT_EQ(m_client.Command(c.command, c.payload), TestHost::ErrorReply(said));
            EXPECT_EQ(m_client.Command(FileCommand::kQueryReplay), TestHost::OkReply());
        }
        EXPECT_TRUE(m_host.WaitForOutput("AddLogError\t" + said));
    }
}

TEST_F(ReplayEndToEnd, AttributesAreAnsweredByType) {
    auto writer = std::make_unique<HdfWriter>(m_observer->GetHdfManager());
    const ParameterMap parameters = {
        {"Operator", ConfigData::Text("alice")},
        {"Count", ConfigData::Text("42")},
        {"Ratio", ConfigData::Text("0.250000")},
        {"Loops", ConfigData::Int(7)},
        {"Gain", ConfigData::Double(1.5)},
        {"Rows", ConfigData::IntArray({1, -2, 3})},
        {"Cal", ConfigData::DoubleArray({0.5, -1.0})},
    };
    ASSERT_TRUE(writer->Create("attrs.h5", 2, 8, 2, parameters, false, {}, true, true));
    std::vector<uint8_t> frame;
    for (uint32_t f = 0; f < 3; ++f) {
        RecordingPattern::FillFrame(frame, f, 8, 2, 2);
        const uint64_t stamp = RecordingPattern::Timestamp(f);
        writer->WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
    }
    writer.reset();
    const std::string filename = RootText("attrs.h5", "Korvante_Filename");
    const std::string time = RootText("attrs.h5", "Korvante_Time");
    ASSERT_EQ(filename, "attrs.h5");
    ASSERT_EQ(time.size(), 19u) << time;

    auto attribute = [this](const std::string& name) {
        return m_client.Command(FileCommand::kGetFileAttribute, WireBytes::WithName(Word(0), name));
    };
    // No replay and no device.
    EXPECT_EQ(attribute("N"),
              TestHost::ErrorReply("Parameter is not set or server is not in replay mode."));
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kGetFileAttribute,
                               WireBytes::WithName(Word(0), "N")),
              TestHost::ErrorReply("Device not set."));

    const ReplayReply r = ReplayFile("attrs");
    ASSERT_TRUE(r.ok);
    const int32_t rows[] = {1, -2, 3};
    const double cal[] = {0.5, -1.0};
    struct Case {
        const char* name;
        Bytes reply;
    };
    const Case cases[] = {
        {"N", TestHost::ValueReply(8)},
        {"NrChn", TestHost::ValueReply(2)},
        {"FileSize", TestHost::ValueReply(6)},
        {"Operator", TextReply("alice")},
        {"Count", TestHost::ValueReply(42)},
        {"Ratio", DoubleReply(0.25)},
        {"Loops", TestHost::ValueReply(7)},
        {"Gain", DoubleReply(1.5)},
        {"Rows", BytesReply(rows, sizeof rows)},
        {"Cal", BytesReply(cal, sizeof cal)},
        {"Missing", TestHost::ErrorReply("File Attribute not found.")},
        {"ExtensionSize", TestHost::ErrorReply("File Attribute not found.")},
        // The recording's own attributes by their full names, as the writer's types hold them.
        {"Korvante_N", TestHost::ValueReply(8)},
        {"Korvante_NrChn", TestHost::ValueReply(2)},
        {"Korvante_Mult", TestHost::ValueReply(2)},
        {"Korvante_Version", TextReply("3.0.0")},
        {"Korvante_Filename", TextReply(filename)},
        {"Korvante_Time", TextReply(time)},
        {"Mult", TestHost::ErrorReply("File Attribute not found.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(attribute(c.name), c.reply) << c.name;
    }
    const Bytes start = attribute("MeasStart");
    ASSERT_EQ(start.size(), TestHost::kReplyHeader + 8);
    EXPECT_EQ(attribute("Korvante_MeasurementStart_ms"), start);
    EXPECT_EQ(m_client.Command(FileCommand::kStopReplay), TestHost::OkReply());

    // Without a replay the current device answers.
    OpenBoard();
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kGetFileAttribute,
                               WireBytes::WithName(Word(1), "Nope")),
              TestHost::ErrorReply("Parameter is not set or server is not in replay mode."));
}

TEST_F(ReplayEndToEnd, BadNamesDamagedFilesAndShortPayloadsGetErrorsAndTheServerLives) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"not_hdf5", "v1_table_rank2", "chn_rank3"}), "");
    struct Case {
        std::string name;
        std::string reply;  // the start of the error text
    };
    const Case cases[] = {
        {"../outside", "File-Replay failed. Invalid recording name given."},
        {"/etc/passwd", "File-Replay failed. Invalid recording name given."},
        {"missing", "File-Replay failed. File "},
        {"not_hdf5", "File-Replay failed. File "},
        {"v1_table_rank2", "File-Replay failed. File "},
        {"chn_rank3", "File-Replay failed. File "},
    };
    for (const Case& c : cases) {
        const Bytes reply = m_client.Command(
            FileCommand::kReplayFile,
            WireBytes::WithName(Words({0, 0, static_cast<uint32_t>(c.name.size())}), c.name));
        ASSERT_GT(reply.size(), TestHost::kReplyHeader) << c.name;
        EXPECT_TRUE(IsError(reply)) << c.name;
        const std::string text(reply.begin() + TestHost::kReplyHeader, reply.end());
        EXPECT_EQ(text.compare(0, c.reply.size(), c.reply), 0) << c.name << ": " << text;
    }
    // A name longer than the payload, and a payload too short.
    EXPECT_TRUE(IsError(
        m_client.Command(FileCommand::kReplayFile, WireBytes::WithName(Words({0, 0, 50}), "x"))));
    EXPECT_TRUE(IsError(m_client.Command(FileCommand::kReplayFile, Words({0, 0}))));
    EXPECT_EQ(m_client.Command(FileCommand::kQueryReplay), TestHost::OkReply());
    EXPECT_TRUE(SameType(m_client.Command(ServerCommand::kGetVersion), TextReply("x")));
}

// Sessions replaying one recording at once, raw and stored, starting and stopping: every reader
// of the file opens and closes while the others read it (a sanitizer build checks that none
// frees what another uses).
TEST_F(ReplayEndToEnd, ConcurrentReplaysOfOneRecordingEachReadItWhole) {
    ASSERT_TRUE(LevelRecording::Write(m_observer.get(), "shared.h5", m_setup, true));
    const auto raw = LevelRecording::RawFrames(m_setup);
    const Bytes firstChirp(reinterpret_cast<const uint8_t*>(raw[0].data()),
                           reinterpret_cast<const uint8_t*>(raw[0].data()) +
                               static_cast<size_t>(m_setup.n * m_setup.nrChn) * 2);
    const Bytes firstProfile = LevelRecording::RangeProfiles(m_setup, true)[0];
    const std::string name = "shared";
    constexpr int kSessions = 4;  // the host takes four clients
    constexpr int kRounds = 12;
    std::vector<std::unique_ptr<TestHost::Client>> clients;
    for (int c = 1; c < kSessions; ++c) {
        clients.push_back(std::make_unique<TestHost::Client>());
        ASSERT_TRUE(clients.back()->Connect(m_host.GetListenPort()));
    }
    std::vector<TestHost::Client*> sessions = {&m_client};
    for (auto& client : clients) {
        sessions.push_back(client.get());
    }
    std::vector<std::thread> threads;
    for (int c = 0; c < kSessions; ++c) {
        threads.emplace_back([&, c] {
            TestHost::Client& client = *sessions[static_cast<size_t>(c)];
            for (int round = 0; round < kRounds; ++round) {
                const bool stored = (round + c) % 2 == 1;
                const ReplayReply r = ParseReplayReply(
                    stored
                        ? client.Command(FileCommand::kReplayExtensionFile,
                                         WireBytes::WithName(
                                             Words({0, static_cast<uint32_t>(name.size())}), name))
                        : client.Command(
                              FileCommand::kReplayFile,
                              WireBytes::WithName(Words({0, 0, static_cast<uint32_t>(name.size())}),
                                                  name)));
                EXPECT_TRUE(r.ok) << "session " << c << " round " << round << ": " << r.error;
                if (!r.ok) {
                    return;
                }
                const int data = TestHost::ConnectFrom(Loopback::kHost, static_cast<int>(r.port));
                Bytes block(r.frameSize);
                EXPECT_TRUE(data >= 0 && TestHost::ReadExact(data, block.data(), block.size()));
                EXPECT_EQ(block, stored ? firstProfile : firstChirp)
                    << "session " << c << " round " << round;
                if (data >= 0) {
                    ::close(data);
                }
                EXPECT_EQ(client.Command(FileCommand::kStopReplay), TestHost::OkReply());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// Sizes in a recording's attributes that its datasets do not bear out are refused before they
// size an allocation: the reply comes at once and the server's memory stays where it was.
TEST_F(ReplayEndToEnd, SizeAttributesTheDatasetsDoNotBearOutAreRefusedWithoutAllocating) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"size_huge", "n_huge"}), "");
    struct Case {
        std::string name;
        bool stored;
        std::string error;
    };
    const Case cases[] = {
        {"size_huge", true,
         "File-Replay failed. File " + m_folder +
             "/size_huge.h5 couldn't be opened: Extension_RangeProfile does not hold rows of "
             "2147483647 values, as a recording holds it there."},
        {"n_huge", false,
         "File-Replay failed. File " + m_folder +
             "/n_huge.h5 couldn't be opened: Chn1 does not hold rows of 134217728 values, as a "
             "recording holds it there."},
    };
    const uint64_t before = PeakMemoryKb(m_host.GetPid());
    ASSERT_GT(before, 0u);
    for (const Case& c : cases) {
        const uint32_t length = static_cast<uint32_t>(c.name.size());
        const Bytes reply =
            c.stored ? m_client.Command(FileCommand::kReplayExtensionFile,
                                        WireBytes::WithName(Words({0, length}), c.name))
                     : m_client.Command(FileCommand::kReplayFile,
                                        WireBytes::WithName(Words({0, 0, length}), c.name));
        EXPECT_EQ(reply, TestHost::ErrorReply(c.error)) << c.name;
    }
    // A frame or row buffer of the claimed size would be hundreds of MiB or more.
    EXPECT_LT(PeakMemoryKb(m_host.GetPid()) - before, 64u * 1024u);
    EXPECT_EQ(m_client.Command(FileCommand::kQueryReplay), TestHost::OkReply());
}

// Recordings whose samples live in another file (external storage, a virtual layout, links into
// another file), pass a filter this build lacks, or are declared far larger than what is stored:
// every kind of replay refuses them at once, with no port handed out (so nothing of them
// streams). The large one would otherwise plan an FFT of 2^25 points before the reply.
TEST_F(ReplayEndToEnd, RecordingsReadingOutsideThemselvesOrUnreadableAreRefusedAtOnce) {
    ASSERT_EQ(RecordingFixtures::Make(
                  m_folder, {"chn_external", "chn_virtual", "chn_external_link",
                             "chn_soft_to_external", "chn_lzf", "stored_lzf", "n_huge_unwritten"}),
              "");
    OpenBoard();
    enum Kind { kRaw, kStored, kLevel };
    struct Case {
        const char* fixture;
        Kind kind;
        uint32_t level;
        std::string error;
    };
    const auto file = [&](const std::string& name) { return m_folder + "/" + name + ".h5"; };
    const std::string filter =
        " couldn't be opened: its data needs the HDF5 filter 32000, which "
        "this build does not have.";
    const std::string unwritten =
        " couldn't be opened: Chn1 does not store its first rows; a recording stores the rows it "
        "declares.";
    // Refused at every kind, for the same reason.
    const auto outside = [&](const std::string& name) {
        return "File-Replay failed. File " + file(name) +
               " couldn't be opened: its data lives outside the file.";
    };
    const Case cases[] = {
        {"chn_external", kRaw, 0, outside("chn_external")},
        {"chn_external", kStored, 0, outside("chn_external")},
        {"chn_external", kLevel, 2, outside("chn_external")},
        {"chn_virtual", kRaw, 0, outside("chn_virtual")},
        {"chn_virtual", kLevel, 3, outside("chn_virtual")},
        {"chn_external_link", kRaw, 0, outside("chn_external_link")},
        {"chn_soft_to_external", kRaw, 0, outside("chn_soft_to_external")},
        {"chn_lzf", kRaw, 0, "File-Replay failed. File " + file("chn_lzf") + filter},
        {"chn_lzf", kLevel, 2, "File-Replay failed. File " + file("chn_lzf") + filter},
        {"stored_lzf", kStored, 0, "File-Replay failed. File " + file("stored_lzf") + filter},
        {"n_huge_unwritten", kLevel, 2,
         "File-Replay failed. File " + file("n_huge_unwritten") + unwritten},
        {"n_huge_unwritten", kRaw, 0,
         "File-Replay failed. File " + file("n_huge_unwritten") + unwritten},
    };
    for (const Case& c : cases) {
        const std::string name = c.fixture;
        const uint32_t length = static_cast<uint32_t>(name.size());
        Bytes reply;
        if (c.kind == kRaw) {
            reply = m_client.Command(FileCommand::kReplayFile,
                                     WireBytes::WithName(Words({0, 0, length}), name));
        } else if (c.kind == kStored) {
            reply = m_client.Command(FileCommand::kReplayExtensionFile,
                                     WireBytes::WithName(Words({0, length}), name));
        } else {
            // The level word follows the name's bytes directly.
            Bytes payload = Words({0, 0, length});
            payload.insert(payload.end(), name.begin(), name.end());
            payload = WireBytes::Concat(payload, Word(c.level));
            payload.resize((payload.size() + 3) / 4 * 4, ' ');
            reply = m_client.Command(CurrentDeviceCommand::kReplayFile, payload);
        }
        EXPECT_EQ(reply, TestHost::ErrorReply(c.error)) << name << " kind " << c.kind;
    }
    EXPECT_EQ(m_client.Command(FileCommand::kQueryReplay), TestHost::OkReply());
}

}  // namespace
