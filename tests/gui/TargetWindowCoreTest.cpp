// Detection-list and tracker windows on the real core: a client drives the board simulator with
// the planted scene through the detection-list and tracker ports and the user chooses "Visualize"
// on the port's entry; and a recording of every level opened from the file browser. What the
// windows draw is compared with what the computation classes make of the same frames in-process.
// A live detection list fitted to its map by a drag draws its detections on both pages.
#include "GuiTestSupport.h"
#include "TargetBlocks.h"
#include "VisualizeEntry.h"
#include "core/CommandCodes.h"
#include "core/Observer.h"
#include "gui/visualization/DetectionListPlot.h"
#include "gui/visualization/PlotTransformWidget.h"
#include "gui/visualization/TargetTrackerPlot.h"
#include "gui/visualization/TransformationWidget.h"
#include "gui/visualization/VisualizationHandler.h"
#include "gui/visualization/VisualizationWidget.h"
#include "support/LevelRecording.h"
#include "support/LevelScene.h"
#include "support/QuietNotifier.h"

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

using Activity = ActivityDockWidget::Activity;
using GuiTest::Word;
using GuiTest::WordAt;
using TargetBlocks::FloatAt;
using TargetBlocks::Points;
using TargetBlocks::TrackerDetections;
using Bytes = std::vector<uint8_t>;

// Every point of the curves at these plottable indices, sorted.
Points Drawn(QCustomPlot& page, int first, int step) {
    Points points;
    for (int i = first; i < page.plottableCount(); i += step) {
        auto* curve = qobject_cast<QCPCurve*>(page.plottable(i));
        for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it) {
            points.emplace_back(it->key, it->value);
        }
    }
    std::sort(points.begin(), points.end());
    return points;
}

// The detections of a detection list faster than the threshold (slow ones are hidden by default;
// a negative threshold keeps all), sorted.
Points MovingDetections(const uint8_t* frame, uint64_t bytes, uint32_t nrChn, double threshold) {
    const uint64_t record = 8 * uint64_t{nrChn} + 20;
    Points points;
    for (uint64_t r = 0; r < bytes / record; ++r) {
        const uint8_t* at = frame + r * record;
        uint32_t bits[3];
        std::memcpy(bits, at, sizeof(bits));
        if (bits[0] == 0 && bits[1] == 0 && bits[2] == 0) {
            break;
        }
        const float range = FloatAt(at, 0);
        const float angle = FloatAt(at, 3);
        if (threshold < 0.0 || std::fabs(FloatAt(at, 1)) > threshold) {
            points.emplace_back(range * std::sin(angle), range * std::cos(angle));
        }
    }
    std::sort(points.begin(), points.end());
    return points;
}

// The current positions of a tracker frame's tracks, sorted.
Points TrackPositions(const uint8_t* frame, int slotCount) {
    uint32_t history;
    std::memcpy(&history, frame, sizeof(history));
    Points points;
    for (int r = 0; r < slotCount; ++r) {
        const uint8_t* at = frame + 12 + 4 * (2 * uint64_t{history} + 9) * r;
        const float x = FloatAt(at, 1);
        const float y = FloatAt(at, 2);
        if (x == 0.0f && y == 0.0f) {
            break;
        }
        points.emplace_back(x, y);
    }
    std::sort(points.begin(), points.end());
    return points;
}

// Steps a recording window through its frames and compares the points of every step-th curve from
// first with each frame's expected points; the number of frames that had any.
int StepThrough(VisualizationWidget& window, const std::vector<Points>& expected, int first,
                int step) {
    int withPoints = 0;
    QString counter;
    for (size_t k = 0; k < expected.size(); ++k) {
        if (k > 0) {
            window.next();
        }
        const bool shown = GuiTest::WaitFor([&] {
            window.Refresh();
            return !window.CounterLabel().text().isEmpty() &&
                   window.CounterLabel().text() != counter;
        });
        EXPECT_TRUE(shown) << k;
        if (!shown) {
            break;
        }
        counter = window.CounterLabel().text();
        EXPECT_EQ(Drawn(*window.ShownPage(), first, step), expected[k]) << "frame " << k;
        withPoints += expected[k].empty() ? 0 : 1;
    }
    return withPoints;
}

class TargetWindowCoreTest : public ::testing::Test {
protected:
    Gui& Window() { return m_core.Window(); }

    void StartServer() {
        m_core.Build();
        Window().resize(1000, 700);
        Window().show();
        ASSERT_TRUE(m_core.Start());
    }

