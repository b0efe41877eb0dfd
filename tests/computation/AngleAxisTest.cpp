// Targets planted at known angles, through the levels as a client sets them, for angle transforms
// of odd and even lengths (support/AngleScene.h): the detection list lists each where numpy's
// fftshift puts it and every record at numpy's angle for its channel values, the tracker's
// detection slots likewise and a track at each target, and the three-dimensional list finds the
// targets at the same angles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "computation/ConfigurationBase.h"
#include "computation/DetectionList3D.h"
#include "public/Levels.h"
#include "support/AngleScene.h"
#include "support/FakeConfigReader.h"

namespace {

class AngleTransforms : public ::testing::TestWithParam<AngleScene::Case> {};

TEST_P(AngleTransforms, ListsAndTracksPlaceTargetsWhereNumpyDoes) {
    const AngleScene::Case& c = GetParam();
    for (const int level : {4, 5}) {
        SCOPED_TRACE("level " + std::to_string(level));
        LevelScene::Reference ref;
        ASSERT_NO_FATAL_FAILURE(LevelScene::ComputeReference(level, AngleScene::Params(c),
                                                             AngleScene::Frames(c), ref, c.nrChn));
        AngleScene::ExpectBlocksPlaceTargets(level, ref.blocks, c);
    }
}

// The three-dimensional list has no interpolation: a target lies in the plane of its nearest
// column. The first and last plane are never searched.
TEST_P(AngleTransforms, ThreeDimensionalListFindsTargetsInTheirPlanes) {
    const AngleScene::Case& c = GetParam();
    FakeConfigReader reader;
    for (const AngleScene::Param& p : AngleScene::Params(c)) {
        reader.Set(p.name, p.value);
    }
    ConfigurationBase base;
    ASSERT_EQ(base.ParseLevels(reader, Levels::kDetectionList, TargetScene::kN, c.nrChn,
                               TargetScene::kMult),
              Levels::kDetectionList);
    DetectionListConfig whole = base.GetDetectionListConfig();
    whole.NumDetections = 100000;  // the whole cube is scanned
    DetectionList3D list(base.GetRangeProfileConfig(), base.GetRangeDopplerConfig(), whole);
    ASSERT_GT(list.Init(), 0u) << list.GetInitError();
    std::vector<Detection> detections;
    ASSERT_TRUE(list.ComputeDetections(AngleScene::Frames(c)[1].data(), detections));
    for (int t = 0; t < AngleScene::kTargets; ++t) {
        const int plane = c.angNfft / 2 + static_cast<int>(std::lround(c.bins[t]));
        if (plane < 1 || plane > c.angNfft - 2) {
            continue;
        }
        SCOPED_TRACE("target " + std::to_string(t));
        const Detection* strongest = nullptr;
        for (const Detection& d : detections) {
            const bool here =
                std::fabs(d.range - AngleScene::kRangeBins[t] * AngleScene::kRangeBinMetres) <
                0.5 * AngleScene::kRangeBinMetres;
            if (here && (strongest == nullptr || d.magnitude > strongest->magnitude)) {
                strongest = &d;
            }
        }
        ASSERT_NE(strongest, nullptr);
        EXPECT_FLOAT_EQ(strongest->angle,
                        static_cast<float>(std::asin(2.0 * std::round(c.bins[t]) / c.angNfft)));
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, AngleTransforms, ::testing::ValuesIn(AngleScene::kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
