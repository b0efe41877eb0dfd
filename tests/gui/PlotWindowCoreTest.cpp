// Plot windows on the real core, opened as a user opens them: a client drives the board
// simulator through the server of the main window, the user chooses "Visualize" on an entry of
// the activity tree or opens a recording the server made. Raw frames, range profiles of a
// planted scene, a recording with a pattern camera stepped through the replay controls, a
// recording cut short while it plays, and a client's replay.
#include "GuiTestSupport.h"
#include "VisualizeEntry.h"
#include "core/CommandCodes.h"
#include "gui/visualization/CameraWidget.h"
#include "gui/visualization/VisualizationHandler.h"
#include "gui/visualization/VisualizationWidget.h"
#include "support/DamagedHeaders.h"
#include "support/LevelScene.h"
#include "support/PatternCamera.h"
#include "support/RecordingFixtures.h"
#include "recording/guard/HdfVetting.h"
#include "support/DamagedTrees.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <qcustomplot.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace {

using Activity = ActivityDockWidget::Activity;
using GuiTest::Board;
using GuiTest::WithName;
using GuiTest::Word;
using GuiTest::WordAt;

class PlotWindowCoreTest : public ::testing::Test {
protected:
    Gui& Window() { return m_core.Window(); }

    // Builds and shows the window and starts its server.
    void StartServer() {
        m_core.Build();
        Window().resize(1000, 700);
        Window().show();
        ASSERT_TRUE(m_core.Start());
    }

    VisualizationWidget* VisualizeEntry(Activity kind) {
        return GuiTest::VisualizeEntry(Window(), kind);
    }

    std::string Command(uint16_t code, const std::string& payload = std::string()) {
        return m_core.Command(code, payload);
    }
    bool Ok(uint16_t code, const std::string& payload = std::string()) {
        return Command(code, payload) == GuiTest::OkReply();
    }

    GuiTest::CoreWindow m_core{"korvante-gui-plots"};
};

// Waits until the window's frame-number field shows this text (the timer refreshes it).
bool ShowsFrame(VisualizationWidget& window, const QString& frame) {
    return GuiTest::WaitFor([&] { return window.FrameNumberField().text() == frame; });
}

std::vector<bool> Visible(QCustomPlot& page) {
    std::vector<bool> visible;
    for (int g = 0; g < page.graphCount(); ++g) {
        visible.push_back(page.graph(g)->visible());
    }
    return visible;
}

