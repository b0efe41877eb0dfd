#pragma once
// Settings of the extension processes: per numbered entry the library to load, a selection and
// a list of parameters, plus the AddRaw and SplitChn recording options, kept in
// "KorvanteExtension.conf" in the working folder. Entries with negative keys (-1 the data-port
// library, -2 to -5 the level libraries) are never written to the file. One instance, held by
// the Observer. Threading: every operation holds m_mutex for its whole run.
#include "platform/DurableFile.h"

#include <cstdint>
#include <istream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct ExtensionEntry {
    std::string libraryPath;
    uint32_t selection = 0;
    std::vector<double> parameters;
};

class ExtensionManager {
public:
    static constexpr int32_t kDataPortKey = -1;
    static constexpr const char* kDataPortLibrary = "KorvanteDataPort.dll";
    static constexpr const char* kSettingsFile = "KorvanteExtension.conf";
    // A "ParamLen: " above this is refused when the file is read (the group is skipped).
    static constexpr int32_t kMaxFileParameters = 1 << 20;

    // Every save of the settings file runs `beforeSave` before each step.
    explicit ExtensionManager(DurableFile::BeforeStep beforeSave = {});
    virtual ~ExtensionManager();
    ExtensionManager(const ExtensionManager&) = delete;
    ExtensionManager& operator=(const ExtensionManager&) = delete;

    // Stores both flags; they reach the file with the next save of an entry.
    void SetOptions(bool addRaw, bool splitChn);
    void GetOptions(bool* addRaw, bool* splitChn);
    bool GetExtension(int32_t key, std::string* libraryPath);
    // count is the caller's capacity on entry and the number of values copied on return.
    bool GetExtensionParam(int32_t key, uint32_t* selection, uint32_t* count, double* params);
    // False, and nothing changes, when the library does not exist (a plain name is looked for
    // in the extensions folder) or the text holds a control character.
    bool SetExtension(int32_t key, const std::string& libraryPath);
    bool SetExtensionParam(int32_t key, uint32_t selection, uint32_t count, const double* params);

    // The file's text for the current settings (what SaveConfig writes).
    std::string FormatConfig();
    // Reads settings in the file's format into the entries (what the constructor does).
    void ParseConfig(std::istream& in);

private:
    void SaveConfig();                 // caller holds m_mutex
    std::string FormatLocked() const;  // caller holds m_mutex
    void LoadConfig();

    const DurableFile::BeforeStep m_beforeSave;
    std::mutex m_mutex;
    std::map<int32_t, ExtensionEntry> m_entries;  // guarded by m_mutex
    bool m_addRaw = false;                        // guarded by m_mutex
    bool m_splitChn = false;                      // guarded by m_mutex
};
