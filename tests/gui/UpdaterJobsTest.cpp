// The window's updater jobs on the real core: converting an older recording from the window
// shows a progress dialog, and the job's end closes it and tells the result in a message box; a
// conversion that cannot be made says why, in the window's language and in the Server Log.
#include "GuiTestSupport.h"
#include "ModalWatch.h"
#include "PanelTestSupport.h"
#include "gui/Gui.h"
#include "gui/dialogs/ProgressDialog.h"
#include "gui/docks/LogDockWidget.h"
#include "platform/FileLock.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QTextEdit>
#include <filesystem>

namespace {

// The titles of the progress dialogs as each is shown: a quick job's dialog may be gone before the
// test looks.
class ShownProgress : public QObject {
public:
    ShownProgress() { QCoreApplication::instance()->installEventFilter(this); }
    ~ShownProgress() override { QCoreApplication::instance()->removeEventFilter(this); }

    std::vector<std::string> titles;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = dynamic_cast<ProgressDialog*>(watched)) {
                titles.push_back(dialog->windowTitle().toStdString());
            }
        }
        return false;
    }
};

class UpdaterJobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_window = &m_core.Build(6000);
        m_folder = m_core.Folder();
        m_window->SetHdfPath(m_folder);
        m_window->SetHdfTime(false);
        ASSERT_EQ(RecordingFixtures::Make(m_folder, {"version2", "version2_corrupt"}), "");
    }

    std::vector<ProgressDialog*> Dialogs() {
        std::vector<ProgressDialog*> shown;
        for (ProgressDialog* dialog : m_window->findChildren<ProgressDialog*>()) {
            if (dialog->isVisible()) {
                shown.push_back(dialog);
            }
        }
        return shown;
    }

    // The Server Log's lines that hold the text.
    int LogLines(const QString& text) {
        m_window->UpdateView();
        return m_window->LogPanel().View().toPlainText().split('\n').filter(text).size();
    }

    GuiTest::CoreWindow m_core{"korvante-gui-jobs"};
    Gui* m_window = nullptr;
    std::string m_folder;
    // Every result box is read and confirmed as a user would.
    GuiTest::ModalWatch m_watch;
    ShownProgress m_shown;
};

TEST_F(UpdaterJobsTest, ConversionShowsProgressThenItsResult) {
    m_window->UpdateHdfFile("version2", "version2_new");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return m_watch.boxes.size() == 1; }));
    EXPECT_EQ(m_shown.titles, std::vector<std::string>({"Creating file version2_new"}));
    EXPECT_EQ(m_watch.boxes[0].text, "HDF-File version2 was successfully updated.");
    EXPECT_TRUE(HasShape(m_watch.boxes[0].informative, "It took +min +s."))
        << m_watch.boxes[0].informative;
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_TRUE(std::filesystem::exists(m_folder + "/version2_new.h5"));

    m_window->UpdateHdfFile("version2_corrupt", "corrupt_new");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return m_watch.boxes.size() == 2; }));
    EXPECT_EQ(m_watch.boxes[1].text,
              "Updating HDF-file version2_corrupt failed: a part of it couldn't be read; the "
              "Server Log says which.");
    EXPECT_EQ(m_watch.boxes[1].informative, "");
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/corrupt_new.h5"));
    // The Server Log names the part.
    EXPECT_EQ(LogLines(QString::fromStdString(m_folder +
                                              "/version2_corrupt.h5: The recording couldn't be "
                                              "converted: its raw data couldn't be read from "
                                              "frame")),
              1);
}

// A conversion of a recording another program holds locked is made off the window's thread: the
// window keeps answering while it waits, and the conversion runs once the lock is let go.
TEST_F(UpdaterJobsTest, AConversionWaitsForALockOffTheWindowsThread) {
    m_core.Recordings().SetLocking({60000});
    {
        GuiTest::OtherProgramsLock writer(m_folder + "/version2.h5", LOCK_EX);
        ASSERT_TRUE(writer.Held());
        m_window->UpdateHdfFile("version2", "version2_new");
        m_window->Notifier().AddLogMessage("the window answers");
        EXPECT_TRUE(GuiTest::WaitFor([&] { return LogLines("the window answers") == 1; }));
        EXPECT_FALSE(GuiTest::Idle(*m_window)) << "the conversion did not wait on the lock";
        EXPECT_TRUE(m_shown.titles.empty());
    }
    ASSERT_TRUE(GuiTest::WaitFor([&] { return m_watch.boxes.size() == 1; }));
    EXPECT_EQ(m_shown.titles, std::vector<std::string>({"Creating file version2_new"}));
    EXPECT_EQ(m_watch.boxes[0].text, "HDF-File version2 was successfully updated.");
}

// A conversion that is not made says why at once, in the window (English and German) and in the
// Server Log; no progress window opens.
TEST_F(UpdaterJobsTest, RefusedConversionSaysWhy) {
    m_window->UpdateHdfFile("version2", "version2");
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    GuiTest::SwitchLanguage(*m_window, "de");
    m_window->UpdateHdfFile("version2", "version2");
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    GuiTest::SwitchLanguage(*m_window, "en");
    m_window->UpdateHdfFile("missing", "missing_new");
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_TRUE(m_shown.titles.empty());
    ASSERT_EQ(m_watch.boxes.size(), 3u);
    EXPECT_EQ(m_watch.boxes[0].text,
              "Updating HDF-file version2 failed: a file of the new name is there.");
    EXPECT_EQ(m_watch.boxes[1].text,
              "Die Aktualisierung der HDF-Datei version2 ist fehlgeschlagen: eine Datei mit dem "
              "neuen Namen ist schon da.");
    EXPECT_EQ(m_watch.boxes[2].text,
              "Updating HDF-file missing failed: it couldn't be opened.");
    for (const auto& box : m_watch.boxes) {
        EXPECT_EQ(box.format, Qt::PlainText);
    }
    EXPECT_EQ(LogLines(QString::fromStdString(m_folder + "/version2.h5: The recording couldn't "
                                                         "be converted: a file of the new name "
                                                         "is there.")),
              2);
    EXPECT_EQ(LogLines(QString::fromStdString(m_folder + "/missing.h5: The recording couldn't "
                                                         "be converted: it couldn't be opened.")),
              1);
    m_watch.boxes.clear();
    // Reports of jobs the window does not know are ignored.
    m_window->UpdateFlashProgress(std::thread::id(), "text", 50);
    m_window->EndProgress(std::thread::id(), true, 0, 1, KorvantePublic::kUpdaterSuccess);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_watch.boxes.empty());
}

}  // namespace
