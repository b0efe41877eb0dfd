// The buffer state panel: pages from the refresh's records on a window with a fake core, then a
// client on the real core whose data port nobody reads, and ports opened and closed again.
#include "CoreScene.h"
#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "gui/Gui.h"
#include "sim/BoardSim.h"
#include "support/FakeBase.h"
#include "support/WireBytes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>

namespace {

using TestHost::Words;

// Only the id, name and size vary between buffers. Every page gets the format 256 x 4 x 32 with
// 96, which the tests expect as the row "256 x 4 x 32 [96]".
BufferInfo Info(uint64_t id, const std::string& name, uint32_t bufferSize) {
    BufferInfo info;
    info.id = id;
    info.name = name;
    info.bufferSize = bufferSize;
    info.n = 256;
    info.nrChn = 4;
    info.mult = 32;
    info.usbNrTx = 96;
    return info;
}

// Both numbers are signed, and the steps below expect some of their values to mean "no news". An
// available of -1 leaves Data-Available and the bar as they were, and an activity of -2 leaves
// Activity as it was. An activity of 0 reads "Active (unlimited)", -1 reads "Idle", and a positive
// count n reads "Active (n packets)".
BufferStatus Status(uint64_t id, int32_t available, int32_t activity,
                    const std::string& frameError = "") {
    BufferStatus status;
    status.id = id;
    status.available = available;
    status.activity = activity;
    status.frameError = frameError;
    return status;
}

// The form's rows as "label|field" texts.
QStringList Rows(const BufferStatePage& page) {
    // A spanning row gives "|" and its text, and any other row gives "label|field". A cell that is
    // absent or is no QLabel counts as empty text, so the blank spacer row reads "|".
    QStringList rows;
    const QFormLayout& form = page.form;
    for (int row = 0; row < form.rowCount(); ++row) {
        auto text = [&](QFormLayout::ItemRole role) {
            QLayoutItem* item = form.itemAt(row, role);
            auto* label = item != nullptr ? qobject_cast<QLabel*>(item->widget()) : nullptr;
            return label != nullptr ? label->text() : QString();
        };
        // The spanning role is checked first because such a row has no label or field item to
        // read.
        rows << (form.itemAt(row, QFormLayout::SpanningRole) != nullptr
                     ? "|" + text(QFormLayout::SpanningRole)
                     : text(QFormLayout::LabelRole) + "|" + text(QFormLayout::FieldRole));
    }
    return rows;
}

// The window is built on the first Window() call, with a factory that hands the core the shared
// fake. A test can therefore set up m_fake before the Gui exists.
class BufferStatePanelTest : public ::testing::Test {
protected:
    Gui& Window() {
        if (!m_window) {
            m_window = std::make_unique<Gui>([this](KorvantePublic::Notifier*) { return m_fake; });
        }
        return *m_window;
    }
    BufferStateDockWidget& Panel() { return Window().BufferStatePanel(); }
    // UpdateView runs first so that lines still queued for the log reach the log view. Empty lines
    // from the split are dropped, so an empty log gives an empty list.
    QStringList ErrorLines() {
        Window().UpdateView();
        QStringList lines = Window().LogPanel().View().toPlainText().split('\n');
        lines.removeAll(QString());
        return lines;
    }

    std::shared_ptr<FakeBase> m_fake = std::make_shared<FakeBase>();
    std::unique_ptr<Gui> m_window;
};

TEST_F(BufferStatePanelTest, PageShowsFormatSizeAvailabilityAndActivity) {
    Window().show();
    Panel().AddBuffers({Info(7, "Data-Port 6000", 256)});
    EXPECT_FALSE(Panel().isHidden());
    ASSERT_EQ(Panel().Tabs().count(), 1);
    EXPECT_EQ(Panel().Tabs().tabText(0), "Data-Port 6000");
    const BufferStatePage* page = Panel().Page(7);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Rows(*page), QStringList({"N x NrChn x Mult:|256 x 4 x 32 [96]", "Buffer-Size:|256",
                                        "|", "Data-Available:|no", "Activity:|Idle"}));
    EXPECT_EQ(page->fillBar.maximum(), 256);
    EXPECT_LT(page->fillBar.value(), 0);  // no value yet: an empty bar

