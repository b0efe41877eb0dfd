#pragma once
// The benchmark programs' main. Like the test programs, each runs in a fresh working folder of
// its own, removed at the end: the server keeps its settings files ("KorvanteHdf.conf",
// "KorvanteExtension.conf", ...) in the working folder, and a benchmark leaves none behind where
// it was started. A relative --benchmark_out path still names a file in the folder the program
// was started from. Header-only: a benchmark program is one source file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <list>
#include <string>

#include "support/WorkingFolder.h"

namespace BenchMain {

// Makes a relative --benchmark_out path absolute (it must survive the change of folder), then
// enters a fresh working folder; its name ("" when none could be made).
inline std::string Enter(int argc, char** argv) {
    static std::list<std::string> absolute;  // argv points into it for the program's life
    const std::string flag = "--benchmark_out=";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.compare(0, flag.size(), flag) != 0) {
            continue;
        }
        const std::filesystem::path out = argument.substr(flag.size());
        if (!out.empty() && out.is_relative()) {
            absolute.push_back(flag + std::filesystem::absolute(out).string());
            argv[i] = absolute.back().data();
        }
    }
    return WorkingFolder::Enter();
}

// Runs the registered benchmarks as BENCHMARK_MAIN does, in the current working folder.
inline int RunHere(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Runs the registered benchmarks inside a working folder of their own.
inline int Run(int argc, char** argv) {
    const std::string folder = Enter(argc, argv);
    const int result = RunHere(argc, argv);
    WorkingFolder::Remove(folder);
    return result;
}

}  // namespace BenchMain
