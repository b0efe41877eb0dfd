#pragma once
// Where a recording's journal lies, and which file found there the journal may trust (the trust
// rule, HdfJournal.h [2]). Internal to the journal.
// Threading: one scope's.
#include <sys/stat.h>

#include <string>

namespace HdfJournal {

// The folder a recording lies in and its journal's name there: found by the name the kernel
// has for the recording now, which must name the very file. For a recording of several names
// without a journal beside that one, the journal of another of its names in that folder.
class JournalLocation {
public:
    JournalLocation(int descriptor, const struct stat& recording);
    ~JournalLocation();
    JournalLocation(const JournalLocation&) = delete;
    JournalLocation& operator=(const JournalLocation&) = delete;

    // Why the place could not be told (kNoFolder, kMoved); "" when it could.
    const std::string& Problem() const { return m_problem; }
    // Whether a journal can lie here at all: on the recording's own file system, with a name
    // the folder can hold.
    bool Usable() const { return m_problem.empty() && m_usable; }
    int Folder() const { return m_folder; }
    const struct stat& FolderStatus() const { return m_folderStatus; }
    const std::string& Name() const { return m_journal; }

    // Whether anything of the journal's name is there (`found`, when given: its status, links
    // not followed); false with errno when that could not be told (ENOENT: nothing is).
    bool Exists(struct stat* found = nullptr) const;
    // The folder's entries reach the disk.
    bool SyncFolder() const;
    // The journal open (writable) as `journal`, whose save is done, made inert in place first
    // (cut to nothing, synced), then its name removed where it still names that file, and that
    // on disk [8]. False (errno set) when it could not be cut: it is left as it was, name and
    // all. Once cut, what fails after it leaves a journal that is inert: true.
    bool RemoveJournal(int journal) const;
    // A file of the journal's name that can never be applied (its header never became whole)
    // removed, and that on disk.
    bool RemoveUnwritten() const;

private:
    void FindByOtherName(const struct stat& recording);

    int m_folder = -1;
    struct stat m_folderStatus {};
    std::string m_journal;
    std::string m_problem;
    bool m_usable = false;
};

// Whether `file`, found at the journal's name in a folder of status `folder`, is certainly none
// of ours: in a sticky folder, where no save keeps a journal of anyone but the recording's owner
// and only its own owner may remove it, a file of another user.
bool Strangers(const struct stat& file, const struct stat& recording, const struct stat& folder);

// What makes the file found at the journal's name (open as `descriptor`, of status `journal`)
// one this program cannot have written for `recording` in a folder of status `folder`: the form
// that says it (HdfJournal.h) with what stands for its "%2" (the journal owner's name, or the
// system's words); no form when nothing does.
struct Distrust {
    const char* form = nullptr;
    std::string second;
};
Distrust Untrusted(int descriptor, const struct stat& journal, const struct stat& recording,
                   const struct stat& folder);

}  // namespace HdfJournal
