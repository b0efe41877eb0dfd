/*
 * Turns the settings text into an HdfSettings and back. Read walks the lines strictly by position
 * through LineReader, so a value is known only by how many lines come before it. The fourth line
 * "---" opens a block of camera records, each followed by "--" or the closing "---". "----" means
 * no cameras, and anything else is the rate of the single camera of the older layout. CameraNames
 * keeps the names of one read distinct, and Write emits the newer layout, so its output reads back
 * through the first branch.
 */
#include "recording/HdfSettings.h"

#include "platform/SettingsLines.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

namespace {

// The markers differ only in their count of dashes and are compared whole: "----" alone means no
// cameras, "---" opens the block and also closes it, and "--" comes between records.
const char* const kCamerasNone = "----";
const char* const kCamerasFirst = "---";
const char* const kCameraNext = "--";
// The name of the older layout's camera; while a record holds it, the prefix is tried with a
// decimal counter from 0.
const char* const kOlderCameraName = "/Camera";
const char* const kOlderCameraPrefix = "Camera";

const char* Flag(bool on) {
    return on ? "true" : "false";
}

// Decimal like the standard text-to-int conversion: leading blanks, sign, digits, rest ignored.
bool ToInt(const std::string& text, int32_t& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // Cleared so that an ERANGE left by an earlier call is not taken for this one's.
    errno = 0;
    const long number = std::strtol(begin, &end, 10);
    // A long may be wider than 32 bits, so the int32 range is checked as well as ERANGE: " 42abc"
    // gives 42, while "abc" and "" give false.
    if (end == begin || errno == ERANGE || number < INT_MIN || number > INT_MAX) {
        return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

// Reads the lines of the file one by one; the value of a line is the text after its first blank.
class LineReader {
public:
    explicit LineReader(std::istream& in) : m_in(in) {}

    // At the end of the input value is left as it was; that is how Read keeps a default for a
    // missing line.
    bool Next(std::string& value) {
        std::string line;
        if (!SettingsLines::Next(m_in, line)) {
            return false;
        }
        value = SettingsLines::ValueOf(line);
        return true;
    }

private:
    std::istream& m_in;
};

// The names of the camera records read so far. A record gets a name no earlier record holds:
// its own, or its own followed by the first free decimal counter from 0. Names are only ever
// added, so a name's first free counter never goes down and its search goes on where the last
// one stopped: a file of many cameras of one name is read in time linear in its records.
class CameraNames {
public:
    std::string Unique(const std::string& name) {
        // An empty name counts as taken.
        if (!name.empty() && m_taken.insert(name).second) {
            return name;
        }
        // The search goes on where the last one for this name stopped: with "Cam0" already held,
        // "Cam" then "Cam" give "Cam" and "Cam1" and leave the counter at 2. An empty name gives
        // "0".
        uint64_t& counter = m_nextCounter[name];
        for (;; ++counter) {
            std::string candidate = name + std::to_string(counter);
            if (m_taken.insert(candidate).second) {
                ++counter;
                return candidate;
            }
        }
    }

private:
    // Every name handed out, the counter-suffixed ones included.
    std::unordered_set<std::string> m_taken;
    // For each base name, the next counter to try.
    std::unordered_map<std::string, uint64_t> m_nextCounter;
};

}  // namespace

bool HdfSettings::IsUnique(const std::vector<HdfCameraRecord>& cameras, const std::string& name) {
    if (name.empty()) {
        return false;
    }
    return std::none_of(cameras.begin(), cameras.end(),
                        [&name](const HdfCameraRecord& record) { return record.name == name; });
}

bool HdfSettings::IsStorableText(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes below 0x20 and DEL are refused; bytes from 0x80 up, as in UTF-8 text,
        // pass.
        return byte < 0x20 || byte == 0x7F;
    });
}