    VisualizationWidget* VisualizeEntry(Activity kind) {
        return GuiTest::VisualizeEntry(Window(), kind);
    }

    bool Ok(uint16_t code, const std::string& payload) {
        return m_core.Command(code, payload) == GuiTest::OkReply();
    }

    // Opens the board with the planted scene, sets the level parameters and opens the level's
    // port; the reference blocks of the in-process chain and the port's data connection. An
    // endless board repeats the scene's frames.
    void OpenLevel(int level, Activity kind, LevelScene::Reference& ref, int& data,
                   VisualizationWidget*& plot, bool endless = false) {
        using namespace LevelScene;
        const auto frames = SceneFrames(24, false, kFramesPerStep);
        BoardSim::Settings board;
        board.n = kN;
        board.nrChn = kNrChn;
        board.mult = kMult;
        board.frameRate = 200.0;
        board.frames = frames;
        board.frameCount = endless ? 0 : frames.size();
        ASSERT_TRUE(m_core.OpenBoard(board));
        std::vector<Param> params = {{"N", ConfigData::Int(kN)},
                                     {"NrChn", ConfigData::Int(kNrChn)}};
        for (const Param& p : LevelParams(kMult)) {
            params.push_back(p);
        }
        for (const Param& p : params) {
            ASSERT_TRUE(Ok(ServerCommand::kSetConfig, WireBytes::Str(ConfigBytes(p)))) << p.name;
        }
        ASSERT_TRUE(Ok(ServerCommand::kSetBufferSize, Word(64)));
        ASSERT_TRUE(Ok(ServerCommand::kSetMult, Word(kMult)));
        ComputeReference(level, params, frames, ref);
        const std::string reply = m_core.Command(CurrentDeviceCommand::kOpenPort,
                                                 Word(static_cast<uint32_t>(level)) + Word(0));
        ASSERT_EQ(reply.size(), 20u) << "a port reply";
        ASSERT_EQ(WordAt(reply, 8), ref.blockBytes);
        plot = VisualizeEntry(kind);
        ASSERT_NE(plot, nullptr);
        ASSERT_EQ(plot->PageCount(), 2);
        data = Loopback::ConnectTo(static_cast<int>(WordAt(reply, 4)));
        ASSERT_GE(data, 0);
    }

    GuiTest::CoreWindow m_core{"korvante-gui-targets"};
};

// Port levels: 4 detection list, 5 tracker.
TEST_F(TargetWindowCoreTest, LiveDetectionListShowsAFrameOfThePlantedSceneAsTheChainComputesIt) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    LevelScene::Reference ref;
    int data = -1;
    VisualizationWidget* plot = nullptr;
    OpenLevel(4, Activity::ActivityDetectionList, ref, data, plot);
    ASSERT_NE(plot, nullptr);
    const double threshold = plot->GetTargetOptions().VelocityThres;
    std::vector<Points> expected;
    for (const auto& block : ref.blocks) {
        expected.push_back(
            MovingDetections(block.data(), block.size(), LevelScene::kNrChn, threshold));
    }
    ASSERT_TRUE(
        std::any_of(expected.begin(), expected.end(), [](const Points& p) { return !p.empty(); }));
    Bytes block(ref.blockBytes);
    Points shown;
    const bool found = GuiTest::WaitFor([&] {
        Loopback::ReadExactly(data, reinterpret_cast<char*>(block.data()), block.size(), 50);
        shown = Drawn(*plot->ShownPage(), 0, 1);
        return !shown.empty();
    });
    ASSERT_TRUE(found);
    const auto near = [](const Points& a, const Points& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (std::fabs(a[i].first - b[i].first) > 1e-3 ||
                std::fabs(a[i].second - b[i].second) > 1e-3) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                            [&](const Points& p) { return near(p, shown); }))
        << shown.size() << " points, first (" << shown[0].first << ", " << shown[0].second << ")";
    ::close(data);
}

// A synthetic drag of the map overlay with the left button.
void DragOverlay(QWidget& overlay, QPoint from, QPoint to) {
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(overlay.mapToGlobal(at)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&overlay, &event);
    };
    send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Points the page draws in its target curves, and whether every one of them is drawn.
