/*
 * Tests TargetTracker by giving it detection lists through Track, or raw detection-list bytes
 * through Compute, and then checking both its track list and the byte frame it writes. Rig pairs a
 * tracker with an output buffer sized by Init, and the helpers read that buffer back at fixed byte
 * offsets: a 12-byte header, then numTracks track records of 36 + 8*histLen bytes, then detection
 * slots of 4*wordsPerSlot bytes. A 30-frame scenario is written to files, run through a Python
 * reference script, and compared with it frame by frame and track by track. The remaining tests
 * each pin down one rule: the history bound, velocity and area filters, velocity wrap-around, gate
 * weights, track removal, reconfiguration and Init's size checks.
 */
#include "computation/ConfigurationBase.h"
#include "computation/TargetTracker.h"
#include "public/Levels.h"

#include "support/FakeConfigReader.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Marks a detection with no track id in the clustered detection section. It is compared as a raw
// 32-bit word, never as a float.
constexpr uint32_t kNoTrack = 0xFFFFFFFFu;

// Small config shared by most tests: 2 channels, 8 detection slots, 4 track records of 6 history
// pairs, and a velocity axis from -10 to 10. detectionFrameSize is 8*2+20 = 36 bytes, the record
// stride PutRecord uses: five floats (20 bytes) plus 8 bytes per channel. A wordsPerSlot of 2
// gives the plain x/y slot; clustered tests override it.
TargetTrackerConfig BaseConfig() {
    TargetTrackerConfig config;
    config.NrChn = 2;
    config.detectionFrameSize = 8 * config.NrChn + 20;
    config.numTargets = 8;
    config.sigmaX = 0.05f;
    config.sigmaY = 0.05f;
    config.dT = 0.1f;
    config.velFirst = -10.0;
    config.velLast = 10.0;
    config.velCount = 64;
    config.transform = Eigen::Matrix4f::Identity();
    config.numTracks = 4;
    config.histLen = 6;
    config.maxHist = 5;
    config.remCnt = 15;
    config.rangeCount = 64;
    config.wordsPerSlot = 2;
    return config;
}

// Sets x = range*sin(angle) and y = range*cos(angle), so the angle is measured from the y axis;
// for example range 10 at angle 0 gives (0, 10). meanLevel is a tenth of the magnitude.
Detection MakeDetection(float range, float angle, float velocity, float magnitude,
                        int32_t rangeBin = 0) {
    Detection d;
    d.range = range;
    d.radialVelocity = velocity;
    d.magnitude = magnitude;
    d.angle = angle;
    d.meanLevel = magnitude / 10.0f;
    d.x = range * std::sin(angle);
    d.y = range * std::cos(angle);
    d.rangeBin = rangeBin;
    return d;
}

// The range is the hypotenuse of x and y, but the angle stays 0.5 whatever the position, so angle
// and position do not agree. These detections go only to Track, which receives x and y as set
// here.
Detection AtXY(float x, float y, float velocity, float magnitude, int32_t rangeBin = 0) {
    Detection d;
    d.range = std::hypot(x, y);
    d.radialVelocity = velocity;
    d.magnitude = magnitude;
    d.angle = 0.5f;
    d.x = x;
    d.y = y;
    d.rangeBin = rangeBin;
    return d;
}

// Copies 4 bytes out with memcpy, so the read needs no alignment and no type punning. The offset
// must leave 4 bytes inside the vector.
float FloatAt(const std::vector<uint8_t>& frame, size_t offset) {
    float value;
    std::memcpy(&value, frame.data() + offset, sizeof value);
    return value;
}

// Returns the raw word for header counts and track-id words, which must match exactly rather than
// within a tolerance.
uint32_t WordAt(const std::vector<uint8_t>& frame, size_t offset) {
    uint32_t value;
    std::memcpy(&value, frame.data() + offset, sizeof value);
    return value;
}

// A tracker with its output frame.
struct Rig {
    // The 0xAB fill makes any byte the tracker never writes stand out. A failed Init returns 0 and
    // leaves an empty frame, which is why tests check frameBytes before relying on it.
    explicit Rig(const TargetTrackerConfig& config) : tracker(config) {
        frameBytes = tracker.Init();
        frame.assign(frameBytes, 0xAB);
    }
    // A failed ASSERT returns only from Step; the calling test goes on running but is marked
    // failed.
    void Step(std::vector<Detection> detections) {
        ASSERT_TRUE(tracker.Track(detections, frame.data()));
    }
    const ::Track* Find(uint32_t id) const {
        for (const ::Track& t : tracker.GetTracks()) {
            if (t.id == id) return &t;
        }
        return nullptr;
    }
    // Ids of the track records written into the frame.
    std::vector<uint32_t> WrittenIds(const TargetTrackerConfig& config) const {
        // Records follow the 12-byte header, and each record's first word holds the track id as a
        // float. An id of 0 marks an unused record, so the result lists the written ids in output
        // order. With histLen 6 a record is 84 bytes, so records start at bytes 12, 96, 180 and
        // 264.
        std::vector<uint32_t> ids;
        const size_t record = 36 + 8 * static_cast<size_t>(config.histLen);
        for (int32_t s = 0; s < config.numTracks; ++s) {
            const float id = FloatAt(frame, 12 + s * record);
            if (id != 0.0f) ids.push_back(static_cast<uint32_t>(id));
        }
        return ids;
    }
    TargetTracker tracker;
    uint32_t frameBytes = 0;
    std::vector<uint8_t> frame;
};

// ---------------------------------------------------------------------------------------------
// The 30-frame scenario against the numpy reference.

