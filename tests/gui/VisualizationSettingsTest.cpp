// The main window's visualisation settings file "KorvanteVisualization.conf": read by position
// at start, rewritten whole on every change, and the current TargetOptions file it names. The
// window runs on the fake core facade in a fresh working folder.
#include "gui/Gui.h"
#include "gui/dialogs/VisualizationDialog.h"
#include "gui/visualization/TargetOptionsFile.h"
#include "support/FakeBase.h"
#include "support/WaitingPipe.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Reads the file in binary mode, so carriage returns and a missing final line end come back
// exactly as written. A file that cannot be opened gives an empty string.
std::string ReadSettingsText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Holds one flag per settings line after Config-File, in file order. `Flags{}` starts with all six
// false.
struct Flags {
    bool autoStart, video, rangeProfile, rangeDoppler, detectionList, targetTracker;
    bool operator==(const Flags& o) const {
        return autoStart == o.autoStart && video == o.video && rangeProfile == o.rangeProfile &&
               rangeDoppler == o.rangeDoppler && detectionList == o.detectionList &&
               targetTracker == o.targetTracker;
    }
};

// Prints the six flags as 0/1 digits in field order, so a failed comparison shows, for example,
// 110101 for the AllSevenLines case.
std::ostream& operator<<(std::ostream& out, const Flags& f) {
    return out << f.autoStart << f.video << f.rangeProfile << f.rangeDoppler << f.detectionList
               << f.targetTracker;
}

class VisualizationSettingsTest : public ::testing::Test {
protected:
    // Builds the window lazily on first use, so a test can write its files before the window reads
    // them. The factory hands the window the shared fake whatever notifier it is given.
    Gui& Window() {
        if (!m_window) {
            m_window = std::make_unique<Gui>([this](KorvantePublic::Notifier*) { return m_fake; });
        }
        return *m_window;
    }
    // Destroys the window, so the next Window() call builds a new one that reads the files again.
    void Restart() { m_window.reset(); }

    // GetVisLevels fills five of the flags. Video comes from the notifier separately, and the
    // video panel must report the same value.
    Flags Read() {
        Flags f{};
        Window().Notifier().GetVisLevels(&f.autoStart, &f.rangeProfile, &f.rangeDoppler,
                                         &f.detectionList, &f.targetTracker);
        f.video = Window().Notifier().GetVisualizeVideo();
        EXPECT_EQ(Window().VideoPanel().GetVisVideo(), f.video);
        return f;
    }

    // Shared, so the same fake serves every window that Restart rebuilds within one test.
    std::shared_ptr<FakeBase> m_fake = std::make_shared<FakeBase>();
    std::unique_ptr<Gui> m_window;
};

struct SettingsCase {
    const char* name;
    const char* file;
    Flags flags;
    const char* optionsFile;
};

class VisualizationSettingsReadTest : public VisualizationSettingsTest,
                                      public ::testing::WithParamInterface<SettingsCase> {};

// The file is written before Read() first calls Window(), so the window reads it while starting.
TEST_P(VisualizationSettingsReadTest, StartReadsTheFileByPosition) {
    std::ofstream("KorvanteVisualization.conf", std::ios::binary) << GetParam().file;
    EXPECT_EQ(Read(), GetParam().flags);
    EXPECT_EQ(Window().CurrentTargetOptionsPath(), GetParam().optionsFile);
}

// Values are read by line position, not by key: in LinesAreTakenByPosition the second line sets
// autoStart although it says Range-Profile. Missing lines stay off. "Auto-Start:yes" without a
// blank does not count as yes. CR LF endings spoil neither a yes nor the path.
const SettingsCase kSettingsCases[] = {
    {"AllSevenLines",
     "Config-File: sets/a.targetconf\nAuto-Start: yes\nVisualize-Video: yes\n"
     "Range-Profile: no\nRange-Doppler: yes\nDetection-List: no\nTarget-Tracker: yes\n",
     {true, true, false, true, false, true},
     "sets/a.targetconf"},
    {"FourLinesLeaveTheRestOff",
     "Config-File: b.conf\nAuto-Start: yes\nVisualize-Video: no\nRange-Profile: yes\n",
     {true, false, true, false, false, false},
     "b.conf"},
    {"NoBlankAfterTheColonIsNotYes",
     "Config-File: c.conf\nAuto-Start:yes\n",
     {false, false, false, false, false, false},
     "c.conf"},
    {"LinesAreTakenByPosition",
     "Config-File: d.conf\nRange-Profile: yes\n",
     {true, false, false, false, false, false},
     "d.conf"},
    {"CrLfLines",
     "Config-File: e.conf\r\nAuto-Start: yes\r\nVisualize-Video: yes\r\nRange-Profile: yes\r\n"
     "Range-Doppler: yes\r\nDetection-List: yes\r\nTarget-Tracker: yes\r\n",
     {true, true, true, true, true, true},
     "e.conf"},
};

