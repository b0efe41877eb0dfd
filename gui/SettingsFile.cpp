#include "gui/SettingsFile.h"

#include "platform/SettingsLines.h"

#include <cstdio>
#include <fstream>

namespace SettingsFile {

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    std::ifstream in;
    if (!SettingsLines::Open(path, in)) {
        return false;
    }
    std::string line;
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
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

bool Replace(const std::string& path, const std::string& text) {
    if (path.empty()) {
        return false;
    }
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out << text;
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace SettingsFile