    // The bar is compared as -1 whenever it is negative, because an empty bar is only known to
    // hold some negative value.
    struct Step {
        BufferStatus status;
        const char* available;
        const char* activity;
        int bar;
    };
    // Trace: (-1, 5) changes only the activity. (3, -2) sets "yes" and a bar of 3 but keeps
    // "Active (5 packets)". (-1, 0) keeps "yes" and 3. (0, -1) gives "no", "Idle" and 0. Id 8 has
    // no page, so it changes nothing.
    const Step steps[] = {
        {Status(7, -1, 5), "no", "Active (5 packets)", -1},
        {Status(7, 3, -2), "yes", "Active (5 packets)", 3},
        {Status(7, -1, 0), "yes", "Active (unlimited)", 3},
        {Status(7, 0, -1), "no", "Idle", 0},
        {Status(8, 9, 9), "no", "Idle", 0},  // a buffer without a page
    };
    for (const Step& step : steps) {
        Panel().UpdateBuffers({step.status});
        EXPECT_EQ(page->dataAvailableValue.text(), step.available);
        EXPECT_EQ(page->activityValue.text(), step.activity);
        EXPECT_EQ(page->fillBar.value() < 0 ? -1 : page->fillBar.value(), step.bar);
    }
    // No value reached the size of 256, so no warning row was added, and the report for id 8 added
    // none either.
    EXPECT_EQ(Rows(*page).size(), 5);

    // A later registration under the same id replaces the page.
    Panel().AddBuffers({Info(7, "Data-Port 6010", 64)});
    EXPECT_EQ(Panel().Tabs().count(), 1);
    EXPECT_EQ(Panel().Tabs().tabText(0), "Data-Port 6010");
    EXPECT_EQ(Panel().Page(7)->activityValue.text(), "Idle");
}

TEST_F(BufferStatePanelTest, FullBufferAndFrameErrorAddTheirRedRowsOnce) {
    Panel().AddBuffers({Info(1, "Data-Port 6000", 256), Info(2, "Empty", 0)});
    const BufferStatePage& page = *Panel().Page(1);
    // Two of the three reports in one update fill all 256 frames, yet the full-buffer row appears
    // once.
    Panel().UpdateBuffers({Status(1, 256, -2), Status(1, 255, -2), Status(1, 256, -2)});
    // Two different frame errors give a single row, and the empty frame error in the next update
    // does not take that row away. Activity stays "Idle" because every report here carries -2.
    Panel().UpdateBuffers({Status(1, -1, -2, "3 [7]"), Status(1, -1, -2, "9 [11]")});
    Panel().UpdateBuffers({Status(1, -1, -2, "")});
    EXPECT_EQ(Rows(page), QStringList({"N x NrChn x Mult:|256 x 4 x 32 [96]", "Buffer-Size:|256",
                                       "|", "Data-Available:|yes", "Activity:|Idle",
                                       "Warning|Buffer is full. Frame Loss is possible.",
                                       "|Frame Error(s) detected!"}));
    EXPECT_EQ(page.warningText.styleSheet(), "QLabel{ color: red; }");
    EXPECT_EQ(page.warningTitle.styleSheet(), "QLabel{ color: red; }");
    EXPECT_EQ(page.frameError.styleSheet(), "QLabel{ color: red; }");
    // A buffer of size 0 is full as soon as it reports 0 frames.
    Panel().UpdateBuffers({Status(2, 0, -2)});
    EXPECT_TRUE(Panel().Page(2)->warningShown);
    // One log line per buffer, although buffer 1 reported full twice.
    EXPECT_EQ(ErrorLines(),
              QStringList({"    Warning! Buffer is full. Frame Loss is possible. (Data-Port 6000)",
                           "    Warning! Buffer is full. Frame Loss is possible. (Empty)"}));
}

TEST_F(BufferStatePanelTest, ClosedTabKeepsItsPageAndARemovedBufferIsFreed) {
    Window().show();
    Panel().AddBuffers({Info(1, "Data-Port 6000", 8), Info(2, "Data-Port 6010", 8)});
    // Eight available frames equal the size of 8, so page 1 gets its warning row before its tab is
    // closed.
    Panel().UpdateBuffers({Status(1, 8, 4)});
    // Showing an open tab brings it to the front, without a second tab.
    Panel().ShowBuffer(1);
    EXPECT_EQ(Panel().Tabs().count(), 2);
    EXPECT_EQ(Panel().Tabs().currentIndex(), 0);
    // Closing index 0 twice closes both tabs, and with no tab left the panel hides.
    Panel().close(0);
    Panel().close(0);
    EXPECT_TRUE(Panel().isHidden());
    // Reopening through the window shows the kept page with the warning and activity it had before
    // it was closed.
    Window().ShowBufferState(1);
    EXPECT_FALSE(Panel().isHidden());
    ASSERT_EQ(Panel().Tabs().count(), 1);
    EXPECT_EQ(Rows(*Panel().Page(1)).last(), "Warning|Buffer is full. Frame Loss is possible.");
    EXPECT_EQ(Panel().Page(1)->activityValue.text(), "Active (4 packets)");

    // The unknown id 99 is ignored. Page 2 stays, but its tab was closed, so the panel stays
    // hidden.
    Panel().RemoveBuffers({1, 99});
    EXPECT_EQ(Panel().Page(1), nullptr);
    EXPECT_EQ(Panel().PageCount(), 1u);
    EXPECT_TRUE(Panel().isHidden());
    // A removed id has no page to show, so no tab opens.
    Panel().ShowBuffer(1);
    EXPECT_EQ(Panel().Tabs().count(), 0);
    Panel().ShowBuffer(2);
    EXPECT_EQ(Panel().Tabs().tabText(0), "Data-Port 6010");
}

