// The gui tests' main: one QApplication on the offscreen platform for the whole run, with the
// platform settings store in a private folder so no test reads or writes the user's layout.
// The tests of one suite share the process: after each test the window layout is forgotten and
// the application's quit (closing a main window quits) is undone. A watchdog ends a run that
// hangs with the place it hung.
#include "computation/DataExtension.h"
#include "gui/ProgramSetup.h"
#include "support/TestPaths.h"
#include "support/Watchdog.h"
#include "support/WorkingFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class FreshApplication : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        QSettings("TALVO", "Korvante").clear();
        // A quit without a running event loop makes every later loop (and modal dialog) return
        // at once; a loop of the application's own clears it.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        // Listing needs no application (and builds that check for leaks need none of Qt's).
        return RUN_ALL_TESTS();
    }
    const std::string folder = TestPaths::MakeTempDir("korvante-gui-settings");
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ProgramSetup::FixNumericLocale();
    // Extension processes that answer are never given up on a loaded machine (sanitizer builds
    // start them slowly); no gui test waits out a silent one.
    DataExtension::SetReplyWait(std::chrono::seconds(30));
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new WorkingFolder::PerTest);
    listeners.Append(new FreshApplication);
    Watchdog::Start(listeners);
    const int result = RUN_ALL_TESTS();
    std::error_code failed;
    std::filesystem::remove_all(folder, failed);
    return failed && result == 0 ? 1 : result;
}
