// Range-Doppler windows on the real core: a client's map port opens its window by itself when
// the visualisation settings say so, and every channel's map and the average peak where the
// in-process chain puts the planted target; a recording's maps computed from its raw data peak
// where the live port's would, and played two maps a refresh they end on the last map.
#include "GuiTestSupport.h"
#include "core/CommandCodes.h"
#include "gui/visualization/VisualizationWidget.h"
#include "support/LevelRecording.h"
#include "support/LevelScene.h"
#include "support/QuietNotifier.h"

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QComboBox>
#include <QLabel>
#include <QTreeWidgetItemIterator>
#include <cmath>
#include <complex>
#include <fstream>
#include <limits>

namespace {

using Activity = ActivityDockWidget::Activity;
using Complex = std::complex<float>;
using GuiTest::Word;
using GuiTest::WordAt;

struct Cell {
    int i = 0;  // velocity bin
    int j = 0;  // range bin
    bool operator==(const Cell& o) const { return i == o.i && j == o.j; }
};

std::ostream& operator<<(std::ostream& out, const Cell& c) {
    return out << "(" << c.i << ", " << c.j << ")";
}

// The largest cell of a shown map.
Cell Peak(const QCPColorMap& map) {
    QCPColorMapData& data = *map.data();
    Cell peak;
    for (int j = 0; j < data.valueSize(); ++j) {
        for (int i = 0; i < data.keySize(); ++i) {
            if (data.cell(i, j) > data.cell(peak.i, peak.j)) {
                peak = {i, j};
            }
        }
    }
    return peak;
}

// The largest magnitude of a frame's channel (-1: the channels' average).
Cell Peak(const std::vector<uint8_t>& frame, int channel, int nrChn, int keys, int values) {
    const auto* z = reinterpret_cast<const Complex*>(frame.data());
    const size_t cells = static_cast<size_t>(keys) * values;
    const auto at = [&](int i, int j) {
        const size_t k = static_cast<size_t>(j) * keys + i;
        if (channel >= 0) {
            return std::abs(z[channel * cells + k]);
        }
        Complex sum;
        for (int c = 0; c < nrChn; ++c) {
            sum += z[c * cells + k];
        }
        return std::abs(sum / static_cast<float>(nrChn));
    };
    Cell peak;
    for (int j = 0; j < values; ++j) {
        for (int i = 0; i < keys; ++i) {
            if (at(i, j) > at(peak.i, peak.j)) {
                peak = {i, j};
            }
        }
    }
    return peak;
}

QCPColorMap* MapOf(QCustomPlot& page, int index) {
    return qobject_cast<QCPColorMap*>(page.plottable(index));
}

// A shown page whose shown map holds a frame: its frame number is set and its colours span
// cells.
bool Filled(VisualizationWidget& window) {
    QCustomPlot* shown = window.ShownPage();
    QCPColorMap* map =
        shown != nullptr ? MapOf(*shown, window.ChannelCombo().currentIndex()) : nullptr;
    return map != nullptr && !window.FrameNumberField().text().isEmpty() &&
           map->dataRange().upper > map->dataRange().lower;
}

int CountEntries(Gui& window, Activity kind) {
    int count = 0;
    QTreeWidget& tree = window.ActivityPanel().Tree();
    for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
        count += ActivityDockWidget::ReadEntry(*it).kind == kind ? 1 : 0;
    }
    return count;
}

