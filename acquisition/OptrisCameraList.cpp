/*
 * Keeps the Optris camera list. The constructor loads the wrapper, and OpenCameras builds one
 * handler for each record read from the settings file. AddCamera, RemoveCamera and
 * SetCameraOptions change the entries and rewrite the whole file through SaveConfigLocked while
 * m_mutex is held. Palettes and scalings are stored as 1-based indices into fixed name tables, and
 * unknown names or indices fall back to defaults. Serials that were removed are remembered, so
 * AddCamera refuses them for the life of the object. Without a wrapper, no camera is opened,
 * retried or added.
 */
#include "acquisition/OptrisCameraList.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <locale>
#include <sstream>
#include <utility>

#include "acquisition/OptrisCameraHandlerWin.h"
#include "acquisition/OptrisWrapper.h"
#include "platform/DurableFile.h"
#include "platform/SettingsLines.h"

namespace {

const char* const kPalettes[] = {"AlarmBlue",  "AlarmBlueHi", "GrayBW",  "GrayWB",
                                 "AlarmGreen", "Iron",        "IronHi",  "Medical",
                                 "Rainbow",    "RainbowHi",   "AlarmRed"};
const char* const kScalings[] = {"Manual", "MinMax", "Sigma1", "Sigma3"};
// The defaults are 1-based: palette 8 is "Medical" and scaling 2 is "MinMax" in the tables above.
constexpr int32_t kDefaultPalette = 8;
constexpr int32_t kDefaultScaling = 2;

// SaveConfigLocked writes these keys in this order, one per line, and ReadConfigurations takes
// values by position, so this order is the layout of a record.
const char* const kKeys[] = {
    "Serialnumber: ",    "Calibrationfile: ", "Emissivity: ", "Transmissivity: ",
    "ColoringPalette: ", "ScalingMethod: ",   "RawData: "};
constexpr int kLinesPerCamera = 7;

// Rejects bytes below 0x20 and DEL, so a path holding a newline cannot split into extra settings
// lines.
bool HasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

}  // namespace

OptrisCameraList::OptrisCameraList(const std::string& wrapperPath, std::string settingsFile)
    : m_settingsFile(std::move(settingsFile)) {
    if (!wrapperPath.empty()) {
        m_wrapper = OptrisWrapper::Load(wrapperPath);
    }
    OpenCameras();
}

OptrisCameraList::~OptrisCameraList() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

int32_t OptrisCameraList::GetPaletteIndex(const std::string& name) {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kPalettes)); ++i) {
        if (name == kPalettes[i]) {
            // Indices are 1-based: "AlarmBlue" gives 1 and "Rainbow" gives 9, while an unknown or
            // empty name gives the default 8.
            return i + 1;
        }
    }
    return kDefaultPalette;
}

std::string OptrisCameraList::GetPaletteName(int32_t index) {
    // Out-of-range indices, including 0 and negatives, give the default name instead of failing,
    // e.g. 12 gives "Medical".
    if (index < 1 || index > static_cast<int32_t>(std::size(kPalettes))) {
        return kPalettes[kDefaultPalette - 1];
    }
    return kPalettes[index - 1];
}

int32_t OptrisCameraList::GetScalingIndex(const std::string& name) {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kScalings)); ++i) {
        if (name == kScalings[i]) {
            return i + 1;
        }
    }
    return kDefaultScaling;
}

std::string OptrisCameraList::GetScalingName(int32_t index) {
    if (index < 1 || index > static_cast<int32_t>(std::size(kScalings))) {
        return kScalings[kDefaultScaling - 1];
    }
    return kScalings[index - 1];
}

std::vector<OptrisCameraList::Configuration> OptrisCameraList::ReadConfigurations(
    std::istream& in) {
    std::vector<Configuration> configurations;
    for (;;) {
        std::string values[kLinesPerCamera];
        for (int i = 0; i < kLinesPerCamera; ++i) {
            std::string line;
            // A record cut short at the end of input is dropped and ends the reading, while the
            // complete records before it are kept.
            if (!SettingsLines::Next(in, line)) {
                return configurations;
            }
            values[i] = SettingsLines::ValueOf(line);
        }
        Configuration configuration;
        try {
            // std::stol throws on text that is not a number, and the catch ends the reading at
            // this record. The bound keeps only values that fit a uint32_t, so "-1" and
            // "4294967296" both stop the reading.
            const long serial = std::stol(values[0], nullptr, 10);
            if (serial < 0 || static_cast<unsigned long>(serial) > 0xFFFFFFFFul) {
                return configurations;
            }
            configuration.serial = static_cast<uint32_t>(serial);
            configuration.emissivity = std::stof(values[2]);
            configuration.transmissivity = std::stof(values[3]);
        } catch (...) {
            return configurations;
        }
        configuration.calibrationFile = values[1];
        configuration.palette = GetPaletteIndex(values[4]);
        configuration.scaling = GetScalingIndex(values[5]);
        // Only the exact value "yes" turns raw on; anything else, such as "Yes", reads as false.
        configuration.raw = values[6] == "yes";
        configurations.push_back(configuration);
    }
}

void OptrisCameraList::OpenCameras() {
    if (!m_wrapper) {
        return;
    }
    std::ifstream in;
    if (!SettingsLines::Open(m_settingsFile, in)) {
        return;
    }
    for (const Configuration& configuration : ReadConfigurations(in)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        Entry entry;
        entry.configuration = configuration;
        // A handler is made for every record, even when its camera cannot be set up, and it stays
        // in the list unavailable for Enumerate to retry.
        entry.camera = std::make_shared<OptrisCameraHandlerWin>(
            configuration.serial, configuration.calibrationFile, configuration.emissivity,
            configuration.transmissivity, configuration.palette, configuration.scaling, m_wrapper,
            configuration.raw);
        m_entries.push_back(std::move(entry));
    }
}