TEST_F(PlotWindowCoreTest, RawWindowEndsOnTheNewestFrameAndKeepsTheChannelChoice) {
    constexpr uint32_t kN = 64, kNrChn = 4, kMult = 4, kFrames = 20;
    ASSERT_NO_FATAL_FAILURE(StartServer());
    BoardSim::Settings board = Board(kN, kNrChn, kMult, 50.0);
    board.frameCount = kFrames;
    ASSERT_TRUE(m_core.OpenBoard(board));
    ASSERT_TRUE(m_core.SetInt("N", kN));
    ASSERT_TRUE(m_core.SetInt("NrChn", kNrChn));
    // Device 0, 16 frames of buffer, Mult 4, no frame limit.
    const std::string reply =
        Command(PortCommand::kOpenDataPort, Word(0) + Word(16) + Word(kMult) + Word(0));
    ASSERT_EQ(reply.size(), 20u);
    VisualizationWidget* plot = VisualizeEntry(Activity::ActivityDataPort);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->GetMode(), VisualizationWidget::kLive);
    EXPECT_TRUE(plot->IsPlaying());
    ASSERT_EQ(plot->PageCount(), 2);
    EXPECT_EQ(plot->ChannelCombo().count(), 5);

    const int data = Loopback::ConnectTo(static_cast<int>(WordAt(reply, 4)));
    ASSERT_GE(data, 0);
    std::string frame(kN * kNrChn * kMult * 2, '\0');
    for (uint32_t f = 0; f < 5; ++f) {
        ASSERT_TRUE(Loopback::ReadExactly(data, frame.data(), frame.size()));
    }
    ASSERT_TRUE(GuiTest::WaitFor([&] { return !plot->FrameNumberField().text().isEmpty(); }));
    // "Channel 2", then the window moves out into a floating dock: it keeps refreshing there.
    plot->ChannelCombo().setCurrentIndex(2);
    plot->detach();
    EXPECT_FALSE(plot->IsAttached());
    EXPECT_TRUE(Window().findChild<QMdiArea*>()->subWindowList().isEmpty());
    for (uint32_t f = 5; f < kFrames; ++f) {
        ASSERT_TRUE(Loopback::ReadExactly(data, frame.data(), frame.size()));
    }
    // Frame f carries the counter 1 + f * Mult in its first sample.
    const int16_t last = static_cast<int16_t>(1 + (kFrames - 1) * kMult);
    ASSERT_TRUE(ShowsFrame(*plot, QString::number(last)))
        << plot->FrameNumberField().text().toStdString();
    QCustomPlot& shown = *plot->ShownPage();
    EXPECT_EQ(Visible(shown), std::vector<bool>({false, true, false, false}));
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(Visible(*plot->Page(p)), Visible(shown)) << p;
    }
    // Graph c: samples 1 .. N - 2 of channel c of the first sub-frame, over 16, at keys 2 .. N - 1.
    for (int c = 0; c < static_cast<int>(kNrChn); ++c) {
        auto data = shown.graph(c)->data();
        ASSERT_EQ(data->size(), static_cast<int>(kN) - 2) << c;
        for (int k = 0; k < data->size(); ++k) {
            const auto sample = static_cast<int16_t>(last + c * static_cast<int>(kN) + k + 1);
            ASSERT_EQ(data->at(k)->key, k + 2.0);
            ASSERT_EQ(data->at(k)->value, sample / 16.0) << c << " " << k;
        }
    }
    EXPECT_EQ(shown.xAxis->label(), "N");
    plot->ChannelCombo().setCurrentIndex(0);
    EXPECT_EQ(Visible(shown), std::vector<bool>(kNrChn, true));
    plot->detach();
    EXPECT_TRUE(plot->IsAttached());
    EXPECT_EQ(Window().findChild<QMdiArea*>()->subWindowList().size(), 1);

    // Closing the port ends the worker; the window keeps its last pages.
    EXPECT_TRUE(Ok(PortCommand::kCloseDataPort, Word(0)));
    EXPECT_TRUE(GuiTest::WaitFor([&] { return plot->Worker().expired(); }));
    EXPECT_EQ(plot->FrameNumberField().text(), QString::number(last));
    EXPECT_EQ(plot->PageCount(), 2);
    ::close(data);
}

TEST_F(PlotWindowCoreTest, RangeProfileWindowPeaksAtTheStrongTargetOnEveryChannel) {
    using namespace LevelScene;
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const auto frames = SceneFrames(4, false);
    BoardSim::Settings board = Board(kN, kNrChn, kMult, 100.0);
    board.frames = frames;
    ASSERT_TRUE(m_core.OpenBoard(board));
    std::vector<Param> params = {{"N", ConfigData::Int(kN)}, {"NrChn", ConfigData::Int(kNrChn)}};
    for (const Param& p : LevelParams(kMult)) {
        params.push_back(p);
    }
    for (const Param& p : params) {
        ASSERT_TRUE(Ok(ServerCommand::kSetConfig, WireBytes::Str(ConfigBytes(p)))) << p.name;
    }
    ASSERT_TRUE(Ok(ServerCommand::kSetBufferSize, Word(64)));
    ASSERT_TRUE(Ok(ServerCommand::kSetMult, Word(kMult)));
    const std::string reply = Command(CurrentDeviceCommand::kOpenPort, Word(2) + Word(0));
    ASSERT_EQ(reply.size(), 20u) << "a port reply";
    const uint32_t blockBytes = WordAt(reply, 8);
    VisualizationWidget* plot = VisualizeEntry(Activity::ActivityRangeProfile);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->PageCount(), 2);
    const int data = Loopback::ConnectTo(static_cast<int>(WordAt(reply, 4)));
    ASSERT_GE(data, 0);
    std::string block(blockBytes, '\0');
    // The port computes as its client reads; the window shows once it has values.
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        Loopback::ReadExactly(data, block.data(), block.size(), 100);
        QCustomPlot* shown = plot->ShownPage();
        return shown->graphCount() == kNrChn && !shown->graph(0)->data()->isEmpty();
    }));
    Reference ref;
    ComputeReference(2, params, frames, ref);
    const auto* values = reinterpret_cast<const Complex*>(ref.blocks[0].data());
    QCustomPlot& shown = *plot->ShownPage();
    const int points = shown.graph(0)->data()->size();
    for (int c = 0; c < kNrChn; ++c) {
        int expected = 0;
        for (int k = 0; k < points; ++k) {
            if (std::abs(values[c * kMult * points + k]) >
                std::abs(values[c * kMult * points + expected])) {
                expected = k;
            }
        }
        auto graph = shown.graph(c)->data();
        int peak = 0;
        for (int k = 0; k < graph->size(); ++k) {
            if (graph->at(k)->value > graph->at(peak)->value) {
                peak = k;
            }
        }
        EXPECT_LE(std::abs(peak - expected), 1) << "channel " << c;
        EXPECT_LE(std::abs(peak - static_cast<int>(kStrong.rangeBin)), 1) << "channel " << c;
    }
    ::close(data);
}

