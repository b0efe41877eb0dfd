// Recordings whose dataset headers lie, replayed through the real server (korvante-testhost).
// One byte of the object header of one dataset of a good recording is changed per file
// (tests/recording/damage_headers.py), and every file is replayed at each kind that reads the
// dataset. Every reply must be a port or a refusal, a stream must carry only the recording's own
// samples (its first blocks are compared), and the server must end cleanly: a death or a
// sanitizer's report shows in its exit status.
//
// Sampling, to stay within CI's time under the sanitizers: every message of the header (NIL
// messages aside; the header's own prefix counts as one) has each byte of its message header
// (the reserved ones aside) and of its first 12 data bytes changed, then every third data byte
// (messages of these datasets hold 2 to 40 bytes); each byte once with its top bit flipped and
// once set to 0xFF (at even offsets) or 0x00 (at odd offsets).
#include <gtest/gtest.h>

#include <unistd.h>

#include <opencv2/core.hpp>

#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/CommandCodes.h"
#include "recording/HdfWriter.h"
#include "support/DamagedHeaders.h"
#include "support/LevelRecording.h"
#include "support/Loopback.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

namespace {

using TestHost::Bytes;
using TestHost::ParseReplayReply;
using TestHost::ReplayReply;
using TestHost::Words;

constexpr const char* kHost = "127.0.0.1";
constexpr int kHead = 12;
constexpr int kStride = 3;
constexpr uint32_t kN = RecordingFixtures::kN;
constexpr uint32_t kMult = RecordingFixtures::kMult;
constexpr uint32_t kFrames = RecordingFixtures::kFrames;
// Stored results of the fixtures and of the recording written here: frames of 30 values.
constexpr uint32_t kStoredSamples = 30;
// Camera images of 2 x 2 pixels of 3 channels: (k * 13 + j * 7) mod 256 for byte j of image k.
constexpr uint32_t kImageBytes = 12;
// Blocks of a stream compared with the recording (of a camera stream, its first image); a block
// that may not come (the damage may end the stream) is waited for a short while.
constexpr int kBlocks = 3;
constexpr int kReplyMs = 30000;
constexpr int kBlockMs = 3000;
constexpr int kEndMs = 60000;

// What reads the damaged dataset: a raw replay, a stored-result replay, a replay at the range
// profile level computed from the raw data (a current device needed), and the camera stream of
// a raw replay.
enum Kind : unsigned { kRaw = 1, kStored = 2, kLevel = 4, kCamera = 8 };

struct FuzzCase {
    const char* recording;  // a fixture of make_recordings.py, or "own": the server's writer
    const char* dataset;
    uint32_t nrChn;
    unsigned kinds;
};

// The cases run as four suites, side by side under the test runner, one server each. The
// recordings of the server's writer stand for the version 2 layout too (the same messages, and a
// pipeline, which their chunks skip); "version2_corrupt" has channels whose chunks are deflated.
const FuzzCase kChannelCases[] = {
    {"latest", "Chn1", 12, kRaw},
    {"own", "Chn1", RecordingFixtures::kNrChn, kRaw | kLevel},
};
const FuzzCase kTableCases[] = {
    {"version1", "Chn1", RecordingFixtures::kNrChn, kRaw},
    {"own", "ChnTime", RecordingFixtures::kNrChn, kRaw},
};
const FuzzCase kDeflateCases[] = {
    {"version2_corrupt", "Chn1", RecordingFixtures::kNrChn, kRaw},
    {"own", "Extension_DetectionList", RecordingFixtures::kNrChn, kStored},
};
const FuzzCase kCameraCases[] = {
    {"own", "Front", RecordingFixtures::kNrChn, kCamera},
    {"version2", "Front", RecordingFixtures::kNrChn, kCamera},
};

uint8_t ImageByte(uint64_t k, uint64_t j) {
    return static_cast<uint8_t>(k * 13 + j * 7);
}

Bytes WithName(Bytes words, const std::string& name) {
    words.insert(words.end(), name.begin(), name.end());
    words.resize((words.size() + 3) / 4 * 4, ' ');
    return words;
}

// Block k of a stream as the recording holds it.
Bytes RawBlock(uint32_t nrChn, uint64_t k) {
    Bytes block;
    for (uint32_t c = 0; c < nrChn; ++c) {
        for (uint32_t s = 0; s < kN; ++s) {
            const auto value =
                static_cast<uint16_t>(RecordingPattern::Sample(k / kMult, k % kMult, c, s));
            block.push_back(static_cast<uint8_t>(value));
            block.push_back(static_cast<uint8_t>(value >> 8));
        }
    }
    return block;
}

Bytes StoredBlock(uint64_t f) {
    Bytes block;
    for (uint32_t i = 0; i < kStoredSamples; ++i) {
        const auto value = static_cast<uint16_t>(RecordingPattern::Computed(f, i));
        block.push_back(static_cast<uint8_t>(value));
        block.push_back(static_cast<uint8_t>(value >> 8));
    }
    return block;
}

Bytes Image(uint64_t k) {
    Bytes image(kImageBytes);
    for (uint32_t j = 0; j < kImageBytes; ++j) {
        image[j] = ImageByte(k, j);
    }
    return image;
}

class HeaderFuzz : public RecordingFolder, public ::testing::WithParamInterface<FuzzCase> {
protected:
    // The recording of the server's own writer: the fixtures' geometry and contents, a stored
    // detection list and one camera stream, its chunks written past the deflate filter.
    void WriteOwn() {
        LevelRecording::Setup setup;
        setup.n = kN;
        setup.nrChn = RecordingFixtures::kNrChn;
        setup.mult = kMult;
        const std::vector<HdfVideoInfo> cameras = {{2, 2, 3, CV_8UC3, 1, "Front", 1}};
        HdfWriter writer(Manager());
        ASSERT_TRUE(writer.Create("own.h5", setup.nrChn, setup.n, setup.mult,
                                  LevelRecording::Parameters(setup), true, cameras, true, true));
        ASSERT_TRUE(
            writer.CreateExtensionDataSets("lib/dl", kStoredSamples, false, "DetectionList"));
        std::vector<uint8_t> frame;
        std::vector<int16_t> values;
        for (uint32_t f = 0; f < kFrames; ++f) {
            RecordingPattern::FillFrame(frame, f, kN, setup.nrChn, kMult);
            const uint64_t stamp = RecordingPattern::Timestamp(f);
            writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
            RecordingPattern::FillComputed(values, f, kStoredSamples);
            writer.WriteExtensionFrame(values.data(), kStoredSamples);
            const Bytes image = Image(f);
            writer.WriteVideoFrame(0, image.data(), kImageBytes, &stamp);
        }
    }