TEST(RangeDopplerWindowTest, AClientsMapPortOpensItsWindowThatPeaksAtThePlantedTarget) {
    using namespace LevelScene;
    // The scene's sizes, not those another source of the batch defines at file scope.
    using LevelScene::kMult;
    using LevelScene::kN;
    using LevelScene::kNrChn;
    GuiTest::CoreWindow core("korvante-gui-maps");
    // Windows open by themselves, down to range-Doppler maps.
    std::ofstream("KorvanteVisualization.conf")
        << "Config-File: \nAuto-Start: yes\nVisualize-Video: no\nRange-Profile: no\n"
           "Range-Doppler: yes\nDetection-List: no\nTarget-Tracker: no\n";
    Gui& window = core.Build();
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(core.Start());
    const auto frames = SceneFrames(8, false);
    BoardSim::Settings board;
    board.n = kN;
    board.nrChn = kNrChn;
    board.mult = kMult;
    board.frameRate = 100.0;
    board.frames = frames;
    ASSERT_TRUE(core.OpenBoard(board));
    std::vector<Param> params = {{"N", ConfigData::Int(kN)}, {"NrChn", ConfigData::Int(kNrChn)}};
    for (const Param& p : LevelParams(kMult)) {
        params.push_back(p);
    }
    for (const Param& p : params) {
        ASSERT_EQ(core.Command(ServerCommand::kSetConfig, WireBytes::Str(ConfigBytes(p))),
                  GuiTest::OkReply())
            << p.name;
    }
    ASSERT_EQ(core.Command(ServerCommand::kSetBufferSize, Word(64)), GuiTest::OkReply());
    ASSERT_EQ(core.Command(ServerCommand::kSetMult, Word(kMult)), GuiTest::OkReply());
    const std::string reply = core.Command(CurrentDeviceCommand::kOpenPort, Word(3) + Word(0));
    ASSERT_EQ(reply.size(), 20u) << "a port reply";
    ASSERT_TRUE(GuiTest::WaitFor([&] { return window.VisualizationWindows().size() == 1; }));
    VisualizationWidget& plot = *window.VisualizationWindows().front();
    ASSERT_EQ(plot.PageCount(), 2);
    ASSERT_EQ(plot.ChannelCombo().count(), kNrChn + 1);

    const int data = Loopback::ConnectTo(static_cast<int>(WordAt(reply, 4)));
    ASSERT_GE(data, 0);
    std::string block(WordAt(reply, 8), '\0');
    // The port computes as its client reads.
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        Loopback::ReadExactly(data, block.data(), block.size(), 100);
        return Filled(plot);
    }));
    Reference ref;
    ComputeReference(3, params, frames, ref);
    ASSERT_FALSE(ref.blocks.empty());
    QCustomPlot& shown = *plot.ShownPage();
    ASSERT_EQ(shown.plottableCount(), kNrChn + 1);
    QCPColorMapData& cells = *MapOf(shown, 0)->data();
    const int keys = cells.keySize();
    const int values = cells.valueSize();
    ASSERT_EQ(static_cast<size_t>(kNrChn) * keys * values * 8, ref.blocks[0].size());
    // The planted target's range bin, in every channel's map and in the average.
    EXPECT_NEAR(Peak(ref.blocks[0], 0, kNrChn, keys, values).j, kStrong.rangeBin, 1);
    // Each map as the combo shows it.
    for (int m = 0; m <= kNrChn; ++m) {
        plot.ChannelCombo().setCurrentIndex(m);
        EXPECT_EQ(Peak(*MapOf(shown, m)), Peak(ref.blocks[0], m - 1, kNrChn, keys, values))
            << "map " << m;
    }
    // "Channel 2" shows channel 1's map on both pages.
    plot.ChannelCombo().setCurrentIndex(2);
    for (int p = 0; p < 2; ++p) {
        for (int m = 0; m <= kNrChn; ++m) {
            EXPECT_EQ(MapOf(*plot.Page(p), m)->visible(), m == 2) << p << " " << m;
        }
    }

    // With automatic windows off, the client's next map port opens none.
    ::close(data);
    const std::string closed = core.Command(CurrentDeviceCommand::kCloseDataPort);
    ASSERT_EQ(closed, GuiTest::OkReply()) << GuiTest::ReplyText(closed);
    ASSERT_TRUE(GuiTest::WaitFor(
        [&] { return CountEntries(window, Activity::ActivityRangeDoppler) == 0; }));
    window.SetVisualizationLevels(false, false, true, false, false);
    ASSERT_EQ(core.Command(CurrentDeviceCommand::kOpenPort, Word(3) + Word(0)).size(), 20u);
    ASSERT_TRUE(GuiTest::WaitFor(
        [&] { return CountEntries(window, Activity::ActivityRangeDoppler) == 1; }));
    GuiTest::Pass(200);
    EXPECT_EQ(window.VisualizationWindows().size(), 1);
}

// Writes a recording of every level, shows the main window and opens the recording's maps as
// they are computed from its raw data: the plot window, or null. `live`: the maps a live port
// sends for the same frames.
VisualizationWidget* OpenRecordedMaps(GuiTest::CoreWindow& core, const LevelRecording::Setup& setup,
                                      std::vector<std::vector<uint8_t>>& live) {
    {
        QuietNotifier notifier;
        Observer observer(&notifier);
        if (!LevelRecording::Write(&observer, "levels.h5", setup, false)) {
            return nullptr;
        }
    }
    live = LevelRecording::LiveFrames(setup, 3);
    Gui& window = core.Build();
    window.resize(1000, 700);
    window.show();
    window.VisualizeRD(Activity::ActivityFile, "levels.h5", 0, VisualizationData::kRawData);
    EXPECT_TRUE(GuiTest::WorkDone(window));
    return window.VisualizationWindows().size() == 1 ? window.VisualizationWindows().front()
                                                     : nullptr;
}

TEST(RangeDopplerWindowTest, ARecordingsMapsPeakWhereTheLivePortsDo) {
    GuiTest::CoreWindow core("korvante-gui-maps");
    LevelRecording::Setup setup;
    std::vector<std::vector<uint8_t>> live;
    VisualizationWidget* opened = OpenRecordedMaps(core, setup, live);
    ASSERT_NE(opened, nullptr);
    ASSERT_FALSE(live.empty());
    VisualizationWidget& plot = *opened;
    ASSERT_EQ(plot.GetMode(), VisualizationWidget::kFile);
    ASSERT_NE(plot.NextButton(), nullptr);
    plot.NextButton()->click();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Filled(plot); }));
    QCustomPlot& shown = *plot.ShownPage();
    ASSERT_EQ(shown.plottableCount(), setup.nrChn + 1);
    QCPColorMapData& cells = *MapOf(shown, 0)->data();
    const int keys = cells.keySize();
    const int values = cells.valueSize();
    ASSERT_EQ(static_cast<size_t>(setup.nrChn) * keys * values * 8, live[0].size());
    // The targets stand still: every map of the recording peaks at the same cells.
    for (int m = 0; m <= setup.nrChn; ++m) {
        const Cell expected = Peak(live[0], m - 1, setup.nrChn, keys, values);
        EXPECT_EQ(Peak(live.back(), m - 1, setup.nrChn, keys, values), expected) << m;
        plot.ChannelCombo().setCurrentIndex(m);
        EXPECT_EQ(Peak(*MapOf(shown, m)), expected) << "map " << m;
    }
    EXPECT_NEAR(Peak(live[0], 0, setup.nrChn, keys, values).j, 20, 1);

    // A narrow window moves tool-bar widgets into the overflow menu; no label is cut.
    plot.resize(420, 300);
    GuiTest::Pass(50);
    for (QLabel* label : plot.findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    }
}