// A whole dataset of a recording as bytes of the given native type.
std::vector<uint8_t> ReadDataset(const std::string& file, const char* name, hid_t type,
                                 size_t width) {
    std::vector<uint8_t> bytes;
    const hid_t recording = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (recording < 0) {
        return bytes;
    }
    const hid_t set = H5Dopen2(recording, name, H5P_DEFAULT);
    if (set >= 0) {
        const hid_t space = H5Dget_space(set);
        bytes.resize(static_cast<size_t>(H5Sget_simple_extent_npoints(space)) * width);
        if (!bytes.empty() && H5Dread(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()) < 0) {
            bytes.clear();
        }
        H5Sclose(space);
        H5Dclose(set);
    }
    H5Fclose(recording);
    return bytes;
}

// One row of the replay controls: an action, then the entry, counter and controls shown.
struct ControlRow {
    const char* action;
    int entry;  // 1-based; 0: while playing, not checked
    const char* playTip;
    bool playEnabled;
    bool resetEnabled;
    bool backEnabled;
    bool nextEnabled;
};

TEST_F(PlotWindowCoreTest, RecordingWithACameraFollowsTheReplayControls) {
    constexpr uint32_t kN = 16, kNrChn = 2, kMult = 4, kFrames = 8, kEntries = kFrames * kMult;
    constexpr uint32_t kCols = 32, kRows = 24, kImageBytes = kCols * kRows * 3;
    const std::string cameras = m_core.Folder() + "/cameras";
    PatternCamera::WriteVideoClass(cameras + "/class", {"Pattern"});
    PatternCamera::WriteSequence(cameras + "/frames/video0", 200, kCols, kRows);
    m_core.Cameras().videoClassRoot = cameras + "/class";
    m_core.Cameras().openCapture = PatternCamera::SequenceOpener(cameras + "/frames");
    ASSERT_NO_FATAL_FAILURE(StartServer());
    // The camera delivers about every 10 ms, the board every 20.
    ASSERT_TRUE(m_core.OpenBoard(Board(kN, kNrChn, kMult, 50.0)));
    ASSERT_TRUE(m_core.SetInt("N", kN));
    ASSERT_TRUE(m_core.SetInt("NrChn", kNrChn));
    ASSERT_TRUE(Ok(ServerCommand::kSetMult, Word(kMult)));
    ASSERT_TRUE(Ok(ServerCommand::kSetHdfPath, WithName("", m_core.Folder())));
    ASSERT_TRUE(Ok(ServerCommand::kSetHdfTime, Word(0)));
    ASSERT_TRUE(Ok(ServerCommand::kSelectCamera, WithName(Word(0) + Word(1) + Word(5), "Front")));
    ASSERT_TRUE(Ok(ServerCommand::kSetHdfVideo, Word(1)));
    const std::string file = m_core.Folder() + "/plot.h5";
    const std::string created =
        Command(CurrentDeviceCommand::kCreateFile,
                WithName(Word(0) + Word(4), "plot") + Word(0) + Word(kFrames));
    ASSERT_NE(created.find("plot.h5"), std::string::npos) << GuiTest::ReplyText(created);
    std::string query;
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        query = Command(CurrentDeviceCommand::kQueryFile);
        return query == GuiTest::OkReply();
    }));
    // The camera is not needed any more: its image sequence would run out.
    ASSERT_TRUE(Ok(ServerCommand::kDeselectCamera, Word(0)));
    const std::vector<uint8_t> chn1 = ReadDataset(file, "Chn1", H5T_NATIVE_INT16, 2);
    const std::vector<uint8_t> images = ReadDataset(file, "Front", H5T_NATIVE_UINT8, 1);
    ASSERT_EQ(chn1.size(), kEntries * kN * 2);
    ASSERT_GE(images.size(), 2 * kImageBytes);
    const auto frameOf = [&](int entry) {
        int16_t sample;
        std::memcpy(&sample, chn1.data() + static_cast<size_t>(entry - 1) * kN * 2, 2);
        return QString::number(sample);
    };

    Window().Visualize(Activity::ActivityFile, "plot.h5", 0);
    ASSERT_TRUE(GuiTest::WorkDone(Window()));
    ASSERT_EQ(Window().VisualizationWindows().size(), 1);
    VisualizationWidget& plot = *Window().VisualizationWindows().front();
    EXPECT_EQ(plot.windowTitle(), "Visualize plot.h5");
    EXPECT_EQ(plot.GetMode(), VisualizationWidget::kFile);
    EXPECT_TRUE(Window().AreFilePropertiesOpen(m_core.Folder() + "/./plot.h5"));

    // The recording's properties as the window shows them.
    FilePropertyWidget& view = plot.PropertyView();
    EXPECT_EQ(view.DatasetModel().item(0)->text(), "Chn1 - Chn2 (32 Frames)");
    EXPECT_EQ(view.Value(3), "16 x 2 x 4");
    EXPECT_TRUE(view.CameraModel().item(0)->text().startsWith("Front  ("))
        << view.CameraModel().item(0)->text().toStdString();
    EXPECT_EQ(view.ParameterModel().item(0)->text(), "UID");

    const ControlRow rows[] = {
        {"open", 1, "Play", true, true, true, true},
        {"next", 2, "Play", true, true, true, true},
        {"step 5, next", 7, "Play", true, true, true, true},
        {"back", 2, "Play", true, true, true, true},
        {"speed 25, play", 0, "Pause", true, false, false, false},
        {"pause", 0, "Play", true, true, true, true},
        {"play to the end", static_cast<int>(kEntries), "Stopped", false, true, true, false},
        {"reset", 1, "Play", true, true, true, true},
    };
    for (const ControlRow& row : rows) {
        const std::string action = row.action;
        if (action == "next") {
            plot.next();
        } else if (action == "step 5, next") {
            plot.StepEdit()->setText("5");
            plot.next();
        } else if (action == "back") {
            plot.back();
        } else if (action == "speed 25, play") {
            plot.SpeedEdit()->setText("25");
            plot.playBtnPressed();
            EXPECT_TRUE(plot.EventFilter().IsBlocking());
        } else if (action == "pause") {
            plot.playBtnPressed();
            EXPECT_FALSE(plot.EventFilter().IsBlocking());
        } else if (action == "play to the end") {
            plot.playBtnPressed();
            ASSERT_TRUE(GuiTest::WaitFor([&] { return plot.IsStopped(); }));
        } else if (action == "reset") {
            plot.reset();
        }
        if (row.entry > 0) {
            const QString counter = QString(" %1/%2").arg(row.entry).arg(kEntries);
            ASSERT_TRUE(GuiTest::WaitFor([&] {
                return plot.FrameNumberField().text() == frameOf(row.entry) &&
                       plot.CounterLabel().text() == counter;
            })) << action
                << ": " << plot.CounterLabel().text().toStdString();
            // The camera shows image entry / (entries per image), 4 here (the last image the
            // camera wrote may lie past the last radar frame and is not checked).
            const size_t image = static_cast<size_t>(row.entry - 1) / kMult;
            if ((image + 2) * kImageBytes <= images.size()) {
                const uint32_t number =
                    PatternCamera::FrameNumber(images.data() + image * kImageBytes);
                ASSERT_TRUE(GuiTest::WaitFor([&] {
                    const QImage shown = plot.CameraViews().at(0)->Image().toImage();
                    return !shown.isNull() &&
                           (static_cast<uint32_t>(qBlue(shown.pixel(0, 0))) |
                            static_cast<uint32_t>(qGreen(shown.pixel(0, 0))) << 8) == number;
                })) << action
                    << " image " << image << " of " << images.size() / kImageBytes << " numbered "
                    << number << ", shown "
                    << qBlue(plot.CameraViews().at(0)->Image().toImage().pixel(0, 0)) << "/"
                    << qGreen(plot.CameraViews().at(0)->Image().toImage().pixel(0, 0));
            }
        }
        EXPECT_EQ(plot.PlayButton().toolTip(), row.playTip) << action;
        EXPECT_EQ(plot.PlayButton().isEnabled(), row.playEnabled) << action;
        EXPECT_EQ(plot.ResetButton()->isEnabled(), row.resetEnabled) << action;
        EXPECT_EQ(plot.BackButton()->isEnabled(), row.backEnabled) << action;
        EXPECT_EQ(plot.NextButton()->isEnabled(), row.nextEnabled) << action;
    }

    // A second window of the recording: the recording stays in use until both are closed.
    Window().Visualize(Activity::ActivityFile, "plot.h5", 0);
    ASSERT_TRUE(GuiTest::WorkDone(Window()));
    ASSERT_EQ(Window().VisualizationWindows().size(), 2);
    delete Window().VisualizationWindows().back();
    EXPECT_TRUE(Window().AreFilePropertiesOpen(file));
    Window().closeVisualizations();
    EXPECT_TRUE(GuiTest::WaitFor([&] { return !Window().AreFilePropertiesOpen(file); }));

    // A client's replay of the recording opens as a live window.
    const std::string replay =
        Command(CurrentDeviceCommand::kReplayFile, WithName(Word(0) + Word(0) + Word(4), "plot"));
    ASSERT_GE(replay.size(), 8u);
    VisualizationWidget* live = VisualizeEntry(Activity::ActivityReplay);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->GetMode(), VisualizationWidget::kLive);
    EXPECT_EQ(live->PageCount(), 2);
    const int data = Loopback::ConnectTo(static_cast<int>(WordAt(replay, 4)));
    ASSERT_GE(data, 0);
    std::string chirp(kN * kNrChn * 2, '\0');
    while (Loopback::ReadExactly(data, chirp.data(), chirp.size(), 2000)) {
    }
    EXPECT_TRUE(GuiTest::WaitFor([&] { return !live->FrameNumberField().text().isEmpty(); }));
    ::close(data);
}

