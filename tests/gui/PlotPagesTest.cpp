// What the two plot pages of a window show on scripted sources, frames handed to the window's
// update functions as its worker hands them (or stored for the worker itself): the value axis of
// raw and range-profile windows refresh after refresh (also over a device buffer whose data port
// takes the frames the window saw), which row of a range profile each channel graph reads, a
// tracker frame replacing the targets of both pages, and windows whose source goes: a replay
// that ends while the window opens, a source that goes while the worker looks for a frame.
#include "GuiTestSupport.h"
#include "OwnedWindows.h"
#include "TargetBlocks.h"
#include "acquisition/RingBuffer.h"
#include "computation/RawData.h"
#include "core/Observer.h"
#include "gui/Gui.h"
#include "gui/visualization/VisualizationHandler.h"
#include "gui/visualization/VisualizationWidget.h"
#include "support/FakeBase.h"
#include "support/PlotSources.h"
#include "support/QuietNotifier.h"
#include "support/TargetFrames.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <thread>

#include <qcustomplot.h>

namespace {

using Format = ScriptedSource::Format;
using TargetBlocks::CurvePoints;

class PlotPagesTest : public OwnedWindowsTest {
protected:
    // A live window on the source; only a window that can be seen is drawn.
    VisualizationWidget& Open(const std::shared_ptr<VisualizationData>& source) {
        auto* window = new VisualizationWidget(VisualizationWidget::kLive, Owner().style(), "Plot",
                                               &Owner(), nullptr);
        window->Init(source);
        window->resize(640, 480);
        window->show();
        m_windows.push_back(window);
        return *window;
    }
};

// Range profiles: pairs of floats, one row of `points` values per channel and chirp.
std::vector<uint8_t> ProfileFrame(uint32_t rows, uint32_t points,
                                  const std::function<float(uint32_t, uint32_t)>& magnitude) {
    std::vector<uint8_t> frame(static_cast<size_t>(rows) * points * 8);
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t k = 0; k < points; ++k) {
            const float pair[2] = {magnitude(r, k), 0.0f};
            std::memcpy(frame.data() + (static_cast<size_t>(r) * points + k) * 8, pair, 8);
        }
    }
    return frame;
}

// ----------------------------------------------------------------------------------------------
// The value axis: per frame the back page moves 5 % of the way to the frame's extreme and the
// page on screen 5 % further from there; a refresh shows the latter.

struct AxisCase {
    const char* name;
    bool rangeProfile;
    std::vector<int> framesPerRefresh;  // of the 20 dB (raw: 20) frames, after the first
    std::vector<double> upper;          // the upper end shown after each refresh
};

void PrintTo(const AxisCase& c, std::ostream* out) {
    *out << c.name;
}

