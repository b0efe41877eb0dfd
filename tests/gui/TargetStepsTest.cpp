// A recording's detection-list and tracker windows reached every way a user has: one jump,
// single steps, playing, reset, back and forth. Each frame shows what the server's replay of that
// level sends a client for it: the clutter map and the tracker have taken every frame before it,
// and a track keeps the slot (and colour) it has when the frames are stepped one by one.
#include "GuiTestSupport.h"
#include "ModalAnswers.h"
#include "TargetBlocks.h"
#include "core/CommandCodes.h"
#include "gui/dialogs/HdfCompParameterDialog.h"
#include "gui/visualization/ReplayTrail.h"
#include "gui/visualization/TargetTrackerPlot.h"
#include "gui/visualization/VisualizationWidget.h"
#include "support/LevelRecording.h"
#include "support/QuietNotifier.h"

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Activity = ActivityDockWidget::Activity;
using GuiTest::Word;
using GuiTest::WordAt;
using Bytes = std::vector<uint8_t>;
using TargetBlocks::FloatAt;
using TargetBlocks::Points;
// Every curve of a page, its points sorted: what the page draws, slot by slot.
using Picture = std::vector<Points>;

constexpr int kMaps = 40;
constexpr int kChirps = 16;  // Mult and Np: a raw frame is a map
constexpr int kFrame = 20;   // the frame every way reaches
const char* const kName = "walk";

Points Sorted(Points points) {
    std::sort(points.begin(), points.end());
    return points;
}

// Every detection of a detection-list frame.
Points Detections(const Bytes& frame, uint32_t nrChn) {
    const uint64_t record = 8 * uint64_t{nrChn} + 20;
    Points points;
    for (uint64_t r = 0; r < frame.size() / record; ++r) {
        const uint8_t* at = frame.data() + r * record;
        const float range = FloatAt(at, 0);
        const float angle = FloatAt(at, 3);
        if (range == 0.0f && FloatAt(at, 1) == 0.0f && FloatAt(at, 2) == 0.0f) {
            break;
        }
        points.emplace_back(range * std::sin(angle), range * std::cos(angle));
    }
    return Sorted(points);
}

// A tracker frame's track positions and, after the tracks, its detections (their words are what
// the frame leaves for them).
void TrackerPoints(const Bytes& frame, int trackSlots, int detectionSlots, Points& tracks,
                   Points& detections) {
    uint32_t history;
    std::memcpy(&history, frame.data(), sizeof(history));
    const uint64_t record = 4 * (2 * uint64_t{history} + 9);
    for (int r = 0; r < trackSlots; ++r) {
        const uint8_t* at = frame.data() + 12 + record * r;
        if (FloatAt(at, 1) == 0.0f && FloatAt(at, 2) == 0.0f) {
            break;
        }
        tracks.emplace_back(FloatAt(at, 1), FloatAt(at, 2));
    }
    tracks = Sorted(tracks);
    detections = TargetBlocks::TrackerDetections(frame, trackSlots, detectionSlots);
}

Picture Drawn(VisualizationWidget& window) {
    return window.WithPlotLock([&] {
        Picture picture;
        QCustomPlot& page = *window.ShownPage();
        for (int i = 0; i < page.plottableCount(); ++i) {
            picture.push_back(Sorted(TargetBlocks::CurvePoints(page, i)));
        }
        return picture;
    });
}

// Every point of the curves at these plottable indices, sorted.
Points Joined(const Picture& picture, size_t first, size_t step) {
    Points points;
    for (size_t i = first; i < picture.size(); i += step) {
        points.insert(points.end(), picture[i].begin(), picture[i].end());
    }
    return Sorted(points);
}

class TargetStepsTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        m_core.Build();
        Window().resize(1000, 700);
        Window().show();
        ASSERT_TRUE(m_core.Start());
        // Three targets moving as their velocity says, a map every 50 ms, with the threshold and
        // gates of the board example: the clutter map takes some maps to settle, tracks start.
        m_setup.nrChn = GetParam();
        m_setup.mult = kChirps;
        m_setup.np = kChirps;
        m_setup.frames = kMaps;
        m_setup.framePeriod = 0.05;
        {
            QuietNotifier notifier;
            Observer observer(&notifier);
            ASSERT_TRUE(
                LevelRecording::Write(&observer, std::string(kName) + ".h5", m_setup, false));
        }
        ASSERT_TRUE(m_core.OpenBoard());
        TargetOptions options;
        options.HideSlow = false;
        Window().SetTargetOptions("TargetOptions.conf", options);
    }

    Gui& Window() { return m_core.Window(); }
    static QString File() { return QString::fromLatin1(kName) + ".h5"; }

    // The server's replay of a recording at a level, every block as a client reads it; the
    // name's length a multiple of 4 (the command's words hold it without padding).
    std::vector<Bytes> ServerFrames(uint32_t level, const std::string& name = kName) {
        std::vector<Bytes> frames;
        const std::string reply = m_core.Command(
            CurrentDeviceCommand::kReplayFile,
            Word(0) + Word(0) + Word(static_cast<uint32_t>(name.size())) + name + Word(level));
        EXPECT_TRUE(reply.size() >= 24 && reply[0] == 4) << GuiTest::ReplyText(reply);
        if (reply.size() < 24 || reply[0] != 4) {
            return frames;
        }
        const int data = Loopback::ConnectTo(static_cast<int>(WordAt(reply, 4)));
        EXPECT_GE(data, 0);
        for (int f = 0; f < kMaps && data >= 0; ++f) {
            Bytes block(WordAt(reply, 8));
            if (!Loopback::ReadExactly(data, block.data(), block.size())) {
                ADD_FAILURE() << "block " << f << " of the level " << level << " replay missing";
                break;
            }
            frames.push_back(std::move(block));
        }
        ::close(data);
        EXPECT_EQ(m_core.Command(CurrentDeviceCommand::kStopReplay), GuiTest::OkReply());
        return frames;
    }

    VisualizationWidget& Open(uint32_t level) {
        if (level == 4) {
            Window().VisualizeDL(Activity::ActivityFile, File(), 0, VisualizationData::kRawData);
        } else {
            Window().VisualizeTT(Activity::ActivityFile, File(), 0, VisualizationData::kRawData);
        }
        EXPECT_TRUE(GuiTest::WorkDone(Window()));
        return *Window().VisualizationWindows().back();
    }

    // Waits until the window shows frame `frame` (its counter names the frame's first entry).
    static ::testing::AssertionResult Shows(VisualizationWidget& window, int frame) {
        const QString counter = QString(" %1/%2").arg(frame * kChirps + 1).arg(kMaps * kChirps);
        return GuiTest::WaitFor([&] {
            window.Refresh();
            return window.CounterLabel().text() == counter;
        });
    }

    static void Step(VisualizationWidget& window, int frames) {
        window.StepEdit()->setText(QString::number(frames));
        window.updateStep(window.StepEdit()->text());
        window.next();
    }

    static void StepBack(VisualizationWidget& window, int frames) {
        window.StepEdit()->setText(QString::number(frames));
        window.updateStep(window.StepEdit()->text());
        window.back();
    }

    // From frame `from` (shown) on to frame `to`, one step at a time, each frame checked.
    static void SingleSteps(VisualizationWidget& window, int from, int to,
                            const std::function<void(int)>& check) {
        for (int f = from + 1; f <= to; ++f) {
            Step(window, 1);
            ASSERT_TRUE(Shows(window, f)) << "frame " << f;
            check(f);
        }
    }

    // Whether the window draws what the server's replay sends for the frame: a detection list's
    // detections, or a tracker's detections and track positions.
    static void CheckServer(VisualizationWidget& window, uint32_t level, const Bytes& server,
                            uint32_t nrChn, int frame) {
        const Picture picture = Drawn(window);
        if (level == 4) {
            EXPECT_EQ(Joined(picture, 0, 1), Detections(server, nrChn)) << "frame " << frame;
            return;
        }
        auto* plot = static_cast<TargetTrackerPlot*>(window.GetTargetPlot());
        Points tracks;
        Points detections;
        TrackerPoints(server, plot->TrackSlots(), plot->DetectionSlots(), tracks, detections);
        ASSERT_FALSE(picture.empty()) << "frame " << frame;
        EXPECT_EQ(picture[0], detections) << "frame " << frame;
        EXPECT_EQ(Joined(picture, 3, 3), tracks) << "frame " << frame;
    }

    // The stopped state of the last frame, or the controls of a window that plays on.
    static void CheckStopped(VisualizationWidget& window, bool stopped) {
        if (stopped) {
            ASSERT_TRUE(GuiTest::WaitFor([&] { return window.IsStopped(); }))
                << "the stopped state at the last frame";
        }
        EXPECT_EQ(window.IsStopped(), stopped);
        EXPECT_EQ(window.PlayButton().isEnabled(), !stopped);
        EXPECT_EQ(window.NextButton()->isEnabled(), !stopped);
    }

    // Plays to the last frame, several frames a refresh.
    static void PlayToTheEnd(VisualizationWidget& window) {
        window.SpeedEdit()->setText("100");
        window.updateSpeed(window.SpeedEdit()->text());
        window.playBtnPressed();
        ASSERT_TRUE(Shows(window, kMaps - 1)) << "played to the end";
        ASSERT_TRUE(GuiTest::WaitFor([&] { return window.IsStopped(); }));
    }

    GuiTest::CoreWindow m_core{"korvante-gui-steps"};
    LevelRecording::Setup m_setup;
    ModalAnswers m_answers;
};

