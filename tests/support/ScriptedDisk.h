#pragma once
// A disk for the journal's tests: the files themselves, each step of a save or a settlement
// shown first to a script, which may note it, fail it with an errno, or end the process right
// there (a kill). A folder sync the script fails with EINVAL is one its file system cannot make.
// Which file a descriptor is may be presented otherwise (another file system, no birth time).
#include "recording/edit/HdfJournalDisk.h"

#include <cstdint>
#include <functional>
#include <string>

// One step, as the script sees it before it is made.
struct DiskStep {
    enum class Kind { kCreate, kOpen, kRead, kWrite, kResize, kSync, kRemove };
    enum class File { kRecording, kJournal, kFolder };
    Kind kind = Kind::kWrite;
    File file = File::kRecording;
    uint64_t offset = 0;  // kWrite, kRead: where; kResize: the new size
    uint64_t size = 0;    // kWrite, kRead: how many bytes
    std::string bytes;    // kWrite: what
};

class ScriptedDisk : public HdfJournal::Disk {
public:
    // 0 lets the step be made; anything else fails it with that errno.
    using Script = std::function<int(const DiskStep&)>;

    explicit ScriptedDisk(Script script = nullptr) : m_script(std::move(script)) {}
    void SetScript(Script script) { m_script = std::move(script); }
    // Whether syncs shown to the script are made (a kill does not depend on them).
    void MakeSyncs(bool make) { m_syncs = make; }
    // Changes what Identify says of a file, after the file itself was asked.
    using Presented = std::function<void(FileIdentity&)>;
    void SetIdentity(Presented presented) { m_presented = std::move(presented); }

    int Create(int folder, const std::string& name) override;
    int Open(int folder, const std::string& name) override;
    bool Read(File file, int descriptor, uint64_t at, uint64_t size, uint8_t* out) override;
    bool Write(File file, int descriptor, const uint8_t* data, uint64_t size, uint64_t at) override;
    bool Resize(File file, int descriptor, uint64_t size) override;
    bool Sync(File file, int descriptor) override;
    FileIo::FolderSync SyncFolder(int folder) override;
    bool Remove(int folder, const std::string& name) override;
    bool Identify(File file, int descriptor, FileIdentity& identity) override;

private:
    // Whether the script lets `step` be made; false with errno set when it fails it.
    bool Let(const DiskStep& step);

    Script m_script;
    Presented m_presented;
    bool m_syncs = true;
    HdfJournal::FileDisk m_file;
};