TEST_F(BufferStatePanelTest, LanguageChangeTranslatesThePage) {
    Gui& gui = Window();
    Panel().AddBuffers({Info(1, "Data-Port 6000", 8)});
    Panel().UpdateBuffers({Status(1, 8, 3)});
    GuiTest::SwitchLanguage(gui, "de");
    const BufferStatePage& page = *Panel().Page(1);
    EXPECT_EQ(Rows(page), QStringList({"N x NrChn x Mult:|256 x 4 x 32 [96]", "Puffergröße:|8", "|",
                                       "Daten verfügbar:|ja", "Aktivität:|Aktiv (3 Pakete)",
                                       "Warnung:|Puffer ist voll. Frame-Verlust möglich."}));
    GuiTest::SwitchLanguage(gui, "en");
    EXPECT_EQ(Rows(page).last(), "Warning:|Buffer is full. Frame Loss is possible.");
}

// A buffer's first state may come before the buffer itself: its acquisition starts before it is
// announced. Each order of the reports, within one refresh or across two, shows the state.
struct OrderCase {
    const char* name;
    // The reports in their order; "|" is a refresh of the window in between.
    const char* reports;
    const char* activity;  // what the page shows at the end
};

// Lets gtest print a case by its name.
void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.name;
}

class ReportOrderTest : public BufferStatePanelTest,
                        public ::testing::WithParamInterface<OrderCase> {};

// Each word in reports is one notifier call on buffer 5, and "|" refreshes the window between
// calls.
TEST_P(ReportOrderTest, ThePageShowsTheBuffersStateWhateverTheOrder) {
    GuiNotifier& notifier = Window().Notifier();
    for (const QString& report : QString(GetParam().reports).split(' ')) {
        if (report == "add") {
            notifier.AddBuffer(5, "Create File: rec", 256, 4, 32, 256, 96);
        } else if (report == "unlimited") {
            notifier.SetBufferActivity(5, 0);
        } else if (report == "packets") {
            notifier.SetBufferActivity(5, 40);
        } else if (report == "idle") {
            // The "idle" case expects this all-ones activity to read as "Idle".
            notifier.SetBufferActivity(5, 0xFFFFFFFFu);
        } else if (report == "remove") {
            notifier.RemoveBuffer(5);
        } else if (report == "|") {
            Window().UpdateView();
        }
    }
    // The last refresh delivers whatever came after the final "|".
    Window().UpdateView();
    const BufferStatePage* page = Panel().Page(5);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->activityValue.text(), GetParam().activity);
}