TEST_P(TargetStepsTest, DetectionListShowsTheServersFrameHoweverItIsReached) {
    const std::vector<Bytes> server = ServerFrames(4);
    ASSERT_EQ(server.size(), static_cast<size_t>(kMaps));
    std::vector<Points> expected;
    for (const Bytes& frame : server) {
        expected.push_back(Detections(frame, static_cast<uint32_t>(m_setup.nrChn)));
    }
    ASSERT_FALSE(expected[kFrame].empty());
    VisualizationWidget& list = Open(4);
    const auto check = [&](int frame) {
        EXPECT_EQ(Joined(Drawn(list), 0, 1), expected[static_cast<size_t>(frame)])
            << "frame " << frame;
    };
    ASSERT_TRUE(Shows(list, 0));
    check(0);
    // One jump, one step on and one back.
    Step(list, kFrame);
    ASSERT_TRUE(Shows(list, kFrame));
    check(kFrame);
    Step(list, 1);
    ASSERT_TRUE(Shows(list, kFrame + 1));
    check(kFrame + 1);
    StepBack(list, 1);
    ASSERT_TRUE(Shows(list, kFrame));
    check(kFrame);
    // A reset starts the clutter map afresh: single steps from the first frame.
    list.reset();
    ASSERT_TRUE(Shows(list, 0));
    check(0);
    SingleSteps(list, 0, kFrame, check);
    // Played to the end, then back a long way and a short one.
    PlayToTheEnd(list);
    check(kMaps - 1);
    StepBack(list, kMaps - 1 - kFrame);
    ASSERT_TRUE(Shows(list, kFrame));
    check(kFrame);
    StepBack(list, 3);
    ASSERT_TRUE(Shows(list, kFrame - 3));
    check(kFrame - 3);
}

TEST_P(TargetStepsTest, TrackerShowsTheServersTracksInTheSameSlotsHoweverItIsReached) {
    const std::vector<Bytes> server = ServerFrames(5);
    ASSERT_EQ(server.size(), static_cast<size_t>(kMaps));

    // The reference: a fresh window stepped frame by frame, each frame as the server sends it.
    VisualizationWidget& stepped = Open(5);
    ASSERT_NE(stepped.GetTargetPlot(), nullptr);
    std::vector<Picture> pictures(kMaps);
    const auto checkServer = [&](VisualizationWidget& window, int frame) {
        CheckServer(window, 5, server[static_cast<size_t>(frame)], 0, frame);
        return Drawn(window);
    };
    ASSERT_TRUE(Shows(stepped, 0));
    pictures[0] = checkServer(stepped, 0);
    SingleSteps(stepped, 0, kMaps - 1, [&](int frame) {
        pictures[static_cast<size_t>(frame)] = checkServer(stepped, frame);
    });
    ASSERT_FALSE(Joined(pictures[kFrame], 3, 3).empty()) << "tracks at the frame compared";

    // One jump; one step on and one back.
    VisualizationWidget& jumped = Open(5);
    const auto check = [&](VisualizationWidget& window, int frame) {
        EXPECT_EQ(Drawn(window), pictures[static_cast<size_t>(frame)]) << "frame " << frame;
    };
    ASSERT_TRUE(Shows(jumped, 0));
    Step(jumped, kFrame);
    ASSERT_TRUE(Shows(jumped, kFrame));
    check(jumped, kFrame);
    Step(jumped, 1);
    ASSERT_TRUE(Shows(jumped, kFrame + 1));
    check(jumped, kFrame + 1);
    StepBack(jumped, 1);
    ASSERT_TRUE(Shows(jumped, kFrame));
    check(jumped, kFrame);
    // Twice a reset and single steps: the same tracks, paths, ellipses and slots (colours).
    for (int round = 0; round < 2; ++round) {
        jumped.reset();
        ASSERT_TRUE(Shows(jumped, 0));
        check(jumped, 0);
        SingleSteps(jumped, 0, kFrame, [&](int frame) { check(jumped, frame); });
    }
    // Played to the end from the first frame, then back.
    VisualizationWidget& played = Open(5);
    ASSERT_TRUE(Shows(played, 0));
    PlayToTheEnd(played);
    check(played, kMaps - 1);
    StepBack(played, kMaps - 1 - kFrame);
    ASSERT_TRUE(Shows(played, kFrame));
    check(played, kFrame);
}

