#pragma once
// The main of the window benchmarks: one QApplication on the offscreen platform, with the
// platform settings store in a folder of this run (removed at the end), so no run reads or
// writes the user's window layout.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>

inline int RunWindowBenchmarks(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char folder[] = "/tmp/korvante-bench-settings-XXXXXX";
    const bool ownFolder = mkdtemp(folder) != nullptr;
    if (ownFolder) {
        setenv("XDG_CONFIG_HOME", folder, 1);
    }
    {
        QApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    if (ownFolder) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return 0;
}
