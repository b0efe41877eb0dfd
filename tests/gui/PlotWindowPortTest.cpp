// Plot windows of ports, replays and recordings on the real core, as a user meets them: a window
// that floated and came back draws again, every window of a port the client closes shows itself
// stopped with its last picture, and each range-profile graph shows its own channel however the
// profiles were ordered, live, replayed and from a recording.
#include "GuiTestSupport.h"
#include "VisualizeEntry.h"
#include "computation/ConfigurationBase.h"
#include "computation/RangeProfile.h"
#include "core/CommandCodes.h"
#include "gui/visualization/VisualizationHandler.h"
#include "gui/visualization/VisualizationWidget.h"
#include "public/ServerReasonText.h"
#include "recording/HdfManager.h"
#include "recording/HdfWriter.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/FakeConfigReader.h"
#include "support/LevelScene.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <qcustomplot.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cmath>
#include <complex>

namespace {

using Activity = ActivityDockWidget::Activity;
using GuiTest::Board;
using GuiTest::WithName;
using GuiTest::Word;
using GuiTest::WordAt;
using LevelScene::Param;

// Fixture that owns one core window (m_core) and the data sockets a test opened. Each test calls
// StartServer before any command, and TearDown closes every socket Connect recorded.
class PlotWindowPortTest : public ::testing::Test {
protected:
    // Only sockets Connect recorded are closed, and it records only non-negative descriptors, so
    // close never sees a failed connect.
    void TearDown() override {
        for (int socket : m_sockets) {
            ::close(socket);
        }
    }

    Gui& Window() { return m_core.Window(); }

    // Build must come first because Window() hands out the window it creates. The window is then
    // sized and shown before the server starts.
    void StartServer() {
        m_core.Build();
        Window().resize(1000, 700);
        Window().show();
        ASSERT_TRUE(m_core.Start());
    }

    // Returns the reply bytes as they came. Callers judge them whole (Ok) or by their size.
    std::string Command(uint16_t code, const std::string& payload = std::string()) {
        return m_core.Command(code, payload);
    }
    // True only when the reply equals the OK reply byte for byte. Any other reply, including a
    // longer one that carries data, counts as refused.
    bool Ok(uint16_t code, const std::string& payload = std::string()) {
        return Command(code, payload) == GuiTest::OkReply();
    }
    // One set-config command per parameter, in the vector's order. The first refusal ends the
    // loop, and its message names that parameter.
    void SetParams(const std::vector<Param>& params) {
        for (const Param& p : params) {
            ASSERT_TRUE(Ok(ServerCommand::kSetConfig, WireBytes::Str(LevelScene::ConfigBytes(p))))
                << p.name;
        }
    }

    // Connects to a data port of a reply (its port in word 1); closed at the end of the test.
    int Connect(const std::string& reply) {
        // The port number is read with WordAt at 4 of the reply. A negative result is handed back
        // unrecorded, and callers check it with ASSERT_GE.
        const int socket = Loopback::ConnectTo(static_cast<int>(WordAt(reply, 4)));
        if (socket >= 0) {
            m_sockets.push_back(socket);
        }
        return socket;
    }

    // "Visualize <level>" on the first entry of a kind, as its context menu offers it.
    VisualizationWidget* VisualizeLevel(Activity entryKind, Activity level) {
        // The count taken before lets the end of this method tell whether exactly one window was
        // added.
        const int before = Window().VisualizationWindows().size();
        // The tree is walked again on every poll, because the entry may appear only some time
        // after the command that created it.
        GuiTest::WaitFor([&] {
            for (QTreeWidgetItemIterator it(&Window().ActivityPanel().Tree()); *it != nullptr;
                 ++it) {
                const ActivityDockWidget::Entry entry = ActivityDockWidget::ReadEntry(*it);
                if (entry.kind != entryKind) {
                    continue;
                }
                for (const auto& choice : ActivityDockWidget::MenuFor(entry)) {
                    // A choice of kind ActivityNone stands for the entry's own level. For example,
                    // asking for ActivityTargetTracker on a tracker entry matches its plain
                    // Visualize choice.
                    const Activity kind = choice.kind == Activity::ActivityNone
                                              ? static_cast<Activity>(entry.kind)
                                              : choice.kind;
                    if (choice.action == ActivityDockWidget::MenuAction::Visualize &&
                        kind == level) {
                        // Only the first matching choice is run. Returning true ends the wait, so
                        // a second matching entry is never used.
                        Window().ActivityPanel().Run(choice, entry);
                        return true;
                    }
                }
            }
            return false;
        });
        // If no window was added, or more than one, the result is nullptr. Otherwise the newest
        // window is taken from the back of the list.
        if (Window().VisualizationWindows().size() != before + 1) {
            return nullptr;
        }
        return Window().VisualizationWindows().back();
    }