// A recording cut to half its size on disk while its window plays it (the file changed while
// open): the deflated chunks past the cut inflate to nothing. Played one entry a tick, or eight
// (ticks that pass over frames without reading them), the window stops at the first entry it
// cannot read, names it, and its counter stands there. Which frame that is comes from where h5py
// finds each frame's chunks in the file: the first frame past the cut after the first one (read
// at the open, before the cut).
TEST_F(PlotWindowCoreTest, RecordingCutShortWhilePlayingStopsAtTheEntryItCannotRead) {
    constexpr uint32_t kMult = RecordingFixtures::kMult;
    constexpr uint32_t kEntries = RecordingFixtures::kFrames * kMult;
    ASSERT_NO_FATAL_FAILURE(StartServer());
    for (int speed : {25, 200}) {
        SCOPED_TRACE(std::to_string(speed) + " entries/s");
        ASSERT_EQ(RecordingFixtures::Make(m_core.Folder(), {"deflated"}), "");
        const std::string name = "cut" + std::to_string(speed) + ".h5";
        const std::string file = m_core.Folder() + "/" + name;
        std::filesystem::rename(m_core.Folder() + "/deflated.h5", file);
        const uintmax_t cut = std::filesystem::file_size(file) / 2;
        int status = -1;
        std::istringstream ends(TestPaths::RunScript(
            "tests/gui/frame_ends.py", "'" + file + "' " + std::to_string(kMult), &status));
        ASSERT_EQ(status, 0) << ends.str();
        uint32_t firstCut = 0;
        uintmax_t end = 0;
        for (uint32_t frame = 0; ends >> end; ++frame) {
            if (frame > 0 && end > cut) {
                firstCut = frame;
                break;
            }
        }
        ASSERT_GT(firstCut, 0u) << "no frame past the cut: " << ends.str();
        const uint32_t failed = firstCut * kMult + 1;

        Window().Visualize(Activity::ActivityFile, QString::fromStdString(name), 0);
        ASSERT_TRUE(GuiTest::WorkDone(Window()));
        ASSERT_EQ(Window().VisualizationWindows().size(), 1);
        VisualizationWidget& plot = *Window().VisualizationWindows().front();
        ASSERT_TRUE(GuiTest::WaitFor(
            [&] { return plot.CounterLabel().text() == QString(" 1/%1").arg(kEntries); }));
        std::filesystem::resize_file(file, cut);
        plot.SpeedEdit()->setText(QString::number(speed));
        plot.playBtnPressed();
        QLabel& message = *plot.ReadFailureLabel();
        ASSERT_TRUE(GuiTest::WaitFor([&] { return plot.ToolShown(&message); }))
            << "shown: " << plot.CounterLabel().text().toStdString();
        EXPECT_EQ(message.text(), QString("Reading the recording failed at entry %1.").arg(failed));
        EXPECT_TRUE(plot.IsStopped());
        EXPECT_FALSE(plot.PlayButton().isEnabled());
        EXPECT_TRUE(GuiTest::WaitFor([&] {
            return plot.CounterLabel().text() == QString(" %1/%2").arg(failed).arg(kEntries);
        })) << plot.CounterLabel().text().toStdString();
        Window().closeVisualizations();
    }
}

