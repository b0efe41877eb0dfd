#include "recording/edit/HdfJournalLocation.h"

#include "platform/Descriptor.h"
#include "platform/OwnerOnlyFile.h"
#include "platform/UserName.h"
#include "recording/edit/HdfJournalDisk.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace HdfJournal {

namespace {

// The names of a folder looked through for another name of a recording.
constexpr uint64_t kMaxNamesLooked = 65536;

}  // namespace

JournalLocation::JournalLocation(int descriptor, const struct stat& recording) {
    char link[PATH_MAX + 1];
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(self.c_str(), link, PATH_MAX);
    if (length <= 0 || length >= PATH_MAX || link[0] != '/') {
        m_problem = kNoFolder;
        return;
    }
    const std::string path(link, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash + 1);
    m_journal = name + kSuffix;
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    m_folder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat there {};
    if (m_folder < 0 || ::fstat(m_folder, &m_folderStatus) != 0 ||
        ::fstatat(m_folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(there.st_mode) || there.st_dev != recording.st_dev ||
        there.st_ino != recording.st_ino) {
        m_problem = kMoved;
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

bool JournalLocation::SyncFolder() const {
    const Descriptor listing(::openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return listing.IsOpen() && Sync(DiskStep::File::kFolder, listing.Get());
}

bool JournalLocation::RemoveJournal(int journal) const {
    if (!Resize(DiskStep::File::kJournal, journal, 0)) {
        return false;
    }
    // Should this sync fail, a power cut may still bring the whole journal back: the recording
    // is then as it was when the journal was written, or it is rolled back to that.
    Sync(DiskStep::File::kJournal, journal);
    struct stat cut {};
    struct stat named {};
    if (::fstat(journal, &cut) == 0 &&
        ::fstatat(m_folder, m_journal.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == cut.st_dev && named.st_ino == cut.st_ino) {
        RemoveUnwritten();
    }
    return true;
}

bool JournalLocation::RemoveUnwritten() const {
    return Allowed({DiskStep::Kind::kRemove, DiskStep::File::kJournal}) &&
           ::unlinkat(m_folder, m_journal.c_str(), 0) == 0 && SyncFolder();
}

void JournalLocation::FindByOtherName(const struct stat& recording) {
    const int listing = ::openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* names = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (names == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return;
    }
    const std::string suffix = kSuffix;
    uint64_t looked = 0;
    for (const dirent* entry = ::readdir(names); entry != nullptr && looked < kMaxNamesLooked;
         entry = ::readdir(names), ++looked) {
        const std::string journal = entry->d_name;
        if (journal.size() <= suffix.size() ||
            journal.compare(journal.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const std::string other = journal.substr(0, journal.size() - suffix.size());
        struct stat there {};
        if (::fstatat(m_folder, other.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(there.st_mode) && there.st_dev == recording.st_dev &&
            there.st_ino == recording.st_ino) {
            m_journal = journal;
            break;
        }
    }
    ::closedir(names);
}

bool Strangers(const struct stat& file, const struct stat& recording, const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) != 0 && file.st_uid != recording.st_uid;
}

Distrust Untrusted(int descriptor, const struct stat& journal, const struct stat& recording,
                   const struct stat& folder) {
    if (!S_ISREG(journal.st_mode)) {
        return {kNotRegular, ""};
    }
    if (journal.st_nlink != 1) {
        return {kMoreNames, ""};
    }
    // In a sticky folder nobody but a file's owner (and the folder's) may remove it.
    const bool sticky = (folder.st_mode & S_ISVTX) != 0;
    if (journal.st_uid != recording.st_uid && (sticky || journal.st_uid != ::geteuid())) {
        return {sticky ? kOthersJournalSticky : kOthersJournal, UserName(journal.st_uid)};
    }
    // Whoever else may write it could make it roll the recording back to their bytes.
    int error = 0;
    switch (OwnerOnlyFile::Of(descriptor, journal, &error)) {
        case OwnerOnlyFile::Reach::kOwnerOnly:
            return {};
        case OwnerOnlyFile::Reach::kOthers:
            return {kOpenToOthers, ""};
        case OwnerOnlyFile::Reach::kUnknown:
            break;
    }
    return {kNotLookedAt, std::strerror(error)};
}

}  // namespace HdfJournal