// Frames of: A (steady, drops out in frames 12 and 13), B (velocity jumping across the axis
// ends), a clutter point seen once in frame 5, decoys the filters drop, and from frame 20 a
// pair of detections (one target, velocities at both axis ends) that starts one track.
std::vector<std::vector<Detection>> Scenario() {
    // Each frame lists A first, then B, then any extras. A's range bin rises by one every three
    // frames (10 + k/3). (k/10) % 2 gives B +9.9 in frames 0-9 and 20-29 and -9.9 in frames 10-19.
    // The frame-3 extra at 60 m/s lies outside the -50..50 range of ScenarioConfig, and the
    // frame-4 extra at (25, 25) lies inside the test's exclusion area. The frame-20 pair has
    // magnitudes 30 and 35.
    std::vector<std::vector<Detection>> frames(30);
    for (int k = 0; k < 30; ++k) {
        auto& f = frames[k];
        if (k != 12 && k != 13) {
            f.push_back(MakeDetection(10.0f + 0.1f * k, 0.2f, 1.0f, 50.0f, 10 + k / 3));
        }
        const float vB = (k / 10) % 2 == 0 ? 9.9f : -9.9f;
        f.push_back(MakeDetection(20.0f - 0.05f * k, -0.3f, vB, 40.0f, 20));
        if (k == 3) f.push_back(MakeDetection(40.0f, 0.0f, 60.0f, 45.0f, 40));  // velocity
        if (k == 4) f.push_back(AtXY(25.0f, 25.0f, 0.0f, 45.0f, 35));           // area
        if (k == 5) f.push_back(MakeDetection(15.0f, -1.2f, 0.0f, 20.0f, 15));
        if (k >= 20) {
            f.push_back(MakeDetection(25.0f, 0.5f, 9.95f, 30.0f, 25));
            f.push_back(MakeDetection(25.3f, 0.5f, -9.95f, 35.0f, 25));
        }
    }
    return frames;
}

// Sets excludeVel and useVel together, which selects the keep-range velocity filter over -50..50.
// Clustered output takes 2*NrChn + 6 words per slot (10 for two channels, matching
// GetClusterSize); plain output takes 2 words.
TargetTrackerConfig ScenarioConfig(bool outputCluster) {
    TargetTrackerConfig config = BaseConfig();
    config.excludeVel = true;
    config.useVel = true;
    config.velMin = -50.0f;
    config.velMax = 50.0f;
    config.outputCluster = outputCluster;
    config.wordsPerSlot = outputCluster ? 2 * config.NrChn + 6 : 2;
    return config;
}

// config.txt gets one "name value" line per setting, with numTargets under the key numDetections
// and the area bounds on a final "areas" line. Precision 9 carries each float32 through the text
// round trip unchanged. input.bin holds a uint32 frame count, then per frame a uint32 detection
// count and 32 bytes per detection: seven floats and then the int32 range bin, in native byte
// order.
void WriteReferenceInputs(const std::string& dir, const TargetTrackerConfig& c,
                          const std::vector<float>& areas,
                          const std::vector<std::vector<Detection>>& frames) {
    std::ofstream cfg(dir + "/config.txt");
    cfg.precision(9);
    cfg << "NrChn " << c.NrChn << "\nnumDetections " << c.numTargets << "\nnumTracks "
        << c.numTracks << "\nhistLen " << c.histLen << "\nmaxHist " << c.maxHist << "\nremCnt "
        << c.remCnt << "\nrangeCount " << c.rangeCount << "\nexcludeVel " << c.excludeVel
        << "\nuseVel " << c.useVel << "\nhasMinVar " << c.hasMinVar << "\noutputCluster "
        << c.outputCluster << "\nuseAreas " << c.useAreas << "\nsigmaX " << c.sigmaX << "\nsigmaY "
        << c.sigmaY << "\ndT " << c.dT << "\nvelMin " << c.velMin << "\nvelMax " << c.velMax
        << "\nvarX " << c.varX << "\nvarY " << c.varY << "\nvarVel " << c.varVel << "\nminVarX "
        << c.minVarX << "\nminVarY " << c.minVarY << "\nvelLast " << c.velLast << "\nareas";
    for (float a : areas)
        cfg << ' ' << a;
    cfg << '\n';

    std::ofstream in(dir + "/input.bin", std::ios::binary);
    const auto put = [&in](const void* p, size_t n) { in.write(static_cast<const char*>(p), n); };
    const uint32_t count = static_cast<uint32_t>(frames.size());
    put(&count, 4);
    for (const auto& f : frames) {
        const uint32_t n = static_cast<uint32_t>(f.size());
        put(&n, 4);
        for (const Detection& d : f) {
            const float v[7] = {d.range, d.radialVelocity, d.magnitude, d.angle, d.meanLevel, d.x,
                                d.y};
            put(v, sizeof v);
            put(&d.rangeBin, 4);
        }
    }
}

// One track as the reference reports it after a frame. The values array uses the same order the
// comparison below builds from Track fields.
struct RefTrack {
    uint32_t id;
    int32_t score, best;
    float values[10];  // x y vx vy px py vel magnitude xw yw
    std::vector<float> xHistory, yHistory;
};

// Each block is the word "frame", a frame index (read, not used) and a track count. Each track
// then gives id, score, best score, ten values, a history length h, h x values and h y values. A
// missing file yields no frames, which the caller's size check rejects.
std::vector<std::vector<RefTrack>> ReadReferenceState(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<RefTrack>> frames;
    std::string word;
    while (in >> word) {
        EXPECT_EQ(word, "frame");
        size_t k, n;
        in >> k >> n;
        frames.emplace_back(n);
        for (RefTrack& t : frames.back()) {
            in >> t.id >> t.score >> t.best;
            for (float& v : t.values)
                in >> v;
            size_t h;
            in >> h;
            t.xHistory.resize(h);
            t.yHistory.resize(h);
            for (float& v : t.xHistory)
                in >> v;
            for (float& v : t.yHistory)
                in >> v;
        }
    }
    return frames;
}

// This is an absolute bound for float fields; integer fields are compared exactly.
constexpr float kTolerance = 1e-5f;

// The parameter is outputCluster: false checks the plain x/y detection section, true the clustered
// one.
class TrackerScenario : public testing::TestWithParam<bool> {};