// The last argument names each instance after its case, such as
// Cases/VisualizationSettingsReadTest.StartReadsTheFileByPosition/CrLfLines.
INSTANTIATE_TEST_SUITE_P(Cases, VisualizationSettingsReadTest, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With no settings file, the current options are a default TargetOptions, whose Path is
// "TargetOptions.conf".
TEST_F(VisualizationSettingsTest, WithoutTheFileEverythingStaysOffAndNoFileIsCurrent) {
    EXPECT_EQ(Read(), (Flags{false, false, false, false, false, false}));
    EXPECT_EQ(Window().CurrentTargetOptionsPath(), "");
    TargetOptions defaults;
    EXPECT_EQ(Window().CurrentTargetOptions().mPerPx, defaults.mPerPx);
    EXPECT_EQ(Window().CurrentTargetOptions().Path, "TargetOptions.conf");
}

// Only regular files are read: a settings file, or the options file it names, that is a pipe
// (or a device such as /dev/zero) is passed over and the window starts with the defaults.
TEST_F(VisualizationSettingsTest, FilesThatAreNoRegularFilesAreNotRead) {
    // In the first case the settings file itself is the pipe, so nothing is written and no path is
    // expected. In the second case the settings name the pipe as the options file, so the path is
    // kept but the options stay at their defaults.
    const struct {
        const char* pipe;
        const char* settings;  // written unless the settings file is the pipe
        const char* optionsFile;
    } cases[] = {
        {"KorvanteVisualization.conf", nullptr, ""},
        {"options.targetconf", "Config-File: options.targetconf\nAuto-Start: yes\n",
         "options.targetconf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pipe);
        WaitingPipe pipe(c.pipe);
        ASSERT_TRUE(pipe.IsMade());
        if (c.settings != nullptr) {
            std::ofstream("KorvanteVisualization.conf", std::ios::binary) << c.settings;
        }
        // Building the window is enough, because the files are read while it starts.
        Window();
        // WasWaitedOn must stay false, which the test takes as the window never having opened the
        // pipe.
        EXPECT_FALSE(pipe.WasWaitedOn()) << "the window opened the pipe " << c.pipe;
        EXPECT_EQ(Window().CurrentTargetOptionsPath(), c.optionsFile);
        EXPECT_EQ(Window().CurrentTargetOptions().mPerPx, TargetOptions().mPerPx);
        // Each case needs a freshly built window, so the next one reads its own files.
        Restart();
    }
    // With /dev/zero as the options file, the path and Auto-Start are still taken from the
    // settings file, but the options keep their defaults.
    std::ofstream("KorvanteVisualization.conf", std::ios::binary)
        << "Config-File: /dev/zero\nAuto-Start: yes\n";
    EXPECT_EQ(Window().CurrentTargetOptionsPath(), "/dev/zero");
    EXPECT_EQ(Window().CurrentTargetOptions().mPerPx, TargetOptions().mPerPx);
    EXPECT_TRUE(Read().autoStart);
}

TEST_F(VisualizationSettingsTest, EveryChangeRewritesAllSevenLinesAndARestartReadsThem) {
    // The first change already writes all seven lines: an empty Config-File and "no" for every
    // level that was never set.
    Window().SetVisVideo(true);
    EXPECT_EQ(ReadSettingsText("KorvanteVisualization.conf"),
              "Config-File: \nAuto-Start: no\nVisualize-Video: yes\nRange-Profile: no\n"
              "Range-Doppler: no\nDetection-List: no\nTarget-Tracker: no\n");
    // The arguments follow the GetVisLevels order, so (true, false, true, true, false) gives
    // Auto-Start yes, Range-Profile no, Range-Doppler yes, Detection-List yes and Target-Tracker
    // no.
    Window().SetVisualizationLevels(true, false, true, true, false);
    TargetOptions options;
    options.MinX = -7;
    options.TargetSize = 11;
    // The options file is written before the change, so a restart can load MinX -7 from it.
    ASSERT_TRUE(WriteTargetOptions("mine.targetconf", options));
    Window().SetTargetOptions("mine.targetconf", options);
    EXPECT_EQ(ReadSettingsText("KorvanteVisualization.conf"),
              "Config-File: mine.targetconf\nAuto-Start: yes\nVisualize-Video: yes\n"
              "Range-Profile: no\nRange-Doppler: yes\nDetection-List: yes\nTarget-Tracker: no\n");
    EXPECT_EQ(Window().CurrentTargetOptions().TargetSize, 11);
    EXPECT_EQ(Window().CurrentTargetOptionsPath(), "mine.targetconf");

    Restart();
    EXPECT_EQ(Read(), (Flags{true, true, false, true, true, false}));
    EXPECT_EQ(Window().CurrentTargetOptionsPath(), "mine.targetconf");
    EXPECT_EQ(Window().CurrentTargetOptions().MinX, -7.0);
    // The size lives only until the program ends.
    EXPECT_EQ(Window().CurrentTargetOptions().TargetSize, 5);
    EXPECT_EQ(Window().CurrentTargetOptions().Path, "mine.targetconf");
}

TEST_F(VisualizationSettingsTest, AnOptionFileNameWithALineBreakIsRefusedWithALogLine) {
    Window().SetTargetOptions("good.conf", TargetOptions());
    const std::string before = ReadSettingsText("KorvanteVisualization.conf");
    // A name with a line break would add a line of its own to the settings file. The name is
    // refused, and the file and the current path stay as they were.
    Window().SetTargetOptions("bad\nAuto-Start: yes", TargetOptions());
    EXPECT_EQ(ReadSettingsText("KorvanteVisualization.conf"), before);
    EXPECT_EQ(Window().CurrentTargetOptionsPath(), "good.conf");
    // The log text is checked only after UpdateView, which this test relies on to bring the
    // refusal line into the log panel.
    Window().UpdateView();
    EXPECT_TRUE(Window().LogPanel().View().toPlainText().contains("control characters"));
}

// Options > Visualization: the dialog shows the current flags; Ok stores what the boxes say and
// rewrites the file even without a change, Cancel leaves flags and file alone.
struct DialogCase {
    // Each case gives the button to click, whether the Range Profile box is toggled first, the
    // flags expected afterwards, and whether the file's bytes change.
    const char* name;
    QDialogButtonBox::StandardButton button;
    bool clickRangeProfile;
    Flags after;
    bool rewritten;
};

class VisualizationDialogTest : public VisualizationSettingsTest,
                                public ::testing::WithParamInterface<DialogCase> {};

TEST_P(VisualizationDialogTest, OkStoresTheBoxesAndCancelNothing) {
    const DialogCase& c = GetParam();
    // The last line lacks its line end: a rewrite shows.
    std::ofstream("KorvanteVisualization.conf", std::ios::binary)
        << "Config-File: \nAuto-Start: yes\nVisualize-Video: no\nRange-Profile: yes\n"
           "Range-Doppler: no\nDetection-List: yes\nTarget-Tracker: no";
    // This snapshot is compared byte for byte later. A rewrite ends every line, so it always
    // differs from this text.
    const std::string before = ReadSettingsText("KorvanteVisualization.conf");
    bool shown = false;
    // A zero timer fires inside the modal loop that trigger() enters, where the dialog is the
    // active modal widget. An ASSERT there only leaves the lambda, so `shown` is checked
    // afterwards.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<VisualizationDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = true;
        EXPECT_EQ(dialog->windowTitle(), "Visualization Options");
        EXPECT_TRUE(dialog->AutoStartBox().isChecked());
        EXPECT_TRUE(dialog->RangeProfileBox().isChecked());
        EXPECT_FALSE(dialog->RangeDopplerBox().isChecked());
        EXPECT_TRUE(dialog->DetectionListBox().isChecked());
        EXPECT_FALSE(dialog->TargetTrackerBox().isChecked());
        // Raw data is always shown: its box cannot be unticked.
        dialog->RawDataBox().click();
        EXPECT_TRUE(dialog->RawDataBox().isChecked());
        EXPECT_FALSE(dialog->RawDataBox().isEnabled());
        if (c.clickRangeProfile) {
            dialog->RangeProfileBox().click();
        }
        dialog->Buttons().button(c.button)->click();
        // Whatever the button, the dialog is gone: a modal run still open would time out.
        EXPECT_FALSE(dialog->isVisible());
    });
    // The Visualization entry must be the first action of the Options menu.
    QAction* entry = Window().OptionsMenu()->actions().at(0);
    ASSERT_EQ(entry->text(), "Visualization");
    entry->trigger();
    // trigger() returns only once the dialog has closed, so by now the lambda has run.
    EXPECT_TRUE(shown);
    EXPECT_EQ(Read(), c.after);
    const std::string after = ReadSettingsText("KorvanteVisualization.conf");
    EXPECT_EQ(after != before, c.rewritten) << after;
}

// The file sets {true, false, true, false, true, false}. Ticking Range Profile again unticks it,
// so the third flag turns false after Ok. Cancel keeps the file's flags and leaves the bytes
// unchanged.
const DialogCase kDialogCases[] = {
    {"OkWithoutAChangeRewrites",
     QDialogButtonBox::Ok,
     false,
     {true, false, true, false, true, false},
     true},
    {"OkStoresTheUntickedLevel",
     QDialogButtonBox::Ok,
     true,
     {true, false, false, false, true, false},
     true},
    {"CancelKeepsFlagsAndFile",
     QDialogButtonBox::Cancel,
     true,
     {true, false, true, false, true, false},
     false},
};

// Each dialog test instance is named after its case, as in the read suite.
INSTANTIATE_TEST_SUITE_P(Cases, VisualizationDialogTest, ::testing::ValuesIn(kDialogCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
