/*
 * Tests the result holders that keep the latest frame of one fixed size for a viewer. A stored
 * frame is handed out only to a reader asking with the holder's mult and at least its frame size.
 * Range-Doppler maps are handed out once per store, while range profiles can be read again. The
 * tracker reports its format, sizes and y range. A producer thread and a reader never see a mixed
 * frame. The holder tells its viewer of each stored frame and of its own end, without keeping the
 * viewer or its sources alive.
 */
#include "acquisition/RingBuffer.h"
#include "computation/DetectionListData.h"
#include "computation/RangeDopplerData.h"
#include "computation/RangeProfileData.h"
#include "computation/RawData.h"
#include "computation/TargetTrackerData.h"
#include "public/VisualizationNotifier.h"
#include "public/VisualizationProperties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// The frame size every holder from Make is built with unless another is given; reads must ask for
// at least this many bytes.
constexpr uint32_t kBytes = 64;

// A viewer that counts what its source tells it.
class CountingViewer : public VisualizationNotifier {
public:
    void SourceClosed() override { ++closed; }
    void Notify() override { ++notified; }
    int closed = 0;
    int notified = 0;
};

// A source without a live buffer behind it (a replayed recording in the product).
class FakeSource : public VisualizationData {
public:
    // Built as a raw-data source; it never yields a frame, and its properties answer 1 for mult, n
    // and channels, and 7 entries.
    FakeSource() : VisualizationData(kRawData) {}
    bool GetLatestFrame(uint32_t, uint8_t*, uint32_t) override { return false; }
    int GetFormat(uint32_t&, uint32_t&, uint32_t&, uint32_t&, uint32_t&) override { return 0; }
    void GetXRange(double&, double&, uint32_t&) override {}
    VisualizationProperties* GetProperties() override { return &properties; }

    struct Properties : VisualizationProperties {
        uint32_t GetMult() override { return 1; }
        uint32_t GetN() override { return 1; }
        uint32_t GetNrChn() override { return 1; }
        uint32_t GetEntryCount() override { return 7; }
    } properties;
};

template <typename Holder>
std::shared_ptr<Holder> Make(uint32_t bytes = kBytes, uint32_t mult = 2) {
    // As the tracker test shows for its same leading arguments, these give n 16, two channels, the
    // given mult and frame size. The default mult 2 is why the reads below ask with 2.
    return std::make_shared<Holder>(nullptr, nullptr, 16, 2, mult, bytes, 0.0, 1.0, 10, 0.0, 0.0,
                                    0);
}

std::vector<uint8_t> Frame(uint8_t fill, size_t size = kBytes) {
    // Every byte holds the same value, so a frame copied while another was being stored shows up
    // as mixed values.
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
    // A mult other than the holder's 2, or a destination one byte short, gets nothing even though
    // a frame is stored.
    EXPECT_FALSE(holder->GetLatestFrame(3, out.data(), kBytes));
    EXPECT_FALSE(holder->GetLatestFrame(2, out.data(), kBytes - 1));
    // Null data and a size of -1 are passed with nothing checked afterwards: these calls only have
    // to return.
    holder->PutFrame(nullptr, kBytes);
    holder->PutFrame(first.data(), -1);
}

TEST(ResultHolder, RangeDopplerMapsAreShownOnce) {
    auto holder = Make<RangeDopplerData>();
    std::vector<uint8_t> block(kBytes + 8, 0);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i);
    // The offset 8 makes the holder store bytes 8 to 71 of the block, so the first byte read back
    // is 8 and the last is kBytes + 7 = 71.
    holder->PutFrame(block.data(), kBytes, 8);
    std::vector<uint8_t> out(kBytes);
    ASSERT_TRUE(holder->GetLatestFrame(2, out.data(), kBytes));
    EXPECT_EQ(out.front(), 8);
    EXPECT_EQ(out.back(), kBytes + 7);
    // A map that was read is not handed out again until a new one is stored.
    EXPECT_FALSE(holder->GetLatestFrame(2, out.data(), kBytes));
    holder->PutFrame(block.data(), kBytes);
    EXPECT_TRUE(holder->GetLatestFrame(2, out.data(), kBytes));
}

TEST(ResultHolder, TypesFormatAndTrackerSizes) {
    EXPECT_EQ(Make<RawData>()->GetType(), 0);
    EXPECT_EQ(Make<RangeProfileData>()->GetType(), 1);
    EXPECT_EQ(Make<RangeDopplerData>()->GetType(), 2);
    EXPECT_EQ(Make<DetectionListData>()->GetType(), 3);
    // The arguments 0.0, 20.0 and 257 come back from GetYRange, and 10, 100 and 2 come back as the
    // three sizes.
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
    // Room for 2 sizes is fewer than the tracker's 3, so GetFormat returns 0 and leaves the array
    // as it was. Asking for 3 fills the array and returns 3.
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
    // Neither a frame size of 0 nor one of 2^31 bytes gets a store.
    EXPECT_FALSE(Make<RangeProfileData>(0)->IsAllocated());
    EXPECT_FALSE(Make<RangeProfileData>(0x80000000u)->IsAllocated());
}

