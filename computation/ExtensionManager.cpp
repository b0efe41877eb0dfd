/*
 * Keeps the extension settings in a map from key to entry and mirrors it into a text file. Each
 * entry change rewrites the whole file through DurableFile::Replace, and construction reads it
 * back once. The file holds two option lines, then groups of five lines (level, library,
 * selection, parameter count, parameters) that FormatLocked writes and ParseConfig reads by
 * position. Numbers are written in the classic locale and read in the C locale, so a decimal-comma
 * locale changes neither side. Public calls lock m_mutex; SaveConfig and FormatLocked expect it
 * held.
 */
#include "computation/ExtensionManager.h"

#include "platform/DurableFile.h"
#include "platform/ExtensionFolder.h"
#include "platform/SettingsLines.h"

#include <locale.h>
#include <clocale>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <new>
#include <sstream>
#include <utility>

namespace {

const char* const kAddRawKey = "AddRaw: ";
const char* const kSplitChnKey = "SplitChn: ";
const char* const kLevelKey = "Level: ";
const char* const kFileKey = "Extension-File: ";
const char* const kSelectionKey = "Selection: ";
const char* const kParamLenKey = "ParamLen: ";
const char* const kParamKey = "Param: ";
const char* const kYes = "yes";
const char* const kNo = "no";

// A decimal 32-bit integer as std::stoi reads it; false without digits or out of range.
bool ParseInt(const std::string& text, int32_t& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    long number = std::strtol(begin, &end, 10);
    // Text after the digits is accepted, so "12abc" reads as 12.
    if (end == begin || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

// A decimal floating-point number as std::stod reads it, whatever the process locale says.
bool ParseDouble(const std::string& text, double& value) {
    // Created once and shared by every call; strtod_l with it reads "2.5" with a dot whatever the
    // locale.
    static locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    double number = ::strtod_l(begin, &end, cLocale);
    if (end == begin || errno == ERANGE) {
        return false;
    }
    value = number;
    return true;
}

// Parameters cut at each ";": stops after count values or after the piece that follows the
// last ";". False when a piece is no number.
bool ParseParameters(const std::string& text, std::vector<double>& values) {
    size_t start = 0;
    size_t index = 0;
    for (;;) {
        size_t semicolon = text.find(';', start);
        const std::string piece = text.substr(
            start, semicolon == std::string::npos ? std::string::npos : semicolon - start);
        // values must already hold count elements; this writes into them and never grows the
        // vector.
        if (!ParseDouble(piece, values[index])) {
            return false;
        }
        ++index;
        // Stopping at count skips the empty piece after the trailing ";" that FormatLocked writes.
        // Fewer pieces than count also succeed: "1;2" with count 3 leaves the third value as the
        // caller set it.
        if (index == values.size() || semicolon == std::string::npos) {
            return true;
        }
        start = semicolon + 1;
    }
}

}  // namespace

ExtensionManager::ExtensionManager(DurableFile::BeforeStep beforeSave)
    : m_beforeSave(std::move(beforeSave)) {
    // Set before LoadConfig, and ParseConfig's emplace never replaces an existing key, so a
    // "Level: -1" group in the file cannot change this path.
    m_entries[kDataPortKey].libraryPath = kDataPortLibrary;
    LoadConfig();
}

ExtensionManager::~ExtensionManager() = default;

void ExtensionManager::SetOptions(bool addRaw, bool splitChn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_addRaw = addRaw;
    m_splitChn = splitChn;
}

void ExtensionManager::GetOptions(bool* addRaw, bool* splitChn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (addRaw) {
        *addRaw = m_addRaw;
    }
    if (splitChn) {
        *splitChn = m_splitChn;
    }
}

bool ExtensionManager::GetExtension(int32_t key, std::string* libraryPath) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(key);
    // An entry created only by SetExtensionParam exists with an empty path, so true can come with
    // "".
    if (libraryPath) {
        *libraryPath = it == m_entries.end() ? std::string() : it->second.libraryPath;
    }
    return it != m_entries.end();
}

bool ExtensionManager::GetExtensionParam(int32_t key, uint32_t* selection, uint32_t* count,
                                         double* params) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        *selection = 0;
        *count = 0;
        return false;
    }
    *selection = it->second.selection;
    // selection and count are written unconditionally. A null params gives capacity 0, so nothing
    // is copied; with capacity 4 and 6 stored values, the first 4 are copied and count becomes 4.
    const uint32_t capacity = params ? *count : 0;
    *count = static_cast<uint32_t>(std::min<size_t>(capacity, it->second.parameters.size()));
    std::copy_n(it->second.parameters.begin(), *count, params);
    return true;
}