// Recordings whose first channel's header lies about its element size or its chunk's width: the
// window refuses them as the server does, saying why, and opens no plot of bytes the file never
// held.
TEST_F(PlotWindowCoreTest, RecordingWhoseChannelHeaderLiesIsNotVisualized) {
    struct Lie {
        const char* name;
        int message;
        int offset;
        int value;
        const char* why;
    };
    const Lie lies[] = {
        // 2 bytes a sample -> 255
        {"wide_samples", DamagedHeaders::kDatatype, 4, 0xFF,
         "its dataset Chn1 has a header that no writer of recordings writes."},
        // 16 samples a chunk -> 0xFF10: chunks that reach past the file
        {"wide_chunk", DamagedHeaders::kLayout, 16, 0xFF,
         "its dataset Chn1 holds a chunk index with a chunk outside the file."},
    };
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_GE(m_core.ConnectClient(), 0);
    ASSERT_TRUE(Ok(ServerCommand::kSetHdfPath, WithName("", m_core.Folder())));
    ASSERT_EQ(RecordingFixtures::Make(m_core.Folder(), {"version2"}), "");
    for (const Lie& lie : lies) {
        ASSERT_EQ(DamagedHeaders::One(m_core.Folder() + "/version2.h5", "Chn1", m_core.Folder(),
                                      lie.name, lie.message, lie.offset, lie.value),
                  "");
        Window().Visualize(Activity::ActivityFile, QString(lie.name) + ".h5", 0);
        ASSERT_TRUE(GuiTest::WorkDone(Window()));
        EXPECT_TRUE(Window().VisualizationWindows().isEmpty()) << lie.name;
        QErrorMessage& box = Window().ErrorBox();
        ASSERT_TRUE(GuiTest::WaitFor([&] { return box.isVisible(); })) << lie.name;
        EXPECT_EQ(box.findChild<QTextEdit*>()->toPlainText().toStdString(),
                  "Visualization failed: File " + m_core.Folder() + "/" + lie.name +
                      ".h5 couldn't be opened: " + lie.why)
            << lie.name;
        Window().closeVisualizations();
        box.close();
    }
}

