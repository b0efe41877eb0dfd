#include "access/DetectionListData.h"
#include "access/RangeDopplerData.h"
#include "access/RangeProfileData.h"
#include "access/RawData.h"
#include "access/TargetTrackerData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kBytes = 64;

template <typename Holder>
std::shared_ptr<Holder> Make(uint32_t bytes = kBytes, uint32_t mult = 2) {
    return std::make_shared<Holder>(nullptr, nullptr, 16, 2, mult, bytes, 0.0, 1.0, 10, 0.0, 0.0,
                                    0);
}

std::vector<uint8_t> Frame(uint8_t fill, size_t size = kBytes) {
    return std::vector<uint8_t>(size, fill);
}

TEST(ResultHolder, StoresOnlyFramesOfItsSize) {
    auto holder = Make<RangeProfileData>();
    ASSERT_TRUE(holder->IsAllocated());
    std::vector<uint8_t> out(kBytes);
    EXPECT_FALSE(holder->GetLatestFrame(2, out.data(), kBytes));  // nothing stored yet

    const auto first = Frame(1);
    holder->PutFrame(first.data(), kBytes);
    const auto wrong = Frame(9, kBytes + 8);
    holder->PutFrame(wrong.data(), kBytes + 8);  // dropped, previous frame kept
    ASSERT_TRUE(holder->GetLatestFrame(2, out.data(), kBytes));
    EXPECT_EQ(out, first);
    EXPECT_TRUE(holder->GetLatestFrame(2, out.data(), kBytes));  // range profiles are kept
    EXPECT_FALSE(holder->GetLatestFrame(3, out.data(), kBytes));
    EXPECT_FALSE(holder->GetLatestFrame(2, out.data(), kBytes - 1));
    holder->PutFrame(nullptr, kBytes);
    holder->PutFrame(first.data(), -1);
}

TEST(ResultHolder, RangeDopplerMapsAreShownOnce) {
    auto holder = Make<RangeDopplerData>();
    std::vector<uint8_t> block(kBytes + 8, 0);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i);
    holder->PutFrame(block.data(), kBytes, 8);
    std::vector<uint8_t> out(kBytes);
    ASSERT_TRUE(holder->GetLatestFrame(2, out.data(), kBytes));
    EXPECT_EQ(out.front(), 8);
    EXPECT_EQ(out.back(), kBytes + 7);
    EXPECT_FALSE(holder->GetLatestFrame(2, out.data(), kBytes));
    holder->PutFrame(block.data(), kBytes);
    EXPECT_TRUE(holder->GetLatestFrame(2, out.data(), kBytes));
}

TEST(ResultHolder, TypesFormatAndTrackerSizes) {
    EXPECT_EQ(Make<RawData>()->GetType(), 0);
    EXPECT_EQ(Make<RangeProfileData>()->GetType(), 1);
    EXPECT_EQ(Make<RangeDopplerData>()->GetType(), 2);
    EXPECT_EQ(Make<DetectionListData>()->GetType(), 3);
    TargetTrackerData tracker(nullptr, nullptr, 16, 2, 1, kBytes, -5.0, 5.0, 64, 0.0, 20.0, 257, 10,
                              100, 2);
    EXPECT_EQ(tracker.GetType(), 4);
    uint32_t n, nrChn, mult, extra, bytes;
    EXPECT_EQ(tracker.GetFormat(n, nrChn, mult, extra, bytes), 0);
    EXPECT_EQ(n, 16u);
    EXPECT_EQ(nrChn, 2u);
    EXPECT_EQ(mult, 1u);
    EXPECT_EQ(extra, 0u);
    EXPECT_EQ(bytes, kBytes);
    double sizes[3] = {0, 0, 0};
    EXPECT_EQ(tracker.GetFormat(n, nrChn, mult, extra, bytes, 2, sizes), 0);
    EXPECT_EQ(sizes[0], 0.0);
    EXPECT_EQ(tracker.GetFormat(n, nrChn, mult, extra, bytes, 3, sizes), 3);
    EXPECT_EQ(sizes[0], 10.0);
    EXPECT_EQ(sizes[1], 100.0);
    EXPECT_EQ(sizes[2], 2.0);
    double min, max;
    uint32_t count;
    tracker.GetYRange(min, max, count);
    EXPECT_EQ(max, 20.0);
    EXPECT_EQ(count, 257u);
}

TEST(ResultHolder, UnusableFrameSizeIsNotAllocated) {
    EXPECT_FALSE(Make<RangeProfileData>(0)->IsAllocated());
    EXPECT_FALSE(Make<RangeProfileData>(0x80000000u)->IsAllocated());
}

TEST(ResultHolder, ConcurrentProducerAndViewerSeeWholeFrames) {
    auto holder = Make<DetectionListData>(4096);
    std::thread producer([&] {
        for (int i = 0; i < 2000; ++i) {
            const auto frame = Frame(static_cast<uint8_t>(i), 4096);
            holder->PutFrame(frame.data(), 4096);
        }
    });
    std::vector<uint8_t> out(4096);
    bool torn = false;
    for (int i = 0; i < 2000; ++i) {
        if (holder->GetLatestFrame(2, out.data(), 4096)) {
            torn = torn || std::count(out.begin(), out.end(), out[0]) != 4096;
        }
    }
    producer.join();
    EXPECT_FALSE(torn);
}

}  // namespace