bool OptrisCameraList::SaveConfig() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return SaveConfigLocked();
}

bool OptrisCameraList::SaveConfigLocked() {
    std::ostringstream text;
    // The classic locale writes the floats with '.' and without digit grouping, whatever the
    // global locale is.
    text.imbue(std::locale::classic());
    for (const Entry& entry : m_entries) {
        const Configuration& c = entry.configuration;
        text << kKeys[0] << c.serial << '\n'
             << kKeys[1] << c.calibrationFile << '\n'
             << kKeys[2] << c.emissivity << '\n'
             << kKeys[3] << c.transmissivity << '\n'
             << kKeys[4] << GetPaletteName(c.palette) << '\n'
             << kKeys[5] << GetScalingName(c.scaling) << '\n'
             << kKeys[6] << (c.raw ? "yes" : "no") << '\n';
    }
    // On failure the entries in memory keep their changes, and only the file falls behind.
    if (!DurableFile::Replace(m_settingsFile, text.str())) {
        std::printf("%s ERROR: %s couldn't be written.\n", kComponent, m_settingsFile.c_str());
        std::fflush(stdout);
        return false;
    }
    return true;
}

void OptrisCameraList::Enumerate() {
    if (!m_wrapper) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Entry& entry : m_entries) {
        // Retries only cameras whose instance was never created, and an empty path makes
        // Reinitialise reuse each handler's stored calibration file.
        if (!entry.camera->IsAvailable()) {
            entry.camera->Reinitialise("");
        }
    }
}

std::shared_ptr<OptrisCameraHandlerWin> OptrisCameraList::AddCamera(
    uint32_t serial, const std::string& calibrationFile, float emissivity, float transmissivity,
    const std::string& palette, const std::string& scaling, bool raw) {
    if (!m_wrapper) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // A serial removed earlier stays refused for as long as this list lives.
    if (std::find(m_removed.begin(), m_removed.end(), serial) != m_removed.end()) {
        return nullptr;
    }
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->configuration.serial != serial) {
            continue;
        }
        // An entry for this serial whose camera is set up blocks the add, while an unavailable one
        // is erased so the new entry replaces it.
        if (it->camera->IsAvailable()) {
            return nullptr;
        }
        m_entries.erase(it);
        break;
    }
    // The path is written as one line of the settings file: no control characters.
    struct stat status {};
    // stat only checks that something exists at the path; the wrapper reads the file later, in the
    // handler's SetUp.
    if (calibrationFile.empty() || HasControlCharacters(calibrationFile) ||
        ::stat(calibrationFile.c_str(), &status) != 0) {
        return nullptr;
    }
    Entry entry;
    entry.configuration.serial = serial;
    entry.configuration.calibrationFile = calibrationFile;
    entry.configuration.emissivity = emissivity;
    entry.configuration.transmissivity = transmissivity;
    entry.configuration.palette = GetPaletteIndex(palette);
    entry.configuration.scaling = GetScalingIndex(scaling);
    entry.configuration.raw = raw;
    entry.camera = std::make_shared<OptrisCameraHandlerWin>(
        serial, calibrationFile, emissivity, transmissivity, entry.configuration.palette,
        entry.configuration.scaling, m_wrapper, raw);
    auto camera = entry.camera;
    m_entries.push_back(std::move(entry));
    // The file is rewritten even when the new camera could not be set up, and the handler is
    // returned whether or not the write succeeded.
    SaveConfigLocked();
    return camera;
}

void OptrisCameraList::RemoveCamera(uint32_t serial) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->configuration.serial == serial) {
            // The serial is recorded once for each matching entry; an unknown serial is not
            // recorded, but the file is still rewritten.
            m_removed.push_back(serial);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    SaveConfigLocked();
}

void OptrisCameraList::SetCameraOptions(uint32_t serial, float emissivity, float transmissivity,
                                        const std::string& palette, const std::string& scaling,
                                        bool raw) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Entry& entry : m_entries) {
        if (entry.configuration.serial != serial) {
            continue;
        }
        Configuration& c = entry.configuration;
        c.emissivity = emissivity;
        c.transmissivity = transmissivity;
        c.palette = GetPaletteIndex(palette);
        c.scaling = GetScalingIndex(scaling);
        c.raw = raw;
        // The handler may hold these until its streaming stops, while the configuration and the
        // file take them at once. An unknown serial changes nothing but still rewrites the file.
        entry.camera->SetOptions(emissivity, transmissivity, c.palette, c.scaling, raw);
        break;
    }
    SaveConfigLocked();
}

void OptrisCameraList::GetCameraOptions(uint32_t serial, float& emissivity, float& transmissivity,
                                        std::string& palette, std::string& scaling, bool& raw) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Entry& entry : m_entries) {
        // An unknown serial leaves every output as the caller set it.
        if (entry.configuration.serial == serial) {
            const Configuration& c = entry.configuration;
            emissivity = c.emissivity;
            transmissivity = c.transmissivity;
            palette = GetPaletteName(c.palette);
            scaling = GetScalingName(c.scaling);
            raw = c.raw;
            return;
        }
    }
}

void OptrisCameraList::AppendCameras(std::vector<std::weak_ptr<CameraHandler>>& cameras) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Entry& entry : m_entries) {
        // Only cameras that were set up are handed out, as weak pointers, and ownership stays with
        // m_entries.
        if (entry.camera->IsAvailable()) {
            cameras.push_back(entry.camera);
        }
    }
}

std::vector<OptrisCameraList::Configuration> OptrisCameraList::GetConfigurations() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Configuration> configurations;
    for (const Entry& entry : m_entries) {
        configurations.push_back(entry.configuration);
    }
    return configurations;
}