class ValueAxisTest : public PlotPagesTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(ValueAxisTest, FollowsTheDataTwoStepsPerFrame) {
    const AxisCase& c = GetParam();
    Format f;
    f.nrChn = 1;
    f.mult = 1;
    f.entries = ScriptedSource::kLiveEntries;
    f.yMin = -40.0;
    f.yMax = 0.0;
    if (c.rangeProfile) {
        f.type = VisualizationData::kRangeProfile;
        f.xCount = 4;
        f.frameBytes = 4 * 8;
    } else {
        f.n = 8;
    }
    VisualizationWidget& window = Open(std::make_shared<ScriptedSource>(f));
    ASSERT_EQ(window.PageCount(), 2);
    std::vector<uint8_t> frame;
    if (c.rangeProfile) {
        // 20 dB everywhere: above 0 dB, so the axis is never set directly.
        frame = ProfileFrame(1, 4, [](uint32_t, uint32_t) { return 10.0f; });
    } else {
        // The first raw frame sets the range to its values (-10 .. 0); later ones show 20.
        std::vector<int16_t> first(8, -160);
        window.UpdateData(reinterpret_cast<uint8_t*>(first.data()), 16);
        window.Refresh();
        ASSERT_EQ(window.ShownPage()->yAxis->range(), QCPRange(-10.0, 0.0));
        std::vector<int16_t> samples(8, 320);
        frame.assign(reinterpret_cast<uint8_t*>(samples.data()),
                     reinterpret_cast<uint8_t*>(samples.data()) + 16);
    }
    const double lowerStart = c.rangeProfile ? -40.0 : -10.0;
    int frames = 0;
    for (size_t r = 0; r < c.framesPerRefresh.size(); ++r) {
        for (int k = 0; k < c.framesPerRefresh[r]; ++k) {
            if (c.rangeProfile) {
                window.UpdateRPData(frame.data(), static_cast<int>(frame.size()), 0, 1);
            } else {
                window.UpdateData(frame.data(), static_cast<int>(frame.size()));
            }
        }
        frames += c.framesPerRefresh[r];
        window.Refresh();
        // Both ends move alike: the lower one toward the frames' minimum, 0.
        const int steps = frames + static_cast<int>(r) + 1;
        for (int p = 0; p < 2; ++p) {
            const QCPRange range = window.Page(p)->yAxis->range();
            EXPECT_NEAR(range.upper, c.upper[r], 0.005) << "refresh " << r + 1 << ", page " << p;
            EXPECT_NEAR(range.lower, lowerStart * std::pow(0.95, steps), 1e-9)
                << "refresh " << r + 1 << ", page " << p;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ValueAxisTest,
    ::testing::Values(
        AxisCase{"RangeProfileOneFramePerRefresh", true, {1, 1, 1, 1}, {1.95, 3.71, 5.30, 6.73}},
        // Two frames between refreshes: the back page moves twice, the page on screen once more.
        AxisCase{"RangeProfileTwoFramesPerRefresh", true, {2, 2}, {2.85, 5.30}},
        AxisCase{"RawAfterItsFirstFrame", false, {1, 1, 1, 1}, {1.95, 3.71, 5.30, 6.73}}),
    [](const auto& info) { return std::string(info.param.name); });

// A device buffer whose data port takes each frame after the window has shown it: the window is
// handed every frame once, so each moves the value axis two steps and no more.
TEST_F(PlotPagesTest, FramesADataPortTakesAfterTheWindowMoveTheValueAxisOnce) {
    QuietNotifier notifier;
    Observer registry(&notifier);
    BufferSettings settings;
    settings.n = 8;
    settings.slotCount = 8;
    settings.transferCount = 4;
    auto buffer = std::make_shared<RingBuffer>(settings, &registry);
    buffer->SetSelf(buffer);
    buffer->SetFrameLimit(0);
    buffer->StartTransfers();
    VisualizationWidget& window = Open(buffer);
    ASSERT_EQ(window.PageCount(), 2);
    struct Frame {
        int16_t sample;  // every sample after the counter
        QCPRange shown;  // the value axis once the frame shows
    };
    // The first frame sets the range to its values (-10 .. 0); each later one (20) moves both
    // ends 5 % of the way twice.
    const Frame frames[] = {
        {-160, {-10.0, 0.0}}, {320, {-9.025, 1.95}}, {320, {-8.1450625, 3.709875}}};
    std::vector<uint8_t> taken(buffer->GetFrameSize());
    for (int16_t k = 0; k < 3; ++k) {
        const int16_t counter = static_cast<int16_t>(k + 1);
        ASSERT_TRUE(buffer->Produce([&](uint8_t* slot) {
            std::vector<int16_t> samples(settings.n, frames[k].sample);
            samples[0] = counter;
            std::memcpy(slot, samples.data(), settings.n * 2);
        }));
        ASSERT_TRUE(GuiTest::WaitFor([&] {
            window.Refresh();
            return window.FrameNumberField().text() == QString::number(counter);
        })) << "waited for frame "
            << counter;
        for (int p = 0; p < 2; ++p) {
            const QCPRange range = window.Page(p)->yAxis->range();
            EXPECT_NEAR(range.lower, frames[k].shown.lower, 1e-9) << "frame " << counter;
            EXPECT_NEAR(range.upper, frames[k].shown.upper, 1e-9) << "frame " << counter;
        }
        ASSERT_TRUE(buffer->GetFrame(taken.data(), buffer->GetFrameSize(), nullptr));
    }
    EXPECT_EQ(window.Worker().lock()->GetCounters().shown, 3u);
}

// ----------------------------------------------------------------------------------------------
// Range profiles: each channel graph reads its own row of the sub-frame shown, in the order the
// computation wrote the rows.

struct RowCase {
    const char* name;
    bool sortedByChannel;
    int subFrame;
};

void PrintTo(const RowCase& c, std::ostream* out) {
    *out << c.name;
}

class ProfileRowTest : public PlotPagesTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(ProfileRowTest, EachChannelPeaksWhereItsOwnRowDoes) {
    constexpr uint32_t kNrChn = 3, kMult = 2, kPoints = 8;
    Format f;
    f.type = VisualizationData::kRangeProfile;
    f.nrChn = kNrChn;
    f.mult = kMult;
    f.entries = ScriptedSource::kLiveEntries;
    f.xMin = 0.0;
    f.xMax = kPoints;
    f.xCount = kPoints;
    f.frameBytes = kNrChn * kMult * kPoints * 8;
    f.rowsSortedByChannel = GetParam().sortedByChannel;
    VisualizationWidget& window = Open(std::make_shared<ScriptedSource>(f));
    ASSERT_EQ(window.PageCount(), 2);
    // Chirp m of channel c peaks at point 1 + c * kMult + m: a distinct point per row.
    const auto peakOf = [](uint32_t c, uint32_t m) { return 1 + c * kMult + m; };
    const std::vector<uint8_t> frame =
        ProfileFrame(kNrChn * kMult, kPoints, [&](uint32_t row, uint32_t k) {
            const uint32_t c = GetParam().sortedByChannel ? row / kMult : row % kNrChn;
            const uint32_t m = GetParam().sortedByChannel ? row % kMult : row / kNrChn;
            return k == peakOf(c, m) ? 100.0f : 1.0f;
        });
    window.UpdateRPData(const_cast<uint8_t*>(frame.data()), static_cast<int>(frame.size()),
                        GetParam().subFrame, 1);
    window.Refresh();
    QCustomPlot& shown = *window.ShownPage();
    for (uint32_t c = 0; c < kNrChn; ++c) {
        auto data = shown.graph(static_cast<int>(c))->data();
        ASSERT_EQ(data->size(), static_cast<int>(kPoints));
        int peak = 0;
        for (int k = 0; k < data->size(); ++k) {
            if (data->at(k)->value > data->at(peak)->value) {
                peak = k;
            }
        }
        EXPECT_EQ(peak, static_cast<int>(peakOf(c, static_cast<uint32_t>(GetParam().subFrame))))
            << "channel " << c + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, ProfileRowTest,
                         ::testing::Values(RowCase{"ChirpOrderFirstChirp", false, 0},
                                           RowCase{"ChirpOrderSecondChirp", false, 1},
                                           RowCase{"SortedFirstChirp", true, 0},
                                           RowCase{"SortedSecondChirp", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------------------------------------
// Tracker frames

TEST_F(PlotPagesTest, ATrackerFrameEmptiesTheTargetsOfBothPages) {
    TargetFrames::TrackerLayout layout;
    Format f;
    f.type = VisualizationData::kTargetTracker;
    f.mult = 1;
    f.entries = ScriptedSource::kLiveEntries;
    f.frameBytes = static_cast<uint32_t>(layout.Bytes());
    f.extra = {static_cast<double>(layout.trackSlots), static_cast<double>(layout.detectionSlots),
               static_cast<double>(layout.detectionWords)};
    VisualizationWidget& window = Open(std::make_shared<ScriptedSource>(f));
    ASSERT_EQ(window.PageCount(), 2);
    const auto hand = [&](TargetFrames::Frame frame) {
        window.UpdateLevelData(frame.data(), static_cast<int>(frame.size()), 0, 0, "1/1");
    };
    hand(TargetFrames::Tracker(layout, {{7.0f, 1.0f, 5.0f, 4.0f, 4.0f, {{1.0f, 4.0f}}}},
                               {{2.0f, 6.0f}}));
    window.Refresh();
    QCustomPlot* shown = window.ShownPage();
    ASSERT_EQ(CurvePoints(*shown, 0).size(), 1u);
    ASSERT_EQ(CurvePoints(*shown, 3).size(), 1u);

    // The next frame, with a track in the second slot only, before the page on screen is swapped.
    hand(TargetFrames::Tracker(layout, {{8.0f, -2.0f, 3.0f, 4.0f, 4.0f, {}}}, {}));
    ASSERT_EQ(window.ShownPage(), shown);
    for (int p = 0; p < 2; ++p) {
        QCustomPlot& page = *window.Page(p);
        EXPECT_TRUE(CurvePoints(page, 0).empty()) << "detections of page " << p;
        for (int curve = 1; curve <= 3; ++curve) {
            EXPECT_TRUE(CurvePoints(page, curve).empty())
                << "slot 0 curve " << curve << " of page " << p;
        }
    }
    QCustomPlot* back = window.Page(0) == shown ? window.Page(1) : window.Page(0);
    EXPECT_EQ(CurvePoints(*back, 6).size(), 1u) << "the new track's target";
    window.Refresh();
    EXPECT_EQ(window.ShownPage(), back);
}

// ----------------------------------------------------------------------------------------------
// Sources that go away

// A recording reader whose replay lets it go at the moment a window asks for its properties.
class EndingReader : public ScriptedSource {
public:
    using ScriptedSource::ScriptedSource;
    std::function<void()> onProperties;
    VisualizationProperties* GetProperties() override {
        if (onProperties) {
            std::function<void()> leave = std::move(onProperties);
            onProperties = nullptr;
            leave();
        }
        return ScriptedSource::GetProperties();
    }
};

TEST_F(PlotPagesTest, AReplayThatEndsWhileItsWindowOpensLeavesAWholeWindow) {
    Format f;
    auto reader = std::make_shared<EndingReader>(f);
    std::weak_ptr<VisualizationData> gone = reader;
    // The replay's result holder asks the reader for camera and property queries.
    auto holder = std::make_shared<RawData>(nullptr, nullptr, f.n, f.nrChn, f.mult,
                                            f.n * f.nrChn * f.mult * 2, f.xMin, f.xMax, f.xCount,
                                            f.yMin, f.yMax, 0u);
    holder->SetDataSource(reader);
    reader->onProperties = [&reader] { reader.reset(); };
    VisualizationWidget& window = Open(holder);
    EXPECT_TRUE(gone.expired()) << "the reader outlived the window's set-up";
    ASSERT_TRUE(window.IsSetUp());
    EXPECT_EQ(window.PageCount(), 2);
    EXPECT_EQ(window.PropertyView().Value(0), "scripted.h5");
    // With the reader gone nothing more comes; the holder going ends the run.
    holder.reset();
    EXPECT_TRUE(GuiTest::WaitFor([&] { return window.IsStopped(); }))
        << "waited for the window to show it stopped";
}

// A live source that, as it goes, first lets its window's worker look for a frame: the worker
// finds the source gone and leaves before the source can tell it.
class LeavingSource : public ScriptedSource {
public:
    using ScriptedSource::ScriptedSource;
    std::function<void()> beforeItTells;
    ~LeavingSource() override {
        if (beforeItTells) {
            beforeItTells();
        }
    }
};

TEST_F(PlotPagesTest, AWindowWhoseWorkerFoundItsSourceGoneShowsItselfStopped) {
    Format f;
    f.entries = ScriptedSource::kLiveEntries;
    auto source = std::make_shared<LeavingSource>(f);
    VisualizationWidget& window = Open(source);
    ASSERT_TRUE(window.IsPlaying());
    const std::weak_ptr<VisualizationHandler> worker = window.Worker();
    bool workerLeft = false;
    source->beforeItTells = [&] {
        if (std::shared_ptr<VisualizationHandler> viewer = worker.lock()) {
            viewer->Notify();
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!worker.expired() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        workerLeft = worker.expired();
    };
    source.reset();
    ASSERT_TRUE(workerLeft) << "waited for the worker to leave";
    EXPECT_TRUE(GuiTest::WaitFor([&] { return window.IsStopped(); }))
        << "waited for the window to show it stopped; its play button says "
        << window.PlayButton().toolTip().toStdString();
    EXPECT_FALSE(window.PlayButton().isEnabled());
}

}  // namespace