    GuiTest::CoreWindow m_core{"korvante-gui-ports"};
    // Filled by Connect and emptied only by TearDown.
    std::vector<int> m_sockets;
};

// Reads what the port has sent so far, so it keeps sending; false once the peer closed.
bool Drain(int socket) {
    // Each call reads at most 64 KiB, so callers call it on every poll of a WaitFor loop to keep
    // the port's output flowing.
    char bytes[65536];
    // With MSG_DONTWAIT an empty socket gives -1 instead of blocking the GUI thread. Only 0, an
    // orderly close by the peer, gives false; errors count as true.
    const ssize_t got = ::recv(socket, bytes, sizeof(bytes), MSG_DONTWAIT);
    return got != 0;
}

// ----------------------------------------------------------------------------------------------
// A window that floated comes back whole

struct ReturnCase {
    const char* name;
    int windows;  // windows of the port; the newest floats and comes back
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const ReturnCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowReturnTest : public PlotWindowPortTest,
                         public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(WindowReturnTest, AWindowBackFromFloatingIsShownAndDrawsTheNextFrames) {
    StartServer();
    // The board and the N and NrChn settings agree on 64 samples and 2 channels.
    ASSERT_TRUE(m_core.OpenBoard(Board(64, 2, 1, 100.0)));
    ASSERT_TRUE(m_core.SetInt("N", 64));
    ASSERT_TRUE(m_core.SetInt("NrChn", 2));
    // The reply must be 20 bytes; Connect reads the port from it.
    const std::string reply =
        Command(PortCommand::kOpenDataPort, Word(0) + Word(16) + Word(1) + Word(0));
    ASSERT_EQ(reply.size(), 20u) << "a data port";
    const int data = Connect(reply);
    ASSERT_GE(data, 0);
    VisualizationWidget* plot = nullptr;
    // After the loop, plot is the last window opened, the one that floats and comes back.
    for (int w = 0; w < GetParam().windows; ++w) {
        plot = GuiTest::VisualizeEntry(Window(), Activity::ActivityDataPort);
        ASSERT_NE(plot, nullptr) << "window " << w + 1;
    }
    // The frame-number field changes only when the window draws a new frame.
    const auto drawsOnFrom = [&](const QString& seen) {
        // The socket is drained on each poll so the port keeps sending. The check passes once the
        // field holds a number different from the one seen.
        return GuiTest::WaitFor([&] {
            Drain(data);
            return !plot->FrameNumberField().text().isEmpty() &&
                   plot->FrameNumberField().text() != seen;
        });
    };
    // With an empty text seen, the first frame number drawn passes.
    ASSERT_TRUE(drawsOnFrom(QString())) << "waited for the first frame drawn";

    // The detach button toggles: the first click floats the window and the second brings it back.
    plot->DetachButton().click();
    ASSERT_FALSE(plot->IsAttached());
    // The text passed in is the one shown before floating, so only a newer frame counts.
    ASSERT_TRUE(drawsOnFrom(plot->FrameNumberField().text()))
        << "waited for a frame drawn while floating";

    plot->DetachButton().click();
    ASSERT_TRUE(plot->IsAttached());
    EXPECT_EQ(plot->DetachButton().toolTip(), "Detach");
    // The window that came back is counted once again among the middle area's sub windows, beside
    // any others of the port.
    QList<QMdiSubWindow*> subs = Window().findChild<QMdiArea*>()->subWindowList();
    ASSERT_EQ(subs.size(), GetParam().windows);
    // Coming back must put the window into a QMdiSubWindow again: maximised, and deleted when it
    // closes.
    QMdiSubWindow* holder = qobject_cast<QMdiSubWindow*>(plot->parentWidget());
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->isMaximized());
    EXPECT_TRUE(holder->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(plot->isVisible()) << "the window came back hidden";
    EXPECT_TRUE(drawsOnFrom(plot->FrameNumberField().text()))
        << "waited for a frame drawn after coming back; the field stayed at "
        << plot->FrameNumberField().text().toStdString();
}

// Instances are named by the case name, giving One and NewestOfThree.
INSTANTIATE_TEST_SUITE_P(Windows, WindowReturnTest,
                         ::testing::Values(ReturnCase{"One", 1}, ReturnCase{"NewestOfThree", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------------------------------------
// Closing a port stops every window of it

struct StopCase {
    const char* name;
    std::vector<Activity> levels;  // windows opened on the tracker port's entry
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class PortCloseTest : public PlotWindowPortTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(PortCloseTest, EveryWindowOfAClosedPortShowsItselfStopped) {
    namespace Scene = LevelScene;
    // Ten rounds of open, visualize and close on one server. Each round ends only once every
    // window is gone, so windows never carry over into the next round.
    constexpr int kRounds = 10;
    StartServer();
    BoardSim::Settings board = Board(Scene::kN, Scene::kNrChn, Scene::kMult, 200.0);
    board.frames = Scene::SceneFrames(8, false);
    ASSERT_TRUE(m_core.OpenBoard(board));
    // N and NrChn are sent before the level parameters for kMult.
    std::vector<Param> params = {{"N", ConfigData::Int(Scene::kN)},
                                 {"NrChn", ConfigData::Int(Scene::kNrChn)}};
    for (const Param& p : Scene::LevelParams(Scene::kMult)) {
        params.push_back(p);
    }
    SetParams(params);
    ASSERT_TRUE(Ok(ServerCommand::kSetBufferSize, Word(64)));
    ASSERT_TRUE(Ok(ServerCommand::kSetMult, Word(Scene::kMult)));
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Opens a tracker port with payload words 5 and 0. Each round opens a fresh one, because
        // the last round closed its port.
        const std::string reply = Command(CurrentDeviceCommand::kOpenPort, Word(5) + Word(0));
        ASSERT_EQ(reply.size(), 20u) << "a tracker port";
        const int data = Connect(reply);
        ASSERT_GE(data, 0);
        std::vector<VisualizationWidget*> windows;
        // One window per requested level, all on the first tracker entry. VisualizeLevel gives
        // nullptr unless exactly one window was added.
        for (Activity level : GetParam().levels) {
            VisualizationWidget* window = VisualizeLevel(Activity::ActivityTargetTracker, level);
            ASSERT_NE(window, nullptr) << "level " << level;
            windows.push_back(window);
        }
        // Each window plays and has drawn a frame of the port.
        for (VisualizationWidget* window : windows) {
            ASSERT_TRUE(window->IsPlaying());
            ASSERT_TRUE(GuiTest::WaitFor([&] {
                Drain(data);
                // The worker is held only through a weak pointer, so lock may give null. The poll
                // then simply retries.
                const std::shared_ptr<VisualizationHandler> worker = window->Worker().lock();
                return worker && worker->GetCounters().shown > 0;
            })) << "waited for a frame shown in the window of "
                << window->windowTitle().toStdString();
        }
        // After the close, every window must lose its worker, report itself stopped and show
        // "Stopped" on its play button, all within the wait.
        ASSERT_TRUE(Ok(CurrentDeviceCommand::kCloseDataPort));
        for (VisualizationWidget* window : windows) {
            const bool stopped = GuiTest::WaitFor([&] {
                return window->Worker().expired() && window->IsStopped() &&
                       window->PlayButton().toolTip() == "Stopped";
            });
            ASSERT_TRUE(stopped) << "waited for " << window->windowTitle().toStdString()
                                 << " to show it stopped; its play button says "
                                 << window->PlayButton().toolTip().toStdString();
            EXPECT_FALSE(window->IsPlaying());
            EXPECT_FALSE(window->PlayButton().isEnabled());
            // Two pages remain after the worker is gone: the window keeps what it last drew.
            EXPECT_EQ(window->PageCount(), 2) << "the last picture stays";
        }
        Window().closeVisualizations();
        ASSERT_TRUE(GuiTest::WaitFor([&] {
            // The windows close through deferred deletion, so those events are delivered by hand
            // until the list is empty.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return Window().VisualizationWindows().isEmpty();
        })) << "waited for the windows to close";
    }
}

// TrackerAlone opens one window; EveryLevel opens four windows on the same port, one per level
// from tracker down to range profile.
INSTANTIATE_TEST_SUITE_P(
    Windows, PortCloseTest,
    ::testing::Values(StopCase{"TrackerAlone", {Activity::ActivityTargetTracker}},
                      StopCase{"EveryLevel",
                               {Activity::ActivityTargetTracker, Activity::ActivityDetectionList,
                                Activity::ActivityRangeDoppler, Activity::ActivityRangeProfile}}),
    [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------------------------------------
// Range profiles of two channels whose targets stand at different ranges

constexpr uint32_t kN = 64;
// Channels per frame. Each channel gets its own target, so a graph that shows the wrong channel
// peaks at the wrong point.
constexpr uint32_t kNrChn = 2;
// Chirps per frame, also sent as Np.
constexpr uint32_t kMult = 4;
// Range FFT length, sent as Range_NFFT.
constexpr int kRangeNfft = 128;
// The range-FFT bin of each channel's target.
constexpr double kTargetBin[kNrChn] = {20.0, 29.0};
constexpr int kFrames = 8;
// A replay streams while the window sets up its plot: the replayed recording holds the scene
// this many times, so that a busy machine still draws it before the replay ends.
constexpr int kReplayRounds = 50;

// Raw frames in which each channel sees only its own target.
std::vector<std::vector<int16_t>> TwoChannelFrames() {
    // One simulator per channel, with noise seeds 11 and 12 and one target at bin 20 for channel 0
    // and bin 29 for channel 1.
    std::vector<FmcwFrameSimulator> channels;
    for (uint32_t c = 0; c < kNrChn; ++c) {
        channels.emplace_back(kN, 1, kMult, kRangeNfft, 8, 64);
        channels.back().SetNoise(4.0, 11 + c);
        channels.back().AddTarget({kTargetBin[c], 0.0, 0.0, 1500.0, 0.2});
    }
    std::vector<std::vector<int16_t>> frames;
    for (int f = 0; f < kFrames; ++f) {
        // A frame holds kN * kNrChn * kMult = 64 * 2 * 4 = 512 samples.
        std::vector<int16_t> frame(static_cast<size_t>(kN) * kNrChn * kMult);
        for (uint32_t c = 0; c < kNrChn; ++c) {
            const std::vector<int16_t> own = channels[c].NextFrame();
            for (uint32_t m = 0; m < kMult; ++m) {
                // Blocks of kN samples are laid out in chirp order. Chirp m of channel c goes to
                // block m * kNrChn + c; for example m = 1, c = 1 gives block 3, samples 192 to
                // 255.
                std::copy_n(own.begin() + m * kN, kN, frame.begin() + (m * kNrChn + c) * kN);
            }
        }
        frames.push_back(frame);
    }
    return frames;
}

// sortOutput goes to RP_SortOutput. The cases use 0 for chirp order and 1 for sorting by channel.
std::vector<Param> ProfileParams(int sortOutput) {
    return LevelScene::ChirpParams(kNrChn, {{"Range_NFFT", ConfigData::Int(kRangeNfft)},
                                            {"RP_SortOutput", ConfigData::Int(sortOutput)},
                                            {"Tp", ConfigData::Double(40.0e-6)},
                                            {"Np", ConfigData::Int(kMult)},
                                            {"Vel_NFFT", ConfigData::Int(8)}});
}

// A name given twice keeps its last value.
ParameterMap ParamMap(const std::vector<Param>& params) {
    ParameterMap map;
    for (const Param& p : params) {
        map[p.name] = p.value;
    }
    return map;
}

// The first range bin of the profiles' cut, as the computation parses the parameters.
int FirstBin(const std::vector<Param>& params) {
    // The graphs start at the cut's first bin, so a target's expected point is its bin minus
    // minBin. With minBin 5, the points would be 15 and 24.
    FakeConfigReader reader(ParamMap(params));
    ConfigurationBase settings;
    // EXPECT rather than ASSERT, since this method returns a value. The message spells out the
    // parse error.
    EXPECT_TRUE(settings.ParseRangeProfileConfig(reader, kN, kNrChn, kMult))
        << ServerReasonText::Fill(settings.GetErrorReason());
    return settings.GetRangeProfileConfig().minBin;
}

// Writes "<name>.h5" into the folder: the raw frames (rounds times over), the parameters and,
// with stored, the range profiles as a range-profile recording stores them.
void WriteRecording(const std::string& file, const std::vector<Param>& params, bool stored,
                    int rounds) {
    const auto frames = TwoChannelFrames();
    HdfManager manager;
    HdfWriter writer(manager);
    ASSERT_TRUE(writer.Create(file, kNrChn, kN, kMult, ParamMap(params), false, {}, true, true));
    FakeConfigReader reader(ParamMap(params));
    ConfigurationBase settings;
    ASSERT_TRUE(settings.ParseRangeProfileConfig(reader, kN, kNrChn, kMult));
    RangeProfile profile;
    profile.SetConfig(settings.GetRangeProfileConfig());
    // Init gives the byte size of one frame's profiles. The same size is counted as bytes / 8
    // complex floats for rows and as bytes / 2 int16 values for the data set.
    const uint32_t bytes = profile.Init();
    ASSERT_GT(bytes, 0u);
    if (stored) {
        ASSERT_TRUE(writer.CreateExtensionDataSets("RangeProfile", static_cast<int32_t>(bytes / 2),
                                                   true, "RangeProfile"));
    }
    std::vector<std::complex<float>> rows(bytes / 8);
    // Stamps start at a fixed value and rise by one per frame written, so they stay distinct and
    // ordered.
    uint64_t stamp = 1600000000000ull;
    // The replay case writes 50 * 8 = 400 frames; the other cases write the 8 frames once.
    for (int round = 0; round < rounds; ++round) {
        for (const std::vector<int16_t>& frame : frames) {
            writer.WriteFrame(reinterpret_cast<const uint8_t*>(frame.data()),
                              static_cast<uint32_t>(frame.size() * 2), &stamp);
            ++stamp;
            if (stored) {
                // The stored profiles come from the same frames and parsed settings the live
                // computation uses. Their complex floats are written as int16 words.
                ASSERT_TRUE(profile.Compute(frame.data(), rows.data()));
                writer.WriteExtensionFrame(reinterpret_cast<const int16_t*>(rows.data()),
                                           bytes / 2);
            }
        }
    }
}

// The point where each graph of the page on screen peaks.
std::vector<int> Peaks(VisualizationWidget& window) {
    // For each graph of the page on screen, the index of its largest finite value. NaN and
    // infinities are skipped, ties keep the first index, and a graph with no finite value gives
    // -1.
    std::vector<int> peaks;
    QCustomPlot& shown = *window.ShownPage();
    for (int g = 0; g < shown.graphCount(); ++g) {
        auto data = shown.graph(g)->data();
        int peak = -1;
        for (int k = 0; k < data->size(); ++k) {
            if (std::isfinite(data->at(k)->value) &&
                (peak < 0 || data->at(k)->value > data->at(peak)->value)) {
                peak = k;
            }
        }
        peaks.push_back(peak);
    }
    return peaks;
}

enum class ProfileSource {
    kLivePort,
    kRangeDopplerPort,
    kReplay,
    kRecordingComputed,
    kRecordingStored
};

struct ProfileCase {
    const char* name;
    ProfileSource source;
    int sortOutput;
};

void PrintTo(const ProfileCase& c, std::ostream* out) {
    *out << c.name;
}

class ProfileChannelTest : public PlotWindowPortTest,
                           public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(ProfileChannelTest, EachGraphPeaksAtItsOwnChannelsTarget) {
    const ProfileCase& c = GetParam();
    const std::vector<Param> params = ProfileParams(c.sortOutput);
    // All three recording sources need scene.h5 on disk before the server starts.
    const bool recording = c.source == ProfileSource::kReplay ||
                           c.source == ProfileSource::kRecordingComputed ||
                           c.source == ProfileSource::kRecordingStored;
    if (recording) {
        WriteRecording(m_core.Folder() + "/scene.h5", params,
                       c.source == ProfileSource::kRecordingStored,
                       c.source == ProfileSource::kReplay ? kReplayRounds : 1);
        // A failed ASSERT inside WriteRecording ends only that function, so it is checked here
        // before going on.
        if (HasFatalFailure()) {
            return;
        }
    }
    StartServer();
    BoardSim::Settings board = Board(kN, kNrChn, kMult, 100.0);
    // The board plays the same frames the recording holds, so live and recorded sources see
    // identical data.
    board.frames = TwoChannelFrames();
    ASSERT_TRUE(m_core.OpenBoard(board));
    ASSERT_TRUE(m_core.SetInt("N", kN));
    ASSERT_TRUE(m_core.SetInt("NrChn", kNrChn));
    SetParams(params);
    ASSERT_TRUE(Ok(ServerCommand::kSetMult, Word(kMult)));
    // The HDF path points at the core's folder, so the replay and VisualizeRP find scene.h5 by its
    // name alone.
    ASSERT_TRUE(Ok(ServerCommand::kSetHdfPath, WithName("", m_core.Folder())));

    VisualizationWidget* plot = nullptr;
    int data = -1;
    switch (c.source) {
        case ProfileSource::kLivePort:
        case ProfileSource::kRangeDopplerPort: {
            const bool maps = c.source == ProfileSource::kRangeDopplerPort;
            // Word 3 opens the range-Doppler port and 2 the range-profile port. Either way, the
            // window asked for is the range-profile level of that port's entry.
            const std::string reply =
                Command(CurrentDeviceCommand::kOpenPort, Word(maps ? 3 : 2) + Word(0));
            ASSERT_EQ(reply.size(), 20u) << "a level port";
            plot = VisualizeLevel(
                maps ? Activity::ActivityRangeDoppler : Activity::ActivityRangeProfile,
                Activity::ActivityRangeProfile);
            data = Connect(reply);
            break;
        }
        case ProfileSource::kReplay: {
            std::string name = "scene";
            // The name is padded with spaces to 8 characters, and the length word sent carries
            // that padded size.
            name.resize(8, ' ');
            const std::string reply = Command(
                CurrentDeviceCommand::kReplayFile,
                Word(0) + Word(0) + Word(static_cast<uint32_t>(name.size())) + name + Word(2));
            ASSERT_GE(reply.size(), 8u) << "a replay";
            plot = GuiTest::VisualizeEntry(Window(), Activity::ActivityRangeProfile);
            data = Connect(reply);
            break;
        }
        case ProfileSource::kRecordingComputed:
        case ProfileSource::kRecordingStored:
            // Stored cases show the recording's range-profile data; computed cases show its raw
            // data. WorkDone waits until the window has been built.
            Window().VisualizeRP(Activity::ActivityFile, "scene.h5", 0,
                                 c.source == ProfileSource::kRecordingStored
                                     ? VisualizationData::kRangeProfile
                                     : VisualizationData::kRawData);
            ASSERT_TRUE(GuiTest::WorkDone(Window()));
            ASSERT_EQ(Window().VisualizationWindows().size(), 1);
            plot = Window().VisualizationWindows().front();
            break;
    }
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->PageCount(), 2);
    // The channel box has one entry per channel plus one more, so 3 here.
    ASSERT_EQ(plot->ChannelCombo().count(), static_cast<int>(kNrChn) + 1);
    const int first = FirstBin(params);
    const std::vector<int> expected = {static_cast<int>(kTargetBin[0]) - first,
                                       static_cast<int>(kTargetBin[1]) - first};
    std::vector<int> peaks;
    // data stays -1 for the recording cases, which have no socket to drain. The poll ends once
    // both graphs have a finite peak.
    const bool shown = GuiTest::WaitFor([&] {
        if (data >= 0) {
            Drain(data);
        }
        peaks = Peaks(*plot);
        return peaks.size() == kNrChn && peaks[0] >= 0 && peaks[1] >= 0;
    });
    ASSERT_TRUE(shown) << "waited for both graphs drawn";
    for (uint32_t ch = 0; ch < kNrChn; ++ch) {
        // A graph passes when its peak lies within one point of its own channel's target.
        EXPECT_LE(std::abs(peaks[ch] - expected[ch]), 1)
            << "Channel " << ch + 1 << " peaks at point " << peaks[ch] << ", its target stands at "
            << expected[ch];
    }
}

// Each source is tried with both orders, except the range-Doppler port, which is tried only with
// sorting set.
INSTANTIATE_TEST_SUITE_P(
    Sources, ProfileChannelTest,
    ::testing::Values(
        ProfileCase{"LivePortInChirpOrder", ProfileSource::kLivePort, 0},
        ProfileCase{"LivePortSortedByChannel", ProfileSource::kLivePort, 1},
        // Profiles that feed maps keep the chirp order whatever the parameter says.
        ProfileCase{"RangeDopplerPortSortParameterSet", ProfileSource::kRangeDopplerPort, 1},
        ProfileCase{"ReplayInChirpOrder", ProfileSource::kReplay, 0},
        ProfileCase{"ReplaySortedByChannel", ProfileSource::kReplay, 1},
        ProfileCase{"RecordingComputedInChirpOrder", ProfileSource::kRecordingComputed, 0},
        ProfileCase{"RecordingComputedSortedByChannel", ProfileSource::kRecordingComputed, 1},
        ProfileCase{"RecordingStoredInChirpOrder", ProfileSource::kRecordingStored, 0},
        ProfileCase{"RecordingStoredSortedByChannel", ProfileSource::kRecordingStored, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
