#include "recording/edit/HdfJournalFinding.h"

#include "platform/Descriptor.h"
#include "platform/UserName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace HdfJournal {

namespace {

using File = Disk::File;

// The syscall that changes the mode of the very file a path descriptor holds (Linux 6.6).
#ifdef SYS_fchmodat2
constexpr long kChangeModeAt = SYS_fchmodat2;
#else
constexpr long kChangeModeAt = 452;
#endif

// Changes the mode of the very file open as `descriptor` (a path descriptor will do).
bool ChangeMode(int descriptor, mode_t mode) {
    if (::syscall(kChangeModeAt, descriptor, "", mode, AT_EMPTY_PATH) == 0) {
        return true;
    }
    if (errno != ENOSYS && errno != EINVAL) {
        return false;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    return ::chmod(self.c_str(), mode) == 0;
}

// The journal's owner, who may not read its own journal of an owner-only mode (0200, 0000),
// opens it all the same [2]: only where the file at its name is still that regular file of one
// name, this process's user's (not root's, who needs none), granting nothing to others, it gives
// itself the right to read for that one open and gives the mode back at once, before any step
// of the disk, so that the journal keeps its own mode whatever becomes of this process. Its
// descriptor (read-only), or -1 with errno.
int OpenGranted(const JournalLocation& place, const struct stat& found) {
    const auto owners = [](const struct stat& file) {
        return S_ISREG(file.st_mode) && file.st_nlink == 1 && file.st_uid == ::geteuid() &&
               ::geteuid() != 0 && (file.st_mode & 077) == 0 && (file.st_mode & S_IRUSR) == 0;
    };
    if (!owners(found)) {
        errno = EACCES;
        return -1;
    }
    const Descriptor file(
        ::openat(place.Folder(), place.Name().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!file.IsOpen() || ::fstat(file.Get(), &status) != 0 || !owners(status) ||
        status.st_dev != found.st_dev || status.st_ino != found.st_ino ||
        !ChangeMode(file.Get(), (status.st_mode & 0700) | S_IRUSR | S_IWUSR)) {
        errno = EACCES;
        return -1;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(file.Get());
    const int opened = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int error = errno;
    ChangeMode(file.Get(), status.st_mode & 07777);
    errno = error;
    return opened;
}

}  // namespace

// A file of the journal's name that is certainly none of ours [4]: another user's in a sticky
// folder (the note then says whose), or no regular file. Neither is opened.
bool NoneOfOurs(const JournalLocation& place, const struct stat& recording,
                const struct stat& found, Reason& note) {
    if (Strangers(found, recording, place.FolderStatus())) {
        note = Reason::Of<ReasonId::kStrangersFile>(place.Name(), UserName(found.st_uid));
        return true;
    }
    return !S_ISREG(found.st_mode);
}

// Why a journal is distrusted: a second name said as where it is.
Reason DistrustReason(const JournalLocation& place, const struct stat& journal,
                      const Distrust& distrust) {
    const std::string& name = place.Name();
    switch (distrust.why) {
        case Distrust::Why::kNotRegular:
            return Reason::Of<ReasonId::kJournalNotRegular>(name);
        case Distrust::Why::kMoreNames: {
            const std::string other = place.OtherName(journal);
            return other.empty() ? Reason::Of<ReasonId::kMoreNames>(name)
                                 : Reason::Of<ReasonId::kSecondName>(name, other);
        }
        case Distrust::Why::kOthers:
            return Reason::Of<ReasonId::kOthersJournal>(name, distrust.other);
        case Distrust::Why::kOthersSticky:
            return Reason::Of<ReasonId::kOthersJournalSticky>(name, distrust.other);
        case Distrust::Why::kOpenToOthers:
            return Reason::Of<ReasonId::kOpenToOthers>(name);
        case Distrust::Why::kNotLookedAt:
        case Distrust::Why::kTrusted:
            break;
    }
    return Reason::Of<ReasonId::kNotLookedAt>(name, distrust.other);
}

// The file of the journal's name, opened (into `journal`, read-only) without following a link
// and trusted before anything is read from it [2]; any doubt is one [4]. `granted`: the mode
// it had, where its owner had to give itself the right to read it.
Finding ReadJournal(Disk& disk, const JournalLocation& place, const struct stat& recording,
                    Contents& contents, Descriptor& journal, Reason& why) {
    const std::string& name = place.Name();
    struct stat status {};
    if (!place.Exists(&status)) {
        if (errno == ENOENT) {
            return Finding::kNothing;
        }
        why = Reason::Of<ReasonId::kNotLookedAt>(name, std::strerror(errno));
        return Finding::kDoubtful;
    }
    if (NoneOfOurs(place, recording, status, why)) {
        return Finding::kNotOurs;
    }
    journal = Descriptor(disk.Open(place.Folder(), name));
    if (!journal.IsOpen() && errno == EACCES) {
        journal = Descriptor(OpenGranted(place, status));
    }
    if (!journal.IsOpen() && errno == ENOENT) {
        return Finding::kNothing;
    }
    if (!journal.IsOpen() && errno == ELOOP) {
        return Finding::kNotOurs;  // made a link since it was looked at
    }
    if (!journal.IsOpen() && errno == EACCES) {
        // Whose it is says more than that it cannot be read: its status is judged without it.
        const Distrust distrust = Untrusted(-1, status, recording, place.FolderStatus());
        if (!distrust.Trusted() && distrust.why != Distrust::Why::kNotLookedAt) {
            why = DistrustReason(place, status, distrust);
            return Finding::kDoubtful;
        }
        errno = EACCES;
    }
    if (!journal.IsOpen() || ::fstat(journal.Get(), &status) != 0) {
        why = Reason::Of<ReasonId::kJournalUnreadable>(name, std::strerror(errno));
        return Finding::kDoubtful;
    }
    if (NoneOfOurs(place, recording, status, why)) {
        return Finding::kNotOurs;  // made so since it was looked at
    }
    // Nothing is read from it before it is trusted [2].
    if (const Distrust distrust = Untrusted(journal.Get(), status, recording, place.FolderStatus());
        !distrust.Trusted()) {
        why = DistrustReason(place, status, distrust);
        return Finding::kDoubtful;
    }
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    if (size < kSmallestHeaderBytes) {
        return Finding::kUnwritten;
    }
    const auto unreadable = [&](int error) {
        why =
            Reason::Of<ReasonId::kJournalUnreadable>(name, std::strerror(error != 0 ? error : EIO));
        return Finding::kDoubtful;
    };
    // Past the file's end the header reads as zeros, as a hole does.
    std::vector<uint8_t> header(kHeaderBytes, 0);
    errno = 0;
    if (!disk.Read(File::kJournal, journal.Get(), 0, std::min<uint64_t>(size, kHeaderBytes),
                   header.data())) {
        return unreadable(errno);
    }
    uint64_t version = 0;
    const HeaderSays said = ReadHeader(header.data(), size, contents, version);
    switch (said) {
        case HeaderSays::kUnwritten:
            return Finding::kUnwritten;
        case HeaderSays::kNotOurs:
            return Finding::kNotOurs;
        case HeaderSays::kOtherVersion:
            why = Reason::Of<ReasonId::kOtherVersion>(name, std::to_string(version));
            return Finding::kDoubtful;
        case HeaderSays::kUnfit:
            why = Reason::Of<ReasonId::kUnfit>(name);
            return Finding::kDoubtful;
        case HeaderSays::kTorn:
        case HeaderSays::kOurs:
            break;
    }
    try {
        contents.body.resize(BodyBytes(header.data(), contents, size));
    } catch (const std::bad_alloc&) {
        return unreadable(ENOMEM);
    }
    errno = 0;
    if (!disk.Read(File::kJournal, journal.Get(), contents.BodyAt(), contents.body.size(),
                   contents.body.data())) {
        return unreadable(errno);
    }
    // A torn header's checksum of the body was cut with it: the body is judged by the
    // recording it must then have left untouched.
    if (said == HeaderSays::kOurs && !DigestHolds(header.data(), contents)) {
        why = Reason::Of<ReasonId::kChecksum>(name);
        return Finding::kDoubtful;
    }
    if (!ParseBody(contents)) {
        why = said == HeaderSays::kTorn ? Reason::Of<ReasonId::kChecksum>(name)
                                        : Reason::Of<ReasonId::kNoJournalBody>(name);
        return Finding::kDoubtful;
    }
    return said == HeaderSays::kTorn ? Finding::kTorn : Finding::kWhole;
}

// The journal read as `journal`, opened again to be cut [8]: the very file, through its name
// (never a link), which its owner may first give back the right to write. -1 when it cannot be.
int OpenToCut(const JournalLocation& place, int journal) {
    struct stat read {};
    if (::fstat(journal, &read) != 0) {
        return -1;
    }
    const auto open = [&] {
        return ::openat(place.Folder(), place.Name().c_str(),
                        O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    };
    int cuttable = open();
    // Its owner gives itself the right to write for this one open, and the mode back at once.
    if (cuttable < 0 && errno == EACCES && read.st_uid == ::geteuid() &&
        ::fchmod(journal, (read.st_mode & 0700) | S_IWUSR) == 0) {
        cuttable = open();
        const int error = errno;
        ::fchmod(journal, read.st_mode & 07777);
        errno = error;
    }
    struct stat opened {};
    if (cuttable >= 0 && (::fstat(cuttable, &opened) != 0 || opened.st_dev != read.st_dev ||
                          opened.st_ino != read.st_ino)) {
        ::close(cuttable);
        errno = ESTALE;
        return -1;
    }
    return cuttable;
}

}  // namespace HdfJournal