std::pair<int, bool> TargetPoints(VisualizationWidget& window, QCustomPlot& page) {
    return window.WithPlotLock([&] {
        std::pair<int, bool> result{0, true};
        const int curves = static_cast<DetectionListPlot*>(window.GetTargetPlot())->TargetCurves();
        for (int c = 0; c < curves; ++c) {
            result.first += qobject_cast<QCPCurve*>(page.plottable(c))->data()->size();
            result.second = result.second && page.plottable(c)->visible();
        }
        return result;
    });
}

// The collection stops while a frame waits on the page behind: the pages swap under the overlay.
// After a fit with a drag every page draws its detections again.
TEST_F(TargetWindowCoreTest, LiveDetectionListFittedWithADragDrawsTheDetectionsOfEveryFrame) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string map = m_core.Folder() + "/map.png";
    QImage image(200, 150, QImage::Format_RGB32);
    image.fill(Qt::lightGray);
    ASSERT_TRUE(image.save(QString::fromStdString(map)));
    TargetOptions options;
    options.HideSlow = false;
    options.MinX = -30;
    options.MaxX = 30;
    options.MaxY = 50;
    options.Map = map;
    options.PosX = 100;
    options.PosY = 140;
    options.mPerPx = 0.4f;
    Window().SetTargetOptions("TargetOptions.conf", options);
    LevelScene::Reference ref;
    int data = -1;
    VisualizationWidget* plot = nullptr;
    OpenLevel(4, Activity::ActivityDetectionList, ref, data, plot, true);
    ASSERT_NE(plot, nullptr);
    VisualizationWidget& list = *plot;
    ASSERT_TRUE(list.MapValid());
    std::atomic<bool> reading{true};
    std::thread client([&] {
        Bytes block(ref.blockBytes);
        while (reading) {
            Loopback::ReadExactly(data, reinterpret_cast<char*>(block.data()), block.size(), 100);
        }
    });
    ASSERT_TRUE(GuiTest::WaitFor([&] { return TargetPoints(list, *list.ShownPage()).first > 0; }))
        << "waited for detections drawn";
    auto* detections = static_cast<DetectionListPlot*>(list.GetTargetPlot());
    list.collectFrames();
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        return list.WithPlotLock([&] { return detections->CollectedFrames(); }) >= 2;
    })) << "waited for two frames collected";
    // Two more frames handed over with no refresh between them: the first waits on the back page.
    const std::shared_ptr<VisualizationHandler> worker = list.Worker().lock();
    ASSERT_NE(worker, nullptr);
    const uint64_t handed = worker->GetCounters().shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (worker->GetCounters().shown < handed + 2 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(worker->GetCounters().shown, handed + 2) << "waited for two frames handed over";
    QCustomPlot* stopped = list.ShownPage();
    list.collectFrames();
    ASSERT_TRUE(list.IsAdjusting());
    ASSERT_TRUE(GuiTest::WaitFor([&] { return list.ShownPage() != stopped; }))
        << "waited for the waiting frame to be shown";
    TransformationWidget& overlay = list.PlotStack().Overlay();
    const QPoint centre = (overlay.CornerPixel(0) + overlay.CornerPixel(3)) / 2;
    DragOverlay(overlay, centre, centre + QPoint(8, -4));
    ASSERT_FALSE(overlay.Fitted().isIdentity());
    list.applyTransform();
    list.playBtnPressed();
    ASSERT_TRUE(list.IsPlaying());
    int drawn = 0;
    for (int swap = 0; swap < 6; ++swap) {
        QCustomPlot* before = list.ShownPage();
        ASSERT_TRUE(GuiTest::WaitFor([&] { return list.ShownPage() != before; }))
            << "waited for swap " << swap;
        const std::pair<int, bool> points = TargetPoints(list, *list.ShownPage());
        EXPECT_TRUE(points.second) << "swap " << swap << ": " << points.first << " points hidden";
        drawn += points.first > 0 ? 1 : 0;
    }
    EXPECT_GT(drawn, 0);
    reading = false;
    client.join();
    ::close(data);
}

