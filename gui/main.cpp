// The program: the Qt application with the main window.
#include "computation/WindowHandler.h"
#include "gui/Gui.h"
#include "gui/ProgramSetup.h"
#include "gui/StopSignals.h"
#include "platform/DescriptorLimit.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    // Answered before anything starts, so asking for help writes no settings file.
    if (ProgramSetup::AsksForHelp(argc, argv)) {
        ProgramSetup::PrintHelp();
        return 0;
    }
    // Recordings, ports and clients each hold descriptors: the shell's soft limit is too few.
    DescriptorLimit::RaiseToHard();
    if (!ProgramSetup::DisplayAvailable()) {
        std::fprintf(stderr, "No display is available for the main window.\n");
        return ProgramSetup::kNoDisplayExitCode;
    }
    QApplication application(argc, argv);
    ProgramSetup::FixNumericLocale();
    WindowHandler::RemoveOrphanedRunFolders();
    // Before the window: a stop asked for while it is built closes it once it runs.
    StopSignals stopSignals;
    int result = 0;
    {
        Gui window(ProgramSetup::MakeCore);
        stopSignals.Closes(window);
        window.setAttribute(Qt::WA_QuitOnClose);
        window.show();
        result = QApplication::exec();
    }
    return result;
}