TEST(ResultHolder, ConcurrentProducerAndViewerSeeWholeFrames) {
    auto holder = Make<DetectionListData>(4096);
    // 2000 frames, each filled with its own value, are stored while the main thread reads back as
    // fast as it can.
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
            // A frame read back must hold its first byte's value in all 4096 places.
            torn = torn || std::count(out.begin(), out.end(), out[0]) != 4096;
        }
    }
    producer.join();
    EXPECT_FALSE(torn);
}

TEST(ResultHolder, TellsItsViewerOfStoredFramesAndOfItsEnd) {
    auto viewer = std::make_shared<CountingViewer>();
    {
        auto holder = Make<RangeProfileData>();
        holder->SetNotifier(viewer);
        EXPECT_TRUE(holder->HasNotifier());
        const auto frame = Frame(3);
        holder->PutFrame(frame.data(), kBytes);
        holder->PutFrame(frame.data(), kBytes - 2);  // dropped: no notice
        EXPECT_EQ(viewer->notified, 1);
        EXPECT_EQ(viewer->closed, 0);
    }
    // Leaving the scope destroys the holder, which tells its viewer once that the source closed.
    EXPECT_EQ(viewer->closed, 1);

    // A viewer that went away is forgotten at the next stored frame.
    auto holder = Make<RangeProfileData>();
    auto gone = std::make_shared<CountingViewer>();
    holder->SetNotifier(gone);
    // The holder does not keep its viewer alive: resetting the test's only owner ends the viewer,
    // and the next stored frame finds it gone.
    gone.reset();
    const auto frame = Frame(4);
    holder->PutFrame(frame.data(), kBytes);
    EXPECT_FALSE(holder->HasNotifier());
}

TEST(ResultHolder, WithoutSourcesAnswersTheDefaults) {
    auto holder = Make<DetectionListData>();
    EXPECT_EQ(holder->GetCameraCount(), 0);
    EXPECT_TRUE(holder->GetCameraInfo(0).name.empty());
    EXPECT_EQ(holder->GetCameraRate(0), 0.0);
    uint8_t image[16];
    // Nothing is read without a buffer behind the holder: a failure, not a frame.
    EXPECT_EQ(holder->ReadCameraFrame(0, image, sizeof image), -1);
    EXPECT_EQ(holder->PeekCameraFrame(0, image, sizeof image, 0, false), -1);
    EXPECT_EQ(holder->GetProperties(), nullptr);
    // Reset succeeds, but with no buffer behind the holder, Next and ReadFrame find nothing to
    // read.
    EXPECT_TRUE(holder->Reset());
    EXPECT_FALSE(holder->Next(1));
    EXPECT_EQ(holder->ReadFrame(2, image, sizeof image), -1);

    auto source = std::make_shared<FakeSource>();
    holder->SetDataSource(source);
    EXPECT_EQ(holder->GetProperties(), &source->properties);
    source.reset();
    // The holder does not keep its data source alive either: once the source is gone, it answers
    // no properties.
    EXPECT_EQ(holder->GetProperties(), nullptr);
}

TEST(ResultHolder, PropertiesOfItsBufferStayValidAfterTheBufferHasGone) {
    BufferSettings settings;
    settings.n = 16;
    settings.nrChn = 2;
    settings.mult = 1;
    settings.slotCount = 2;
    auto buffer = std::make_shared<RingBuffer>(settings, nullptr);
    auto source = std::make_shared<FakeSource>();
    auto holder = Make<RangeProfileData>();
    // While a buffer source is set, the holder answers with the buffer's properties ahead of the
    // data source's.
    holder->SetBufferSource(buffer);
    holder->SetDataSource(source);
    VisualizationProperties* properties = holder->GetProperties();
    ASSERT_EQ(properties, buffer->GetProperties());
    buffer.reset();
    // Still readable (the address sanitizer would see a freed block otherwise).
    properties->Lock();
    EXPECT_EQ(properties->GetN(), 16u);
    // The buffer's general table still holds the channel count it was built with, 2.
    EXPECT_EQ(properties->general.at("NrChn").intValue, 2);
    properties->Unlock();
    // New queries go to the source behind the holder.
    EXPECT_EQ(holder->GetProperties(), &source->properties);
}

}  // namespace
