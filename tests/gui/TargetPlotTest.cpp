// Detection-list and tracker windows on scripted sources: where each planted detection lands and
// in which curve, the map under the targets (placement, ranges, the pixel a target lands on),
// collecting frames for the map adjustment, tracker slots, colours and format values, and tracker
// frames that claim more than they hold. The frames are handed to the window's update function
// as its worker does; the window's own worker has nothing to read.
#include "GuiTestSupport.h"
#include "OwnedWindows.h"
#include "PanelTestSupport.h"
#include "TargetBlocks.h"
#include "gui/Gui.h"
#include "gui/visualization/DetectionListPlot.h"
#include "gui/visualization/PlotTransformWidget.h"
#include "gui/visualization/TargetMap.h"
#include "gui/visualization/TargetOptionsFile.h"
#include "gui/visualization/TargetTrackerPlot.h"
#include "gui/visualization/TransformationWidget.h"
#include "gui/visualization/VisualizationWidget.h"
#include "support/FakeBase.h"
#include "support/PlotSources.h"
#include "support/TargetFrames.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <cmath>
#include <fstream>

#include <qcustomplot.h>

namespace {

using Format = ScriptedSource::Format;
using TargetBlocks::CurvePoints;
using TargetBlocks::Points;

// A map image of this size in the working folder.
std::string MapImage(int width, int height) {
    const std::string path = "map.png";
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(220, 230, 210));
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
}

class TargetPlotTest : public OwnedWindowsTest {
protected:
    VisualizationWidget& Open(const Format& format, const TargetOptions& options,
                              uint32_t mode = VisualizationWidget::kLive) {
        m_source = std::make_shared<ScriptedSource>(format);
        auto* window = new VisualizationWidget(mode, Owner().style(), "Targets", &Owner(), nullptr);
        window->SetTargetOptions(options);
        window->Init(m_source);
        window->resize(800, 600);
        window->show();
        m_windows.push_back(window);
        return *window;
    }

    // Hands a frame to the window as its worker does and shows it.
    static void Show(VisualizationWidget& window, TargetFrames::Frame frame) {
        window.UpdateLevelData(frame.data(), static_cast<int>(frame.size()), 0, 0, "1/1");
        window.Refresh();
    }

    static Format DetectionFormat(uint32_t nrChn, uint32_t records) {
        Format f;
        f.type = VisualizationData::kDetectionList;
        f.nrChn = nrChn;
        f.mult = 1;
        f.entries = ScriptedSource::kLiveEntries;
        f.frameBytes = (2 * nrChn + 5) * 4 * records;
        return f;
    }

    static Format TrackerFormat(const TargetFrames::TrackerLayout& l, std::vector<double> extra) {
        Format f;
        f.type = VisualizationData::kTargetTracker;
        f.mult = 1;
        f.entries = ScriptedSource::kLiveEntries;
        f.frameBytes = static_cast<uint32_t>(l.Bytes());
        f.extra = std::move(extra);
        return f;
    }

    std::shared_ptr<ScriptedSource> m_source;
};

// ----------------------------------------------------------------------------------------------
// Detection lists

struct Planted {
    TargetFrames::Detection detection;
    int curve;        // with slow targets shown: 0 slow +, 1 slow -, 2 moving +, 3 moving -
    int hiddenCurve;  // with HideSlow: 0 moving +, 1 moving -, -1 not drawn
};

const Planted kPlanted[] = {
    {{10.0f, 3.0f, 0.0f}, 2, 0},             // straight ahead, moving away
    {{10.0f, -3.0f, 0.5f}, 3, 1},            // moving closer
    {{12.0f, 1.0f, -0.3f}, 0, -1},           // exactly the threshold: slow
    {{12.0f, -1.0f, 0.3f}, 1, -1},           // exactly minus the threshold: slow
    {{7.5f, 0.0f, 1.0f}, 0, -1},             // standing still counts as positive
    {{5.0f, 1.0001f, -1.2f}, 2, 0},          // just above the threshold
    {{30.0f, std::nanf(""), 0.0f}, -1, -1},  // no velocity: no class
};

