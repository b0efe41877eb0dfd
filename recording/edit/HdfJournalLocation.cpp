#include "recording/edit/HdfJournalLocation.h"

#include "platform/Descriptor.h"
#include "platform/OwnerOnlyFile.h"
#include "platform/PathWalk.h"
#include "platform/UserName.h"
#include "recording/edit/HdfJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace HdfJournal {

namespace {

// The names of a folder looked through for another name of a file.
constexpr uint64_t kMaxNamesLooked = 65536;

// The first name in the folder open as `folder` (within the bound) for which `wanted` holds.
template <typename Wanted>
std::string FirstName(int folder, const Wanted& wanted) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* names = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (names == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return "";
    }
    std::string found;
    uint64_t looked = 0;
    for (const dirent* entry = ::readdir(names); entry != nullptr && looked < kMaxNamesLooked;
         entry = ::readdir(names), ++looked) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && wanted(name)) {
            found = name;
            break;
        }
    }
    ::closedir(names);
    return found;
}

// Whether `name` in the folder open as `folder` is the file of status `file`.
bool Names(int folder, const std::string& name, const struct stat& file) {
    struct stat there {};
    return ::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(there.st_mode) && there.st_dev == file.st_dev && there.st_ino == file.st_ino;
}

}  // namespace

JournalLocation::JournalLocation(int descriptor, const struct stat& recording) {
    char link[PATH_MAX + 1];
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(self.c_str(), link, PATH_MAX);
    if (length <= 0 || length >= PATH_MAX || link[0] != '/') {
        m_problem = Reason::Of<ReasonId::kNoFolder>();
        return;
    }
    const std::string path(link, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash + 1);
    m_journal = name + kSuffix;
    m_folderPath = slash == 0 ? "/" : path.substr(0, slash);
    // The kernel's name holds no link: a link met on it (a folder swapped meanwhile) is refused
    // as on any path, and the recording is not found there.
    PathWalk::RefusedLink refused;
    m_folder = PathWalk::Open(m_folderPath, refused);
    struct stat there {};
    if (m_folder < 0 || ::fstat(m_folder, &m_folderStatus) != 0 ||
        !S_ISDIR(m_folderStatus.st_mode) ||
        ::fstatat(m_folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(there.st_mode) || there.st_dev != recording.st_dev ||
        there.st_ino != recording.st_ino) {
        m_problem = Reason::Of<ReasonId::kMoved>();
        return;
    }
    m_usable =
        !name.empty() && m_journal.size() <= NAME_MAX && m_folderStatus.st_dev == recording.st_dev;
    if (m_usable && recording.st_nlink > 1 && !Exists()) {
        FindByOtherName(recording);
    }
}

JournalLocation::~JournalLocation() {
    if (m_folder >= 0) {
        ::close(m_folder);
    }
}

bool JournalLocation::Exists(struct stat* found) const {
    struct stat status {};
    return ::fstatat(m_folder, m_journal.c_str(), found != nullptr ? found : &status,
                     AT_SYMLINK_NOFOLLOW) == 0;
}

std::string JournalLocation::OtherName(const struct stat& file) const {
    return FirstName(m_folder, [&](const std::string& name) {
        return name != m_journal && Names(m_folder, name, file);
    });
}

bool JournalLocation::SyncFolder(Disk& disk) const {
    const Descriptor listing(::openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.IsOpen()) {
        return false;
    }
    switch (disk.SyncFolder(listing.Get())) {
        case FileIo::FolderSync::kSynced:
            return true;
        case FileIo::FolderSync::kCannot:
            m_cannotSync = true;
            return true;
        case FileIo::FolderSync::kFailed:
            break;
    }
    return false;
}

JournalLocation::Ended JournalLocation::RemoveJournal(Disk& disk, int journal) const {
    if (!disk.Resize(Disk::File::kJournal, journal, 0)) {
        return Ended::kWhole;
    }
    // Until the cut is on the disk, a power cut may bring the whole journal back: its name stays
    // for the next open, which finds it cut or whole [8].
    if (!disk.Sync(Disk::File::kJournal, journal)) {
        return Ended::kCutUnsynced;
    }
    struct stat cut {};
    struct stat named {};
    if (::fstat(journal, &cut) == 0 &&
        ::fstatat(m_folder, m_journal.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == cut.st_dev && named.st_ino == cut.st_ino) {
        RemoveInert(disk);
    }
    return Ended::kCut;
}

bool JournalLocation::RemoveInert(Disk& disk) const {
    return disk.Remove(m_folder, m_journal) && SyncFolder(disk);
}

void JournalLocation::FindByOtherName(const struct stat& recording) {
    const std::string suffix = kSuffix;
    const std::string journal = FirstName(m_folder, [&](const std::string& name) {
        return name.size() > suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
               Names(m_folder, name.substr(0, name.size() - suffix.size()), recording);
    });
    if (!journal.empty()) {
        m_journal = journal;
    }
}

bool Strangers(const struct stat& file, const struct stat& recording, const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) != 0 && file.st_uid != recording.st_uid;
}

Distrust Untrusted(int descriptor, const struct stat& journal, const struct stat& recording,
                   const struct stat& folder) {
    using Why = Distrust::Why;
    if (!S_ISREG(journal.st_mode)) {
        return {Why::kNotRegular, ""};
    }
    if (journal.st_nlink != 1) {
        return {Why::kMoreNames, ""};
    }
    // In a sticky folder nobody but a file's owner (and the folder's) may remove it.
    const bool sticky = (folder.st_mode & S_ISVTX) != 0;
    if (journal.st_uid != recording.st_uid && (sticky || journal.st_uid != ::geteuid())) {
        return {sticky ? Why::kOthersSticky : Why::kOthers, UserName(journal.st_uid)};
    }
    // Whoever else may write it could make it roll the recording back to their bytes.
    int error = 0;
    switch (OwnerOnlyFile::Of(descriptor, journal, &error)) {
        case OwnerOnlyFile::Reach::kOwnerOnly:
            return {};
        case OwnerOnlyFile::Reach::kOthers:
            return {Why::kOpenToOthers, ""};
        case OwnerOnlyFile::Reach::kUnknown:
            break;
    }
    return {Why::kNotLookedAt, std::strerror(error)};
}

}  // namespace HdfJournal