TEST_P(TrackerScenario, MatchesTheFloat32Reference) {
    const bool outputCluster = GetParam();
    TargetTrackerConfig config = ScenarioConfig(outputCluster);
    // One exclusion area around (25, 25).
    std::vector<float> areas = {20.0f, 30.0f, 20.0f, 30.0f, -100.0f, 100.0f};
    config.areas = areas.data();
    config.numAreas = 1;
    const auto frames = Scenario();

    // Stderr is folded into stdout, so a nonzero exit prints the script's own error message. The
    // script writes frames.bin (output frames back to back, one per input frame) and state.txt.
    const std::string dir = TestPaths::MakeTempDir("tracker-ref");
    WriteReferenceInputs(dir, config, areas, frames);
    int status = -1;
    const std::string output = TestPaths::RunCapture(
        TestPaths::Python() + " " + TestPaths::SourcePath("tests/reference/tracker_ref.py") + " " +
            dir + "/config.txt " + dir + "/input.bin " + dir + "/frames.bin " + dir +
            "/state.txt 2>&1",
        &status);
    ASSERT_EQ(status, 0) << output;
    const auto refState = ReadReferenceState(dir + "/state.txt");
    std::ifstream refFrames(dir + "/frames.bin", std::ios::binary);
    ASSERT_EQ(refState.size(), frames.size());

    Rig rig(config);
    ASSERT_GT(rig.frameBytes, 0u);
    // The detection section starts after the header and the track records: 12 + 4*(36+48) = 348
    // here. Slots are 40 bytes when clustered and 8 bytes when plain.
    const size_t section = 12 + config.numTracks * (36 + 8 * config.histLen);
    const size_t slotBytes = 4 * static_cast<size_t>(config.wordsPerSlot);
    for (size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        rig.Step(frames[k]);
        std::vector<uint8_t> expected(rig.frameBytes);
        refFrames.read(reinterpret_cast<char*>(expected.data()), expected.size());
        // A short reference file fails here rather than being compared against a partly filled
        // buffer.
        ASSERT_EQ(static_cast<size_t>(refFrames.gcount()), expected.size());
        // Header bytes 0-11 and, in clustered mode only, byte 20 of each slot hold integers that
        // must match bit for bit. Every other word is compared as a float within kTolerance.
        for (size_t w = 0; w < rig.frameBytes; w += 4) {
            const bool wordField =
                w < 12 || (outputCluster && w >= section && (w - section) % slotBytes == 20);
            if (wordField) {
                ASSERT_EQ(WordAt(rig.frame, w), WordAt(expected, w)) << "byte " << w;
            } else {
                ASSERT_NEAR(FloatAt(rig.frame, w), FloatAt(expected, w), kTolerance)
                    << "byte " << w;
            }
        }
        const auto& tracks = rig.tracker.GetTracks();
        // Tracks are compared by position, so the tracker and the reference must also agree on the
        // order of the list.
        ASSERT_EQ(tracks.size(), refState[k].size());
        for (size_t i = 0; i < tracks.size(); ++i) {
            const ::Track& t = tracks[i];
            const RefTrack& r = refState[k][i];
            ASSERT_EQ(t.id, r.id);
            ASSERT_EQ(t.score, r.score);
            ASSERT_EQ(t.bestScore, r.best);
            // Built in the same order as RefTrack::values.
            const float mine[10] = {t.x,
                                    t.y,
                                    t.vx,
                                    t.vy,
                                    t.predictedX,
                                    t.predictedY,
                                    t.radialVelocity,
                                    t.strongestMagnitude,
                                    t.xWeight,
                                    t.yWeight};
            for (int v = 0; v < 10; ++v) {
                ASSERT_NEAR(mine[v], r.values[v], kTolerance) << "track " << t.id << " value " << v;
            }
            ASSERT_EQ(t.xHistory.size(), r.xHistory.size());
            ASSERT_EQ(t.yHistory.size(), r.yHistory.size());
            for (size_t h = 0; h < t.xHistory.size(); ++h) {
                ASSERT_NEAR(t.xHistory[h], r.xHistory[h], kTolerance);
                ASSERT_NEAR(t.yHistory[h], r.yHistory[h], kTolerance);
            }
        }
    }
    // This is reached only if every assertion passed, so a failing run keeps its temporary
    // directory.
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(DetectionSection, TrackerScenario, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Clustered" : "Positions");
                         });

// The scenario's story, told by the tracker alone.
TEST(TargetTracker, ScenarioConfirmsDropsAndWrapsAsDesigned) {
    // Same inputs as the clustered reference run, but here each expected behaviour is checked
    // directly on the tracker.
    TargetTrackerConfig config = ScenarioConfig(true);
    std::vector<float> areas = {20.0f, 30.0f, 20.0f, 30.0f, -100.0f, 100.0f};
    config.areas = areas.data();
    config.numAreas = 1;
    const auto frames = Scenario();
    Rig rig(config);
    for (size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        rig.Step(frames[k]);
        const auto ids = rig.WrittenIds(config);
        // A (id 1) and B (id 2) appear in the 6th consecutive frame with a detection.
        if (k < 5) {
            EXPECT_TRUE(ids.empty());
        }
        // A has 12 hits by frame 11. Its two misses bring the score to 11 and then 10, still above
        // 5, so it stays written.
        if (k >= 5 && k < 20) {
            EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2}));
        }
        // B keeps its track although its velocity jumps between +9.9 and -9.9.
        EXPECT_NE(rig.Find(2), nullptr);
        // The clutter point (id 3, seen once in frame 5) leaves on its 4th frame without one.
        EXPECT_EQ(rig.Find(3) != nullptr, k >= 5 && k < 9);
        // A outlives its two-frame dropout.
        EXPECT_NE(rig.Find(1), nullptr);
        // By frame 20 the clutter track is gone, leaving A, B and the single track started for the
        // pair.
        if (k == 20) {
            // The pair starts one track (id 4) at its stronger detection's position.
            ASSERT_EQ(rig.tracker.GetTracks().size(), 3u);
            const ::Track* c = rig.Find(4);
            ASSERT_NE(c, nullptr);
            EXPECT_NEAR(c->x, 25.3f * std::sin(0.5f), 1e-5f);
            EXPECT_NEAR(c->y, 25.3f * std::cos(0.5f), 1e-5f);
            // A new track's detections carry no track id in the frame of its birth.
            const size_t section = 12 + config.numTracks * (36 + 8 * config.histLen);
            const size_t slot = 4 * static_cast<size_t>(config.wordsPerSlot);
            // Slots follow the frame's detection order (A, B, then the pair), and byte 20 of each
            // slot is the id of the track the detection was assigned to.
            EXPECT_EQ(WordAt(rig.frame, section + 20), 1u);
            EXPECT_EQ(WordAt(rig.frame, section + slot + 20), 2u);
            EXPECT_EQ(WordAt(rig.frame, section + 2 * slot + 20), kNoTrack);
            EXPECT_EQ(WordAt(rig.frame, section + 3 * slot + 20), kNoTrack);
        }
        if (k == 21) {
            const size_t section = 12 + config.numTracks * (36 + 8 * config.histLen);
            const size_t slot = 4 * static_cast<size_t>(config.wordsPerSlot);
            // One frame later both pair detections report track 4, even though their velocities
            // sit at opposite ends of the axis.
            EXPECT_EQ(WordAt(rig.frame, section + 2 * slot + 20), 4u);
            EXPECT_EQ(WordAt(rig.frame, section + 3 * slot + 20), 4u);
        }
    }
    // Track 4 collects ten hits in frames 20-29, well past six, so it is written; the records come
    // out in ascending id order here.
    EXPECT_EQ(rig.WrittenIds(config), (std::vector<uint32_t>{1, 2, 4}));
}