class DetectionListTest : public TargetPlotTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DetectionListTest, EachDetectionLandsAtItsPositionInItsVelocityClass) {
    const bool hideSlow = GetParam();
    TargetOptions options;
    options.HideSlow = hideSlow;
    options.VelocityThres = 1.0;
    options.MinX = -15;
    options.MaxX = 25;
    options.MinY = 2;
    options.MaxY = 40;
    std::vector<TargetFrames::Detection> list;
    for (const Planted& p : kPlanted) {
        list.push_back(p.detection);
    }
    VisualizationWidget& window = Open(DetectionFormat(2, 10), options);
    ASSERT_EQ(window.PageCount(), 2);
    Show(window, TargetFrames::DetectionList(2, 10, list));
    QCustomPlot& shown = *window.ShownPage();
    const int curves = hideSlow ? 2 : 4;
    ASSERT_EQ(shown.plottableCount(), curves);
    std::vector<Points> expected(static_cast<size_t>(curves));
    for (const Planted& p : kPlanted) {
        const int curve = hideSlow ? p.hiddenCurve : p.curve;
        if (curve >= 0) {
            const float x = p.detection.range * std::sin(p.detection.angle);
            const float y = p.detection.range * std::cos(p.detection.angle);
            expected[static_cast<size_t>(curve)].emplace_back(x, y);
        }
    }
    for (int c = 0; c < curves; ++c) {
        EXPECT_EQ(CurvePoints(shown, c), expected[static_cast<size_t>(c)]) << "curve " << c;
    }
    const QString names[] = {"Slow Targets (positive Velocity)", "Slow Targets (negative Velocity)",
                             "Moving Targets (positive Velocity)",
                             "Moving Targets (negative Velocity)"};
    EXPECT_EQ(shown.plottable(0)->name(), names[hideSlow ? 2 : 0]);
    // Colours and sizes from the options; both pages carry the ranges and labels.
    auto* moving = qobject_cast<QCPCurve*>(shown.plottable(hideSlow ? 0 : 2));
    EXPECT_EQ(moving->scatterStyle().pen().color(), QColor(options.ColorPosFast));
    EXPECT_EQ(moving->scatterStyle().size(), options.TargetSize + 1);
    EXPECT_EQ(moving->lineStyle(), QCPCurve::lsNone);
    for (int p = 0; p < 2; ++p) {
        QCustomPlot& page = *window.Page(p);
        EXPECT_EQ(page.xAxis->range(), QCPRange(-15, 25)) << p;
        EXPECT_EQ(page.yAxis->range(), QCPRange(2, 40)) << p;
        EXPECT_EQ(page.xAxis->label(), "X (m)");
        EXPECT_EQ(page.yAxis->label(), "Y (m)");
    }
    EXPECT_EQ(window.ChannelCombo().count(), 1);
    EXPECT_FALSE(window.ChannelCombo().isEnabled());
    EXPECT_FALSE(window.FrameNumberField().isEnabled());
    EXPECT_EQ(window.CounterLabel().text(), " 1/1");
    // Without a map there is nothing to adjust.
    EXPECT_FALSE(window.ToolShown(&window.CollectButton()));

    // The next frame replaces the targets; the end record stops the walk.
    Show(window, TargetFrames::DetectionList(2, 10, {{20.0f, 5.0f, 0.0f}}));
    QCustomPlot& next = *window.ShownPage();
    EXPECT_EQ(CurvePoints(next, hideSlow ? 0 : 2), Points({{0.0, 20.0}}));
    EXPECT_TRUE(CurvePoints(next, hideSlow ? 1 : 3).empty());
}

INSTANTIATE_TEST_SUITE_P(SlowShownOrHidden, DetectionListTest, ::testing::Bool());

TEST_F(TargetPlotTest, AFrameOfAnotherSizeIsIgnored) {
    VisualizationWidget& window = Open(DetectionFormat(1, 4), TargetOptions());
    Show(window, TargetFrames::DetectionList(1, 5, {{10.0f, 3.0f, 0.0f}}));
    EXPECT_TRUE(CurvePoints(*window.ShownPage(), 0).empty());
    EXPECT_TRUE(CurvePoints(*window.Page(0), 0).empty());
}

// ----------------------------------------------------------------------------------------------
// The map under the targets

