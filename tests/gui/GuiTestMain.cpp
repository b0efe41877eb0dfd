// The gui tests' main: one QApplication on the offscreen platform for the whole run, with the
// platform settings store in a private folder so no test reads or writes the user's layout.
#include "gui/ProgramSetup.h"
#include "support/WorkingFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        // Listing needs no application (and builds that check for leaks need none of Qt's).
        return RUN_ALL_TESTS();
    }
    char folder[] = "/tmp/korvante-gui-settings-XXXXXX";
    if (mkdtemp(folder) != nullptr) {
        setenv("XDG_CONFIG_HOME", folder, 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string work = WorkingFolder::Enter();
    QApplication application(argc, argv);
    ProgramSetup::FixNumericLocale();
    const int result = RUN_ALL_TESTS();
    WorkingFolder::Remove(work);
    const std::string remove = std::string("rm -rf ") + folder;
    if (system(remove.c_str()) != 0) {
        return result == 0 ? 1 : result;
    }
    return result;
}
