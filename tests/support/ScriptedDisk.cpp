/*
 * Puts a script between the journal and a real FileDisk. Each operation builds a DiskStep and
 * shows it to the script through Let, and only when the script returns 0 is it passed to m_file. A
 * nonzero value becomes errno and the operation fails with -1 or false. Create, Open and Remove
 * are always shown as journal steps. Syncs can be shown without being made. Identify skips the
 * script and lets m_presented rewrite the real answer.
 */
#include "support/ScriptedDisk.h"

#include <cerrno>

namespace {

// Every file other than the journal is reported as the recording.
DiskStep::File Of(HdfJournal::Disk::File file) {
    return file == HdfJournal::Disk::File::kJournal ? DiskStep::File::kJournal
                                                    : DiskStep::File::kRecording;
}

DiskStep Step(DiskStep::Kind kind, DiskStep::File file, uint64_t offset = 0, uint64_t size = 0) {
    DiskStep step;
    step.kind = kind;
    step.file = file;
    step.offset = offset;
    step.size = size;
    return step;
}

}  // namespace

bool ScriptedDisk::Let(const DiskStep& step) {
    // Without a script every step is allowed.
    const int error = m_script ? m_script(step) : 0;
    if (error != 0) {
        errno = error;
        return false;
    }
    return true;
}

int ScriptedDisk::Create(int folder, const std::string& name) {
    return Let(Step(DiskStep::Kind::kCreate, DiskStep::File::kJournal))
               ? m_file.Create(folder, name)
               : -1;
}

int ScriptedDisk::Open(int folder, const std::string& name) {
    return Let(Step(DiskStep::Kind::kOpen, DiskStep::File::kJournal)) ? m_file.Open(folder, name)
                                                                      : -1;
}

bool ScriptedDisk::Read(File file, int descriptor, uint64_t at, uint64_t size, uint8_t* out) {
    return Let(Step(DiskStep::Kind::kRead, Of(file), at, size)) &&
           m_file.Read(file, descriptor, at, size, out);
}

bool ScriptedDisk::Write(File file, int descriptor, const uint8_t* data, uint64_t size,
                         uint64_t at) {
    DiskStep step = Step(DiskStep::Kind::kWrite, Of(file), at, size);
    // The written bytes are copied into the step, so the script can look at what is being written.
    step.bytes.assign(reinterpret_cast<const char*>(data), size);
    return Let(step) && m_file.Write(file, descriptor, data, size, at);
}

bool ScriptedDisk::Resize(File file, int descriptor, uint64_t size) {
    // The new size goes in offset, and size stays 0, as DiskStep describes for kResize.
    return Let(Step(DiskStep::Kind::kResize, Of(file), size)) &&
           m_file.Resize(file, descriptor, size);
}

bool ScriptedDisk::Sync(File file, int descriptor) {
    // With syncs off, an allowed sync reports success without syncing.
    return Let(Step(DiskStep::Kind::kSync, Of(file))) && (!m_syncs || m_file.Sync(file, descriptor));
}

FileIo::FolderSync ScriptedDisk::SyncFolder(int folder) {
    if (!Let(Step(DiskStep::Kind::kSync, DiskStep::File::kFolder))) {
        // EINVAL means the file system cannot sync folders. Any other errno is a failed sync.
        return errno == EINVAL ? FileIo::FolderSync::kCannot : FileIo::FolderSync::kFailed;
    }
    return m_syncs ? m_file.SyncFolder(folder) : FileIo::FolderSync::kSynced;
}

bool ScriptedDisk::Remove(int folder, const std::string& name) {
    return Let(Step(DiskStep::Kind::kRemove, DiskStep::File::kJournal)) &&
           m_file.Remove(folder, name);
}

bool ScriptedDisk::Identify(File file, int descriptor, FileIdentity& identity) {
    // The script never sees this step. When the real call fails, m_presented is not called.
    if (!m_file.Identify(file, descriptor, identity)) {
        return false;
    }
    if (m_presented) {
        m_presented(identity);
    }
    return true;
}
