/*
 * Reads settings files line by line through SettingsLines, stopping at kMostLines lines, and
 * checks values for control bytes.
 */
#include "gui/SettingsFile.h"

#include "platform/SettingsLines.h"

#include <fstream>

namespace SettingsFile {

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    std::ifstream in;
    if (!SettingsLines::Open(path, in)) {
        return false;
    }
    std::string line;
    // Lines past kMostLines are dropped, and the read still succeeds.
    while (lines.size() < kMostLines && SettingsLines::Next(in, line)) {
        lines.push_back(line);
    }
    return true;
}

std::string ValueOf(const std::string& line) {
    return SettingsLines::ValueOf(line);
}

bool HasControlCharacters(const std::string& text) {
    for (char c : text) {
        // Read as unsigned, so bytes of 0x80 and above count as ordinary characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

}  // namespace SettingsFile
