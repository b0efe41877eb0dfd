#pragma once
// Recordings of the older format versions and damaged or foreign recordings, written at test time
// by tests/recording/make_recordings.py (h5py) into a folder, for the reader and replay tests.
// The frame contents follow RecordingPattern (support/RecordingFolder.h).
#include "support/TestPaths.h"

#include <string>
#include <vector>

namespace RecordingFixtures {

// Geometry of the fixtures made by the script.
constexpr uint32_t kN = 16;
constexpr uint32_t kNrChn = 3;
constexpr uint32_t kMult = 4;
constexpr uint32_t kFrames = 9;

// Writes folder/<name>.h5 for each name (every fixture when names is empty); the script's
// output when it failed, else "".
inline std::string Make(const std::string& folder, const std::vector<std::string>& names = {}) {
    std::string command = TestPaths::Python() + " " +
                          TestPaths::SourcePath("tests/recording/make_recordings.py") + " '" +
                          folder + "'";
    for (const std::string& name : names) {
        command += " " + name;
    }
    int status = -1;
    const std::string output = TestPaths::RunCapture(command + " 2>&1", &status);
    return status == 0 ? std::string() : output;
}

}  // namespace RecordingFixtures