// With the window's own walk of the recording's trees switched off, a recording whose chunk
// index leads back to itself is refused by the checker process that opens recordings first: no
// plot window opens, the error box says why, and the window then shows a good recording.
TEST_F(PlotWindowCoreTest, RecordingWhoseTreeLoopsIsNotVisualizedAlsoWithoutTheTreeWalk) {
    // The program's limits and checker, without the walk.
    struct WithoutWalk : HdfVetting::Limits {
        bool Walks() const override { return false; }
    } withoutWalk;
    HdfVetting::Vetter vetter(withoutWalk);
    m_core.VetThrough(vetter);
    // The window and its core go before their vetter.
    struct WindowFirst {
        GuiTest::CoreWindow& core;
        ~WindowFirst() { core.DestroyWindow(); }
    } windowFirst{m_core};
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_EQ(RecordingFixtures::Make(m_core.Folder(), {"version2"}), "");
    ASSERT_EQ(DamagedTrees::Fault(m_core.Folder() + "/version2.h5", m_core.Folder(), "looped",
                                  "loop", "Chn1"),
              "");
    Window().Visualize(Activity::ActivityFile, "looped.h5", 0);
    ASSERT_TRUE(GuiTest::WorkDone(Window()));
    EXPECT_TRUE(Window().VisualizationWindows().isEmpty());
    QErrorMessage& box = Window().ErrorBox();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return box.isVisible(); }));
    EXPECT_EQ(box.findChild<QTextEdit*>()->toPlainText(),
              "Visualization failed: File looped.h5 couldn't be opened: the HDF5 library failed "
              "on it.");
    Window().closeVisualizations();
    box.close();

    Window().Visualize(Activity::ActivityFile, "version2.h5", 0);
    ASSERT_TRUE(GuiTest::WorkDone(Window()));
    EXPECT_EQ(Window().VisualizationWindows().size(), 1);
    Window().closeVisualizations();
}

}  // namespace
