// The main window's visualisation settings file "KorvanteVisualization.conf": read by position
// at start, rewritten whole on every change, and the current TargetOptions file it names. The
// window runs on the fake core facade in a fresh working folder.
#include "gui/Gui.h"
#include "gui/visualization/TargetOptionsFile.h"
#include "support/FakeBase.h"

#include <gtest/gtest.h>

#include <QTextEdit>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Flags {
    bool autoStart, video, rangeProfile, rangeDoppler, detectionList, targetTracker;
    bool operator==(const Flags& o) const {
        return autoStart == o.autoStart && video == o.video && rangeProfile == o.rangeProfile &&
               rangeDoppler == o.rangeDoppler && detectionList == o.detectionList &&
               targetTracker == o.targetTracker;
    }
};

std::ostream& operator<<(std::ostream& out, const Flags& f) {
    return out << f.autoStart << f.video << f.rangeProfile << f.rangeDoppler << f.detectionList
               << f.targetTracker;
}

class VisualizationSettingsTest : public ::testing::Test {
protected:
    Gui& Window() {
        if (!m_window) {
            m_window = std::make_unique<Gui>([this](KorvantePublic::Notifier*) { return m_fake; });
        }
        return *m_window;
    }
    void Restart() { m_window.reset(); }

    Flags Read() {
        Flags f{};
        Window().Notifier().GetVisLevels(&f.autoStart, &f.rangeProfile, &f.rangeDoppler,
                                         &f.detectionList, &f.targetTracker);
        f.video = Window().Notifier().GetVisualizeVideo();
        EXPECT_EQ(Window().VideoPanel().GetVisVideo(), f.video);
        return f;
    }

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

TEST_P(VisualizationSettingsReadTest, StartReadsTheFileByPosition) {
    std::ofstream("KorvanteVisualization.conf", std::ios::binary) << GetParam().file;
    EXPECT_EQ(Read(), GetParam().flags);
    EXPECT_EQ(Window().CurrentTargetOptionsPath(), GetParam().optionsFile);
}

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

INSTANTIATE_TEST_SUITE_P(Cases, VisualizationSettingsReadTest, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VisualizationSettingsTest, WithoutTheFileEverythingStaysOffAndNoFileIsCurrent) {
    EXPECT_EQ(Read(), (Flags{false, false, false, false, false, false}));
    EXPECT_EQ(Window().CurrentTargetOptionsPath(), "");
    TargetOptions defaults;
    EXPECT_EQ(Window().CurrentTargetOptions().mPerPx, defaults.mPerPx);
    EXPECT_EQ(Window().CurrentTargetOptions().Path, "TargetOptions.conf");
}

TEST_F(VisualizationSettingsTest, EveryChangeRewritesAllSevenLinesAndARestartReadsThem) {
    Window().SetVisVideo(true);
    EXPECT_EQ(ReadText("KorvanteVisualization.conf"),
              "Config-File: \nAuto-Start: no\nVisualize-Video: yes\nRange-Profile: no\n"
              "Range-Doppler: no\nDetection-List: no\nTarget-Tracker: no\n");
    Window().SetVisualizationLevels(true, false, true, true, false);
    TargetOptions options;
    options.MinX = -7;
    options.TargetSize = 11;
    ASSERT_TRUE(WriteTargetOptions("mine.targetconf", options));
    Window().SetTargetOptions("mine.targetconf", options);
    EXPECT_EQ(ReadText("KorvanteVisualization.conf"),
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
    const std::string before = ReadText("KorvanteVisualization.conf");
    Window().SetTargetOptions("bad\nAuto-Start: yes", TargetOptions());
    EXPECT_EQ(ReadText("KorvanteVisualization.conf"), before);
    EXPECT_EQ(Window().CurrentTargetOptionsPath(), "good.conf");
    Window().UpdateView();
    EXPECT_TRUE(Window().LogPanel().View().toPlainText().contains("control characters"));
}

}  // namespace
