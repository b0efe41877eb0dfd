// The main window's visualisation settings: "KorvanteVisualization.conf" (the current
// TargetOptions file, automatic visualisation and its levels, the visualise-video box) and the
// current TargetOptions that every new plot window copies.
#include "gui/Gui.h"

#include "gui/SettingsFile.h"
#include "platform/DurableFile.h"
#include "gui/dialogs/VisualizationDialog.h"
#include "gui/visualization/TargetOptionsFile.h"

#include <vector>

namespace {

// Named without a folder; the same name is used for both reading and writing.
const char* const kSettingsFile = "KorvanteVisualization.conf";
// The seven lines of the settings file, in file order.
const char* const kConfigFileKey = "Config-File: ";
// Lines two to seven each hold "yes" or "no"; the reader finds them by their position, not by
// these keys.
const char* const kAutoStartKey = "Auto-Start: ";
const char* const kVideoKey = "Visualize-Video: ";
const char* const kRangeProfileKey = "Range-Profile: ";
const char* const kRangeDopplerKey = "Range-Doppler: ";
const char* const kDetectionListKey = "Detection-List: ";
const char* const kTargetTrackerKey = "Target-Tracker: ";
// Logged by SetTargetOptions when it refuses a file name; the path and options in memory are left
// unchanged.
const char* const kBadOptionsPath =
    "Target options not taken: their file name holds control characters.";

// "yes" is the only value readVisualizationConfig takes as on.
const char* YesNo(bool on) {
    return on ? "yes" : "no";
}

}  // namespace

std::string Gui::CurrentTargetOptionsPath() {
    // Returns a copy made under the lock, so the caller never shares the string with a writer.
    std::lock_guard<std::mutex> lock(m_optionsMutex);
    return m_targetOptionsPath;
}

void Gui::readVisualizationConfig() {
    std::vector<std::string> lines;
    // If the file can't be read, every setting keeps its current value.
    if (!SettingsFile::ReadLines(kSettingsFile, lines)) {
        return;
    }
    // By position: a missing line leaves the file name empty and its flag off.
    std::string values[7];
    // A file with only two lines sets the path and auto-start; video and all four levels end up
    // off.
    for (size_t k = 0; k < 7 && k < lines.size(); ++k) {
        values[k] = SettingsFile::ValueOf(lines[k]);
    }
    // Takes the file's line number, counting from one. Only an exact "yes" counts, so "Yes" or
    // "true" reads as off.
    const auto flag = [&values](int line) { return values[line - 1] == "yes"; };
    m_video.SetVisVideo(flag(3));
    m_notifier.SetVisualizeVideo(flag(3));
    m_notifier.SetVisAutoStart(flag(2));
    m_notifier.SetVisRangeProfile(flag(4));
    m_notifier.SetVisRangeDoppler(flag(5));
    m_notifier.SetVisDetectionList(flag(6));
    m_notifier.SetVisTargetTracker(flag(7));
    // Only the path and the options are guarded; the flags above are set without the lock.
    std::lock_guard<std::mutex> lock(m_optionsMutex);
    // A name with control characters is read as empty, and ReadTargetOptions gets that empty name.
    m_targetOptionsPath = SettingsFile::HasControlCharacters(values[0]) ? std::string() : values[0];
    ReadTargetOptions(m_targetOptionsPath, *m_targetOptions);
}

// Reads m_targetOptionsPath without locking: each caller must already hold m_optionsMutex.
void Gui::writeVisualizationConfig() {
    bool autoStart = false;
    bool rangeProfile = false;
    bool rangeDoppler = false;
    bool detectionList = false;
    bool targetTracker = false;
    m_notifier.GetVisLevels(&autoStart, &rangeProfile, &rangeDoppler, &detectionList,
                            &targetTracker);
    std::string text;
    // The order of these lines must match the reader's indices; swapping two lines would swap
    // their settings on the next start.
    text += std::string(kConfigFileKey) + m_targetOptionsPath + "\n";
    text += std::string(kAutoStartKey) + YesNo(autoStart) + "\n";
    text += std::string(kVideoKey) + YesNo(m_notifier.GetVisualizeVideo()) + "\n";
    text += std::string(kRangeProfileKey) + YesNo(rangeProfile) + "\n";
    text += std::string(kRangeDopplerKey) + YesNo(rangeDoppler) + "\n";
    text += std::string(kDetectionListKey) + YesNo(detectionList) + "\n";
    text += std::string(kTargetTrackerKey) + YesNo(targetTracker) + "\n";
    // A file that cannot be written leaves the old one; the settings in memory still change.
    DurableFile::Replace(kSettingsFile, text);
}

// Sets the notifier's video flag, then rewrites the file with every current setting.
void Gui::SetVisVideo(bool on) {
    m_notifier.SetVisualizeVideo(on);
    std::lock_guard<std::mutex> lock(m_optionsMutex);
    writeVisualizationConfig();
}

void Gui::SetVisualizationLevels(bool autoStart, bool rangeProfile, bool rangeDoppler,
                                 bool detectionList, bool targetTracker) {
    m_notifier.SetVisAutoStart(autoStart);
    m_notifier.SetVisRangeProfile(rangeProfile);
    m_notifier.SetVisRangeDoppler(rangeDoppler);
    m_notifier.SetVisDetectionList(detectionList);
    m_notifier.SetVisTargetTracker(targetTracker);
    std::lock_guard<std::mutex> lock(m_optionsMutex);
    writeVisualizationConfig();
}

void Gui::SetTargetOptions(std::string configFile, const TargetOptions& options) {
    // The name stands as one line of the settings file.
    if (SettingsFile::HasControlCharacters(configFile)) {
        m_notifier.AddLogError(kBadOptionsPath);
        return;
    }
    std::lock_guard<std::mutex> lock(m_optionsMutex);
    m_targetOptionsPath = configFile;
    *m_targetOptions = options;
    writeVisualizationConfig();
}

void Gui::configVisualization() {
    VisualizationDialog dialog(this);
    {
        std::lock_guard<std::mutex> lock(m_optionsMutex);
        bool autoStart = false;
        bool rangeProfile = false;
        bool rangeDoppler = false;
        bool detectionList = false;
        bool targetTracker = false;
        m_notifier.GetVisLevels(&autoStart, &rangeProfile, &rangeDoppler, &detectionList,
                                &targetTracker);
        dialog.SetLevels(autoStart, rangeProfile, rangeDoppler, detectionList, targetTracker);
    }
    dialog.exec();
}