struct Placement {
    const char* name;
    int posX, posY;
    float mPerPx;
    float orient;
    QPointF topLeft, bottomRight;   // plot coordinates of the image corners
    double minX, maxX, minY, maxY;  // the plot ranges
    QPointF target;                 // a target in radar coordinates (x across, y ahead)
    QPointF pixel;                  // the image pixel it lands on
};

// Image 200 x 100 pixels; ranges of the options [-20, 20] x [0, 20].
const Placement kPlacements[] = {
    {"RadarAtTheTopLeft", 0, 0, 1.0f, 0.0f, {0, 0}, {200, -100}, -20, 20, 0, 20, {3, 4}, {3, -4}},
    {"RadarInTheMiddle",
     100,
     50,
     0.5f,
     0.0f,
     {-50, 25},
     {50, -25},
     -20,
     20,
     0,
     20,
     {5, 10},
     {110, 30}},
    {"FractionalMetres",
     7,
     3,
     0.25f,
     0.0f,
     {-1.75, 0.75},
     {48.25, -24.25},
     -20,
     20,
     0,
     20,
     {0.5, 0.25},
     {9, 2}},
    {"TurnedRight", 100, 50, 0.5f, 90.0f, {-50, 25}, {50, -25}, 0, 20, -20, 20, {0, 10}, {120, 50}},
};

class MapPlacementTest : public TargetPlotTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(MapPlacementTest, ImageCornersRangesAndTheTargetPixel) {
    const Placement& p = GetParam();
    TargetOptions options;
    options.Map = MapImage(200, 100);
    options.PosX = p.posX;
    options.PosY = p.posY;
    options.mPerPx = p.mPerPx;
    options.Orient = p.orient;
    TargetMap map;
    map.Load(options);
    ASSERT_TRUE(map.HasMap());
    EXPECT_EQ(map.TopLeft(), p.topLeft);
    EXPECT_EQ(map.BottomRight(), p.bottomRight);
    EXPECT_NEAR(map.MinX(), p.minX, 1e-9);
    EXPECT_NEAR(map.MaxX(), p.maxX, 1e-9);
    EXPECT_NEAR(map.MinY(), p.minY, 1e-9);
    EXPECT_NEAR(map.MaxY(), p.maxY, 1e-9);
    // Plot coordinates to image pixels: x from the left edge, rows down from the top edge.
    const QPointF at = map.Map(p.target.x(), p.target.y());
    const QPointF pixel((at.x() - p.topLeft.x()) / p.mPerPx, (p.topLeft.y() - at.y()) / p.mPerPx);
    EXPECT_NEAR(pixel.x(), p.pixel.x(), 1e-4) << p.name;
    EXPECT_NEAR(pixel.y(), p.pixel.y(), 1e-4) << p.name;

    // The window places the image on both pages under the targets and draws a detection there.
    VisualizationWidget& window = Open(DetectionFormat(1, 4), options);
    EXPECT_TRUE(window.MapValid());
    EXPECT_TRUE(window.ToolShown(&window.CollectButton()));
    EXPECT_TRUE(window.ToolShown(&window.CollectedLabel()));
    for (int page = 0; page < 2; ++page) {
        QCustomPlot& plot = *window.Page(page);
        ASSERT_EQ(plot.itemCount(), 1);
        auto* item = qobject_cast<QCPItemPixmap*>(plot.item(0));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->layer()->name(), "map");
        EXPECT_LT(item->layer()->index(), plot.layer("main")->index());
        EXPECT_EQ(item->topLeft->coords(), p.topLeft);
        EXPECT_EQ(item->bottomRight->coords(), p.bottomRight);
    }
    const float range = std::hypot(p.target.x(), p.target.y());
    const float angle = std::atan2(p.target.x(), p.target.y());
    Show(window, TargetFrames::DetectionList(1, 4, {{range, 5.0f, angle}}));
    const Points drawn = CurvePoints(*window.ShownPage(), 0);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].first, at.x(), 1e-4);
    EXPECT_NEAR(drawn[0].second, at.y(), 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Placements, MapPlacementTest, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TargetPlotTest, AnImageThatDoesNotLoadLeavesNoMapAndTheRanges) {
    TargetOptions options;
    options.Map = "missing.png";
    options.Orient = 90.0f;
    TargetMap map;
    map.Load(options);
    EXPECT_FALSE(map.HasMap());
    EXPECT_EQ(map.MinX(), -20.0);
    EXPECT_EQ(map.MaxY(), 20.0);
    // Without a map a valid transform is not used.
    options.ValidTransform = true;
    options.Transform31 = 5.0f;
    map.Load(options);
    EXPECT_EQ(map.Map(1.0, 2.0), QPointF(1.0, 2.0));
}

