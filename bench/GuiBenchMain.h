#pragma once
// The main of the window benchmarks: one QApplication on the offscreen platform, in a working
// folder of this run (removed at the end) that also holds the platform settings store, so no
// run reads or writes the user's window layout or leaves settings files behind.
#include <stdlib.h>

#include <QApplication>
#include <string>

#include "bench/BenchMain.h"

inline int RunWindowBenchmarks(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string folder = BenchMain::Enter(argc, argv);
    if (!folder.empty()) {
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    int result = 0;
    {
        QApplication application(argc, argv);
        result = BenchMain::RunHere(argc, argv);
    }
    WorkingFolder::Remove(folder);
    return result;
}
