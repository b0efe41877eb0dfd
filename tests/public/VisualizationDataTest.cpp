// What the abstract frame source answers for a source that overrides only what it must, and the
// property lock that any thread may release.
#include "public/VisualizationData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "public/VisualizationNotifier.h"
#include "public/VisualizationProperties.h"

namespace {

// Fixed answers for the operations it overrides, so the lock it inherits can be tested alone.
class Properties : public VisualizationProperties {
public:
    uint32_t GetMult() override { return 1; }
    uint32_t GetN() override { return 1; }
    uint32_t GetNrChn() override { return 1; }
    uint32_t GetEntryCount() override { return 0; }
};

// Overrides only the operations without a default.
class BareSource : public VisualizationData {
public:
    // The type passed here is what GetType reports in the first test.
    BareSource() : VisualizationData(kRangeDoppler) {}
    bool GetLatestFrame(uint32_t, uint8_t*, uint32_t) override { return false; }
    int GetFormat(uint32_t&, uint32_t&, uint32_t&, uint32_t&, uint32_t&) override { return 0; }
    void GetXRange(double&, double&, uint32_t&) override {}
    VisualizationProperties* GetProperties() override { return &properties; }
    Properties properties;
};

// Reads camera frames: peeking goes through its reading.
class CameraSource : public BareSource {
public:
    // Answers 0 where the base answers -1, so PeekCameraFrame's result shows whether peeking
    // called it.
    int ReadCameraFrame(int, uint8_t*, uint32_t, int, bool) override { return 0; }
};

class Viewer : public VisualizationNotifier {
public:
    void SourceClosed() override {}
    void Notify() override {}
};

TEST(VisualizationData, BaseAnswersItsDefaults) {
    BareSource source;
    EXPECT_EQ(source.GetType(), VisualizationData::kRangeDoppler);
    uint8_t buffer[16];
    // The base answers -1 for ReadFrame; Reset succeeds, while Next and Back fail.
    EXPECT_EQ(source.ReadFrame(1, buffer, sizeof buffer), -1);
    EXPECT_TRUE(source.Reset());
    EXPECT_FALSE(source.Next(1));
    EXPECT_FALSE(source.Back(1, false));
    double min = 0.0;
    double max = 0.0;
    uint32_t count = 0;
    source.GetYRange(min, max, count);
    // Default Y range: 2047.9375 is 2048 minus 1/16, and 131072 is 2 to the 17th.
    EXPECT_EQ(min, -2048.0);
    EXPECT_EQ(max, 2047.9375);
    EXPECT_EQ(count, 131072u);
    EXPECT_EQ(source.GetCameraCount(), 0);
    const VisualizationData::CameraInfo info = source.GetCameraInfo(0);
    EXPECT_TRUE(info.name.empty());
    // The five numeric fields of the default CameraInfo are checked together through their sum.
    EXPECT_EQ(info.size + info.rows + info.cols + info.channels + info.type, 0u);
    EXPECT_EQ(source.GetCameraRate(0), 0.0);
    EXPECT_EQ(source.ReadCameraFrame(0, buffer, sizeof buffer, 0, false), -1);
    // Without an overriding ReadCameraFrame, peeking gives the base read's -1.
    EXPECT_EQ(source.PeekCameraFrame(0, buffer, sizeof buffer, 0, false), -1);

    CameraSource cameras;
    EXPECT_EQ(cameras.PeekCameraFrame(0, buffer, sizeof buffer, 0, false), 0);
}

TEST(VisualizationData, NotifierIsKeptUntilCleared) {
    BareSource source;
    // A new source has no notifier, and SetNotifier's pointer is kept until ClearNotifier drops
    // it.
    EXPECT_FALSE(source.HasNotifier());
    source.SetNotifier(std::make_shared<Viewer>());
    EXPECT_TRUE(source.HasNotifier());
    source.ClearNotifier();
    EXPECT_FALSE(source.HasNotifier());
}

TEST(VisualizationProperties, AnotherThreadMayReleaseTheLock) {
    Properties properties;
    properties.Lock();
    // The lock is taken on this thread and released on another, so release must not be tied to the
    // thread that took it.
    std::thread([&] { properties.Unlock(); }).join();
    // Free again: a third thread takes and releases it.
    std::promise<void> done;
    // If that release had not freed the lock, this thread would block in Lock, so its finish is
    // awaited with a timeout rather than a plain join.
    std::thread taker([&] {
        properties.Lock();
        properties.Unlock();
        done.set_value();
    });
    // The 20-second bound turns a stuck lock into a failed test instead of a hang.
    const bool taken =
        done.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(taken);
    if (!taken) {
        // This release lets a blocked taker go on, so the join below returns.
        properties.Unlock();  // let the taker end so the test can report
    }
    taker.join();
}

}  // namespace