// The name lambda makes each case's name the test's suffix, so every name must be a distinct
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Orders, ReportOrderTest,
    ::testing::Values(OrderCase{"AnnouncedThenStarted", "add unlimited", "Active (unlimited)"},
                      OrderCase{"StartedThenAnnounced", "unlimited add", "Active (unlimited)"},
                      OrderCase{"AnnouncedThenStartedAcrossRefreshes", "add | packets",
                                "Active (40 packets)"},
                      OrderCase{"StartedThenAnnouncedAcrossRefreshes", "packets | add",
                                "Active (40 packets)"},
                      OrderCase{"StartedThenIdleBeforeAnnounced", "unlimited | idle | add",
                                "Idle"},
                      // The state of a buffer that went belongs to none that comes later.
                      OrderCase{"StateOfARemovedBufferIsForgotten", "packets | remove | add",
                                "Idle"},
                      OrderCase{"ReplacedBufferShowsItsOwnState",
                                "add unlimited | remove packets add", "Active (40 packets)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The real core: a client opens a data port and never reads it.
class BufferStateCoreTest : public GuiTest::CoreScene {
protected:
    // Device 0, buffer of 8 frames, Mult 4, the packet count; the port number.
    uint32_t OpenPort(uint32_t packets) {
        // EXPECT is used rather than ASSERT because a gtest ASSERT cannot return from a function
        // with a value. A failed reply still returns its port field.
        const TestHost::PortReply reply = TestHost::ParsePortReply(
            m_client.Command(PortCommand::kOpenDataPort, Words({0, 8, 4, packets})));
        EXPECT_TRUE(reply.ok) << reply.error;
        return reply.port;
    }
};

TEST_F(BufferStateCoreTest, UnreadPortFillsItsBufferAndTheLogSaysSoOnce) {
    BoardSim::Settings settings;
    // The dropFrame setting gives the frame error that the wait below needs.
    settings.dropFrame = 2;
    BoardSim board(settings);
    ASSERT_TRUE(board.Start());
    Build();
    ASSERT_NO_FATAL_FAILURE(StartServerAndConnect());
    ASSERT_NO_FATAL_FAILURE(OpenBoard(board));
    const std::string name = "Dataport: " + std::to_string(OpenPort(100));
    const BufferStatePage* page = nullptr;
    // Nobody reads the port, so its 8-frame buffer fills. The wait ends once both red rows are
    // shown.
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        page = m_window->BufferStatePanel().FindPage(name);
        return page != nullptr && page->warningShown && page->frameErrorShown;
    })) << (page != nullptr ? Rows(*page).join(';').toStdString() : "no page");
    // The 4 is the Mult that OpenPort sends. The leading counts come from the simulated board.
    EXPECT_TRUE(page->formatValue.text().startsWith("64 x 2 x 4 ["))
        << Rows(*page).join(';').toStdString();
    EXPECT_EQ(page->sizeValue.text(), "8");
    EXPECT_EQ(page->activityValue.text(), "Active (100 packets)");
    EXPECT_EQ(page->dataAvailableValue.text(), "yes");
    EXPECT_FALSE(m_window->BufferStatePanel().isHidden());
    // A predicate that never holds waits the full 200 ms, so any later refresh that would log the
    // line again gets its chance before the count.
    GuiTest::WaitFor([] { return false; }, 200);
    EXPECT_EQ(LogText().count("Warning! Buffer is full. Frame Loss is possible. (" +
                              QString::fromStdString(name) + ")"),
              1);
}

// The window words the full-buffer line itself: after a switch of language the line reads in
// the new one, still red, and the core's lines around it stay as they came.
TEST_F(BufferStateCoreTest, TheFullBufferLineFollowsTheLanguage) {
    BoardSim board;
    ASSERT_TRUE(board.Start());
    Gui& gui = Build();
    // The language switches before the connection, so the full-buffer line is first written in
    // German.
    GuiTest::SwitchLanguage(gui, "de");
    ASSERT_NO_FATAL_FAILURE(StartServerAndConnect());
    ASSERT_NO_FATAL_FAILURE(OpenBoard(board));
    const QString name = "Dataport: " + QString::number(OpenPort(100));
    const QString german =
        QString::fromUtf8("    Warnung! Puffer ist voll. Frame-Verlust möglich. (") + name + ")";
    ASSERT_TRUE(GuiTest::WaitFor([&] { return LogText().contains(german); }))
        << LogText().toStdString();
    const QStringList before = LogText().split('\n');

    GuiTest::SwitchLanguage(gui, "en");
    const QString english = "    Warning! Buffer is full. Frame Loss is possible. (" + name + ")";
    QStringList after = LogText().split('\n');
    ASSERT_EQ(after.count(english), 1) << LogText().toStdString();
    // Putting the German line back into the new log must reproduce the earlier lines unchanged.
    // Lines logged after the switch lie beyond before.size() and are cut off.
    EXPECT_EQ(after.replaceInStrings(english, german).mid(0, before.size()), before);
    // The block number of the English line is looked up so that its first fragment's colour can be
    // read.
    const QTextBlock line =
        gui.LogPanel().View().document()->findBlockByNumber(LogText().split('\n').indexOf(english));
    EXPECT_EQ(line.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
}

TEST_F(BufferStateCoreTest, PortsOpenedAndClosedLeaveOnlyTheOpenPages) {
    BoardSim board;
    ASSERT_TRUE(board.Start());
    Build();
    ASSERT_NO_FATAL_FAILURE(StartServerAndConnect());
    ASSERT_NO_FATAL_FAILURE(OpenBoard(board));
    BufferStateDockWidget& panel = m_window->BufferStatePanel();
    // Five open-and-close rounds must each end with no page, so no page outlives its port.
    for (int i = 0; i < 5; ++i) {
        OpenPort(0);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return panel.PageCount() == 1; }));
        ASSERT_EQ(m_client.Command(PortCommand::kCloseDataPort, Words({0})), TestHost::OkReply());
        ASSERT_TRUE(GuiTest::WaitFor([&] { return panel.PageCount() == 0; }));
    }
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(panel.Tabs().count(), 0);
}

}  // namespace
