/*
 * Builds the streams a replay should give from RecordingPattern, writes a recording with the
 * server's writer, and drives a test host through replays of possibly damaged files. Server::Start
 * launches the host, connects one client and sets its recording folder; only then can Replay run.
 * Replay sends one replay command for a kind, parses the reply into a port, reads that stream and
 * compares it block by block through StreamHoldsOnly, then sends the stop that matches the
 * command. ReplayEach repeats Replay over files and kinds and counts failures across all of them,
 * and Stop closes the client before ending the host.
 */
#include "support/ReplayFuzz.h"

#include <unistd.h>

#include <opencv2/core.hpp>

#include <functional>

#include "core/CommandCodes.h"
#include "recording/HdfWriter.h"
#include "support/LevelRecording.h"
#include "support/Loopback.h"
#include "support/RecordingFolder.h"
#include "support/TestPaths.h"

namespace ReplayFuzz {

namespace {

using TestHost::ParseReplayReply;
using TestHost::ReplayReply;
using TestHost::Words;

// Waits for replies and for blocks that must come, for blocks that may not come, and for the host
// to end; the failure cap of ReplayEach; and the blocks compared when the frame count is unknown.
constexpr int kReplyMs = 30000;
constexpr int kBlockMs = 3000;
constexpr int kEndMs = 60000;
constexpr size_t kMostFailures = 10;
constexpr uint32_t kFirstBlocks = 3;

// Reads up to `blocks` blocks of a stream and compares each; false at the first that differs
// (or, with whole, when one of them does not come, or with ends, when more come).
bool StreamHoldsOnly(int socket, uint32_t size, const std::function<Bytes(uint64_t)>& expected,
                     uint32_t blocks, bool whole, std::string& why, bool ends = false) {
    Bytes block(size);
    for (uint32_t b = 0; b < blocks; ++b) {
        // A block that must come gets the long wait, one the damage may have cut off gets the
        // short one.
        if (!TestHost::ReadExact(socket, block.data(), block.size(), whole ? kReplyMs : kBlockMs)) {
            // The stream ended, or was not paced yet: what came was checked.
            why = whole ? "block " + std::to_string(b) + " did not come" : "";
            // Without whole, a missing block leaves why empty, so the replay counts as sound.
            return !whole;
        }
        // Each expected block is built only when it is compared, from its index b.
        if (block != expected(b)) {
            why = "block " + std::to_string(b) + " is not the recording's";
            return false;
        }
    }
    // The end of the stream is checked only after every expected block matched.
    if (ends && !TestHost::WaitForClose(socket, kReplyMs)) {
        why = "the stream went on after the recording's " + std::to_string(blocks) + " blocks";
        return false;
    }
    return true;
}

}  // namespace

// Channel-major: all n samples of channel 0, then of channel 1, each sample 16 bits, so a block
// has n * nrChn * 2 bytes. With mult 4, k = 6 is chirp 2 of frame 1.
Bytes RawBlock(const Expected& recording, uint64_t k) {
    Bytes block;
    for (uint32_t c = 0; c < recording.nrChn; ++c) {
        for (uint32_t s = 0; s < recording.n; ++s) {
            const auto value = static_cast<uint16_t>(
                RecordingPattern::Sample(k / recording.mult, k % recording.mult, c, s));
            // Low byte first, whatever the host's own byte order.
            block.push_back(static_cast<uint8_t>(value));
            block.push_back(static_cast<uint8_t>(value >> 8));
        }
    }
    return block;
}

// Row f of the stored result: kStoredSamples 16-bit values, low byte first, 60 bytes.
Bytes StoredBlock(uint64_t f) {
    Bytes block;
    for (uint32_t i = 0; i < kStoredSamples; ++i) {
        const auto value = static_cast<uint16_t>(RecordingPattern::Computed(f, i));
        block.push_back(static_cast<uint8_t>(value));
        block.push_back(static_cast<uint8_t>(value >> 8));
    }
    return block;
}

// The uint8_t cast takes the value mod 256: byte 3 of image 2 is 2 * 13 + 3 * 7 = 47.
Bytes Image(uint64_t k) {
    Bytes image(kImageBytes);
    for (uint32_t j = 0; j < kImageBytes; ++j) {
        image[j] = static_cast<uint8_t>(k * 13 + j * 7);
    }
    return image;
}

std::string WriteOwn(HdfManager& manager, const std::string& file, uint32_t frames, uint32_t nrChn,
                     uint32_t mult) {
    LevelRecording::Setup setup;
    setup.n = static_cast<int>(kN);
    setup.nrChn = static_cast<int>(nrChn);
    setup.mult = static_cast<int>(mult);
    const std::vector<HdfVideoInfo> cameras = {{2, 2, 3, CV_8UC3, 1, "Front", 1}};
    HdfWriter writer(manager);
    if (!writer.Create(file, setup.nrChn, setup.n, setup.mult, LevelRecording::Parameters(setup),
                       true, cameras, true, true)) {
        return "the writer did not create " + file + ": " + writer.GetError();
    }
    // The stored result gets kStoredSamples values per frame, one row per raw frame.
    if (!writer.CreateExtensionDataSets("lib/dl", kStoredSamples, false, "DetectionList")) {
        return "the writer did not create the stored result: " + writer.GetError();
    }
    std::vector<uint8_t> frame;
    std::vector<int16_t> values;
    // Each frame writes its raw frame, its stored row and its image, the raw frame and the image
    // with the same stamp, so frame f matches RawBlock, StoredBlock(f) and Image(f).
    for (uint32_t f = 0; f < frames; ++f) {
        RecordingPattern::FillFrame(frame, f, kN, nrChn, mult);
        const uint64_t stamp = RecordingPattern::Timestamp(f);
        writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
        RecordingPattern::FillComputed(values, f, kStoredSamples);
        writer.WriteExtensionFrame(values.data(), kStoredSamples);
        const Bytes image = Image(f);
        writer.WriteVideoFrame(0, image.data(), kImageBytes, &stamp);
    }
    // Empty means every dataset was created.
    return "";
}

Bytes ReplayPayload(const std::string& name) {
    return WithName(Words({0, 0, static_cast<uint32_t>(name.size())}), name);
}

// Count must be positive. Index 1 of 4 over 10 lines takes positions 1, 5 and 9; an index past the
// end gives no lines.
std::vector<std::string> Shard::Of(const std::vector<std::string>& lines) const {
    std::vector<std::string> taken;
    for (size_t i = static_cast<size_t>(index); i < lines.size(); i += static_cast<size_t>(count)) {
        taken.push_back(lines[i]);
    }
    return taken;
}

std::string Shard::Prefix(const std::string& group) const {
    // The shown number is one-based: index 1 of 4 gives "_2of4".
    return group + "_" + std::to_string(index + 1) + "of" + std::to_string(count);
}

::testing::AssertionResult Server::Start(const std::string& folder, bool level,
                                         const std::vector<std::string>& arguments) {
    // The preload and the bus must be in the environment before the host starts, so that the
    // logger exists when kOpenByType opens it.
    if (level) {
        m_host.SetEnvironment(
            {"LD_PRELOAD=" + TestPaths::FakeUsbPreload(), "KORVANTE_FAKEUSB_BUS=logger"});
    }
    ::testing::AssertionResult started =
        m_host.Start(Loopback::FreePort(), TestHost::FreeExtraDataPortSeries(), arguments);
    if (!started) {
        // The host's output goes with the failure, so its own message shows.
        return started << "\n" << m_host.Output();
    }
    if (!m_client.Connect(m_host.GetListenPort())) {
        return ::testing::AssertionFailure() << "no connection to the host";
    }
    // The folder counts as set only on a reply equal to the OK reply, byte for byte.
    if (m_client.Command(ServerCommand::kSetHdfPath, WithName({}, folder)) != TestHost::OkReply()) {
        return ::testing::AssertionFailure() << "the recording folder was not set";
    }
    // Only that a reply came is checked, not what it says.
    if (level && m_client.Command(ServerCommand::kOpenByType, Words({0, 0})).empty()) {
        return ::testing::AssertionFailure() << "no reply to opening the logger";
    }
    return ::testing::AssertionSuccess();
}

// kRaw and kCamera both use the plain file replay, so they share the default stop.
std::string Server::Replay(unsigned kind, const std::string& name, const Expected& expected) {
    const uint32_t length = static_cast<uint32_t>(name.size());
    Bytes reply;
    uint16_t stop = FileCommand::kStopReplay;
    if (kind == kStored) {
        reply = m_client.Command(FileCommand::kReplayExtensionFile,
                                 WithName(Words({0, length}), name), kReplyMs);
        stop = FileCommand::kStopExtensionReplay;
    } else if (kind == kLevel) {
        // Words 0, 0 and the length, the name's bytes, word 2 right after them, then spaces up to
        // a multiple of 4: a 5-byte name gives 12 + 5 + 4 = 21 bytes, padded to 24.
        Bytes payload = Words({0, 0, length});
        payload.insert(payload.end(), name.begin(), name.end());
        payload = WireBytes::Concat(payload, WireBytes::Word(2));
        payload.resize((payload.size() + 3) / 4 * 4, ' ');
        reply = m_client.Command(CurrentDeviceCommand::kReplayFile, payload, kReplyMs);
        stop = CurrentDeviceCommand::kStopReplay;
    } else {
        reply = m_client.Command(FileCommand::kReplayFile, ReplayPayload(name), kReplyMs);
    }
    if (reply.empty()) {
        return "no reply";
    }
    const ReplayReply r = ParseReplayReply(reply);
    if (!r.ok) {
        // A refusal is an error that starts with kRefused, or, for a stored replay, exactly
        // kNoData.
        const bool refused =
            r.error.rfind(kRefused, 0) == 0 || (kind == kStored && r.error == kNoData);
        // With whole, every error fails, refusals included.
        return refused && !expected.whole ? "" : "reply neither a port nor a refusal: " + r.error;
    }
    std::string why;
    const uint32_t frames = expected.frames;
    // Raw streams give one block per chirp, the other kinds one per frame: 10 frames of 4 chirps
    // are 40 raw blocks, 66 frames of 1 chirp are 66. Frames 0 compares only the first
    // kFirstBlocks.
    const uint32_t blocks = frames == 0    ? kFirstBlocks
                            : kind == kRaw ? frames * expected.mult
                                           : frames;
    // The end is checked only when the whole recording is expected and its length is known. The
    // camera comparison is never given it.
    const bool ends = expected.whole && frames > 0;
    int video = -1;
    // The video information is asked for only on a camera replay whose reply names cameras.
    if (kind == kCamera && r.cameras > 0) {
        const Bytes info = m_client.Command(FileCommand::kGetReplayVideoInfo, Words({0}), kReplyMs);
        if (info.empty()) {
            return "no reply to the video information";
        }
        // A stream that cannot be read gets no port (a value of 0).
        if (info.size() > 8) {
            video =
                TestHost::ConnectFrom(Loopback::kHost, static_cast<int>(TestHost::WordAt(info, 4)));
        }
    }
    // The data stream is connected for every kind, the camera kind included.
    const int data = TestHost::ConnectFrom(Loopback::kHost, static_cast<int>(r.port));
    if (data < 0) {
        why = "no data connection";
    } else if (kind == kRaw) {
        if (r.frameSize != expected.n * expected.nrChn * 2) {
            why = "block size " + std::to_string(r.frameSize);
        } else {
            StreamHoldsOnly(
                data, r.frameSize, [&](uint64_t k) { return RawBlock(expected, k); }, blocks,
                expected.whole, why, ends);
        }
    } else if (kind == kStored) {
        if (r.frameSize != kStoredSamples * 2) {
            why = "block size " + std::to_string(r.frameSize);
        } else {
            StreamHoldsOnly(data, r.frameSize, StoredBlock, blocks, expected.whole, why, ends);
        }
    } else if (kind == kCamera && (video >= 0 || expected.whole)) {
        StreamHoldsOnly(video, kImageBytes, Image, blocks, expected.whole, why);
    } else {
        // Computed from the samples: only that it streams and stops.
        Bytes block(r.frameSize <= (1u << 20) ? r.frameSize : 0);
        TestHost::ReadExact(data, block.data(), block.size(), kBlockMs);
    }
    // Both sockets are closed before the stop command is sent.
    if (video >= 0) {
        ::close(video);
    }
    if (data >= 0) {
        ::close(data);
    }
    // A stop with no reply replaces any earlier reason.
    if (m_client.Command(stop, {}, kReplyMs).empty()) {
        return "no reply to the stop";
    }
    return why;
}

void Server::ReplayEach(const std::vector<std::string>& lines, const std::string& legend,
                        unsigned kinds, const Expected& expected) {
    size_t failures = 0;
    for (const std::string& line : lines) {
        // The name runs up to the first blank. A line without one is taken whole.
        const std::string name = line.substr(0, line.find(' '));
        for (unsigned kind : kEveryKind) {
            if ((kinds & kind) == 0) {
                continue;
            }
            const std::string why = Replay(kind, name, expected);
            if (!why.empty()) {
                ADD_FAILURE() << line << " " << legend << ", replay kind " << kind << ": " << why;
                ++failures;
            }
            // After "no reply" the remaining kinds of that file are skipped, but the next file is
            // still tried unless the cap is reached.
            if (why == "no reply" || failures >= kMostFailures) {
                break;
            }
        }
        // The count spans all files, so the tenth failure anywhere ends the whole loop.
        if (failures >= kMostFailures) {
            ADD_FAILURE() << "stopped after " << kMostFailures << " failures";
            break;
        }
    }
}

int Server::Stop(std::string& output) {
    m_client.Close();
    const int status = m_host.Stop(kEndMs);
    output = m_host.Output();
    // Only the last 20000 characters are kept: a 25000-character output keeps those from 5000 on.
    output = output.substr(output.size() > 20000 ? output.size() - 20000 : 0);
    return status;
}

}  // namespace ReplayFuzz