// A step past the last frame lands on it, as playing does, and so does a step exactly onto it:
// the window shows its stopped state there, and a step back the frame before it, each frame as
// the server's replay sends it.
TEST_P(TargetStepsTest, AStepPastTheEndLandsOnTheLastFrame) {
    const uint32_t nrChn = static_cast<uint32_t>(m_setup.nrChn);
    for (const uint32_t level : {4u, 5u}) {
        SCOPED_TRACE(level == 4 ? "detection list" : "tracker");
        const std::vector<Bytes> server = ServerFrames(level);
        ASSERT_EQ(server.size(), static_cast<size_t>(kMaps));
        VisualizationWidget& window = Open(level);
        const auto check = [&](int frame) {
            CheckServer(window, level, server[static_cast<size_t>(frame)], nrChn, frame);
        };
        ASSERT_TRUE(Shows(window, 0));
        Step(window, kFrame);
        ASSERT_TRUE(Shows(window, kFrame));
        Step(window, 1000);
        ASSERT_TRUE(Shows(window, kMaps - 1)) << "a step past the end";
        CheckStopped(window, true);
        check(kMaps - 1);
        StepBack(window, 1);
        ASSERT_TRUE(Shows(window, kMaps - 2));
        CheckStopped(window, false);
        check(kMaps - 2);
        Step(window, 1);
        ASSERT_TRUE(Shows(window, kMaps - 1)) << "a step exactly onto the last frame";
        CheckStopped(window, true);
        check(kMaps - 1);
        // From the first frame, at once onto the last one.
        window.reset();
        ASSERT_TRUE(Shows(window, 0));
        CheckStopped(window, false);
        Step(window, kMaps - 1);
        ASSERT_TRUE(Shows(window, kMaps - 1));
        CheckStopped(window, true);
        check(kMaps - 1);
        StepBack(window, 3);
        ASSERT_TRUE(Shows(window, kMaps - 4));
        check(kMaps - 4);
    }
}

// A track's path as the tracker blocks carry it: the most positions any track holds, and the
// pairs each track slot has room for (the block's header).
std::pair<uint32_t, uint32_t> LongestPath(const std::vector<Bytes>& blocks, int trackSlots) {
    uint32_t longest = 0;
    uint32_t room = 0;
    for (const Bytes& block : blocks) {
        std::memcpy(&room, block.data(), sizeof(room));
        const uint64_t record = 4 * (2 * uint64_t{room} + 9);
        for (int r = 0; r < trackSlots && 12 + record * (r + 1) <= block.size(); ++r) {
            const uint8_t* at = block.data() + 12 + record * r;
            uint32_t held = 0;
            while (held < room &&
                   (FloatAt(at, 9 + 2 * held) != 0.0f || FloatAt(at, 10 + 2 * held) != 0.0f)) {
                ++held;
            }
            longest = std::max(longest, held);
        }
    }
    return {longest, room};
}

// The tracker's Manage Properties shows as TT_MaxHist the bound a replay takes: TT_HistLen where
// the recording holds none, or 0, or one the level cannot take (its note then says so), else the
// value held. A replay's tracks then keep at most that
// many positions less one, in blocks whose track slots have room for TT_HistLen pairs.
class TrackBoundTest : public TargetStepsTest {};