HdfSettings HdfSettings::Read(std::istream& in) {
    HdfSettings settings;
    LineReader lines(in);
    CameraNames names;
    std::string addTime, addVideo, addDataPortVideo, logDataPortToFile, logVideoToFile;
    bool failed = false;
    // The do-while(false) lets each step end the reading with break, while the flag conversions
    // after the loop still run over whatever was read.
    do {
        // The first three lines of the file: path, AddTime and AddVideo.
        if (!lines.Next(settings.path) || !lines.Next(addTime) || !lines.Next(addVideo)) {
            break;
        }
        std::string layout;
        if (!lines.Next(layout)) {
            break;
        }
        std::string value;
        int32_t number = 0;
        if (layout == kCamerasFirst) {
            for (;;) {
                // Each field is read only while nothing has failed. A field whose line is missing
                // keeps its default and the record is still kept, so a truncated file ends with a
                // partly filled camera.
                HdfCameraRecord record;
                if (lines.Next(value)) {
                    record.name = value;
                }
                if (lines.Next(value)) {
                    if (!(failed = !ToInt(value, number))) {
                        // A rate below 1, such as 0 or -5, is stored as 1.
                        record.videoRate = std::max(number, 1);
                    }
                }
                if (!failed && lines.Next(value)) {
                    // Only the exact texts "GigE" and "FLIR" give type 2; any other text gives 1.
                    record.cameraType = value == "GigE" || value == "FLIR" ? 2 : 1;
                }
                if (!failed && lines.Next(value)) {
                    if (!(failed = !ToInt(value, number))) {
                        // The signed value is converted modulo 2^32, so -1 is stored as
                        // 4294967295.
                        record.cameraSource = static_cast<uint32_t>(number);
                    }
                }
                if (!failed && lines.Next(value)) {
                    if (!(failed = !ToInt(value, number))) {
                        record.width = number;
                    }
                }
                if (!failed && lines.Next(value)) {
                    if (!(failed = !ToInt(value, number))) {
                        record.height = number;
                    }
                }
                // A failed conversion drops this record before it is named, and the failed flag
                // then skips every line after the block.
                if (failed) {
                    break;
                }
                record.name = names.Unique(record.name);
                settings.cameras.push_back(record);
                // A missing line, or any text but "--" (the closing "---" included), ends the
                // block.
                if (!lines.Next(value) || value != kCameraNext) {
                    break;
                }
            }
        } else if (layout != kCamerasNone) {
            // The older one-camera layout: line 4 is already the camera's rate.
            HdfCameraRecord record;
            // A fourth line that is neither a marker nor a number ends the reading with no
            // cameras.
            if ((failed = !ToInt(layout, number))) {
                break;
            }
            record.videoRate = std::max(number, 1);
            if (lines.Next(value)) {
                // Unlike the newer layout, only "GigE" gives type 2 here.
                record.cameraType = value == "GigE" ? 2 : 1;
            }
            // The three numbers after the type come in this order: source (the null slot), width,
            // height.
            int32_t* const numbers[] = {nullptr, &record.width, &record.height};
            for (int i = 0; i < 3 && !failed; ++i) {
                if (lines.Next(value)) {
                    if (!(failed = !ToInt(value, number))) {
                        if (numbers[i]) {
                            *numbers[i] = number;
                        } else {
                            record.cameraSource = static_cast<uint32_t>(number);
                        }
                    }
                }
            }
            if (failed) {
                break;
            }
            record.name = kOlderCameraName;
            for (uint64_t counter = 0; !IsUnique(settings.cameras, record.name); ++counter) {
                record.name = kOlderCameraPrefix + std::to_string(counter);
            }
            settings.cameras.push_back(record);
        }
        // The three lines after the cameras are taken as plain text; a missing one ends the
        // reading.
        if (failed || !lines.Next(addDataPortVideo) || !lines.Next(logDataPortToFile) ||
            !lines.Next(settings.logFileName)) {
            break;
        }
        // Log-Level may be missing and then stays 0; text that cannot be converted ends the
        // reading with failed set.
        if (lines.Next(value)) {
            if ((failed = !ToInt(value, number))) {
                break;
            }
            settings.logLevel = static_cast<uint32_t>(number);
        }
        lines.Next(logVideoToFile);
    } while (false);
    if (failed) {
        settings.logLevel = 0;
    }
    // Only the exact text "true" sets a flag; "True", "1" or a missing line leave it false.
    settings.addTime = addTime == "true";
    settings.addVideo = addVideo == "true";
    settings.addDataPortVideo = addDataPortVideo == "true";
    settings.logDataPortToFile = logDataPortToFile == "true";
    settings.logVideoToFile = logVideoToFile == "true";
    return settings;
}

std::string HdfSettings::Write() const {
    std::string text;
    // Read goes by position, so these lines must come in the order Read consumes them.
    text += "Hdf-Path: " + path + "\n";
    text += std::string("Hdf-AddTime: ") + Flag(addTime) + "\n";
    text += std::string("Hdf-AddVideo: ") + Flag(addVideo) + "\n";
    // The block opens with "-" joined to the first camera's "--" (or to the terminator "---").
    text += "-";
    for (const HdfCameraRecord& camera : cameras) {
        text += std::string(kCameraNext) + "\n";
        text += "Hdf-DataSet: " + camera.name + "\n";
        text += "Hdf-VideoRate: " + std::to_string(camera.videoRate) + "\n";
        // Type 2 is written as "FLIR", which Read maps back to 2; any other type is written as
        // "Usb" and read back as 1.
        text += std::string("Hdf-CameraType: ") + (camera.cameraType == 2 ? "FLIR" : "Usb") + "\n";
        text += "Hdf-CameraSource: " + std::to_string(camera.cameraSource) + "\n";
        text += "Hdf-Width: " + std::to_string(camera.width) + "\n";
        text += "Hdf-Height: " + std::to_string(camera.height) + "\n";
    }
    // Closes the camera block; with no cameras it joins the leading "-" into "----", the no-camera
    // marker.
    text += std::string(kCamerasFirst) + "\n";
    text += std::string("Hdf-AddDataPortVideo: ") + Flag(addDataPortVideo) + "\n";
    text += std::string("Hdf-LogDataPortToFile: ") + Flag(logDataPortToFile) + "\n";
    text += "Hdf-Log-Filename: " + logFileName + "\n";
    text += "Hdf-Log-Level: " + std::to_string(logLevel) + "\n";
    text += std::string("Hdf-LogVideoToFile: ") + Flag(logVideoToFile) + "\n";
    return text;
}
