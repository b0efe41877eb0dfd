// Plot windows on scripted sources (tests/support/PlotSources.h) with the main window on a fake
// facade as their owner: the replay loop driven by command sequences and played several entries a
// tick, the worker's speed table, sources whose format does not fit their frames, live reports
// that coalesce, camera images and how fast a playing window closes.
#include "GuiTestSupport.h"
#include "OwnedWindows.h"
#include "PanelTestSupport.h"
#include "gui/Gui.h"
#include "gui/visualization/CameraWidget.h"
#include "gui/visualization/VisualizationHandler.h"
#include "gui/visualization/VisualizationWidget.h"
#include "support/FakeBase.h"
#include "support/PlotSources.h"
#include "support/TargetFrames.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include <qcustomplot.h>

namespace {

using Format = ScriptedSource::Format;

class PlotWindowTest : public OwnedWindowsTest {
protected:
    VisualizationWidget& Open(uint32_t mode, const std::shared_ptr<VisualizationData>& source) {
        auto* window = new VisualizationWidget(mode, Owner().style(), "Plot", &Owner(), nullptr);
        window->Init(source);
        // Only a window that can be seen is drawn.
        window->resize(640, 480);
        window->show();
        m_windows.push_back(window);
        return *window;
    }

    // Refreshes the window until it shows this frame number and counter text.
    static bool Shows(VisualizationWidget& window, const QString& frame, const QString& counter,
                      int timeoutMs = 10000) {
        return GuiTest::WaitFor(
            [&] {
                window.Refresh();
                return window.FrameNumberField().text() == frame &&
                       window.CounterLabel().text() == counter;
            },
            timeoutMs);
    }
};

// One step of a replay: a control and what the window shows afterwards.
struct Step {
    enum Kind { kNext, kBack, kReset, kStep } kind;
    int value;  // the step for kStep
    const char* frame;
    const char* counter;
};

// Uses the step's control as the user does.
void Apply(VisualizationWidget& window, const Step& step) {
    switch (step.kind) {
        case Step::kNext:
            window.next();
            break;
        case Step::kBack:
            window.back();
            break;
        case Step::kReset:
            window.reset();
            break;
        case Step::kStep:
            window.StepEdit()->setText(QString::number(step.value));
            break;
    }
}

struct ReplayCase {
    const char* name;
    std::vector<Step> steps;
    bool stopped;  // the window ends in its stopped state
    // Range-Doppler maps, detection lists and tracks step by whole frames (4 entries here): a
    // detection list of 4 records stands for them.
    uint32_t type = VisualizationData::kRawData;
};

class ReplayCommandTest : public PlotWindowTest,
                          public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(ReplayCommandTest, ShowsTheEntryTheCommandsReach) {
    // 12 entries, 4 per frame: entries 1-4, 5-8 and 9-12 are the three frames.
    Format format;
    format.type = GetParam().type;
    const bool raw = format.type == VisualizationData::kRawData;
    if (!raw) {
        format.frameBytes = 4 * (2 * format.nrChn + 5) * 4;
    }
    // A detection list shows no frame number: its counter names the frame's first entry.
    const auto frameText = [raw](const char* frame) { return raw ? QString(frame) : QString(); };
    auto source = std::make_shared<ScriptedSource>(format);
    VisualizationWidget& window = Open(VisualizationWidget::kFile, source);
    ASSERT_TRUE(Shows(window, frameText("1"), " 1/12"));
    for (const Step& step : GetParam().steps) {
        Apply(window, step);
        if (step.frame != nullptr) {
            ASSERT_TRUE(Shows(window, frameText(step.frame), step.counter))
                << window.FrameNumberField().text().toStdString()
                << window.CounterLabel().text().toStdString();
        }
        // The last entry (frame) stops the run; the window hears of it through a queued call.
        if (step.kind == Step::kNext && QString(step.counter) == (raw ? " 12/12" : " 9/12")) {
            ASSERT_TRUE(GuiTest::WaitFor([&] { return window.IsStopped(); }));
        }
    }
    GuiTest::Pass(100);
    window.Refresh();
    const Step& last = GetParam().steps.back();
    EXPECT_EQ(window.FrameNumberField().text(), frameText(last.frame));
    EXPECT_EQ(window.CounterLabel().text(), last.counter);
    EXPECT_EQ(window.IsStopped(), GetParam().stopped);
    EXPECT_EQ(window.PlayButton().isEnabled(), !GetParam().stopped);
    EXPECT_EQ(window.NextButton()->isEnabled(), !GetParam().stopped);
}

INSTANTIATE_TEST_SUITE_P(Sequences, ReplayCommandTest,
                         ::testing::Values(ReplayCase{"ForwardIntoTheNextFrame",
                                                      {{Step::kNext, 0, "2", " 2/12"},
                                                       {Step::kNext, 0, "3", " 3/12"},
                                                       {Step::kNext, 0, "4", " 4/12"},
                                                       {Step::kNext, 0, "5", " 5/12"},
                                                       {Step::kNext, 0, "6", " 6/12"}},
                                                      false},
                                           ReplayCase{"WholeFramesForward",
                                                      {{Step::kStep, 4, nullptr, nullptr},
                                                       {Step::kNext, 0, "5", " 5/12"},
                                                       {Step::kNext, 0, "9", " 9/12"}},
                                                      false},
                                           ReplayCase{"BackAcrossAFrame",
                                                      {{Step::kStep, 5, nullptr, nullptr},
                                                       {Step::kNext, 0, "6", " 6/12"},
                                                       {Step::kStep, 2, nullptr, nullptr},
                                                       {Step::kBack, 0, "4", " 4/12"}},
                                                      false},
                                           ReplayCase{"BackPastTheStartRewinds",
                                                      {{Step::kStep, 5, nullptr, nullptr},
                                                       {Step::kNext, 0, "6", " 6/12"},
                                                       {Step::kStep, 10, nullptr, nullptr},
                                                       {Step::kBack, 0, "1", " 1/12"}},
                                                      false},
                                           ReplayCase{"ForwardAtTheEndIsIgnored",
                                                      {{Step::kStep, 11, nullptr, nullptr},
                                                       {Step::kNext, 0, "12", " 12/12"},
                                                       {Step::kStep, 1, nullptr, nullptr},
                                                       {Step::kNext, 0, "12", " 12/12"}},
                                                      true},
                                           ReplayCase{"ResetAfterTheEnd",
                                                      {{Step::kStep, 11, nullptr, nullptr},
                                                       {Step::kNext, 0, "12", " 12/12"},
                                                       {Step::kReset, 0, "1", " 1/12"}},
                                                      false},
                                           // A step past the end lands on the last entry, as
                                           // playing does, and a step back goes on from there.
                                           ReplayCase{"ForwardPastTheEndLandsOnTheLast",
                                                      {{Step::kStep, 5, nullptr, nullptr},
                                                       {Step::kNext, 0, "6", " 6/12"},
                                                       {Step::kStep, 1000, nullptr, nullptr},
                                                       {Step::kNext, 0, "12", " 12/12"}},
                                                      true},
                                           ReplayCase{"BackFromTheLastAfterAStepPastTheEnd",
                                                      {{Step::kStep, 40, nullptr, nullptr},
                                                       {Step::kNext, 0, "12", " 12/12"},
                                                       {Step::kStep, 1, nullptr, nullptr},
                                                       {Step::kBack, 0, "11", " 11/12"},
                                                       {Step::kNext, 0, "12", " 12/12"},
                                                       {Step::kBack, 0, "11", " 11/12"}},
                                                      false},
                                           ReplayCase{"WholeFramesOntoTheLastFrame",
                                                      {{Step::kStep, 2, nullptr, nullptr},
                                                       {Step::kNext, 0, "9", " 9/12"},
                                                       {Step::kStep, 1, nullptr, nullptr},
                                                       {Step::kNext, 0, "9", " 9/12"}},
                                                      true,
                                                      VisualizationData::kDetectionList},
                                           ReplayCase{"WholeFramesPastTheEndAndBack",
                                                      {{Step::kStep, 1, nullptr, nullptr},
                                                       {Step::kNext, 0, "5", " 5/12"},
                                                       {Step::kStep, 1000, nullptr, nullptr},
                                                       {Step::kNext, 0, "9", " 9/12"},
                                                       {Step::kStep, 1, nullptr, nullptr},
                                                       {Step::kBack, 0, "5", " 5/12"},
                                                       {Step::kStep, 4000, nullptr, nullptr},
                                                       {Step::kNext, 0, "9", " 9/12"}},
                                                      true,
                                                      VisualizationData::kDetectionList}),
                         [](const auto& info) { return std::string(info.param.name); });

// Several entries a tick (speed 60: two): the entry shown is the one the counter names (its first
// sample, shown as the frame number), and the last entry is shown, wherever the play started.
TEST_F(PlotWindowTest, PlayingSeveralEntriesATickShowsTheEntriesTheCounterNames) {
    for (int start : {1, 2}) {
        SCOPED_TRACE(start);
        auto source = std::make_shared<ScriptedSource>(Format());
        VisualizationWidget& window = Open(VisualizationWidget::kFile, source);
        ASSERT_TRUE(Shows(window, "1", " 1/12"));
        if (start == 2) {
            window.next();
            ASSERT_TRUE(Shows(window, "2", " 2/12"));
        }
        window.SpeedEdit()->setText("60");
        window.playBtnPressed();
        QString counter = window.CounterLabel().text();
        QStringList seen;
        while (GuiTest::WaitFor([&] {
            window.Refresh();
            return window.CounterLabel().text() != counter || window.IsStopped();
        })) {
            if (window.CounterLabel().text() == counter) {
                break;
            }
            counter = window.CounterLabel().text();
            seen << window.FrameNumberField().text();
            EXPECT_EQ(counter.toStdString(),
                      QString(" %1/12").arg(window.FrameNumberField().text()).toStdString());
        }
        ASSERT_TRUE(Shows(window, "12", " 12/12")) << seen.join(",").toStdString();
        EXPECT_TRUE(window.IsStopped());
    }
}

TEST_F(PlotWindowTest, TwoQueuedBacksEachStepFromTheEntryBefore) {
    auto source = std::make_shared<ScriptedSource>(Format());
    VisualizationWidget& window = Open(VisualizationWidget::kFile, source);
    ASSERT_TRUE(Shows(window, "1", " 1/12"));
    // The step into the second frame waits at the read while two backs queue up behind it.
    source->HoldReads();
    window.StepEdit()->setText("4");
    window.next();
    ASSERT_TRUE(source->WaitForHeldRead(10000));
    window.StepEdit()->setText("1");
    window.back();
    window.back();
    source->ReleaseReads();
    ASSERT_TRUE(Shows(window, "3", " 3/12")) << window.FrameNumberField().text().toStdString();
}

// A reset with steps queued behind it (a quick Reset and Next) is carried out first: the steps
// count from the start, also where the run had ended at an unreadable frame.
TEST_F(PlotWindowTest, StepsQueuedAfterAResetCountFromTheStart) {
    auto source = std::make_shared<ScriptedSource>(Format());
    VisualizationWidget& window = Open(VisualizationWidget::kFile, source);
    ASSERT_TRUE(Shows(window, "1", " 1/12"));
    window.StepEdit()->setText("4");
    window.next();
    ASSERT_TRUE(Shows(window, "5", " 5/12"));
    for (const bool ended : {false, true}) {
        // The step into the next frame waits at the read while a reset and a step queue up.
        source->HoldReads();
        if (ended) {
            source->FailFrames(2, 2);
        }
        window.StepEdit()->setText("4");
        window.next();
        ASSERT_TRUE(source->WaitForHeldRead(10000));
        window.reset();
        window.StepEdit()->setText("5");
        window.next();
        source->ReleaseReads();
        ASSERT_TRUE(Shows(window, "6", " 6/12"))
            << (ended ? "after an unreadable frame: " : "")
            << window.FrameNumberField().text().toStdString()
            << window.CounterLabel().text().toStdString();
        source->FailFrames(0xFFFFFFFF, 0xFFFFFFFF);
    }
}

// Frames of a recording that turn unreadable while its window reads it (the file changed on
// disk): the read that fails, playing or stepping, ends the run as the end does, the window says
// in its own words which entry it could not read, and a step back or a reset reads on from the
// entry shown (the frame number names the entry read, so a reader left astray would show).
// Playing, at any speed, the message names the first entry it cannot read, also where the ticks
// passed over unreadable frames without reading them, and the counter stands there, beside the
// picture of the last entry read; a step back shows that entry. Stepping, the message names the
// entry stepped to, and the window keeps the entry it showed.
struct ReadFailureCase {
    const char* name;
    bool fromOpen;             // the frames fail from the open on, else after the steps `before`
    std::vector<Step> before;  // with every frame readable
    uint32_t firstBad;         // the frames (counted from 0) whose reads then fail
    uint32_t lastBad;
    std::vector<Step> failing;  // steps whose last read fails
    int speed;                  // then play at this many entries/s (0: no play)
    int failedEntry;            // the entry the message names
    const char* counter;        // what the counter shows
    const char* drawn;          // the frame number of the picture shown
    std::vector<Step> after;    // steps that read on
};

void PrintTo(const ReadFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadFailureTest : public PlotWindowTest,
                        public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(ReadFailureTest, EndsTheRunAndSaysWhichEntryFailed) {
    const ReadFailureCase& c = GetParam();
    // 12 entries, 4 per frame: entries 1-4, 5-8 and 9-12 are frames 0, 1 and 2.
    auto source = std::make_shared<ScriptedSource>(Format());
    if (c.fromOpen) {
        source->FailFrames(c.firstBad, c.lastBad);
    }
    VisualizationWidget& window = Open(VisualizationWidget::kFile, source);
    ASSERT_NE(window.ReadFailureLabel(), nullptr);
    QLabel& message = *window.ReadFailureLabel();
    if (!c.fromOpen) {
        ASSERT_TRUE(Shows(window, "1", " 1/12"));
        for (const Step& step : c.before) {
            Apply(window, step);
            if (step.frame != nullptr) {
                ASSERT_TRUE(Shows(window, step.frame, step.counter));
            }
        }
        EXPECT_FALSE(window.ToolShown(&message));
        source->FailFrames(c.firstBad, c.lastBad);
    }
    for (const Step& step : c.failing) {
        Apply(window, step);
    }
    if (c.speed > 0) {
        window.SpeedEdit()->setText(QString::number(c.speed));
        window.playBtnPressed();
    }
    ASSERT_TRUE(GuiTest::WaitFor([&] { return window.ToolShown(&message); }));
    const QString english = QString("Reading the recording failed at entry %1.").arg(c.failedEntry);
    EXPECT_EQ(message.text(), english);
    EXPECT_EQ(message.textFormat(), Qt::PlainText);
    window.Refresh();
    EXPECT_EQ(window.CounterLabel().text().toStdString(), c.counter);
    // The picture is the last entry read, whatever the failed read left.
    EXPECT_EQ(window.FrameNumberField().text(), c.drawn);
    EXPECT_TRUE(window.IsStopped());
    EXPECT_EQ(window.PlayButton().toolTip(), "Stopped");
    EXPECT_FALSE(window.PlayButton().isEnabled());
    EXPECT_FALSE(window.NextButton()->isEnabled());
    EXPECT_TRUE(window.BackButton()->isEnabled());
    EXPECT_TRUE(window.ResetButton()->isEnabled());

    GuiTest::SwitchLanguage(Owner(), "de");
    EXPECT_EQ(message.text(),
              QString("Lesen der Aufnahme bei Eintrag %1 fehlgeschlagen.").arg(c.failedEntry));
    GuiTest::SwitchLanguage(Owner(), "en");
    EXPECT_EQ(message.text(), english);

    for (const Step& step : c.after) {
        Apply(window, step);
        if (step.frame != nullptr) {
            ASSERT_TRUE(Shows(window, step.frame, step.counter))
                << window.FrameNumberField().text().toStdString()
                << window.CounterLabel().text().toStdString();
        }
    }
    if (!c.after.empty()) {
        EXPECT_FALSE(window.ToolShown(&message));
        EXPECT_FALSE(window.IsStopped());
        EXPECT_TRUE(window.PlayButton().isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFailureTest,
    ::testing::Values(
        ReadFailureCase{"PlayingStopsAtTheFirstUnreadableFrame",
                        false,
                        {},
                        2,
                        2,
                        {},
                        25,
                        9,
                        " 9/12",
                        "8",
                        {{Step::kBack, 0, "8", " 8/12"}, {Step::kBack, 0, "7", " 7/12"}}},
        // Three entries a tick: 2, 5, 8, then 11 lies in the unreadable frame.
        ReadFailureCase{"PlayingSeveralEntriesATickStopsBeforeTheFirstUnreadableEntry",
                        false,
                        {},
                        2,
                        2,
                        {},
                        75,
                        9,
                        " 9/12",
                        "8",
                        {{Step::kBack, 0, "8", " 8/12"}, {Step::kBack, 0, "7", " 7/12"}}},
        // Eight entries a tick: 2, then 10 passes over frame 1 without reading it.
        ReadFailureCase{"PlayingPastUnreadFramesNamesTheFirstUnreadableEntry",
                        false,
                        {},
                        1,
                        2,
                        {},
                        200,
                        5,
                        " 5/12",
                        "4",
                        {{Step::kBack, 0, "4", " 4/12"}, {Step::kBack, 0, "3", " 3/12"}}},
        ReadFailureCase{"StepForwardIntoAnUnreadableFrame",
                        false,
                        {},
                        1,
                        1,
                        {{Step::kStep, 4, nullptr, nullptr}, {Step::kNext, 0, nullptr, nullptr}},
                        0,
                        5,
                        " 1/12",
                        "1",
                        {{Step::kReset, 0, "1", " 1/12"},
                         {Step::kStep, 8, nullptr, nullptr},
                         {Step::kNext, 0, "9", " 9/12"}}},
        ReadFailureCase{"StepBackIntoAnUnreadableFrame",
                        false,
                        {{Step::kStep, 8, nullptr, nullptr}, {Step::kNext, 0, "9", " 9/12"}},
                        1,
                        1,
                        {{Step::kStep, 4, nullptr, nullptr}, {Step::kBack, 0, nullptr, nullptr}},
                        0,
                        5,
                        " 9/12",
                        "9",
                        {{Step::kStep, 6, nullptr, nullptr}, {Step::kBack, 0, "3", " 3/12"}}},
        ReadFailureCase{"FirstFrameUnreadable", true, {}, 0, 2, {}, 0, 1, "", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SpeedCase {
    int framesPerSecond;
    int64_t seconds;
    int64_t nanoseconds;
    int32_t framesPerTick;
};

class SpeedTest : public PlotWindowTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedTest, PeriodAndFramesPerTick) {
    auto source = std::make_shared<ScriptedSource>(Format());
    VisualizationWidget& window = Open(VisualizationWidget::kFile, source);
    std::shared_ptr<VisualizationHandler> worker = window.Worker().lock();
    ASSERT_NE(worker, nullptr);
    worker->SetSpeed(100);  // a previous speed leaves nothing behind
    worker->SetSpeed(GetParam().framesPerSecond);
    const VisualizationHandler::Speed speed = worker->GetSpeed();
    EXPECT_EQ(speed.seconds, GetParam().seconds);
    EXPECT_EQ(speed.nanoseconds, GetParam().nanoseconds);
    EXPECT_EQ(speed.framesPerTick, GetParam().framesPerTick);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpeedTest,
    ::testing::Values(SpeedCase{1, 1, 0, 1}, SpeedCase{0, 1, 0, 1}, SpeedCase{10, 0, 100000000, 1},
                      SpeedCase{25, 0, 40000000, 1}, SpeedCase{30, 0, 40000000, 1},
                      SpeedCase{60, 0, 40000000, 2}, SpeedCase{100, 0, 40000000, 4},
                      SpeedCase{1000, 0, 40000000, 40}),
    [](const auto& info) { return "Fps" + std::to_string(info.param.framesPerSecond); });

// The speed and step fields take a whole number of their range as the window's language writes
// it, and nothing else: a text that is none is neither taken as another number nor rewritten
// while it is typed; the field says what it takes, and once editing ends shows the number in
// effect again. Typed key by key, "3.3" is never 33 and "1e3" never 13.
TEST_F(PlotWindowTest, SpeedAndStepFieldsTakeWholeNumbersAsWrittenAndRefuseTheRest) {
    auto source = std::make_shared<ScriptedSource>(Format());
    VisualizationWidget& window = Open(VisualizationWidget::kFile, source);
    std::shared_ptr<VisualizationHandler> worker = window.Worker().lock();
    ASSERT_NE(worker, nullptr);
    const QLocale before;
    for (QLineEdit* field : {window.SpeedEdit(), window.StepEdit()}) {
        // The longest number of its range shows whole.
        EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance("2147483647"));
        for (const char* text : {"0", "-3", "fast", "3.3", "1e3", "0x10", "2147483648"}) {
            SCOPED_TRACE(text);
            // Key by key, over the text selected.
            field->selectAll();
            for (const QChar key : QString::fromLatin1(text)) {
                field->insert(QString(key));
            }
            EXPECT_EQ(field->text(), QString::fromLatin1(text));
            EXPECT_TRUE(field->toolTip().contains(QString::fromLatin1("\"") + text + "\""))
                << field->toolTip().toStdString();
            emit field->editingFinished();
            EXPECT_EQ(field->text(), "1");
        }
    }
    EXPECT_EQ(worker->GetSpeed().seconds, 1);
    window.SpeedEdit()->selectAll();
    for (const char* typed : {"1", "10", "100"}) {
        window.SpeedEdit()->setText(typed);
    }
    EXPECT_EQ(worker->GetSpeed().framesPerTick, 4);
    window.SpeedEdit()->setText("0");
    EXPECT_EQ(window.SpeedEdit()->toolTip().toStdString(),
              "Speed takes a whole number from 1 to 1000000000, written as 1,234 or 5: \"0\" is "
              "not such a value.");
    EXPECT_EQ(worker->GetSpeed().framesPerTick, 4);
    // A thousand, as the English and the German window write it.
    window.StepEdit()->setText("1,000");
    EXPECT_EQ(window.Step(), 1000);
    QLocale::setDefault(QLocale(QStringLiteral("de")));
    window.StepEdit()->setText("2.000");
    EXPECT_EQ(window.Step(), 2000);
    window.StepEdit()->setText("2,5");
    EXPECT_EQ(window.Step(), 2000);
    QLocale::setDefault(before);
}

// A plot window too narrow for its controls in one row gives them more rows: nothing hides
// behind a tool bar's overflow button or past the window's edge, in either language, at any width
// the window can take, alone or restored in the main window's middle area: a recording's replay
// controls (also with the message of a failed read), a live port's, a detection list's map
// adjustment while it collects and while it fits. Detach ends the first row; a wide window keeps
// one row.
struct ToolBarCase {
    const char* name;
    uint32_t mode;
    Format format;
    enum Map { kNoMap, kMap, kCollecting, kAdjusting } map;
    bool readFailed = false;  // the recording's first read fails
};

void PrintTo(const ToolBarCase& c, std::ostream* out) {
    *out << c.name;
}

Format Kind(uint32_t type, uint32_t entries) {
    Format f;
    f.type = type;
    f.entries = entries;
    // As many channels as the channel box can name: its widest entry.
    f.nrChn = VisualizationWidget::kChannelColours;
    f.mult = 1;
    switch (type) {
        case VisualizationData::kRangeProfile:
            f.xCount = 8;
            f.frameBytes = f.nrChn * f.xCount * 8;
            break;
        case VisualizationData::kRangeDoppler:
            f.xCount = 4;
            f.frameBytes = f.nrChn * f.xCount * 4 * 8;
            break;
        case VisualizationData::kDetectionList:
            f.nrChn = 1;
            f.frameBytes = (2 * f.nrChn + 5) * 4 * 4;
            break;
        case VisualizationData::kTargetTracker:
            f.nrChn = 1;
            f.frameBytes = static_cast<uint32_t>(TargetFrames::TrackerLayout().Bytes());
            f.extra = {4, 3, 2};
            break;
        default:
            break;
    }
    return f;
}

// A range-Doppler source: its maps have four rows.
class MapSource : public ScriptedSource {
public:
    using ScriptedSource::ScriptedSource;
    void GetYRange(double& min, double& max, uint32_t& count) override {
        ScriptedSource::GetYRange(min, max, count);
        count = 4;
    }
};

class ToolBarRowsTest : public PlotWindowTest, public ::testing::WithParamInterface<ToolBarCase> {
protected:
    // What of the window's controls cannot be reached: a control its bar hid or cut, a bar
    // past the window's edge (or its holder's), an overflow button.
    static QStringList Unreachable(VisualizationWidget& window, QWidget& shownIn) {
        QStringList out;
        const QRect room(window.mapTo(&shownIn, QPoint()), window.size());
        if (!shownIn.rect().contains(room)) {
            out << QString("window %1 px wide in %2 px").arg(room.width()).arg(shownIn.width());
        }
        for (QToolBar* bar :
             window.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!bar->isVisible()) {
                continue;
            }
            if (!window.rect().contains(bar->geometry())) {
                out << "bar past the edge";
            }
            for (QToolButton* more : bar->findChildren<QToolButton*>("qt_toolbar_ext_button")) {
                if (more->isVisible()) {
                    out << "overflow button";
                }
            }
            for (QAction* action : bar->actions()) {
                QWidget* widget = bar->widgetForAction(action);
                if (widget == nullptr || !action->isVisible()) {
                    continue;
                }
                // A widget the bar has no room for is hidden and moved to its overflow menu.
                const QString name =
                    QString("%1 %2").arg(widget->metaObject()->className(), widget->toolTip());
                if (!widget->isVisible()) {
                    out << name + " hidden";
                } else if (!bar->rect().contains(widget->geometry())) {
                    out << name + " cut";
                }
            }
        }
        return out;
    }

    // Rows of the bars, and checks that detach ends the first one.
    static std::set<int> Rows(VisualizationWidget& window) {
        const auto bars = window.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
        std::set<int> rows;
        for (QToolBar* bar : bars) {
            if (bar->isVisible()) {
                rows.insert(bar->geometry().top());
            }
        }
        EXPECT_TRUE(window.DetachButton().isVisible());
        EXPECT_EQ(*rows.begin(), window.DetachButton().parentWidget()->geometry().top());
        const int detach = window.DetachButton().mapTo(&window, QPoint()).x();
        for (QToolBar* bar : bars) {
            for (QAction* action : bar->actions()) {
                QWidget* widget = bar->widgetForAction(action);
                if (widget != nullptr && widget->isVisible() &&
                    bar->geometry().top() == *rows.begin()) {
                    EXPECT_LE(widget->mapTo(&window, QPoint()).x(), detach)
                        << widget->metaObject()->className() << " "
                        << widget->toolTip().toStdString();
                }
            }
        }
        return rows;
    }

    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
};

TEST_P(ToolBarRowsTest, ControlsTooWideForOneRowTakeMoreRows) {
    const ToolBarCase& c = GetParam();
    // Measured in the font Qt gives the window on an X display without a desktop theme (the
    // offscreen platform's is larger); English again afterwards.
    struct DesktopLook {
        explicit DesktopLook(Gui& gui) : gui(gui) {
            QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
        }
        ~DesktopLook() {
            GuiTest::SwitchLanguage(gui, "en");
            QApplication::setFont(font);
        }
        Gui& gui;
        QFont font = QApplication::font();
    } look(Owner());
    TargetOptions options;
    if (c.map != ToolBarCase::kNoMap) {
        QImage map(400, 300, QImage::Format_RGB32);
        map.fill(Qt::white);
        ASSERT_TRUE(map.save("map.png"));
        options.Map = "map.png";
        options.PosX = 200;
        options.PosY = 300;
        options.mPerPx = 0.1f;
    }
    // The middle area of the main window on a 1280 x 800 screen, where a restored window sits.
    QMdiArea area;
    area.resize(1280, 700);
    area.show();
    for (bool restored : {false, true}) {
        GuiTest::SwitchLanguage(Owner(), "en");
        auto source = c.format.type == VisualizationData::kRangeDoppler
                          ? std::make_shared<MapSource>(c.format)
                          : std::make_shared<ScriptedSource>(c.format);
        if (c.readFailed) {
            source->FailFrames(0, c.format.entries);
        }
        auto* window = new VisualizationWidget(c.mode, Owner().style(), "Plot", &Owner(), nullptr);
        m_windows.push_back(window);
        window->SetTargetOptions(options);
        window->Init(source);
        ASSERT_TRUE(window->IsSetUp());
        QWidget* holder = window;
        if (restored) {
            // As the main window adds it: maximised; then the restore button.
            QMdiSubWindow* sub = area.addSubWindow(window);
            sub->setWindowState(Qt::WindowMaximized);
            sub->show();
            sub->showNormal();
            holder = sub;
        } else {
            window->show();
        }
        if (c.map >= ToolBarCase::kCollecting) {
            ASSERT_TRUE(window->MapValid());
            window->collectFrames();
            window->CollectedLabel().setText(
                VisualizationWidget::tr(" %n Frames collected", nullptr, 12));
        }
        if (c.map == ToolBarCase::kAdjusting) {
            window->collectFrames();
            ASSERT_TRUE(window->IsAdjusting());
        }
        if (c.readFailed) {
            ASSERT_TRUE(
                GuiTest::WaitFor([&] { return window->ToolShown(window->ReadFailureLabel()); }));
        }
        Settle();
        EXPECT_EQ(Unreachable(*window, *holder).join(", ").toStdString(), "")
            << (restored ? "restored" : "opened");
        for (const char* language : {"en", "de"}) {
            // The texts of another language need other widths: they fit at once.
            GuiTest::SwitchLanguage(Owner(), language);
            Settle();
            EXPECT_EQ(Unreachable(*window, *holder).join(", ").toStdString(), "") << language;
            // 1 px: the narrowest the window or its frame can be made.
            for (int width : {1500, 700, 640, 440, 405, 355, 247, 1}) {
                SCOPED_TRACE(std::string(language) + (restored ? " restored " : " alone ") +
                             std::to_string(width) + " px");
                holder->resize(std::max(width, holder->minimumSizeHint().width()), 480);
                Settle();
                EXPECT_EQ(Unreachable(*window, *holder).join(", ").toStdString(), "");
                const std::set<int> rows = Rows(*window);
                if (width == 1500) {
                    EXPECT_EQ(rows.size(), 1u);
                }
                if (width <= 440 && c.mode == VisualizationWidget::kFile) {
                    EXPECT_GT(rows.size(), 1u);
                }
                if (c.mode == VisualizationWidget::kFile) {
                    EXPECT_TRUE(window->StepEdit()->isVisible());
                }
            }
        }
        delete (restored ? holder : static_cast<QWidget*>(window));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ToolBarRowsTest,
    ::testing::Values(
        ToolBarCase{"RawRecording", VisualizationWidget::kFile, Format(), ToolBarCase::kNoMap},
        ToolBarCase{"RawRecordingAfterAFailedRead", VisualizationWidget::kFile, Format(),
                    ToolBarCase::kNoMap, true},
        ToolBarCase{"RawPort", VisualizationWidget::kLive,
                    Kind(VisualizationData::kRawData, 0xFFFFFFFFu), ToolBarCase::kNoMap},
        ToolBarCase{"RangeProfilePort", VisualizationWidget::kLive,
                    Kind(VisualizationData::kRangeProfile, 0xFFFFFFFFu), ToolBarCase::kNoMap},
        ToolBarCase{"RangeDopplerRecording", VisualizationWidget::kFile,
                    Kind(VisualizationData::kRangeDoppler, 12), ToolBarCase::kNoMap},
        ToolBarCase{"DetectionListPortOverAMap", VisualizationWidget::kLive,
                    Kind(VisualizationData::kDetectionList, 0xFFFFFFFFu), ToolBarCase::kMap},
        ToolBarCase{"DetectionListRecordingCollecting", VisualizationWidget::kFile,
                    Kind(VisualizationData::kDetectionList, 12), ToolBarCase::kCollecting},
        ToolBarCase{"DetectionListRecordingAdjusting", VisualizationWidget::kFile,
                    Kind(VisualizationData::kDetectionList, 12), ToolBarCase::kAdjusting},
        ToolBarCase{"TrackerRecordingOverAMap", VisualizationWidget::kFile,
                    Kind(VisualizationData::kTargetTracker, 12), ToolBarCase::kMap}),
    [](const auto& info) { return std::string(info.param.name); });

struct HostileCase {
    const char* name;
    Format format;
    std::vector<VisualizationData::CameraInfo> cameras;
    bool refused;
};

class HostileSourceTest : public PlotWindowTest,
                          public ::testing::WithParamInterface<HostileCase> {};

Format Raw(uint32_t n, uint32_t nrChn, uint32_t mult, uint32_t frameBytes, uint32_t points) {
    Format format;
    format.n = n;
    format.nrChn = nrChn;
    format.mult = mult;
    format.frameBytes = frameBytes;
    format.xMax = n;
    format.xCount = points;
    return format;
}

Format Profile(uint32_t nrChn, uint32_t mult, uint32_t points, uint32_t frameBytes) {
    Format format = Raw(64, nrChn, mult, frameBytes, points);
    format.type = VisualizationData::kRangeProfile;
    return format;
}

VisualizationData::CameraInfo Camera(uint32_t size, uint32_t rows, uint32_t cols, uint32_t channels,
                                     uint32_t type) {
    return {"Front", size, rows, cols, channels, type};
}

TEST_P(HostileSourceTest, RefusedWithOneLogLineAndNothingBuilt) {
    auto source = std::make_shared<ScriptedSource>(GetParam().format);
    for (const auto& camera : GetParam().cameras) {
        source->AddCamera(camera, 4.0);
    }
    for (uint32_t mode : {VisualizationWidget::kLive, VisualizationWidget::kFile}) {
        VisualizationWidget& window = Open(mode, source);
        const bool refused = GetParam().refused;
        EXPECT_EQ(window.PageCount(), refused ? 0 : 2);
        EXPECT_EQ(window.Worker().expired(), refused);
        EXPECT_EQ(window.CameraViews().size(), refused ? 0u : GetParam().cameras.size());
        EXPECT_EQ(window.IsSetUp(), !refused);
    }
    const QStringList failures = LogLines().filter("Visualization failed: ");
    EXPECT_EQ(failures.size(), GetParam().refused ? 2 : 0) << failures.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sources, HostileSourceTest,
    ::testing::Values(
        HostileCase{"Sane", Raw(8, 2, 4, 128, 7), {Camera(48, 4, 4, 3, 16)}, false},
        HostileCase{"MultZero", Raw(8, 2, 0, 128, 7), {}, true},
        HostileCase{"RawChannelsBeyondTheSubFrame", Raw(8, 2, 4, 64, 7), {}, true},
        HostileCase{"RawPointsBeyondN", Raw(8, 2, 4, 128, 9), {}, true},
        HostileCase{"ProfileBeyondTheFrame", Profile(2, 2, 8, 255), {}, true},
        HostileCase{"ProfileFits", Profile(2, 2, 8, 256), {}, false},
        HostileCase{
            "ShortColourCameraFrame", Raw(8, 2, 4, 128, 7), {Camera(47, 4, 4, 3, 16)}, true},
        HostileCase{"Short16BitCameraFrame", Raw(8, 2, 4, 128, 7), {Camera(16, 4, 4, 1, 2)}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlotWindowTest, SourceGoneBeforeInitLeavesAnEmptyWindow) {
    std::weak_ptr<VisualizationData> gone;
    { gone = std::make_shared<ScriptedSource>(Format()); }
    VisualizationWidget& window = Open(VisualizationWidget::kLive, gone.lock());
    EXPECT_EQ(window.PageCount(), 0);
    EXPECT_TRUE(window.Worker().expired());
    window.Refresh();
    EXPECT_TRUE(LogLines().filter("Visualization failed").isEmpty());
}

TEST_F(PlotWindowTest, LiveReportsDuringAPassCoalesceIntoOneShowingTheNewest) {
    Format format;
    format.entries = 0xFFFFFFFF;
    auto source = std::make_shared<ScriptedSource>(format);
    VisualizationWidget& window = Open(VisualizationWidget::kLive, source);
    std::shared_ptr<VisualizationHandler> worker = window.Worker().lock();
    ASSERT_NE(worker, nullptr);
    EXPECT_TRUE(window.IsPlaying());
    source->HoldReads();
    source->Store(1);
    ASSERT_TRUE(source->WaitForHeldRead(10000));
    for (int16_t counter = 2; counter <= 50; ++counter) {
        source->Store(counter);
    }
    source->ReleaseReads();
    ASSERT_TRUE(Shows(window, "50", ""));
    GuiTest::Pass(100);
    const VisualizationHandler::Counters counters = worker->GetCounters();
    EXPECT_EQ(counters.notifies, 50u);
    EXPECT_EQ(counters.passes, 2u);
    EXPECT_EQ(counters.maxPending, 49u);
    // The source going away ends the worker; the window keeps its last page.
    worker.reset();
    source.reset();
    EXPECT_TRUE(GuiTest::WaitFor([&] { return window.Worker().expired(); }));
    window.Refresh();
    EXPECT_EQ(window.FrameNumberField().text(), "50");
    EXPECT_EQ(window.PageCount(), 2);
}

TEST_F(PlotWindowTest, AWindowNobodySeesIsDrawnWhenItShowsAgain) {
    Format format;
    format.entries = 0xFFFFFFFF;
    auto source = std::make_shared<ScriptedSource>(format);
    VisualizationWidget& window = Open(VisualizationWidget::kLive, source);
    source->Store(7);
    ASSERT_TRUE(Shows(window, "7", ""));
    window.hide();
    source->Store(8);
    source->Store(9);
    GuiTest::Pass(100);
    window.Refresh();
    EXPECT_EQ(window.FrameNumberField().text(), "7");
    window.show();
    EXPECT_TRUE(Shows(window, "9", ""));
}

// The worker fills one page while the user zooms, drags and resizes the other: a live window
// at 10 kHz with every replot the user can start (the thread checker's case).
TEST_F(PlotWindowTest, LiveWindowAt10kHzWhileTheUserZoomsAndResizes) {
    Format format;
    format.n = 256;
    format.nrChn = 4;
    format.mult = 1;
    format.entries = 0xFFFFFFFF;
    format.xMax = 256;
    format.xCount = 255;
    auto source = std::make_shared<ScriptedSource>(format);
    VisualizationWidget& window = Open(VisualizationWidget::kLive, source);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        auto next = std::chrono::steady_clock::now();
        for (int16_t counter = 1; !stop; ++counter) {
            source->Store(counter);
            next += std::chrono::microseconds(100);
            std::this_thread::sleep_until(next);
        }
    });
    QElapsedTimer clock;
    clock.start();
    int round = 0;
    while (clock.elapsed() < 400) {
        window.Refresh();
        QCustomPlot* shown = window.ShownPage();
        shown->xAxis->scaleRange(round % 2 ? 1.25 : 0.8, shown->xAxis->range().center());
        shown->yAxis->moveRange(round % 2 ? 5.0 : -5.0);
        shown->replot(QCustomPlot::rpQueuedReplot);
        window.resize(640 + (round % 3) * 20, 480);
        window.ChannelCombo().setCurrentIndex(round % 5);
        QCoreApplication::processEvents();
        ++round;
    }
    stop = true;
    producer.join();
    window.Refresh();
    EXPECT_FALSE(window.FrameNumberField().text().isEmpty());
    EXPECT_GT(window.Worker().lock()->GetCounters().shown, 0u);
}

TEST_F(PlotWindowTest, ADetachedWindowClosedByTheUserLeavesTheMainWindow) {
    auto source = std::make_shared<ScriptedSource>(Format());
    auto* window = new VisualizationWidget(VisualizationWidget::kFile, Owner().style(), "Plot",
                                           &Owner(), &Owner());
    window->Init(source);
    Owner().show();
    Owner().findChild<QMdiArea*>()->addSubWindow(window)->show();
    ASSERT_EQ(Owner().VisualizationWindows().size(), 1);
    window->detach();
    ASSERT_FALSE(window->IsAttached());
    QDockWidget* dock = qobject_cast<QDockWidget*>(window->parentWidget());
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(Owner().VisualizationWindows().size(), 1);
    QPointer<VisualizationWidget> gone = window;
    dock->close();
    EXPECT_TRUE(GuiTest::WaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return gone.isNull();
    }));
    Owner().UpdateView();
    EXPECT_TRUE(Owner().VisualizationWindows().isEmpty());
}

// A plot window moved out of the main window opens over the middle area it leaves (not at the
// screen's corner over the menu bar): at least 640 x 480, on the screen, and over all of the
// middle area the screen shows, beside the panels and without them.
TEST_F(PlotWindowTest, ADetachedWindowOpensOverTheMiddleArea) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QMdiArea& area = *Owner().findChild<QMdiArea*>();
    const QList<QDockWidget*> panels =
        Owner().findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (const bool withPanels : {true, false}) {
        SCOPED_TRACE(withPanels ? "with the panels" : "without panels");
        for (QDockWidget* panel : panels) {
            panel->setVisible(withPanels);
        }
        Owner().setGeometry(QRect(screen.topLeft() + QPoint(60, 40), QSize(700, 500)));
        Owner().show();
        auto source = std::make_shared<ScriptedSource>(Format());
        auto* window = new VisualizationWidget(VisualizationWidget::kFile, Owner().style(), "Plot",
                                               &Owner(), &Owner());
        window->Init(source);
        area.addSubWindow(window)->showMaximized();
        QCoreApplication::processEvents();
        const QRect middle(area.mapToGlobal(QPoint(0, 0)), area.size());
        window->detach();
        auto* dock = qobject_cast<QDockWidget*>(window->parentWidget());
        ASSERT_NE(dock, nullptr);
        ASSERT_TRUE(dock->isFloating());
        QCoreApplication::processEvents();
        const QRect placed = dock->frameGeometry();
        SCOPED_TRACE(QString("placed at %1,%2 %3 x %4 over %5,%6 %7 x %8")
                         .arg(placed.x())
                         .arg(placed.y())
                         .arg(placed.width())
                         .arg(placed.height())
                         .arg(middle.x())
                         .arg(middle.y())
                         .arg(middle.width())
                         .arg(middle.height())
                         .toStdString());
        EXPECT_TRUE(screen.contains(placed));
        EXPECT_GE(placed.width(), 640);
        EXPECT_GE(placed.height(), 480);
        EXPECT_TRUE(placed.contains(middle & screen));
        delete dock;  // with the window
    }
}

// Where a floating dock opens over a place: its corner, its size on the screen (at least the
// least size), moved back onto the screen's free area.
TEST(FloatingDockGeometryTest, OverThePlaceAtLeastItsLeastSizeOnTheScreen) {
    const QRect screen(0, 20, 1280, 780);
    const QSize least(640, 480);
    const struct {
        const char* name;
        QRect over;
        QRect placed;
    } cases[] = {
        {"large place", QRect(250, 90, 800, 600), QRect(250, 90, 800, 600)},
        {"small place", QRect(250, 90, 300, 200), QRect(250, 90, 640, 480)},
        {"near the right edge", QRect(900, 90, 300, 200), QRect(640, 90, 640, 480)},
        {"near the bottom", QRect(250, 700, 300, 200), QRect(250, 320, 640, 480)},
        {"running off the bottom", QRect(300, 150, 400, 800), QRect(300, 150, 640, 650)},
        {"running off the bottom close to it", QRect(300, 500, 700, 800),
         QRect(300, 320, 700, 480)},
        {"left of and above the screen", QRect(-100, 0, 700, 500), QRect(0, 20, 700, 500)},
        {"larger than the screen", QRect(-50, -50, 2000, 1000), QRect(0, 20, 1280, 780)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Gui::FloatingDockGeometry(c.over, least, screen), c.placed) << c.name;
    }
    // A screen smaller than the least size: the least size, at the screen's corner.
    EXPECT_EQ(Gui::FloatingDockGeometry(QRect(10, 10, 100, 100), least, QRect(0, 0, 600, 400)),
              QRect(0, 0, 640, 480));
}

QImage Shown(VisualizationWidget& window, int camera) {
    return window.CameraViews().at(static_cast<size_t>(camera))->Image().toImage();
}

TEST_F(PlotWindowTest, CameraFramesBecomeImagesAtTheRefresh) {
    auto source = std::make_shared<ScriptedSource>(Raw(8, 1, 4, 64, 7));
    source->AddCamera(Camera(6, 1, 2, 3, 16), 4.0);  // colour, blue-green-red
    source->AddCamera(Camera(8, 2, 2, 1, 2), 4.0);   // 16-bit gray
    source->AddCamera(Camera(4, 2, 2, 1, 0), 0.0);   // 8-bit gray; its ratio gives no frame
    VisualizationWidget& window = Open(VisualizationWidget::kFile, source);
    ASSERT_EQ(window.CameraViews().size(), 3u);
    ASSERT_NE(window.CameraDetachButton(), nullptr);
    // The worker has shown the first entry with its camera frames and waits.
    ASSERT_TRUE(Shows(window, "1", " 1/12"));

    uint8_t colour[6] = {10, 20, 30, 40, 50, 60};
    window.UpdateCamera(0, colour, 6);
    const uint16_t samples[4] = {100, 300, 300, 100};
    uint8_t gray16[8];
    std::memcpy(gray16, samples, sizeof(gray16));
    window.UpdateCamera(1, gray16, 8);
    window.Refresh();
    const QImage bgr = Shown(window, 0);
    EXPECT_EQ(bgr.pixel(0, 0), qRgb(30, 20, 10));
    EXPECT_EQ(bgr.pixel(1, 0), qRgb(60, 50, 40));
    const QImage scaled = Shown(window, 1);
    EXPECT_EQ(qGray(scaled.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(scaled.pixel(1, 0)), 255);
    const uint16_t flat[4] = {7, 7, 7, 7};
    std::memcpy(gray16, flat, sizeof(gray16));
    window.UpdateCamera(1, gray16, 8);
    window.UpdateCamera(1, gray16, 7);  // a frame of the wrong size is ignored
    window.UpdateCamera(3, gray16, 8);  // as is one of a camera the window does not have
    window.Refresh();
    EXPECT_EQ(qGray(Shown(window, 1).pixel(1, 0)), 0);
    // The camera without a usable ratio never gets a frame.
    EXPECT_FALSE(window.CameraViews()[2]->HasImage());

    window.detachCam();
    ASSERT_NE(window.CameraDock(), nullptr);
    EXPECT_EQ(window.CameraDetachButton()->toolTip(), "Attach");
    // The floating views' title follows the language.
    EXPECT_EQ(window.CameraDock()->windowTitle(), "Camera View of Plot");
    GuiTest::SwitchLanguage(Owner(), "de");
    EXPECT_EQ(window.CameraDock()->windowTitle(), "Kameraansicht von Plot");
    GuiTest::SwitchLanguage(Owner(), "en");
    EXPECT_EQ(window.CameraDock()->windowTitle(), "Camera View of Plot");
    window.detachCam();
    EXPECT_EQ(window.CameraDock(), nullptr);
    EXPECT_EQ(window.CameraDetachButton()->toolTip(), "Detach");
    // Closing a window whose cameras are detached takes their dock out of the main window.
    window.detachCam();
    EXPECT_NE(Owner().findChild<QDockWidget*>("CameraViewDock"), nullptr);
    delete &window;
    EXPECT_EQ(Owner().findChild<QDockWidget*>("CameraViewDock"), nullptr);
}

TEST_F(PlotWindowTest, ClosingAWindowPlayingAtOneFramePerSecondDoesNotWaitOutThePeriod) {
    auto source = std::make_shared<ScriptedSource>(Format());
    VisualizationWidget& window = Open(VisualizationWidget::kFile, source);
    ASSERT_TRUE(Shows(window, "1", " 1/12"));
    window.playBtnPressed();
    ASSERT_TRUE(window.IsPlaying());
    // Right after an entry is shown the worker sleeps its whole period of one second.
    ASSERT_TRUE(Shows(window, "2", " 2/12"));
    QElapsedTimer clock;
    clock.start();
    delete m_windows.back().data();
    EXPECT_LT(clock.elapsed(), 500);
}

}  // namespace