bool ExtensionManager::SetExtension(int32_t key, const std::string& libraryPath) {
    // A line end in a name would split the settings file's lines.
    if (ExtensionFolder::HasControlCharacter(libraryPath) ||
        !ExtensionFolder::LibraryExists(libraryPath)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries[key].libraryPath = libraryPath;
    SaveConfig();
    return true;
}

bool ExtensionManager::SetExtensionParam(int32_t key, uint32_t selection, uint32_t count,
                                         const double* params) {
    // Built before locking, so a failed allocation returns false with the map untouched.
    ExtensionEntry entry;
    entry.selection = selection;
    try {
        if (count > 0 && params) {
            entry.parameters.assign(params, params + count);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        // Only the library path survives; selection and parameters are replaced, and a new key
        // starts with an empty path.
        entry.libraryPath = it->second.libraryPath;
    }
    m_entries[key] = std::move(entry);
    SaveConfig();
    return true;
}

std::string ExtensionManager::FormatConfig() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return FormatLocked();
}

std::string ExtensionManager::FormatLocked() const {
    std::ostringstream out;
    // Classic locale keeps a dot and no digit grouping, matching ParseDouble. Doubles use the
    // stream's default six significant digits, so 3.14159265 is saved as 3.14159.
    out.imbue(std::locale::classic());
    out << kAddRawKey << (m_addRaw ? kYes : kNo) << '\n';
    out << kSplitChnKey << (m_splitChn ? kYes : kNo) << '\n';
    for (const auto& [key, entry] : m_entries) {
        if (key < 0) {
            continue;
        }
        out << kLevelKey << key << '\n';
        out << kFileKey << entry.libraryPath << '\n';
        out << kSelectionKey << entry.selection << '\n';
        out << kParamLenKey << entry.parameters.size() << '\n';
        out << kParamKey;
        for (double value : entry.parameters) {
            // Each value is followed by ";", so the line reads like "Param: 1;2.5;".
            out << value << ';';
        }
        out << '\n';
    }
    return out.str();
}

void ExtensionManager::SaveConfig() {
    DurableFile::Replace(kSettingsFile, FormatLocked(), m_beforeSave);
}

void ExtensionManager::LoadConfig() {
    std::ifstream file;
    if (SettingsLines::Open(kSettingsFile, file)) {
        ParseConfig(file);
    }
}

void ExtensionManager::ParseConfig(std::istream& in) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string line;
    if (!SettingsLines::Next(in, line)) {
        return;
    }
    // Options are taken by position, not by key. Only "yes" sets a flag; any other value leaves
    // the current one.
    if (SettingsLines::ValueOf(line) == kYes) {
        m_addRaw = true;
    }
    if (!SettingsLines::Next(in, line)) {
        return;
    }
    if (SettingsLines::ValueOf(line) == kYes) {
        m_splitChn = true;
    }
    for (;;) {
        std::string lines[5];
        for (std::string& text : lines) {
            // A group cut short at the end of the input ends reading; entries already read are
            // kept.
            if (!SettingsLines::Next(in, text)) {
                return;
            }
            text = SettingsLines::ValueOf(text);
        }
        int32_t key = 0;
        int32_t selection = 0;
        int32_t count = 0;
        if (!ParseInt(lines[0], key) || !ParseInt(lines[2], selection) ||
            !ParseInt(lines[3], count)) {
            // A non-number in level, selection or count stops reading altogether, not only this
            // group.
            return;
        }
        ExtensionEntry entry;
        // If the library is missing, the key is still stored, with an empty path, selection 0 and
        // no parameters.
        if (ExtensionFolder::LibraryExists(lines[1])) {
            // A count that no array can hold drops only its own group.
            if (count < 0 || count > kMaxFileParameters) {
                continue;
            }
            entry.libraryPath = lines[1];
            // A negative selection wraps, so -1 becomes 4294967295.
            entry.selection = static_cast<uint32_t>(selection);
            try {
                entry.parameters.assign(static_cast<size_t>(count), 0.0);
            } catch (const std::bad_alloc&) {
                continue;
            }
            if (count > 0 && !ParseParameters(lines[4], entry.parameters)) {
                // A bad parameter stops reading before this group is stored.
                return;
            }
        }
        // emplace keeps the first group of a repeated key.
        m_entries.emplace(key, std::move(entry));
    }
}