TEST_F(TargetPlotTest, CollectingAStaticSceneGathersEachPointOnceAndStoppingOpensTheOverlay) {
    TargetOptions options;
    options.HideSlow = false;
    options.Map = MapImage(400, 200);
    options.PosX = 200;
    options.PosY = 200;
    options.mPerPx = 0.1f;
    VisualizationWidget& window = Open(DetectionFormat(1, 4), options);
    ASSERT_TRUE(window.MapValid());
    const TargetFrames::Frame scene =
        TargetFrames::DetectionList(1, 4, {{10.0f, 3.0f, 0.2f}, {8.0f, -0.5f, -0.4f}});
    window.collectFrames();
    EXPECT_TRUE(window.IsCollecting());
    EXPECT_EQ(window.CollectButton().toolTip(), "Stop Collecting");
    for (int frame = 1; frame <= 3; ++frame) {
        Show(window, scene);
        EXPECT_EQ(window.CollectedLabel().text(),
                  frame == 1 ? QString(" 1 Frame collected")
                             : QString(" %1 Frames collected").arg(frame));
    }
    // Each target once on the screen, and among the collected points at most once.
    QCustomPlot& shown = *window.ShownPage();
    EXPECT_EQ(CurvePoints(shown, 2).size(), 1u);
    EXPECT_EQ(CurvePoints(shown, 1).size(), 1u);
    const std::vector<MapPoint> collected = window.WithPlotLock(
        [&] { return static_cast<DetectionListPlot*>(window.GetTargetPlot())->Collected(); });
    EXPECT_LE(collected.size(), 2u);

    // A fourth frame moves one target: both positions are collected.
    Show(window, TargetFrames::DetectionList(1, 4, {{11.0f, 3.0f, 0.2f}, {8.0f, -0.5f, -0.4f}}));
    EXPECT_EQ(CurvePoints(*window.ShownPage(), 2).size(), 2u);

    window.collectFrames();
    EXPECT_FALSE(window.IsCollecting());
    EXPECT_TRUE(window.IsAdjusting());
    // The count stays in the language chosen while the frame is fitted.
    EXPECT_EQ(window.CollectedLabel().text(), " 4 Frames collected");
    GuiTest::SwitchLanguage(Owner(), "de");
    EXPECT_EQ(window.CollectedLabel().text(), " 4 Frames gesammelt");
    GuiTest::SwitchLanguage(Owner(), "en");
    EXPECT_EQ(window.CollectedLabel().text(), " 4 Frames collected");
    EXPECT_TRUE(window.PlotStack().Overlay().isVisible());
    EXPECT_FALSE(window.ToolShown(&window.CollectButton()));
    EXPECT_TRUE(window.ToolShown(&window.ApplyButton()));
    EXPECT_TRUE(window.ToolShown(&window.DiscardButton()));
    EXPECT_FALSE(window.PlayButton().isEnabled());
    for (int c = 0; c < 4; ++c) {
        EXPECT_FALSE(window.ShownPage()->plottable(c)->visible()) << c;
    }
    // The overlay holds what was collected inside the visible area.
    EXPECT_FALSE(window.PlotStack().Overlay().Points().empty());
    // While it is shown, frames are skipped.
    QCustomPlot* before = window.ShownPage();
    Show(window, TargetFrames::DetectionList(1, 4, {{15.0f, 3.0f, 0.0f}}));
    EXPECT_EQ(window.ShownPage(), before);

    window.discardTransform();
    EXPECT_FALSE(window.IsAdjusting());
    EXPECT_FALSE(window.PlotStack().Overlay().isVisible());
    EXPECT_TRUE(window.ToolShown(&window.CollectButton()));
    EXPECT_FALSE(window.ToolShown(&window.ApplyButton()));
    EXPECT_TRUE(window.PlayButton().isEnabled());
    EXPECT_TRUE(window.CollectedLabel().text().isEmpty());
    EXPECT_FALSE(window.MapTransformValid());
    for (int c = 0; c < 4; ++c) {
        EXPECT_TRUE(window.ShownPage()->plottable(c)->visible()) << c;
    }
    Show(window, TargetFrames::DetectionList(1, 4, {{15.0f, 3.0f, 0.0f}}));
    EXPECT_EQ(CurvePoints(*window.ShownPage(), 2), Points({{0.0, 15.0}}));
}

void Mouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

std::string FirstLine(const char* file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST_F(TargetPlotTest, AnAppliedAdjustmentMovesLaterTargetsAndIsStoredForTheNextStart) {
    TargetOptions options;
    options.Map = MapImage(400, 200);
    options.PosX = 200;
    options.PosY = 200;
    options.mPerPx = 0.1f;
    // No option file is current yet.
    Owner().SetTargetOptions(std::string(), options);
    VisualizationWidget& window = Open(DetectionFormat(1, 4), Owner().CurrentTargetOptions());
    VisualizationWidget& other = Open(DetectionFormat(1, 4), Owner().CurrentTargetOptions());
    const TargetFrames::Frame scene = TargetFrames::DetectionList(1, 4, {{10.0f, 3.0f, 0.2f}});
    window.collectFrames();
    Show(window, scene);
    Show(window, scene);
    window.collectFrames();
    ASSERT_TRUE(window.IsAdjusting());
    TransformationWidget& overlay = window.PlotStack().Overlay();
    const QPoint centre = (overlay.CornerPixel(0) + overlay.CornerPixel(3)) / 2;
    Mouse(overlay, QEvent::MouseMove, centre, Qt::NoButton);
    Mouse(overlay, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    Mouse(overlay, QEvent::MouseMove, centre + QPoint(20, 0), Qt::LeftButton);
    Mouse(overlay, QEvent::MouseButtonRelease, centre + QPoint(20, 0), Qt::NoButton);
    const double shift = overlay.Fitted().dx();
    ASSERT_GT(shift, 0.0);
    window.applyTransform();
    EXPECT_FALSE(window.IsAdjusting());
    ASSERT_TRUE(window.MapTransformValid());
    EXPECT_DOUBLE_EQ(window.MapTransform().dx(), shift);

    // Later frames go through the fitted transform; the other window keeps its options.
    Show(window, scene);
    Show(other, scene);
    const Points moved = CurvePoints(*window.ShownPage(), 0);
    const Points kept = CurvePoints(*other.ShownPage(), 0);
    ASSERT_EQ(moved.size(), 1u);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NEAR(moved[0].first, kept[0].first + shift, 1e-4);
    EXPECT_NEAR(moved[0].second, kept[0].second, 1e-4);
    EXPECT_FALSE(other.MapTransformValid());

    // "TargetOptions.conf" became the current file, and the settings name it for the next start.
    EXPECT_EQ(Owner().CurrentTargetOptionsPath(), "TargetOptions.conf");
    EXPECT_EQ(FirstLine("KorvanteVisualization.conf"), "Config-File: TargetOptions.conf");
    TargetOptions stored;
    ReadTargetOptions("TargetOptions.conf", stored);
    EXPECT_TRUE(stored.ValidTransform);
    EXPECT_NEAR(stored.Transform31, shift, 1e-5);
    EXPECT_EQ(stored.Map, options.Map);
    EXPECT_TRUE(Owner().CurrentTargetOptions().ValidTransform);

    // A transform for another map, or one that is no number, is refused and not stored.
    Owner().SetTransform(QTransform::fromTranslate(1, 1), "elsewhere.png");
    Owner().SetTransform(QTransform::fromTranslate(std::nan(""), 0), options.Map);
    const QStringList log = LogLines();
    EXPECT_EQ(
        log.filter("Map transform not stored: the current target options show another map.").size(),
        1);
    EXPECT_EQ(log.filter("Map transform not stored: it holds a value that is no number.").size(),
              1);
    ReadTargetOptions("TargetOptions.conf", stored);
    EXPECT_NEAR(stored.Transform31, shift, 1e-5);
}

// ----------------------------------------------------------------------------------------------
// Tracker

TEST_F(TargetPlotTest, TrackerIdsKeepTheirSlotAndLostOnesFreeIt) {
    const TargetFrames::TrackerLayout layout{3, 3, 2, 2};
    TargetOptions options;
    options.LineColor = Qt::blue;
    options.CenterColor = Qt::red;
    VisualizationWidget& window = Open(TrackerFormat(layout, {3, 2, 2}), options);
    ASSERT_EQ(window.PageCount(), 2);
    // Detections, then three curves per slot.
    QCustomPlot& page = *window.Page(0);
    ASSERT_EQ(page.plottableCount(), 1 + 3 * 3);
    EXPECT_EQ(page.plottable(0)->name(), "Detections");
    EXPECT_EQ(page.plottable(1)->name(), "Bounding Box 0");
    EXPECT_EQ(page.plottable(8)->name(), "Track 2");
    EXPECT_EQ(page.plottable(9)->name(), "Target 2");
    // Different colours: every track line in the line colour, every centre in the centre colour.
    auto* track = qobject_cast<QCPCurve*>(page.plottable(5));
    auto* target = qobject_cast<QCPCurve*>(page.plottable(6));
    EXPECT_EQ(track->pen().color(), QColor(Qt::blue));
    EXPECT_EQ(track->pen().width(), options.LineWidth);
    EXPECT_EQ(target->scatterStyle().pen().color(), QColor(Qt::red));
    EXPECT_EQ(target->scatterStyle().shape(), options.CenterShape);

    auto* plot = static_cast<TargetTrackerPlot*>(window.GetTargetPlot());
    const auto ids = [&] { return window.WithPlotLock([&] { return plot->SlotIds(); }); };
    struct Step {
        std::vector<TargetFrames::Track> tracks;
        std::vector<int> slotIds;
    };
    const TargetFrames::Track a{5, 1, 10, 4, 16, {{1, 9}, {1, 8}}};
    const TargetFrames::Track b{9, -2, 12, 1, 1, {}};
    const TargetFrames::Track c{7, 3, 5, 0, -1, {}};  // no size: no ellipse
    const Step steps[] = {
        {{a}, {5, -1, -1}},     {{a, b}, {5, 9, -1}},
        {{b}, {-1, 9, -1}},    // 5 is gone: its slot is free
        {{c, b}, {7, 9, -1}},  // a new id takes the lowest free slot
        {{b, c, a}, {7, 9, 5}},
    };
    for (const Step& step : steps) {
        Show(window, TargetFrames::Tracker(layout, step.tracks, {{2, 3}, {0, 0}}));
        EXPECT_EQ(ids(), step.slotIds);
    }
    // The last frame: slot 2 shows id 5 with its position, history and ellipse.
    QCustomPlot& shown = *window.ShownPage();
    EXPECT_EQ(CurvePoints(shown, 9), Points({{1, 10}}));
    EXPECT_EQ(CurvePoints(shown, 8), Points({{1, 9}, {1, 8}}));
    const Points ellipse = CurvePoints(shown, 7);
    ASSERT_EQ(ellipse.size(), 37u);
    EXPECT_NEAR(ellipse[0].first, 1 + 1 / std::sqrt(4.0), 1e-6);
    EXPECT_NEAR(ellipse[9].second, 10 + 1 / std::sqrt(16.0), 1e-6);
    // Slot 0 (id 7) has a size not above 0: no ellipse, but its target.
    EXPECT_TRUE(CurvePoints(shown, 1).empty());
    EXPECT_EQ(CurvePoints(shown, 3), Points({{3, 5}}));
    // Detections up to the (0, 0) record.
    EXPECT_EQ(CurvePoints(shown, 0), Points({{2, 3}}));
}

TEST_F(TargetPlotTest, EqualCentreAndLineColoursGiveEachSlotAColourOfTheWheel) {
    const TargetFrames::TrackerLayout layout{0, 12, 0, 2};
    TargetOptions options;
    options.LineColor = Qt::red;
    options.CenterColor = Qt::red;
    VisualizationWidget& window = Open(TrackerFormat(layout, {12, 0, 2}), options);
    auto* plot = static_cast<TargetTrackerPlot*>(window.GetTargetPlot());
    // Two steps between base colours of 127 each: 12 colours, slots one sixth of the wheel apart.
    ASSERT_EQ(plot->TrackColours().size(), 12u);
    EXPECT_EQ(plot->TrackColours()[0], QColor(255, 0, 0));
    EXPECT_EQ(plot->TrackColours()[1], QColor(255, 0, 127));
    EXPECT_EQ(plot->TrackColours()[2], QColor(128, 0, 255));
    EXPECT_EQ(plot->TrackColours()[3], QColor(1, 0, 255));
    EXPECT_EQ(plot->TrackColours()[4], QColor(0, 127, 255));
    const int entries[] = {0, 2, 4, 6, 8, 10, 0, 2, 4, 6, 8, 10};
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(plot->ColourEntry(k), entries[k]) << k;
        auto* track = qobject_cast<QCPCurve*>(window.Page(1)->plottable(3 * k + 2));
        auto* target = qobject_cast<QCPCurve*>(window.Page(1)->plottable(3 * k + 3));
        EXPECT_EQ(track->pen().color(), plot->TrackColours()[static_cast<size_t>(entries[k])]);
        EXPECT_EQ(target->scatterStyle().pen().color(), track->pen().color());
    }
}

// How a source's further format values become slots, detection words and areas.
struct FormatValues {
    const char* name;
    std::vector<double> extra;
    int tracks, detections, words;  // words -1: from each frame
    size_t areas;
    bool refused;
};

const FormatValues kFormatValues[] = {
    {"LiveHolder", {4, 3, 2}, 4, 3, 2, 0, false},
    {"RecordingWithoutAreas", {4, 3}, 4, 3, -1, 0, false},
    {"RecordingWithTwoAreas", {4, 3, -5, 5, 0, 10, 1, 2, 3, 4}, 4, 3, -1, 2, false},
    {"NoValues", {}, 0, 0, 0, 0, false},
    {"OneValue", {4}, 0, 0, 0, 0, false},
    {"NegativeSlots", {-1, 3, 2}, 0, 0, 0, 0, true},
    {"SlotsNotANumber", {std::nan(""), 3, 2}, 0, 0, 0, 0, true},
    {"SlotsBeyondTheFrame", {1e6, 3, 2}, 0, 0, 0, 0, true},
    {"DetectionsBeyondTheFrame", {4, 1e9, 2}, 0, 0, 0, 0, true},
    {"WordsBeyondAnInt", {4, 3, 1e12}, 0, 0, 0, 0, true},
    {"ThreeWordsHoldNoPosition", {4, 3, 3}, 0, 0, 0, 0, true},
};

class TrackerFormatTest : public TargetPlotTest,
                          public ::testing::WithParamInterface<FormatValues> {};

TEST_P(TrackerFormatTest, SlotsWordsAndAreas) {
    const FormatValues& v = GetParam();
    const TargetFrames::TrackerLayout layout{2, 4, 3, 2};
    TargetOptions options;
    options.ShowAreas = true;
    VisualizationWidget& window = Open(TrackerFormat(layout, v.extra), options);
    if (v.refused) {
        EXPECT_EQ(window.PageCount(), 0);
        const QStringList failures = LogLines().filter("Visualization failed: the tracker");
        EXPECT_EQ(failures.size(), 1) << failures.join('\n').toStdString();
        return;
    }
    auto* plot = static_cast<TargetTrackerPlot*>(window.GetTargetPlot());
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->TrackSlots(), v.tracks);
    EXPECT_EQ(plot->DetectionSlots(), v.detections);
    EXPECT_EQ(plot->DetectionWords(), v.words);
    ASSERT_EQ(plot->Areas().size(), v.areas);
    QCustomPlot& page = *window.Page(0);
    if (v.tracks == 0) {
        EXPECT_EQ(page.plottableCount(), 0);
        return;
    }
    ASSERT_EQ(page.plottableCount(), static_cast<int>(1 + 3 * v.tracks + v.areas));
    if (v.areas > 0) {
        // The first area (x -5 .. 5, y 0 .. 10) as a closed rectangle.
        EXPECT_EQ(page.plottable(1 + 3 * v.tracks)->name(), "Area 0");
        EXPECT_EQ(CurvePoints(page, 1 + 3 * v.tracks),
                  Points({{-5, 0}, {-5, 10}, {5, 10}, {5, 0}, {-5, 0}}));
    }
    // A recording's detections are read with the words the frame leaves for them.
    Show(window, TargetFrames::Tracker(layout, {{1, 2, 3, 1, 1, {}}}, {{4, 5}, {6, 7}}));
    EXPECT_EQ(CurvePoints(*window.ShownPage(), 0), Points({{4, 5}, {6, 7}}));
}