// ---------------------------------------------------------------------------------------------
// Track(vector) and Compute(frame) on the same detections.

void PutRecord(std::vector<uint8_t>& frame, size_t index, size_t stride, const Detection& d) {
    // Writes range, radial velocity, magnitude, angle and mean level as five floats at
    // index*stride, then the channel values from byte 20 at 8 bytes per entry. The frame must hold
    // the record, and channelValues must have at most NrChn entries to stay inside it.
    const float v[5] = {d.range, d.radialVelocity, d.magnitude, d.angle, d.meanLevel};
    std::memcpy(frame.data() + index * stride, v, sizeof v);
    if (!d.channelValues.empty()) {
        std::memcpy(frame.data() + index * stride + 20, d.channelValues.data(),
                    8 * d.channelValues.size());
    }
}

TEST(TargetTracker, TrackAndComputeAgreeOnTheSameDetections) {
    // Two trackers share one config. One gets Detection vectors through Track, the other raw
    // record bytes through Compute, and they must write identical output frames.
    TargetTrackerConfig config = ScenarioConfig(true);
    const size_t stride = 8 * config.NrChn + 20;
    TargetTracker byVector(config);
    TargetTracker byFrame(config);
    const uint32_t size = byVector.Init();
    ASSERT_EQ(byFrame.Init(), size);
    std::vector<uint8_t> outVector(size), outFrame(size);
    auto frames = Scenario();
    for (size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        // A detection-list frame holds DL_NumDetections records; here exactly numTargets.
        auto input = std::make_unique<uint8_t[]>(config.numTargets * stride);
        std::vector<uint8_t> detectionFrame(config.numTargets * stride, 0);
        std::vector<Detection> detections;
        for (size_t i = 0; i < frames[k].size() && i < size_t(config.numTargets); ++i) {
            Detection d = frames[k][i];
            // Channel values carry x, y and the indices so the clustered slots differ per
            // detection. x and y are then recomputed from range and angle, since a record carries
            // only those, so both paths see the same position.
            d.rangeBin = 0;  // a frame carries no range bin
            d.channelValues = {{d.x, float(i)}, {d.y, float(k)}};
            d.x = d.range * std::sin(d.angle);
            d.y = d.range * std::cos(d.angle);
            PutRecord(detectionFrame, i, stride, d);
            detections.push_back(d);
        }
        std::memcpy(input.get(), detectionFrame.data(), detectionFrame.size());
        ASSERT_TRUE(byVector.Track(detections, outVector.data()));
        ASSERT_TRUE(byFrame.Compute(input.get(), detectionFrame.size(), outFrame.data()));
        // Compute is handed all numTargets records, the zeroed ones included, while Track gets
        // only the real detections; the frames must still match byte for byte.
        ASSERT_EQ(outVector, outFrame);
    }
    ASSERT_EQ(byVector.GetTracks().size(), byFrame.GetTracks().size());
}

// TT_NumDetections may exceed the records of the detection-list frame it is given.
TEST(TargetTracker, ComputeReadsNoMoreRecordsThanTheFrameHolds) {
    TargetTrackerConfig config = BaseConfig();
    // Ten detections are allowed but the frame holds three records, so the record count must come
    // from the frame's length.
    config.numTargets = 10;
    const size_t stride = 8 * config.NrChn + 20;
    TargetTracker tracker(config);
    std::vector<uint8_t> out(tracker.Init());
    // Exactly three records, all with content: reading a fourth would leave the buffer.
    const size_t bytes = 3 * stride;
    auto frame = std::make_unique<uint8_t[]>(bytes);
    std::memset(frame.get(), 0, bytes);
    std::vector<uint8_t> staging(bytes, 0);
    for (size_t i = 0; i < 3; ++i) {
        PutRecord(staging, i, stride, MakeDetection(5.0f + 10.0f * i, 0.0f, 1.0f, 9.0f));
    }
    std::memcpy(frame.get(), staging.data(), bytes);
    ASSERT_TRUE(tracker.Compute(frame.get(), bytes, out.data()));
    const size_t section = 12 + config.numTracks * (36 + 8 * config.histLen);
    // With angle 0 the y value equals the range, so slots 0-2 read 5, 15 and 25 at byte 4 of their
    // 8-byte slots. Slot 3 must read 0.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(FloatAt(out, section + 8 * i + 4), 5.0f + 10.0f * i, 1e-5f);
    }
    EXPECT_EQ(FloatAt(out, section + 8 * 3 + 4), 0.0f);
    EXPECT_EQ(tracker.GetTracks().size(), 3u);

    // A frame shorter than one record yields an ordinary empty frame.
    ASSERT_TRUE(tracker.Compute(frame.get(), stride - 1, out.data()));
    EXPECT_EQ(tracker.GetTracks().size(), 3u);
    EXPECT_EQ(FloatAt(out, section + 4), 0.0f);

    // With 2^29 channels a record is 2^32 + 20 bytes; in 32 bits that wraps to 20.
    TargetTrackerConfig wide = config;
    // 8 * 2^29 + 20 wraps to 20 in 32 bits, which would let the 108-byte buffer look like five
    // 20-byte records. The test expects no track at all; Init still returns a nonzero size.
    wide.NrChn = 1 << 29;
    TargetTracker wideTracker(wide);
    std::vector<uint8_t> wideOut(wideTracker.Init());
    ASSERT_FALSE(wideOut.empty());
    ASSERT_TRUE(wideTracker.Compute(frame.get(), bytes, wideOut.data()));
    EXPECT_TRUE(wideTracker.GetTracks().empty());
}