TEST_F(TargetWindowCoreTest, LiveTrackerKeepsEachTrackInItsSlot) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    LevelScene::Reference ref;
    int data = -1;
    VisualizationWidget* plot = nullptr;
    OpenLevel(5, Activity::ActivityTargetTracker, ref, data, plot);
    ASSERT_NE(plot, nullptr);
    auto* tracker = static_cast<TargetTrackerPlot*>(plot->GetTargetPlot());
    ASSERT_NE(tracker, nullptr);
    const int slotCount = tracker->TrackSlots();
    ASSERT_GT(slotCount, 0);
    std::vector<Points> expected;
    for (const auto& block : ref.blocks) {
        expected.push_back(TrackPositions(block.data(), slotCount));
    }
    Bytes block(ref.blockBytes);
    Points shown;
    std::vector<int> firstIds;
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        Loopback::ReadExactly(data, reinterpret_cast<char*>(block.data()), block.size(), 50);
        // Each frame also empties the shown page's tracks: read under the plot mutex.
        shown = plot->WithPlotLock([&] { return Drawn(*plot->ShownPage(), 3, 3); });
        return !shown.empty();
    }));
    firstIds = plot->WithPlotLock([&] { return tracker->SlotIds(); });
    EXPECT_TRUE(std::find(expected.begin(), expected.end(), shown) != expected.end())
        << shown.size() << " targets";
    // The strong target's track keeps its slot while the scene runs on.
    const int slot = static_cast<int>(
        std::find_if(firstIds.begin(), firstIds.end(), [](int id) { return id >= 0; }) -
        firstIds.begin());
    ASSERT_LT(slot, slotCount);
    // The window ends on the scene's last map, the only one with three tracks. The client keeps
    // reading so that the port never holds the chain back.
    ASSERT_EQ(std::count(expected.begin(), expected.end(), expected.back()), 1);
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        Loopback::ReadExactly(data, reinterpret_cast<char*>(block.data()), block.size(), 50);
        shown = plot->WithPlotLock([&] { return Drawn(*plot->ShownPage(), 3, 3); });
        return shown == expected.back();
    })) << "waited for the last map shown";
    const std::vector<int> lastIds = plot->WithPlotLock([&] { return tracker->SlotIds(); });
    EXPECT_EQ(lastIds[static_cast<size_t>(slot)], firstIds[static_cast<size_t>(slot)]);
    ::close(data);
}

TEST_F(TargetWindowCoreTest, RecordingsShowTheirLevelsAsTheLivePortsSendThem) {
    m_core.Build();
    Window().resize(1000, 700);
    Window().show();
    LevelRecording::Setup setup;
    setup.frames = 40;  // tracks take some frames to start
    {
        QuietNotifier notifier;
        Observer observer(&notifier);
        ASSERT_TRUE(LevelRecording::Write(&observer, "levels.h5", setup, false));
    }
    const auto lists = LevelRecording::LiveFrames(setup, 4);
    const auto tracks = LevelRecording::LiveFrames(setup, 5);
    ASSERT_FALSE(lists.empty());
    ASSERT_FALSE(tracks.empty());

    // Slow targets shown: every detection is drawn.
    TargetOptions options;
    options.HideSlow = false;
    Window().SetTargetOptions("TargetOptions.conf", options);
    Window().VisualizeDL(Activity::ActivityFile, "levels.h5", 0, VisualizationData::kRawData);
    ASSERT_TRUE(GuiTest::WorkDone(Window()));
    ASSERT_EQ(Window().VisualizationWindows().size(), 1);
    VisualizationWidget& list = *Window().VisualizationWindows().back();
    std::vector<Points> detections;
    for (const auto& frame : lists) {
        detections.push_back(
            MovingDetections(frame.data(), frame.size(), static_cast<uint32_t>(setup.nrChn), -1.0));
    }
    EXPECT_GT(StepThrough(list, detections, 0, 1), 0);

    Window().VisualizeTT(Activity::ActivityFile, "levels.h5", 0, VisualizationData::kRawData);
    ASSERT_TRUE(GuiTest::WorkDone(Window()));
    ASSERT_EQ(Window().VisualizationWindows().size(), 2);
    VisualizationWidget& tracker = *Window().VisualizationWindows().back();
    auto* plot = static_cast<TargetTrackerPlot*>(tracker.GetTargetPlot());
    ASSERT_NE(plot, nullptr);
    // A recording reports its slot counts without the detection words: taken from the frame.
    EXPECT_EQ(plot->DetectionWords(), -1);
    ASSERT_GT(plot->TrackSlots(), 0);
    ASSERT_GT(plot->DetectionSlots(), 0);
    std::vector<Points> found;
    for (const auto& frame : tracks) {
        found.push_back(TrackerDetections(frame, plot->TrackSlots(), plot->DetectionSlots()));
    }
    // The detections of each frame (this scene starts no tracks in so few frames).
    EXPECT_GT(StepThrough(tracker, found, 0, 1000), 0);
    EXPECT_EQ(tracker.WithPlotLock([&] { return plot->RefusedFrames(); }), 0u);
}

}  // namespace
