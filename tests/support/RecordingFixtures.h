#pragma once
// Recordings of the older format versions and damaged or foreign recordings, written at test time
// by tests/recording/make_recordings.py (h5py) into a folder, for the reader and replay tests.
// The frame contents follow RecordingPattern (support/RecordingFolder.h).
#include "support/TestPaths.h"

#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace RecordingFixtures {

// Geometry of the fixtures made by the script.
constexpr uint32_t kN = 16;
constexpr uint32_t kNrChn = 3;
constexpr uint32_t kMult = 4;
constexpr uint32_t kFrames = 9;

namespace Detail {

// The fixtures are made once per program into a folder removed when the program ends, and copied
// from there: the script's start (Python, NumPy, h5py) takes a second, several on a loaded
// machine, and a suite of damaged files asks for dozens of them one by one. Files a fixture
// refers to by path (external storage, links) stay beside it in that folder while the program
// runs.
class Made {
public:
    Made() : m_folder(TestPaths::MakeTempDir("korvante-fixtures")) {}
    ~Made() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;

    // Copies folder/<name>.h5 for each name (every fixture the script makes without names when
    // names is empty), making those not made yet; why it failed, else "".
    std::string CopyTo(const std::string& folder, const std::vector<std::string>& names) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // One run makes every fixture the script knows; names beyond them (copies made with a
        // number) are made when first asked for.
        if (m_all.empty()) {
            std::string failure = Run({}, &m_all);
            if (!failure.empty()) {
                return failure;
            }
        }
        const std::vector<std::string>& wanted = names.empty() ? m_all : names;
        std::vector<std::string> missing;
        for (const std::string& name : wanted) {
            if (!std::filesystem::exists(Path(m_folder, name))) {
                missing.push_back(name);
            }
        }
        if (!missing.empty()) {
            std::string failure = Run(missing, nullptr);
            if (!failure.empty()) {
                return failure;
            }
        }
        for (const std::string& name : wanted) {
            std::error_code error;
            std::filesystem::copy_file(Path(m_folder, name), Path(folder, name),
                                       std::filesystem::copy_options::overwrite_existing, error);
            if (error) {
                return "fixture " + name + " not copied: " + error.message();
            }
        }
        return "";
    }

private:
    static std::string Path(const std::string& folder, const std::string& name) {
        return folder + "/" + name + ".h5";
    }

    // Runs the script for these names (all without names); the names it wrote go to `made`.
    std::string Run(const std::vector<std::string>& names, std::vector<std::string>* made) {
        std::string command = TestPaths::Python() + " " +
                              TestPaths::SourcePath("tests/recording/make_recordings.py") + " '" +
                              m_folder + "'";
        for (const std::string& name : names) {
            command += " " + name;
        }
        int status = -1;
        const std::string output = TestPaths::RunCapture(command + " 2>&1", &status);
        if (status != 0) {
            return "make_recordings.py failed: " + output;
        }
        if (made != nullptr) {
            // It prints each name it wrote; warnings on the same stream are no names.
            std::istringstream lines(output);
            std::string line;
            while (std::getline(lines, line)) {
                if (!line.empty() && std::filesystem::exists(Path(m_folder, line))) {
                    made->push_back(line);
                }
            }
            if (made->empty()) {
                return "make_recordings.py wrote no fixture: " + output;
            }
        }
        return "";
    }

    const std::string m_folder;
    std::mutex m_mutex;
    std::vector<std::string> m_all;  // every fixture, once made
};

inline Made& Shared() {
    static Made made;
    return made;
}

}  // namespace Detail

// Writes folder/<name>.h5 for each name (every fixture when names is empty); why it failed,
// else "".
inline std::string Make(const std::string& folder, const std::vector<std::string>& names = {}) {
    return Detail::Shared().CopyTo(folder, names);
}

// Writes folder/<name>.h5 for every layout of tests/recording/other_layouts.py (the layouts other
// writers produce) into names; why it failed, else "".
inline std::string MakeOtherLayouts(const std::string& folder, std::vector<std::string>& names) {
    int status = -1;
    const std::string output =
        TestPaths::RunScript("tests/recording/other_layouts.py", "'" + folder + "'", &status);
    if (status != 0) {
        return "other_layouts.py failed: " + output;
    }
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        names.push_back(line);
    }
    return "";
}

}  // namespace RecordingFixtures