// The loudest cell of a frame's channel average, in dB as the window colours it.
float Loudest(const std::vector<uint8_t>& frame, int nrChn, size_t cells) {
    const auto* z = reinterpret_cast<const Complex*>(frame.data());
    float loudest = -std::numeric_limits<float>::infinity();
    for (size_t k = 0; k < cells; ++k) {
        Complex sum;
        for (int c = 0; c < nrChn; ++c) {
            sum += z[c * cells + k];
        }
        sum /= static_cast<float>(nrChn);
        loudest = std::max(loudest, static_cast<float>(10.0 * std::log10(std::norm(sum))));
    }
    return loudest;
}

struct EndCase {
    const char* name;
    int steps;  // steps forward before playing
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordingEndTest : public ::testing::TestWithParam<EndCase> {};

// Playing two maps per refresh: every map shown is the one its counter names, the last map is
// shown whichever map the play started from, and a step back from there shows the map before.
TEST_P(RecordingEndTest, PlayingFastEndsOnTheLastMapAndStepsFromThere) {
    GuiTest::CoreWindow core("korvante-gui-maps");
    LevelRecording::Setup setup;
    setup.frames = 22;  // 11 maps of 16 entries
    std::vector<std::vector<uint8_t>> live;
    VisualizationWidget* opened = OpenRecordedMaps(core, setup, live);
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(live.size(), 11u);
    VisualizationWidget& plot = *opened;
    const int entries = setup.frames * setup.mult;
    const size_t cells = live[0].size() / 8 / static_cast<size_t>(setup.nrChn);
    std::vector<float> loudest;
    for (const auto& frame : live) {
        loudest.push_back(Loudest(frame, setup.nrChn, cells));
    }
    // The map on screen, told by its loudest cell.
    const auto shownMap = [&] {
        const double top = MapOf(*plot.ShownPage(), 0)->dataRange().upper;
        size_t nearest = 0;
        for (size_t m = 1; m < loudest.size(); ++m) {
            if (std::fabs(loudest[m] - top) < std::fabs(loudest[nearest] - top)) {
                nearest = m;
            }
        }
        return static_cast<int>(nearest);
    };
    const auto counterOf = [&](int map) {
        return QString(" %1/%2").arg(map * setup.np + 1).arg(entries);
    };
    const auto shows = [&](int map) {
        return GuiTest::WaitFor([&] { return plot.CounterLabel().text() == counterOf(map); });
    };
    ASSERT_TRUE(shows(0));
    for (int s = 0; s < GetParam().steps; ++s) {
        plot.next();
        ASSERT_TRUE(shows(s + 1));
    }
    plot.SpeedEdit()->setText("50");
    plot.playBtnPressed();
    QString counter = plot.CounterLabel().text();
    while (GuiTest::WaitFor(
        [&] { return plot.CounterLabel().text() != counter || plot.IsStopped(); })) {
        if (plot.CounterLabel().text() != counter) {
            counter = plot.CounterLabel().text();
            EXPECT_EQ(counterOf(shownMap()).toStdString(), counter.toStdString());
        } else {
            break;
        }
    }
    ASSERT_TRUE(plot.IsStopped());
    EXPECT_FALSE(plot.NextButton()->isEnabled());
    ASSERT_TRUE(shows(10)) << "stopped at " << plot.CounterLabel().text().toStdString();
    EXPECT_EQ(shownMap(), 10);
    for (int map : {9, 8}) {
        plot.back();
        ASSERT_TRUE(shows(map)) << "stepped back to " << plot.CounterLabel().text().toStdString();
        EXPECT_EQ(shownMap(), map);
    }
    EXPECT_FALSE(plot.IsStopped());
    // Stepping onto the last map stops as well.
    for (int map : {9, 10}) {
        plot.next();
        ASSERT_TRUE(shows(map)) << "stepped on to " << plot.CounterLabel().text().toStdString();
    }
    EXPECT_TRUE(GuiTest::WaitFor([&] { return plot.IsStopped(); }))
        << "waited for the stopped state at the last map";
}

INSTANTIATE_TEST_SUITE_P(Starts, RecordingEndTest,
                         ::testing::Values(EndCase{"FromTheFirstMap", 0},
                                           EndCase{"FromTheSecondMap", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
