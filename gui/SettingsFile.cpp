#include "gui/SettingsFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace SettingsFile {

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    std::error_code error;
    if (path.empty() || std::filesystem::is_directory(path, error)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return true;
}

std::string ValueOf(const std::string& line) {
    const size_t blank = line.find(' ');
    return blank == std::string::npos ? line : line.substr(blank + 1);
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