    // Reads up to `blocks` blocks of a stream and compares each; false at the first that differs
    // (or, with whole, when one of them does not come).
    static bool StreamHoldsOnly(int socket, uint32_t size,
                                const std::function<Bytes(int)>& expected, int blocks, bool whole,
                                std::string& why) {
        Bytes block(size);
        for (int b = 0; b < blocks; ++b) {
            if (!TestHost::ReadExact(socket, block.data(), block.size(),
                                     whole ? kReplyMs : kBlockMs)) {
                // The stream ended, or was not paced yet: what came was checked.
                why = whole ? "block " + std::to_string(b) + " did not come" : "";
                return !whole;
            }
            if (block != expected(b)) {
                why = "block " + std::to_string(b) + " is not the recording's";
                return false;
            }
        }
        return true;
    }

    // One replay of a file; an empty text when its reply and stream were sound (with whole: it
    // streamed, and its first blocks came).
    std::string ReplayOnce(TestHost::Client& client, const FuzzCase& c, unsigned kind,
                           const std::string& name, bool whole = false) {
        const uint32_t length = static_cast<uint32_t>(name.size());
        Bytes reply;
        uint16_t stop = FileCommand::kStopReplay;
        const std::string refused = "File-Replay failed. ";
        if (kind == kStored) {
            reply = client.Command(FileCommand::kReplayExtensionFile,
                                   WithName(Words({0, length}), name), kReplyMs);
            stop = FileCommand::kStopExtensionReplay;
        } else if (kind == kLevel) {
            Bytes payload = Words({0, 0, length});
            payload.insert(payload.end(), name.begin(), name.end());
            payload = WireBytes::Concat(payload, WireBytes::Word(2));
            payload.resize((payload.size() + 3) / 4 * 4, ' ');
            reply = client.Command(CurrentDeviceCommand::kReplayFile, payload, kReplyMs);
            stop = CurrentDeviceCommand::kStopReplay;
        } else {
            reply = client.Command(FileCommand::kReplayFile, WithName(Words({0, 0, length}), name),
                                   kReplyMs);
        }
        if (reply.empty()) {
            return "no reply";
        }
        const ReplayReply r = ParseReplayReply(reply);
        if (!r.ok) {
            return r.error.rfind(refused, 0) == 0 && !whole
                       ? ""
                       : "reply neither a port nor a refusal: " + r.error;
        }
        std::string why;
        int video = -1;
        if (kind == kCamera && r.cameras > 0) {
            const Bytes info =
                client.Command(FileCommand::kGetReplayVideoInfo, Words({0}), kReplyMs);
            if (info.empty()) {
                return "no reply to the video information";
            }
            // A stream that cannot be read gets no port (a value of 0).
            if (info.size() > 8) {
                video = TestHost::ConnectFrom(kHost, static_cast<int>(TestHost::WordAt(info, 4)));
            }
        }
        const int data = TestHost::ConnectFrom(kHost, static_cast<int>(r.port));
        if (data < 0) {
            why = "no data connection";
        } else if (kind == kRaw) {
            if (r.frameSize != kN * c.nrChn * 2) {
                why = "block size " + std::to_string(r.frameSize);
            } else {
                StreamHoldsOnly(
                    data, r.frameSize, [&](int k) { return RawBlock(c.nrChn, k); }, kBlocks, whole,
                    why);
            }
        } else if (kind == kStored) {
            if (r.frameSize != kStoredSamples * 2) {
                why = "block size " + std::to_string(r.frameSize);
            } else {
                StreamHoldsOnly(data, r.frameSize, StoredBlock, kBlocks, whole, why);
            }
        } else if (kind == kCamera && (video >= 0 || whole)) {
            StreamHoldsOnly(video, kImageBytes, Image, 1, whole, why);
        } else {
            // Computed from the samples: only that it streams and stops.
            Bytes block(r.frameSize <= (1u << 20) ? r.frameSize : 0);
            TestHost::ReadExact(data, block.data(), block.size(), kBlockMs);
        }
        if (video >= 0) {
            ::close(video);
        }
        if (data >= 0) {
            ::close(data);
        }
        if (client.Command(stop, {}, kReplyMs).empty()) {
            return "no reply to the stop";
        }
        return why;
    }
};

TEST_P(HeaderFuzz, EveryReplyIsAPortOrARefusalAndStreamsHoldOnlyTheRecording) {
    const FuzzCase& c = GetParam();
    if (std::string(c.recording) == "own") {
        ASSERT_NO_FATAL_FAILURE(WriteOwn());
    } else {
        ASSERT_EQ(RecordingFixtures::Make(m_folder, {c.recording}), "");
    }
    const std::vector<std::string> names = DamagedHeaders::Sampled(
        m_folder + "/" + c.recording + ".h5", c.dataset, m_folder, "fuzz", kHead, kStride);
    ASSERT_GT(names.size(), 50u);

    TestHost::Host host;
    if (c.kinds & kLevel) {
        // A logger on the fake bus is the current device the level replays need.
        host.SetEnvironment(
            {"LD_PRELOAD=" + TestPaths::FakeUsbPreload(), "KORVANTE_FAKEUSB_BUS=logger"});
    }
    ASSERT_TRUE(host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries())) << host.Output();
    TestHost::Client client;
    ASSERT_TRUE(client.Connect(host.GetListenPort()));
    ASSERT_EQ(client.Command(ServerCommand::kSetHdfPath, WithName({}, m_folder)),
              TestHost::OkReply());
    if (c.kinds & kLevel) {
        ASSERT_FALSE(client.Command(ServerCommand::kOpenByType, Words({0, 0})).empty());
    }
    // The undamaged recording streams at every kind.
    for (unsigned kind : {kRaw, kStored, kLevel, kCamera}) {
        if (c.kinds & kind) {
            EXPECT_EQ(ReplayOnce(client, c, kind, c.recording, true), "") << c.recording;
        }
    }
    size_t failures = 0;
    for (const std::string& line : names) {
        const std::string name = line.substr(0, line.find(' '));
        for (unsigned kind : {kRaw, kStored, kLevel, kCamera}) {
            if ((c.kinds & kind) == 0) {
                continue;
            }
            const std::string why = ReplayOnce(client, c, kind, name);
            if (!why.empty()) {
                ADD_FAILURE() << line << " (message type, offset, value), replay kind " << kind
                              << ": " << why;
                ++failures;
            }
            if (why == "no reply" || failures > 10) {
                break;
            }
        }
        if (failures > 10) {
            break;
        }
    }
    client.Close();
    const int status = host.Stop(kEndMs);
    const std::string output = host.Output();
    EXPECT_EQ(status, 0) << output.substr(output.size() > 20000 ? output.size() - 20000 : 0);
}

std::string CaseName(const ::testing::TestParamInfo<FuzzCase>& info) {
    std::string name = std::string(info.param.recording) + "_" + info.param.dataset;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Channels, HeaderFuzz, ::testing::ValuesIn(kChannelCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Tables, HeaderFuzz, ::testing::ValuesIn(kTableCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Deflate, HeaderFuzz, ::testing::ValuesIn(kDeflateCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Cameras, HeaderFuzz, ::testing::ValuesIn(kCameraCases), CaseName);

}  // namespace
