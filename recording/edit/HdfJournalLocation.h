#pragma once
// Where a recording's journal lies, and which file found there the journal may trust (the trust
// rule, HdfJournal.h [2]). Internal to the journal.
// Threading: one scope's.
#include "public/Reason.h"
#include "recording/edit/HdfJournalDisk.h"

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

    // Why the place could not be told (kNoFolder, kMoved); none when it could.
    const Reason& Problem() const { return m_problem; }
    // Whether a journal can lie here at all: on the recording's own file system, with a name
    // the folder can hold.
    bool Usable() const { return m_problem.Empty() && m_usable; }
    int Folder() const { return m_folder; }
    const std::string& FolderPath() const { return m_folderPath; }
    const struct stat& FolderStatus() const { return m_folderStatus; }
    const std::string& Name() const { return m_journal; }

    // Whether anything of the journal's name is there (`found`, when given: its status, links
    // not followed); false with errno when that could not be told (ENOENT: nothing is).
    bool Exists(struct stat* found = nullptr) const;
    // Another name in the folder of the file of status `file` than the journal's; "" when none
    // is found there.
    std::string OtherName(const struct stat& file) const;
    // The folder's names on the disk; where its file system cannot sync a folder, as durable as
    // it makes them (CannotSync from then on). False, errno set, when the sync failed.
    bool SyncFolder(Disk& disk) const;
    bool CannotSync() const { return m_cannotSync; }

    // How the journal of a save that is done ended.
    enum class Ended {
        kCut,          // cut to nothing and that synced: inert on the disk; its name removed
                       // where it still names that file (a removal that fails leaves an inert
                       // file for the next open)
        kCutUnsynced,  // cut, but the sync of the cut failed (errno): its name is kept
        kWhole,        // it could not be cut (errno): left as it was, name and all
    };
    // The journal open (writable) as `journal`, whose save is done, made inert in place first
    // (cut to nothing, synced), then its name removed where it still names that file, and that
    // on disk [8].
    Ended RemoveJournal(Disk& disk, int journal) const;
    // A file of the journal's name that can never be applied (cut to nothing, or its header
    // never became whole) removed, and that on disk.
    bool RemoveInert(Disk& disk) const;

private:
    void FindByOtherName(const struct stat& recording);

    int m_folder = -1;
    struct stat m_folderStatus {};
    std::string m_folderPath;
    std::string m_journal;
    Reason m_problem;
    bool m_usable = false;
    mutable bool m_cannotSync = false;
};

// Whether `file`, found at the journal's name in a folder of status `folder`, is certainly none
// of ours: in a sticky folder, where no save keeps a journal of anyone but the recording's owner
// and only its own owner may remove it, a file of another user.
bool Strangers(const struct stat& file, const struct stat& recording, const struct stat& folder);

// What makes the file found at the journal's name (open as `descriptor`, of status `journal`)
// one this program cannot have written for `recording` in a folder of status `folder`, with
// `other`: the journal owner's name (kOthers, kOthersSticky) or the system's words
// (kNotLookedAt); kTrusted when nothing does. Its status is judged first: `descriptor` -1 judges
// that alone, and a status that passes gives kNotLookedAt.
struct Distrust {
    enum class Why {
        kTrusted,
        kNotRegular,    // no regular file
        kMoreNames,     // a second name
        kOthers,        // another user's
        kOthersSticky,  // another user's, in a sticky folder
        kOpenToOthers,  // others may read or write it
        kNotLookedAt,   // who may reach it could not be told
    };
    Why why = Why::kTrusted;
    std::string other;

    bool Trusted() const { return why == Why::kTrusted; }
};
Distrust Untrusted(int descriptor, const struct stat& journal, const struct stat& recording,
                   const struct stat& folder);

}  // namespace HdfJournal
