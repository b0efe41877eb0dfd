#include "computation/ExtensionManager.h"

#include <sys/stat.h>
#include <algorithm>

ExtensionManager::ExtensionManager() {
    m_entries[kDataPortKey].libraryPath = kDataPortLibrary;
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
    *count = std::min<uint32_t>(*count, static_cast<uint32_t>(it->second.parameters.size()));
    std::copy_n(it->second.parameters.begin(), *count, params);
    return true;
}

bool ExtensionManager::SetExtension(int32_t key, const std::string& libraryPath) {
    struct stat info {};
    if (libraryPath.empty() || stat(libraryPath.c_str(), &info) != 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries[key].libraryPath = libraryPath;
    return true;
}

bool ExtensionManager::SetExtensionParam(int32_t key, uint32_t selection, uint32_t count,
                                         const double* params) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ExtensionEntry& entry = m_entries[key];
    entry.selection = selection;
    if (count == 0 || params == nullptr) {
        entry.parameters.clear();
    } else {
        entry.parameters.assign(params, params + count);
    }
    return true;
}