TEST_P(TrackBoundTest, TheTrackerDialogShowsTheBoundAReplayTakes) {
    const struct {
        const char* name;
        ConfigData stored;  // type 0: none
        const char* shown;
        const char* noted;  // what the note on TT_MaxHist says of the bound; empty: no note
    } cases[] = {{kName, ConfigData(), "5", ""},
                 {"zero", ConfigData::Int(0), "5", ""},
                 {"held", ConfigData::Int(3), "3", ""},
                 {"real", ConfigData::Double(3.0), "5", "; the default 5 is used."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored.type != 0) {
            QuietNotifier notifier;
            Observer observer(&notifier);
            ASSERT_TRUE(LevelRecording::Write(&observer, std::string(c.name) + ".h5", m_setup,
                                              false, {{"TT_MaxHist", c.stored}}));
        }
        QString shown;
        QString histLen;
        QString notes;
        m_answers.Then([&](QWidget* widget) {
            auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
            shown = dialog.Line("TT_MaxHist")->text();
            histLen = dialog.Line("TT_HistLen")->text();
            notes = dialog.Notes().text();
            dialog.close();
        });
        Window().ManageFilePropertiesTT(m_core.Folder() + "/" + c.name + ".h5");
        ASSERT_TRUE(GuiTest::WorkDone(Window()));
        ASSERT_TRUE(m_answers.Done());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(histLen, "5");
        // Any note on the bound names the one taken.
        EXPECT_EQ(notes.contains("TT_MaxHist"), *c.noted != '\0') << notes.toStdString();
        EXPECT_TRUE(notes.contains(QString::fromLatin1(c.noted))) << notes.toStdString();
        const std::vector<Bytes> blocks = ServerFrames(5, c.name);
        ASSERT_EQ(blocks.size(), static_cast<size_t>(kMaps));
        const auto [longest, room] = LongestPath(blocks, 6);
        EXPECT_EQ(longest, shown.toUInt() - 1);
        EXPECT_EQ(room, 5u);
    }
}

INSTANTIATE_TEST_SUITE_P(TwoChannels, TrackBoundTest, ::testing::Values(2));

// One channel (every detection straight ahead) and two.
INSTANTIATE_TEST_SUITE_P(Channels, TargetStepsTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? "OneChannel" : "TwoChannels";
                         });

struct SizedState : VisualizationData::CarriedState {
    explicit SizedState(uint64_t size) : size(size) {}
    uint64_t Bytes() const override { return size; }
    uint64_t size;
};

// Whatever the budgets and however the states grow, the states kept stay within their budgets
// (but for the state before the first frame, which always stays), and the way back to every frame
// read starts at a state kept at or before it, less than the spacing along the recording before
// it; a frame whose state is kept is not due again.
TEST(ReplayTrail, KeepsItsBudgetsAndAStateAtOrBeforeEveryFrame) {
    const struct {
        uint64_t budget;
        uint64_t near;
        int64_t spacing;
        uint64_t size;    // of the first state
        uint64_t growth;  // per frame
        int64_t frames;
    } cases[] = {
        {10 * 1024, 3 * 1024, 4, 1000, 0, 200},
        {64 << 10, 16 << 10, 16, 1024, 64, 2000},
        {100, 50, 1, 1024, 0, 300},  // a state larger than either budget
        {1 << 20, 0, 8, 10, 10, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.budget) + " bytes, spacing " + std::to_string(c.spacing));
        ReplayTrail trail(c.budget, c.near, c.spacing);
        for (int64_t frame = 0; frame <= c.frames; ++frame) {
            if (trail.Due(frame)) {
                const uint64_t size = c.size + c.growth * static_cast<uint64_t>(frame);
                trail.Keep({frame, std::make_shared<SizedState>(size), {}});
            }
            ASSERT_LE(trail.Bytes(), std::max(c.budget, sizeof(ReplayTrail::Mark) + c.size))
                << "frame " << frame;
            ASSERT_LE(trail.NearBytes(), c.near) << "frame " << frame;
        }
        for (int64_t frame = 0; frame <= c.frames; ++frame) {
            const ReplayTrail::Mark* from = trail.Before(frame);
            ASSERT_NE(from, nullptr) << "frame " << frame;
            EXPECT_LE(from->frame, frame);
            EXPECT_LT(frame - from->frame, trail.Spacing()) << "frame " << frame;
            EXPECT_FALSE(trail.Due(from->frame)) << "frame " << from->frame;
        }
        EXPECT_EQ(trail.Before(0)->frame, 0);
    }
}

}  // namespace
