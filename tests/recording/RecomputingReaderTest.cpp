// The recomputing readers against a recording of simulated frames: every level computed from the
// raw channels (and from stored range profiles) equals what a live level port sends for the same
// raw frames.
#include "recording/DetectionListReader.h"
#include "recording/RangeDopplerReader.h"
#include "recording/RangeProfileReader.h"
#include "recording/TargetTrackerReader.h"
#include "support/LevelRecording.h"
#include "support/RecordingFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Case {
    const char* name;
    int level;          // 2 range profile .. 5 target tracker
    uint32_t source;    // RangeProfileReader::kSourceRaw or kSourceRangeProfile
    size_t infoFloats;  // floats of the reader's result description
};

std::shared_ptr<RangeProfileReader> MakeReader(HdfManager& manager, const std::string& file,
                                               const Case& c) {
    switch (c.level) {
        case 2:
            return std::make_shared<RangeProfileReader>(manager, file, 0, true, c.source);
        case 3:
            return std::make_shared<RangeDopplerReader>(manager, file, 0, c.source);
        case 4:
            return std::make_shared<DetectionListReader>(manager, file, 0, c.source);
        default:
            return std::make_shared<TargetTrackerReader>(manager, file, 0, c.source);
    }
}

class RecomputingReader : public RecordingFolder, public ::testing::WithParamInterface<Case> {};

TEST_P(RecomputingReader, FramesEqualTheLiveLevelPort) {
    const Case& c = GetParam();
    LevelRecording::Setup setup;
    ASSERT_TRUE(LevelRecording::Write(m_observer.get(), "levels.h5", setup,
                                      c.source == RangeProfileReader::kSourceRangeProfile));
    auto reader = MakeReader(m_observer->GetHdfManager(), "levels", c);
    ASSERT_TRUE(reader->IsValid()) << reader->GetError();
    ASSERT_TRUE(reader->GetConfigError().Empty());

    uint32_t n = 0, nrChn = 0, mult = 0, entries = 0, frameBytes = 0;
    reader->GetFormat(n, nrChn, mult, entries, frameBytes);
    EXPECT_EQ(n, static_cast<uint32_t>(setup.n));
    EXPECT_EQ(nrChn, static_cast<uint32_t>(setup.nrChn));
    const auto live = LevelRecording::LiveFrames(setup, c.level);
    ASSERT_FALSE(live.empty());
    ASSERT_EQ(frameBytes, live[0].size());
    EXPECT_EQ(reader->GetResultCount(), live.size());
    EXPECT_EQ(reader->GetResultInfo().size(), c.infoFloats * sizeof(float));

    std::vector<uint8_t> frame(frameBytes);
    for (size_t f = 0; f < live.size(); ++f) {
        ASSERT_EQ(reader->ReadFrame(mult, frame.data(), frameBytes), 0) << "frame " << f;
        EXPECT_EQ(frame, live[f]) << "frame " << f;
        std::vector<uint8_t> latest(frameBytes);
        ASSERT_TRUE(reader->GetLatestFrame(mult, latest.data(), frameBytes));
        EXPECT_EQ(latest, live[f]) << "frame " << f;
    }
    EXPECT_NE(reader->ReadFrame(mult, frame.data(), frameBytes), 0) << "past the end";
}

// A state saved on the way and given back, the reader placed at its frame, computes the frames
// after it as the first run did, where without it they differ; the state saved before the first
// frame starts afresh. Levels whose frames depend on nothing before them save none.
TEST_P(RecomputingReader, AStateGivenBackComputesTheFramesAfterItAgain) {
    const Case& c = GetParam();
    LevelRecording::Setup setup;
    ASSERT_TRUE(LevelRecording::Write(m_observer.get(), "levels.h5", setup,
                                      c.source == RangeProfileReader::kSourceRangeProfile));
    auto reader = MakeReader(m_observer->GetHdfManager(), "levels", c);
    ASSERT_TRUE(reader->IsValid()) << reader->GetError();
    const auto fresh = reader->SaveCarriedState();
    if (c.level < 4) {
        EXPECT_EQ(fresh, nullptr);
        return;
    }
    ASSERT_NE(fresh, nullptr);
    uint32_t n = 0, nrChn = 0, mult = 0, entries = 0, frameBytes = 0;
    reader->GetFormat(n, nrChn, mult, entries, frameBytes);
    const auto live = LevelRecording::LiveFrames(setup, c.level);
    const size_t half = live.size() / 2;
    ASSERT_GT(half, 1u);
    std::vector<uint8_t> frame(frameBytes);
    std::shared_ptr<const VisualizationData::CarriedState> middle;
    for (size_t f = 0; f < live.size(); ++f) {
        if (f == half) {
            middle = reader->SaveCarriedState();
        }
        ASSERT_EQ(reader->ReadFrame(mult, frame.data(), frameBytes), 0) << "frame " << f;
    }
    ASSERT_NE(middle, nullptr);
    EXPECT_GT(middle->Bytes(), 0u);
    // The control: placed at the middle without the state given back, the reader computes other
    // frames than the live port sent, so the frames below are equal only through the state.
    ASSERT_TRUE(reader->Reset());
    ASSERT_TRUE(reader->Next(static_cast<int>(half * mult)));
    size_t differing = 0;
    for (size_t f = half; f < live.size(); ++f) {
        ASSERT_EQ(reader->ReadFrame(mult, frame.data(), frameBytes), 0) << "frame " << f;
        differing += frame != live[f] ? 1 : 0;
    }
    EXPECT_GT(differing, 0u) << "the frames after the middle do not depend on the state";
    for (const auto& [state, first] :
         {std::make_pair(middle, half), std::make_pair(fresh, size_t{0})}) {
        ASSERT_TRUE(reader->Reset());
        ASSERT_TRUE(first == 0 || reader->Next(static_cast<int>(first * mult)));
        ASSERT_TRUE(reader->RestoreCarriedState(*state));
        for (size_t f = first; f < live.size(); ++f) {
            ASSERT_EQ(reader->ReadFrame(mult, frame.data(), frameBytes), 0) << "frame " << f;
            EXPECT_EQ(frame, live[f]) << "frame " << f << " after the state of frame " << first;
        }
    }
}

const Case kCases[] = {
    {"RangeProfileFromRaw", 2, RangeProfileReader::kSourceRaw, 5},
    {"RangeDopplerFromRaw", 3, RangeProfileReader::kSourceRaw, 6},
    {"DetectionListFromRaw", 4, RangeProfileReader::kSourceRaw, 1},
    {"TargetTrackerFromRaw", 5, RangeProfileReader::kSourceRaw, 4},
    {"RangeDopplerFromStoredProfiles", 3, RangeProfileReader::kSourceRangeProfile, 6},
    {"TargetTrackerFromStoredProfiles", 5, RangeProfileReader::kSourceRangeProfile, 4},
};

INSTANTIATE_TEST_SUITE_P(Levels, RecomputingReader, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