INSTANTIATE_TEST_SUITE_P(Values, TrackerFormatTest, ::testing::ValuesIn(kFormatValues),
                         [](const auto& info) { return std::string(info.param.name); });

// A tracker frame whose header or records claim more than the frame holds.
struct HostileFrame {
    const char* name;
    uint32_t history;  // written into the header; the frame is laid out for 2
    bool drawn;
};

const HostileFrame kHostileFrames[] = {
    {"AsLaidOut", 2, true},
    {"ShorterHistoryFits", 0, true},
    {"OneMoreHistoryPair", 3, false},
    {"HugeHistory", 0xFFFFFFFFu, false},
    {"HistoryTimesSlotsWraps", 0x80000000u, false},
};

class HostileTrackerFrameTest : public TargetPlotTest,
                                public ::testing::WithParamInterface<HostileFrame> {};

TEST_P(HostileTrackerFrameTest, NothingIsReadPastTheFrame) {
    const HostileFrame& h = GetParam();
    const TargetFrames::TrackerLayout layout{2, 4, 3, 2};
    for (const std::vector<double>& extra : {std::vector<double>{4, 3, 2}, {4, 3}}) {
        VisualizationWidget& window = Open(TrackerFormat(layout, extra), TargetOptions());
        auto* plot = static_cast<TargetTrackerPlot*>(window.GetTargetPlot());
        // Every slot holds a track whose history runs to the end of its record.
        TargetFrames::Track t{1, 1, 1, 1, 1, {{1, 1}, {2, 2}}};
        std::vector<TargetFrames::Track> tracks;
        for (int i = 0; i < 4; ++i) {
            t.id = static_cast<float>(i + 1);
            tracks.push_back(t);
        }
        TargetFrames::Frame frame = TargetFrames::Tracker(layout, tracks, {{4, 5}, {6, 7}, {8, 9}});
        TargetFrames::PutBits(frame, 0, h.history);
        // A copy of exactly the frame's size, so the sanitizer sees any read past it.
        std::vector<uint8_t> exact(frame.begin(), frame.end());
        Show(window, exact);
        const bool drawn = !CurvePoints(*window.ShownPage(), 3).empty();
        EXPECT_EQ(drawn, h.drawn) << extra.size();
        EXPECT_EQ(window.WithPlotLock([&] { return plot->RefusedFrames(); }), h.drawn ? 0u : 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, HostileTrackerFrameTest, ::testing::ValuesIn(kHostileFrames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TargetPlotTest, TrackRecordsThatAreNoTracksAreSkipped) {
    const TargetFrames::TrackerLayout layout{1, 3, 0, 2};
    VisualizationWidget& window = Open(TrackerFormat(layout, {3, 0, 2}), TargetOptions());
    auto* plot = static_cast<TargetTrackerPlot*>(window.GetTargetPlot());
    // An id no int holds, one that is not a number, then a sane one: the sane one takes slot 0.
    Show(window,
         TargetFrames::Tracker(
             layout, {{3e10f, 1, 1, 1, 1, {}},
                      {std::nanf(""), 2, 2, 1, 1, {}},
                      {4, 3, 3, std::nanf(""), std::numeric_limits<float>::infinity(), {}}}));
    EXPECT_EQ(window.WithPlotLock([&] { return plot->SlotIds(); }), std::vector<int>({4, -1, -1}));
    EXPECT_EQ(CurvePoints(*window.ShownPage(), 3), Points({{3, 3}}));
    EXPECT_TRUE(CurvePoints(*window.ShownPage(), 1).empty());
}

}  // namespace