// ---------------------------------------------------------------------------------------------
// History bound.

struct HistoryCase {
    // maxHist and histLen go in; expectedStored is the history length expected after 150 identical
    // frames.
    int32_t maxHist;
    int32_t histLen;
    size_t expectedStored;
};

void PrintTo(const HistoryCase& c, std::ostream* os) {
    *os << "maxHist " << c.maxHist << " histLen " << c.histLen;
}

class HistoryBound : public testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryBound, StaysBelowTheBound) {
    TargetTrackerConfig config = BaseConfig();
    config.maxHist = GetParam().maxHist;
    config.histLen = GetParam().histLen;
    Rig rig(config);
    ASSERT_GT(rig.frameBytes, 0u);
    // 150 frames exceed every bound, so the stored length shows the bound itself. The cases fit
    // max(0, b - 1), where b is maxHist when positive and histLen otherwise. So {5, 2} stores 4
    // though only 2 pairs are written, {0, 7} stores 6, and {0, 0} and {-1, 1} store 0.
    for (int k = 0; k < 150; ++k) {
        rig.Step({MakeDetection(10.0f, 0.1f, 0.0f, 5.0f)});
    }
    ASSERT_EQ(rig.tracker.GetTracks().size(), 1u);
    EXPECT_EQ(rig.tracker.GetTracks()[0].xHistory.size(), GetParam().expectedStored);
    EXPECT_EQ(rig.tracker.GetTracks()[0].yHistory.size(), GetParam().expectedStored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryBound,
    testing::Values(HistoryCase{100, 100, 99}, HistoryCase{1, 100, 0}, HistoryCase{5, 2, 4},
                    // A bound of 0 or less falls back to TT_HistLen instead of growing.
                    HistoryCase{0, 7, 6}, HistoryCase{-3, 7, 6}, HistoryCase{0, 0, 0},
                    HistoryCase{-1, 1, 0}));

TEST(TargetTracker, RecordsCarryNewestHistoryFirstAndZeroBeyondIt) {
    TargetTrackerConfig config = BaseConfig();
    config.numTracks = 2;
    config.histLen = 10;
    config.maxHist = 100;
    Rig rig(config);
    // Three steady targets far apart; only the first two fit the two track slots.
    for (int k = 0; k < 8; ++k) {
        // The first target's y drifts by 0.01 per frame, so its history entries differ and their
        // order can be observed.
        rig.Step({AtXY(-20.0f, 10.0f + 0.01f * k, 0.0f, 3.0f), AtXY(0.0f, 10.0f, 0.0f, 4.0f),
                  AtXY(20.0f, 10.0f, 0.0f, 5.0f)});
    }
    // The header words are histLen 10, 8 detection slots (numTargets) and 2 words per slot.
    EXPECT_EQ(WordAt(rig.frame, 0), 10u);
    EXPECT_EQ(WordAt(rig.frame, 4), 8u);
    EXPECT_EQ(WordAt(rig.frame, 8), 2u);
    EXPECT_EQ(rig.WrittenIds(config), (std::vector<uint32_t>{1, 2}));
    const ::Track& first = rig.tracker.GetTracks()[0];
    ASSERT_EQ(first.xHistory.size(), 8u);
    // In a record, byte 8 holds the track's y, byte 24 the strongest magnitude of this frame, and
    // (x, y) history pairs start at byte 36.
    EXPECT_EQ(FloatAt(rig.frame, 12 + 8), first.y);
    // Pair p holds entry 7 - p, so pair 0 is the newest (yHistory.back()). The eight entries fill
    // pairs 0-7, and pairs 8 and 9 stay zero.
    for (size_t p = 0; p < 10; ++p) {
        const float y = FloatAt(rig.frame, 12 + 36 + 8 * p + 4);
        EXPECT_EQ(y, p < 8 ? first.yHistory[7 - p] : 0.0f) << "pair " << p;
    }
    EXPECT_EQ(FloatAt(rig.frame, 12 + 24), 3.0f);  // this frame's strongest magnitude

    // With a shorter TT_HistLen only the newest pairs are written.
    config.histLen = 2;
    Rig shortRig(config);
    for (int k = 0; k < 8; ++k)
        shortRig.Step({AtXY(0.0f, 10.0f + 0.01f * k, 0.0f, 4.0f)});
    const ::Track& only = shortRig.tracker.GetTracks()[0];
    EXPECT_EQ(FloatAt(shortRig.frame, 12 + 36 + 4), only.yHistory.back());
    EXPECT_EQ(FloatAt(shortRig.frame, 12 + 36 + 12), only.yHistory[only.yHistory.size() - 2]);
    // 12 bytes of header, two records of 36 + 2*8 = 52 bytes and eight 8-byte slots: 180 in all.
    EXPECT_EQ(shortRig.frameBytes, 12u + 2 * (36 + 16) + 8 * 8);
}

// ---------------------------------------------------------------------------------------------
// Filters and gates.

struct FilterCase {
    const char* name;
    bool excludeVel, useVel, useAreas;
    bool withArea;
    // Each velocity gets its own detection at (10*i, 50); kept says which of them must appear in
    // the detection section.
    std::vector<float> velocities;  // all at distinct positions inside the area
    std::vector<bool> kept;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class DetectionFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(DetectionFilter, KeepsTheDesignedDetections) {
    const FilterCase& c = GetParam();
    TargetTrackerConfig config = BaseConfig();
    config.excludeVel = c.excludeVel;
    config.useVel = c.useVel;
    config.velMin = -2.0f;
    config.velMax = 3.0f;
    config.useAreas = c.useAreas;
    // The first four bounds give x from -100 to 100 and y from 0 to 100, which contain every test
    // position.
    std::vector<float> area = {-100.0f, 100.0f, 0.0f, 100.0f, -100.0f, 100.0f};
    if (c.withArea) {
        config.areas = area.data();
        config.numAreas = 1;
    }
    Rig rig(config);
    // If the tracker later read the caller's array, this zeroing would change the results.
    area.assign(6, 0.0f);  // the tracker keeps its own copy
    std::vector<Detection> detections;
    for (size_t i = 0; i < c.velocities.size(); ++i) {
        detections.push_back(AtXY(10.0f * i, 50.0f, c.velocities[i], 1.0f));
    }
    rig.Step(detections);
    std::vector<bool> kept(c.velocities.size(), false);
    const size_t section = 12 + config.numTracks * (36 + 8 * config.histLen);
    size_t slot = 0;
    // Kept detections fill slots in input order, so advancing the slot only when slot values equal
    // (10*i, 50) recovers which inputs were kept. The limit of 8 is numTargets.
    for (size_t i = 0; i < c.velocities.size(); ++i) {
        if (slot < 8 && FloatAt(rig.frame, section + 8 * slot + 4) == 50.0f &&
            FloatAt(rig.frame, section + 8 * slot) == 10.0f * i) {
            kept[i] = true;
            ++slot;
        }
    }
    EXPECT_EQ(kept, c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetectionFilter,
    testing::Values(FilterCase{"UseRangeKeepsLowerLimitDropsUpper",
                               true,
                               true,
                               false,
                               false,
                               {-2.5f, -2.0f, 0.0f, 3.0f},
                               {false, true, true, false}},
                    FilterCase{"ExcludeRangeDropsBothLimits",
                               true,
                               false,
                               false,
                               false,
                               {-2.5f, -2.0f, 0.0f, 3.0f, 3.5f},
                               {true, false, false, false, true}},
                    FilterCase{"NoVelocityFilterWhenNotExcluding",
                               false,
                               true,
                               false,
                               false,
                               {-50.0f, 50.0f},
                               {true, true}},
                    FilterCase{"IncludeAreasWithoutAreasDropsAll",
                               false,
                               true,
                               true,
                               false,
                               {0.0f, 1.0f},
                               {false, false}},
                    FilterCase{"ExcludeAreasWithoutAreasKeepsAll",
                               false,
                               true,
                               false,
                               false,
                               {0.0f, 1.0f},
                               {true, true}},
                    FilterCase{"IncludeAreaKeepsInside", false, true, true, true, {0.0f}, {true}},
                    FilterCase{
                        "ExcludeAreaDropsInside", false, true, false, true, {0.0f}, {false}}),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST(TargetTracker, VelocitiesAtBothAxisEndsAreNeighbours) {
    TargetTrackerConfig config = BaseConfig();
    // With both position variances at 0 only the velocity counts in the gate. BaseConfig's axis
    // runs from -10 to 10.
    config.varX = config.varY = 0.0f;  // only the velocity counts
    config.varVel = 1.0f;
    Rig rig(config);
    rig.Step({AtXY(0.0f, 10.0f, 9.8f, 1.0f)});
    // |9.8 - (-9.7)| = 19.5 > vmax 10, wrapped to 0.5: inside the gate.
    rig.Step({AtXY(0.0f, 10.0f, -9.7f, 1.0f)});
    ASSERT_EQ(rig.tracker.GetTracks().size(), 1u);
    EXPECT_EQ(rig.tracker.GetTracks()[0].score, 2);
    // Against the track's -9.7, 8.5 wraps to 1.8: outside the gate.
    rig.Step({AtXY(0.0f, 10.0f, 8.5f, 1.0f)});
    // The unmatched 8.5 detection starts a second track.
    EXPECT_EQ(rig.tracker.GetTracks().size(), 2u);
}

struct WeightCase {
    const char* name;
    bool hasMinVar;
    float minVarX, varX;
    int32_t rangeCount;
    // One entry per range bin, starting at bin 0.
    std::vector<float> expected;  // x weight of a track started at range bin i
};

void PrintTo(const WeightCase& c, std::ostream* os) {
    *os << c.name;
}

class WeightTable : public testing::TestWithParam<WeightCase> {};

TEST_P(WeightTable, GivesTheTrackWeights) {
    const WeightCase& c = GetParam();
    TargetTrackerConfig config = BaseConfig();
    config.hasMinVar = c.hasMinVar;
    config.minVarX = c.minVarX;
    config.varX = c.varX;
    // Whole y weight 1 keeps the detections (1000 m apart in y) in tracks of their own.
    config.minVarY = 1.0f;
    config.varY = 1.0f;
    config.varVel = 0.0f;
    config.rangeCount = c.rangeCount;
    Rig rig(config);
    ASSERT_GT(rig.frameBytes, 0u);
    std::vector<Detection> detections;
    for (size_t i = 0; i < c.expected.size(); ++i) {
        // The detections are 1000 m apart in y, one per range bin 0..n-1, so each starts its own
        // track and track i carries bin i's x weight.
        detections.push_back(AtXY(0.0f, 10.0f + 1000.0f * i, 0.0f, 1.0f, int32_t(i)));
    }
    rig.Step(detections);
    ASSERT_EQ(rig.tracker.GetTracks().size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(rig.tracker.GetTracks()[i].xWeight, c.expected[i]) << "bin " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WeightTable,
    testing::Values(
        WeightCase{"FlatWithoutMinVar", false, 0.0f, 0.05f, 4, {0.05f, 0.05f, 0.05f, 0.05f}},
        WeightCase{"WholeNumberRamp", true, 1.7f, 11.2f, 4, {1.0f, 3.0f, 5.0f, 7.0f}},
        WeightCase{"FractionsGiveZero", true, 0.01f, 0.05f, 4, {0.0f, 0.0f, 0.0f, 0.0f}},
        // Bins outside the table get no weight instead of a read past it.
        WeightCase{"OutsideTableIsZero", false, 0.0f, 0.05f, 2, {0.05f, 0.05f, 0.0f}},
        WeightCase{"NoRangeBinsNoDivision", true, 1.0f, 9.0f, 0, {0.0f, 0.0f}}),
    [](const testing::TestParamInfo<WeightCase>& info) { return std::string(info.param.name); });

TEST(TargetTracker, MinVarFractionsLeaveXOutOfTheGate) {
    TargetTrackerConfig config = BaseConfig();
    config.hasMinVar = true;
    config.minVarX = 0.01f;
    config.varX = 0.05f;
    config.minVarY = 1.0f;
    config.varY = 1.0f;
    Rig rig(config);
    rig.Step({AtXY(0.0f, 10.0f, 0.0f, 1.0f)});
    // The x weight is 0 here (see FractionsGiveZero), so a 500 m offset in x still matches. Score
    // 2 shows the first track took the detection.
    rig.Step({AtXY(500.0f, 10.0f, 0.0f, 1.0f)});  // far in x, same y: the same track
    ASSERT_EQ(rig.tracker.GetTracks().size(), 1u);
    EXPECT_EQ(rig.tracker.GetTracks()[0].score, 2);
}

TEST(TargetTracker, WithoutRangeBinsEveryDetectionIsOutsideEveryGate) {
    TargetTrackerConfig config = BaseConfig();
    config.rangeCount = 0;
    config.hasMinVar = true;
    config.minVarX = config.minVarY = 1.0f;
    Rig rig(config);
    ASSERT_GT(rig.frameBytes, 0u);
    for (int k = 0; k < 10; ++k) {
        // Ten identical detections get ids 1-10. After the tenth frame four tracks remain, the
        // newest being id 10, and none scores high enough to be written.
        rig.Step({AtXY(0.0f, 10.0f, 0.0f, 1.0f)});
    }
    // Each frame starts a track that never gets a second detection; none is confirmed.
    EXPECT_EQ(rig.tracker.GetTracks().size(), 4u);
    EXPECT_EQ(rig.tracker.GetTracks().back().id, 10u);
    EXPECT_TRUE(rig.WrittenIds(config).empty());
}

TEST(TargetTracker, ClusterOfTwoStartsOneTrackAtTheStrongerDetection) {
    Rig rig(BaseConfig());
    // (0, 10) and (1, 10) form one cluster that starts a track at the stronger detection,
    // magnitude 7. The point (1, 40) starts a second track.
    rig.Step({AtXY(0.0f, 10.0f, 0.0f, 2.0f), AtXY(1.0f, 10.0f, 0.0f, 7.0f),
              AtXY(1.0f, 40.0f, 0.0f, 7.0f)});
    ASSERT_EQ(rig.tracker.GetTracks().size(), 2u);
    const ::Track& t = rig.tracker.GetTracks()[0];
    EXPECT_EQ(t.id, 1u);
    EXPECT_NEAR(t.x, 1.0f, 1e-6f);
    EXPECT_NEAR(t.y, 10.0f, 1e-6f);
    EXPECT_EQ(t.strongestMagnitude, 7.0f);
}

TEST(TargetTracker, EmptyFrameStillPredictsAndWrites) {
    TargetTrackerConfig config = BaseConfig();
    Rig rig(config);
    for (int k = 0; k < 6; ++k)
        rig.Step({AtXY(0.0f, 10.0f, 0.0f, 2.0f)});
    ASSERT_EQ(rig.WrittenIds(config), (std::vector<uint32_t>{1}));
    // Six hits give score 6, so the track is written. An empty frame lowers the score by one, to
    // 5.
    rig.Step({});
    EXPECT_EQ(rig.tracker.GetTracks()[0].score, 5);
    // The header is still written on an empty frame.
    EXPECT_EQ(WordAt(rig.frame, 0), 6u);
    EXPECT_TRUE(rig.WrittenIds(config).empty());  // score 5 is not above 5
    EXPECT_EQ(rig.tracker.GetTracks()[0].strongestMagnitude, 0.0f);
}

TEST(TargetTracker, FadedTrackLeavesBelowBestScoreMinusRemCnt) {
    TargetTrackerConfig config = BaseConfig();
    config.remCnt = 2;
    Rig rig(config);
    // Ten hits give both score and best score 10, and each empty frame lowers the score by one.
    for (int k = 0; k < 10; ++k)
        rig.Step({AtXY(0.0f, 10.0f, 0.0f, 2.0f)});
    rig.Step({});
    rig.Step({});
    ASSERT_EQ(rig.tracker.GetTracks().size(), 1u);  // 8 is not below 10 - 2
    rig.Step({});
    EXPECT_TRUE(rig.tracker.GetTracks().empty());  // 7 is
}

TEST(TargetTracker, ExtremeRemCntNeitherOverflowsNorKeepsTracks) {
    TargetTrackerConfig config = BaseConfig();
    // 1 minus INT32_MIN is outside the int32 range, so the removal test must compare without
    // computing it. The track started in the first frame is removed at once.
    config.remCnt = std::numeric_limits<int32_t>::min();
    Rig rig(config);
    rig.Step({AtXY(0.0f, 10.0f, 0.0f, 2.0f)});
    // Like any negative count: a score is always below best score - TT_RemCnt.
    EXPECT_TRUE(rig.tracker.GetTracks().empty());
}

TEST(TargetTracker, NewConfigWritesNothingUntilInit) {
    TargetTrackerConfig config = BaseConfig();
    Rig rig(config);
    rig.Step({AtXY(0.0f, 10.0f, 0.0f, 2.0f)});
    config.numTracks = 400;  // a larger frame than the buffer holds
    // The new config does not take effect until Init is called: the next Step leaves the 0xAB
    // frame untouched yet Track still returns true. Init then returns 12 + 400*84 + 64.
    rig.tracker.SetConfig(config);
    std::fill(rig.frame.begin(), rig.frame.end(), 0xAB);
    rig.Step({AtXY(0.0f, 10.0f, 0.0f, 2.0f)});
    EXPECT_EQ(rig.frame, std::vector<uint8_t>(rig.frameBytes, 0xAB));
    EXPECT_EQ(rig.tracker.Init(), 12u + 400 * (36 + 8 * 6) + 8 * 4 * 2);
}

TEST(TargetTracker, RunsOnAParsedConfigurationAfterItsOwnerIsGone) {
    FakeConfigReader reader;
    FillTypicalParameters(reader, 4);
    // With TT_MaxHist at 0 the history bound falls back to histLen, 100 here, so 99 entries are
    // stored.
    reader.SetInt("TT_MaxHist", 0);  // the default the parser reports
    reader.SetInt("TT_OutputCluster", 1);
    reader.SetDoubles("TT_Areas", {-1, 1, 50, 60, -100, 100, 5, 6, 50, 60, -100, 100});
    auto parsed = std::make_unique<ConfigurationBase>();
    ASSERT_EQ(parsed->ParseLevels(reader, Levels::kTargetTracker, 256, 4, 4),
              Levels::kTargetTracker);
    TargetTracker tracker(parsed->GetTargetTrackerConfig());
    const int32_t rangeBins = parsed->GetTargetTrackerConfig().rangeCount;
    // Destroying the parsed configuration frees the memory its areas pointer referred to.
    parsed.reset();  // the tracker keeps its own areas

    const uint32_t size = tracker.Init();
    // 10 records of 36 + 800 bytes, and 100 slots of 14 words (2*4 + 6).
    ASSERT_EQ(size, 12u + 10 * (36 + 8 * 100) + 100 * 4 * (2 * 4 + 6));
    std::vector<uint8_t> out(size);
    for (int k = 0; k < 150; ++k) {
        // The first detection uses the last valid range bin. The second, at (5.5, 55), lies in the
        // second area (x 5..6, y 50..60) and is dropped.
        std::vector<Detection> detections = {AtXY(0.0f, 20.0f, 0.0f, 3.0f, rangeBins - 1),
                                             AtXY(5.5f, 55.0f, 0.0f, 3.0f)};
        ASSERT_TRUE(tracker.Track(detections, out.data()));
    }
    // The header reads histLen 100, 100 detection slots and 14 words per slot.
    EXPECT_EQ(WordAt(out, 0), 100u);
    EXPECT_EQ(WordAt(out, 4), 100u);
    EXPECT_EQ(WordAt(out, 8), 14u);
    // Only the detection outside both areas is tracked, and its history stays bounded.
    ASSERT_EQ(tracker.GetTracks().size(), 1u);
    EXPECT_EQ(tracker.GetTracks()[0].xHistory.size(), 99u);
    // Byte 8 of the first record holds the track's y, 20.
    EXPECT_EQ(FloatAt(out, 12 + 8), 20.0f);
}

TEST(TargetTracker, InitNeedsConfigAndSaneCounts) {
    TargetTracker unconfigured;
    // Without a config Init has nothing to size and returns 0.
    EXPECT_EQ(unconfigured.Init(), 0u);

    TargetTrackerConfig config = BaseConfig();
    // 12 + 4*84 + 8 slots of 8 bytes = 412. Clustered slots of 10 words give 12 + 336 + 320.
    EXPECT_EQ(TargetTracker(config).Init(), 12u + 4 * (36 + 8 * 6) + 8 * 4 * 2);
    config.outputCluster = true;
    EXPECT_EQ(TargetTracker(config).Init(), 12u + 4 * (36 + 8 * 6) + 8 * 4 * (2 * 2 + 6));
    EXPECT_EQ(TargetTracker::GetClusterSize(2, true), 10u);
    EXPECT_EQ(TargetTracker::GetClusterSize(2, false), 2u);

    // Setting any one of these counts to -1 makes Init return 0.
    for (int32_t TargetTrackerConfig::*field :
         {&TargetTrackerConfig::numTracks, &TargetTrackerConfig::histLen,
          &TargetTrackerConfig::numTargets, &TargetTrackerConfig::NrChn}) {
        TargetTrackerConfig bad = BaseConfig();
        bad.*field = -1;
        EXPECT_EQ(TargetTracker(bad).Init(), 0u);
    }
    TargetTrackerConfig huge = BaseConfig();
    // 0x7FFFFFFF tracks of 0x7FFFFFFF history pairs overflow the size calculation, so Init returns
    // 0.
    huge.numTracks = 0x7FFFFFFF;
    huge.histLen = 0x7FFFFFFF;
    EXPECT_EQ(TargetTracker(huge).Init(), 0u);
    // Beyond 2^31-1 bytes the clustered section could not be written with its int size.
    TargetTrackerConfig large = BaseConfig();
    large.numTracks = 0;
    large.outputCluster = true;
    // 70e6 * 40 = 2.8e9 exceeds 2^31-1 and is rejected, while 50e6 * 40 = 2.0e9 fits and gives the
    // full size 12 + 2e9.
    large.numTargets = 70000000;  // 70e6 slots of 40 bytes: 2.8e9 bytes
    EXPECT_EQ(TargetTracker(large).Init(), 0u);
    large.numTargets = 50000000;  // 2.0e9 bytes
    EXPECT_EQ(TargetTracker(large).Init(), 12u + 50000000u * 40u);
}

}  // namespace
