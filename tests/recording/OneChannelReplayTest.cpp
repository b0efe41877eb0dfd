// A recording of one channel (a new device's default) stores its calibration as arrays of one
// double each, written as one 64-bit integer holding the double's bits. Replayed at every
// computed level (0x6149) through the real server, it gives the frames the computation of its
// own parameters gives, and at the range profile and range-Doppler levels, whose frames keep the
// channels apart, the first channel's part of the frames of its two-channel twin (the same
// samples and calibration in its first channel). One channel carries no angle: its detections
// and tracks lie straight ahead of the radar.
#include "core/CommandCodes.h"
#include "recording/HdfWriter.h"
#include "support/LevelRecording.h"
#include "support/RecordingFolder.h"
#include "support/ReplayFuzz.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using TestHost::Bytes;

// Frames of floats computed by two processes whose FFT plans may round differently in the last
// bits: numbers agree to 1e-4 of the largest in the frame, every other word (counts, indices,
// zeros) exactly.
::testing::AssertionResult NearlyEqual(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size() || a.size() % 4 != 0) {
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    }
    std::vector<float> x(a.size() / 4), y(b.size() / 4);
    std::memcpy(x.data(), a.data(), a.size());
    std::memcpy(y.data(), b.data(), b.size());
    float scale = 0;
    for (const float v : x) {
        scale = std::isnormal(v) ? std::max(scale, std::fabs(v)) : scale;
    }
    for (size_t i = 0; i < x.size(); ++i) {
        const bool numbers = std::isnormal(x[i]) && std::isnormal(y[i]);
        if (numbers ? std::fabs(x[i] - y[i]) > 1e-4f * scale : std::memcmp(&x[i], &y[i], 4) != 0) {
            return ::testing::AssertionFailure() << "word " << i << ": " << x[i] << " and " << y[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// The frames of a replay of <name>.h5 at a level, from the current device's replay command.
std::vector<Bytes> ReplayAt(TestHost::Client& client, const std::string& name, uint32_t level,
                            size_t frames) {
    // A name of whole words: the level word follows it directly.
    const Bytes payload =
        WireBytes::Concat(ReplayFuzz::ReplayPayload(name), WireBytes::Word(level));
    const TestHost::ReplayReply reply = TestHost::ParseReplayReply(
        client.Command(CurrentDeviceCommand::kReplayFile, payload, 60000));
    std::vector<Bytes> blocks;
    EXPECT_TRUE(reply.ok) << name << " at level " << level << ": " << reply.error;
    const int data =
        reply.ok ? TestHost::ConnectFrom("127.0.0.1", static_cast<int>(reply.port)) : -1;
    for (size_t f = 0; data >= 0 && f < frames; ++f) {
        Bytes block(reply.frameSize);
        if (!TestHost::ReadExact(data, block.data(), block.size(), 30000)) {
            ADD_FAILURE() << name << " at level " << level << ": frame " << f << " did not come";
            break;
        }
        blocks.push_back(std::move(block));
    }
    if (data >= 0) {
        ::close(data);
    }
    EXPECT_EQ(client.Command(CurrentDeviceCommand::kStopReplay), TestHost::OkReply());
    return blocks;
}

// The first channel's part of a frame of `channels`: at the range profile level every chirp's
// profiles of all channels one after the other, at the range-Doppler level each channel's map.
Bytes FirstChannel(const Bytes& frame, uint32_t level, size_t channels, size_t mult) {
    if (level == 3) {
        return Bytes(frame.begin(), frame.begin() + frame.size() / channels);
    }
    const size_t row = frame.size() / (channels * mult);
    Bytes first;
    for (size_t m = 0; m < mult; ++m) {
        const auto at = frame.begin() + m * channels * row;
        first.insert(first.end(), at, at + row);
    }
    return first;
}

float FloatAt(const Bytes& frame, size_t at) {
    float value = 0;
    std::memcpy(&value, frame.data() + at, 4);
    return value;
}

bool PlusZero(float value) {
    return value == 0.0f && !std::signbit(value);
}

// One channel carries no angle: every detection of a one-channel detection-list frame (records
// of 28 bytes) lies straight ahead. Returns how many there are.
size_t DetectionsStraightAhead(const Bytes& frame) {
    size_t count = 0;
    for (size_t at = 0; at + 28 <= frame.size(); at += 28, ++count) {
        const float range = FloatAt(frame, at);
        if (range == 0 && FloatAt(frame, at + 4) == 0 && FloatAt(frame, at + 8) == 0 &&
            FloatAt(frame, at + 12) == 0) {
            break;
        }
        EXPECT_GT(range, 0.0f) << "record " << count;
        EXPECT_TRUE(PlusZero(FloatAt(frame, at + 12))) << "angle of record " << count;
    }
    return count;
}

// The same in a tracker frame: its detections at x = 0 and y > 0, its tracks in front of the
// radar (y > 0, x about 0). Returns how many tracks there are.
size_t TracksInFront(const Bytes& frame) {
    const uint32_t histLen = TestHost::WordAt(frame, 0);
    const uint32_t slots = TestHost::WordAt(frame, 4);
    const uint32_t slotWords = TestHost::WordAt(frame, 8);
    const size_t trackBytes = 36 + 8 * size_t{histLen};
    const size_t detectionsAt = frame.size() - size_t{slots} * slotWords * 4;
    EXPECT_EQ(slotWords, 2u);
    EXPECT_EQ((detectionsAt - 12) % trackBytes, 0u);
    for (size_t at = detectionsAt; at + 8 <= frame.size(); at += 8) {
        const float x = FloatAt(frame, at);
        const float y = FloatAt(frame, at + 4);
        if (x != 0 || y != 0) {
            EXPECT_TRUE(PlusZero(x)) << "detection slot x " << x;
            EXPECT_GT(y, 0.0f);
        }
    }
    size_t tracks = 0;
    for (size_t at = 12; at + trackBytes <= detectionsAt; at += trackBytes) {
        if (FloatAt(frame, at) == 0) {
            continue;  // no track in this slot
        }
        ++tracks;
        EXPECT_NEAR(FloatAt(frame, at + 4), 0.0f, 0.01f) << "track x";
        EXPECT_GT(FloatAt(frame, at + 8), 0.0f) << "track y";
    }
    return tracks;
}

// Level 2 of the replays of these recordings (<name>.h5) is what the README's formula gives of
// their raw data (the numpy check of tests/reference/fmcw_chain.py, reading them with h5py).
::testing::AssertionResult ProfilesAsTheReadmeSays(
    const std::vector<std::pair<std::string, std::vector<Bytes>>>& replays) {
    std::string arguments = "profile";
    for (const auto& [name, blocks] : replays) {
        const std::string file = name + "-profiles.bin";
        std::ofstream out(file, std::ios::binary);
        for (const Bytes& block : blocks) {
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size()));
        }
        arguments += " " + name + ".h5 " + file;
    }
    int status = -1;
    const std::string output =
        TestPaths::RunScript("tests/reference/fmcw_chain.py", arguments, &status);
    if (status != 0) {
        return ::testing::AssertionFailure() << output;
    }
    return ::testing::AssertionSuccess();
}

class OneChannelReplay : public RecordingFolder {};

TEST_F(OneChannelReplay, RecomputesAtEveryLevelAsTheFirstChannelOfItsTwin) {
    LevelRecording::Setup one;
    one.nrChn = 1;
    one.frames = 20;  // ten maps: the tracks are confirmed in the last ones
    one.calRe = {0.5};
    one.calIm = {-0.25};
    ASSERT_TRUE(LevelRecording::Write(m_observer.get(), "one1.h5", one, false));
    LevelRecording::Setup two = one;
    two.nrChn = 2;
    two.calRe = {0.5, 0.75};
    two.calIm = {-0.25, 0.125};
    {
        HdfWriter writer(m_observer->GetHdfManager());
        ASSERT_TRUE(writer.Create("two2.h5", two.nrChn, two.n, two.mult,
                                  LevelRecording::Parameters(two), false, {}, true, true));
        const auto frames = LevelRecording::RawFrames(one);
        for (size_t f = 0; f < frames.size(); ++f) {
            // Chirp by chirp: the first channel the one-channel recording's, the second its
            // negation.
            std::vector<int16_t> frame;
            for (int m = 0; m < two.mult; ++m) {
                const auto chirp = frames[f].begin() + m * two.n;
                frame.insert(frame.end(), chirp, chirp + two.n);
                for (int s = 0; s < two.n; ++s) {
                    frame.push_back(static_cast<int16_t>(-chirp[s]));
                }
            }
            const uint64_t stamp = RecordingPattern::Timestamp(f);
            writer.WriteFrame(reinterpret_cast<const uint8_t*>(frame.data()),
                              static_cast<uint32_t>(frame.size() * 2), &stamp);
        }
    }
    ReplayFuzz::Server server;
    ASSERT_TRUE(server.Start(m_folder, true));
    for (uint32_t level = 2; level <= 5; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const auto computed = LevelRecording::LiveFrames(one, static_cast<int>(level));
        ASSERT_FALSE(computed.empty());
        const auto replayed = ReplayAt(server.Client(), "one1", level, computed.size());
        ASSERT_EQ(replayed.size(), computed.size());
        for (size_t f = 0; f < computed.size(); ++f) {
            EXPECT_TRUE(NearlyEqual(replayed[f], Bytes(computed[f].begin(), computed[f].end())))
                << "frame " << f;
        }
        if (level > 3) {
            size_t found = 0;
            for (const Bytes& frame : replayed) {
                found += level == 4 ? DetectionsStraightAhead(frame) : TracksInFront(frame);
            }
            EXPECT_GT(found, 0u) << (level == 4 ? "no detection" : "no track");
            continue;  // detections and tracks take every channel at once
        }
        const auto twin = ReplayAt(server.Client(), "two2", level, computed.size());
        ASSERT_EQ(twin.size(), computed.size());
        if (level == 2) {
            EXPECT_TRUE(ProfilesAsTheReadmeSays({{"one1", replayed}, {"two2", twin}}));
        }
        for (size_t f = 0; f < computed.size(); ++f) {
            EXPECT_TRUE(NearlyEqual(replayed[f], FirstChannel(twin[f], level, 2, one.mult)))
                << "frame " << f << " of the twin";
        }
    }
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;
}

}  // namespace
