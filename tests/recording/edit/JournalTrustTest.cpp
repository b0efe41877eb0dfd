// Only a journal this program wrote for this very recording is applied: any doubt refuses the
// open, keeps the journal and changes nothing, says whose it is and what that user can do, and
// only a journal cut before its header was whole, cut at its save's end, or proved another
// file's is let go. Its owner rolls back its own journal whatever owner-only mode it has. Run as
// whoever runs the tests and, where that is root, once more as an unprivileged user. The attacks
// of another user run as "nobody" (skipped when the tests do not run as root).
#include "public/ServerReasonText.h"
#include "recording/HdfPropertyReader.h"
#include "recording/HdfWriter.h"
#include "recording/edit/JournalFixture.h"
#include "support/FailingLocks.h"
#include "support/OtherUser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using JournalTests::DigestWord;
using JournalTests::File;
using JournalTests::HotJournal;
using JournalTests::Journal;
using JournalTests::Kind;
using JournalTests::Patched;
using JournalTests::ReadFileOf;
using JournalTests::Settle;
using JournalTests::Word;
using JournalTests::WordAt;
using JournalTests::WriteFile;

class JournalTrust;

enum class Outcome {
    kRolledBack,  // the recording as before the edit, the journal gone
    kRefused,     // the open refused with the reason; recording and journal as they were
    kLeft,        // the open goes on; recording and journal as they were; said
    kRemoved,     // the journal (cut before its header) gone; the recording as it was
};

struct TrustCase {
    const char* name;
    // Arranges the case at the recording `path` (the hot state is there already).
    std::function<void(const std::string& path, JournalTrust& test)> arrange;
    Outcome outcome;
    const char* said;  // the reason, or what was left; "@" stands for the journal's name
};

class JournalTrust : public HotJournal {
public:
    ScriptedDisk& Disk() { return m_disk; }
    // How the settlement of a case locks the recording.
    FileLock::Policy& Locks() { return m_locks; }

protected:
    // Every case in the working folder: the hot state arranged, settled, and what it came to
    // checked.
    template <size_t N>
    void Table(const TrustCase (&cases)[N]) {
        for (const TrustCase& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = std::string(c.name) + ".h5";
            Hot(path);
            c.arrange(path, *this);
            const std::string recording = ReadFile(path);
            const bool journalFile = fs::is_regular_file(fs::symlink_status(Journal(path)));
            const std::string journal = journalFile ? ReadFile(Journal(path)) : "";
            std::string why;
            std::string note;
            const bool settled = Settle(path, &why, &note, m_disk, m_locks);
            m_disk.SetScript(nullptr);
            m_locks = FileLock::Policy{};
            const std::string name = Journal(path);
            switch (c.outcome) {
                case Outcome::kRolledBack:
                    EXPECT_TRUE(settled) << why;
                    EXPECT_TRUE(ReadFile(path) == m_original);
                    EXPECT_FALSE(fs::exists(fs::symlink_status(name)));
                    break;
                case Outcome::kRemoved:
                    EXPECT_TRUE(settled) << why;
                    EXPECT_TRUE(ReadFile(path) == recording);
                    EXPECT_FALSE(fs::exists(fs::symlink_status(name)));
                    break;
                case Outcome::kRefused:
                case Outcome::kLeft: {
                    EXPECT_EQ(settled, c.outcome == Outcome::kLeft) << why;
                    std::string said = c.said;
                    said.replace(said.find('@'), 1, name);
                    EXPECT_EQ(c.outcome == Outcome::kRefused ? why : note, said);
                    EXPECT_TRUE(ReadFile(path) == recording);
                    EXPECT_TRUE(fs::exists(fs::symlink_status(name)));
                    EXPECT_TRUE(!journalFile || ReadFile(name) == journal);
                    break;
                }
            }
        }
    }

    // The table run once more by an unprivileged user in a folder of its own, where the tests
    // run as root: a child that failed a case fails the test (its failures are printed).
    template <size_t N>
    void TableAsAnotherUser(const TrustCase (&cases)[N]) {
        uid_t uid = 0;
        gid_t gid = 0;
        if (!Nobody(uid, gid)) {
            return;  // not root: the table ran as that user already
        }
        const std::string folder = SharedFolder("unprivileged", 0700);
        ASSERT_EQ(::chown(folder.c_str(), uid, gid), 0);
        if (!NobodyReaches(folder)) {
            GTEST_SKIP() << "nobody cannot reach " << folder << " (a private TMPDIR)";
        }
        const int code = AsNobody([&] {
            if (::chdir(folder.c_str()) != 0) {
                return 2;
            }
            m_observer = std::make_unique<Observer>(&m_notifier);
            Table(cases);
            m_observer.reset();
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        ASSERT_NE(code, OtherUser::kNotBecome) << "the child could not become nobody";
        EXPECT_EQ(code, 0) << "the table failed as user nobody (its failures above)";
    }

    FileLock::Policy m_locks;
};

constexpr const char* kOpenToOthers =
    "@ is in the way: users other than its owner may read or write it.";

// The file handed to a group other than this process's, where this process may do that.
void ToAnotherGroup(const std::string& path) {
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    gid_t other = ::geteuid() == 0 ? 65534 : ::getegid();
    for (int g = 0; g < count; ++g) {
        if (groups[g] != ::getegid()) {
            other = groups[g];
        }
    }
    EXPECT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), other), 0)
        << path << ": " << std::strerror(errno);
}

// The journal with only the first `kept` bytes of its header sector written, the rest a hole.
std::string TornHeader(const std::string& journal, size_t kept) {
    return journal.substr(0, kept) + std::string(4096 - kept, '\0') + journal.substr(4096);
}

// The journal version 2 wrote for the same save: a header of 48 bytes without the recording's
// identity, a body without the sizes and the ranges' flags.
std::string Version2Of(const std::string& journal) {
    const std::string body = journal.substr(4096);
    const uint64_t oldSize = WordAt(body, 0);
    const uint64_t count = WordAt(body, 16);
    std::string small = Word(count);
    size_t at = 24;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t offset = WordAt(body, at);
        const uint64_t length = WordAt(body, at + 8);
        const uint64_t copies = offset < oldSize ? 2 : 1;
        small += body.substr(at, 16) + body.substr(at + 24, copies * length);
        at += 24 + copies * length;
    }
    return "KorvJrnl" + Word(2) + Word(oldSize) + Word(WordAt(body, 8)) + Word(small.size()) +
           Word(DigestWord(small)) + small;
}

void Mode(const std::string& path, mode_t mode) {
    ::chmod(Journal(path).c_str(), mode);
}

const TrustCase kTrustCases[] = {
    {"TheEditsOwnJournal", [](const std::string&, JournalTrust&) {}, Outcome::kRolledBack, ""},
    {"ACopyOfTheRecordingBeforeTheEdit",
     [](const std::string& path, JournalTrust& test) { WriteFile(path, test.Original()); },
     Outcome::kRolledBack, ""},
    {"AJournalOfAnotherVersion",
     [](const std::string& path, JournalTrust&) {
         WriteFile(Journal(path), Patched(Patched(ReadFileOf(Journal(path)), 8, 1), 9, 0));
     },
     Outcome::kRefused, "@ is a journal of another version (1), which this program does not undo."},
    {"AWholeHeaderWhoseBodyIsDamaged",
     [](const std::string& path, JournalTrust&) {
         std::string journal = ReadFileOf(Journal(path));
         WriteFile(Journal(path), Patched(journal, journal.size() - 1, ~journal.back()));
     },
     Outcome::kRefused, "@ is damaged: its checksum does not hold."},
    {"AHeaderThatDoesNotFitItsBody",
     [](const std::string& path, JournalTrust&) {
         WriteFile(Journal(path), ReadFileOf(Journal(path)) + "x");
     },
     Outcome::kRefused, "@ is damaged: its header does not fit its body."},
    {"ASymbolicLinkToAJournal",
     [](const std::string& path, JournalTrust&) {
         fs::rename(Journal(path), path + ".elsewhere");
         fs::create_symlink(path + ".elsewhere", Journal(path));
     },
     Outcome::kLeft, "@ is no journal of this program; it is left as it is."},
    {"AFolder",
     [](const std::string& path, JournalTrust&) {
         fs::remove(Journal(path));
         fs::create_directory(Journal(path));
     },
     Outcome::kLeft, "@ is no journal of this program; it is left as it is."},
    {"APipe",
     [](const std::string& path, JournalTrust&) {
         fs::remove(Journal(path));
         ::mkfifo(Journal(path).c_str(), 0644);
     },
     Outcome::kLeft, "@ is no journal of this program; it is left as it is."},
    // A second name: said where it is, and what gets the owner out of it.
    {"AJournalWithASecondName",
     [](const std::string& path, JournalTrust&) {
         fs::create_hard_link(Journal(path), path + ".spare");
     },
     Outcome::kRefused,
     "@ is in the way: it has a second name, AJournalWithASecondName.h5.spare; once that name is "
     "removed, the next open settles it."},
    {"AJournalWithASecondNameElsewhere",
     [](const std::string& path, JournalTrust&) {
         fs::create_directory(path + ".folder");
         fs::create_hard_link(Journal(path), path + ".folder/spare");
     },
     Outcome::kRefused,
     "@ is in the way: it has a second name outside its folder; once that name is removed, the "
     "next open settles it."},
    // Whose it is and its mode: it counts only where nobody but its owner may read or write it,
    // whatever group it has; in any owner-only mode its owner rolls it back.
    {"AJournalOthersMayWrite", [](const std::string& path, JournalTrust&) { Mode(path, 0666); },
     Outcome::kRefused, kOpenToOthers},
    {"AJournalItsGroupMayWrite", [](const std::string& path, JournalTrust&) { Mode(path, 0620); },
     Outcome::kRefused, kOpenToOthers},
    {"AJournalItsGroupMayRead", [](const std::string& path, JournalTrust&) { Mode(path, 0640); },
     Outcome::kRefused, kOpenToOthers},
    {"AJournalOthersMayRead", [](const std::string& path, JournalTrust&) { Mode(path, 0604); },
     Outcome::kRefused, kOpenToOthers},
    {"AJournalOnlyItsOwnerMayRead",
     [](const std::string& path, JournalTrust&) { Mode(path, 0400); }, Outcome::kRolledBack, ""},
    {"AJournalOnlyItsOwnerMayWrite",
     [](const std::string& path, JournalTrust&) { Mode(path, 0200); }, Outcome::kRolledBack, ""},
    {"AJournalOfNoRights", [](const std::string& path, JournalTrust&) { Mode(path, 0); },
     Outcome::kRolledBack, ""},
    {"AJournalItsOwnerMayRunToo", [](const std::string& path, JournalTrust&) { Mode(path, 0700); },
     Outcome::kRolledBack, ""},
    {"NotesOfNoRights",
     [](const std::string& path, JournalTrust&) {
         WriteFile(Journal(path),
                   "notes on the recording, not a journal, long enough for a header");
         Mode(path, 0);
     },
     Outcome::kLeft, "@ is no journal of this program; it is left as it is."},
    {"AJournalOfAnotherGroup",
     [](const std::string& path, JournalTrust&) { ToAnotherGroup(Journal(path)); },
     Outcome::kRolledBack, ""},
    {"AJournalOfAnotherGroupThatMayWrite",
     [](const std::string& path, JournalTrust&) {
         ToAnotherGroup(Journal(path));
         Mode(path, 0660);
     },
     Outcome::kRefused, kOpenToOthers},
    {"AJournalThatCannotBeOpened",
     [](const std::string&, JournalTrust& test) {
         test.Disk().SetScript(
             [](const DiskStep& step) { return step.kind == Kind::kOpen ? EACCES : 0; });
     },
     Outcome::kRefused, "@ could not be read: Permission denied."},
    {"NoDescriptorLeftForTheJournal",
     [](const std::string&, JournalTrust& test) {
         test.Disk().SetScript(
             [](const DiskStep& step) { return step.kind == Kind::kOpen ? EMFILE : 0; });
     },
     Outcome::kRefused, "@ could not be read: Too many open files."},
    {"AReadOfTheJournalFails",
     [](const std::string&, JournalTrust& test) {
         test.Disk().SetScript([](const DiskStep& step) {
             return step.kind == Kind::kRead && step.file == File::kJournal && step.offset > 0 ? EIO
                                                                                               : 0;
         });
     },
     Outcome::kRefused, "@ could not be read: Input/output error."},
    {"AReadOfTheRecordingFailsWhileItIsJudged",
     [](const std::string&, JournalTrust& test) {
         test.Disk().SetScript([](const DiskStep& step) {
             return step.kind == Kind::kRead && step.file == File::kRecording ? EIO : 0;
         });
     },
     Outcome::kRefused, "it could not be read to judge @: Input/output error."},
    {"TheFileSystemCannotLock",
     [](const std::string&, JournalTrust& test) {
         static const FailingLocks noLocks(ENOLCK);
         test.Locks().calls = &noLocks;
     },
     Outcome::kRefused,
     "@ cannot be undone: the recording's file system cannot lock files."},
    {"AnotherRecordingOfTheName",
     [](const std::string& path, JournalTrust& test) {
         {
             HdfWriter other(test.Recordings());
             other.Create("other.h5", 1, 8, 1, {}, false, {}, true, true);
         }
         fs::rename("other.h5", path);
     },
     Outcome::kLeft, "@ is the journal of another recording of this name; it is left as it is."},
    {"TheRecordingGrownSince",
     [](const std::string& path, JournalTrust& test) {
         WriteFile(path, test.HotRecording() + std::string(4096, 'g'));
     },
     Outcome::kLeft, "@ is the journal of another recording of this name; it is left as it is."},
    {"AByteNeitherBeforeNorAfterTheEdit",
     [](const std::string& path, JournalTrust& test) {
         WriteFile(path, Patched(test.HotRecording(), 0, 0));
     },
     Outcome::kLeft, "@ is the journal of another recording of this name; it is left as it is."},
    {"NotesOfTheRecordingsOwner",
     [](const std::string& path, JournalTrust&) {
         WriteFile(Journal(path),
                   "notes on the recording, not a journal, long enough for a header");
     },
     Outcome::kLeft, "@ is no journal of this program; it is left as it is."},
    {"CutBeforeItsHeaderReachedTheDisk",
     [](const std::string& path, JournalTrust& test) {
         WriteFile(path, test.Original());
         WriteFile(Journal(path), TornHeader(ReadFileOf(Journal(path)), 0));
     },
     Outcome::kRemoved, ""},
    {"TornWhileItsHeaderWasWritten",
     [](const std::string& path, JournalTrust& test) {
         WriteFile(path, test.Original());
         WriteFile(Journal(path), TornHeader(ReadFileOf(Journal(path)), 20));
     },
     Outcome::kRemoved, ""},
    {"ATornHeaderBesideAWrittenRecording",
     [](const std::string& path, JournalTrust&) {
         WriteFile(Journal(path), TornHeader(ReadFileOf(Journal(path)), 30));
     },
     Outcome::kRefused, "@ is damaged: its checksum does not hold."},
    {"AJournalOfVersion2",
     [](const std::string& path, JournalTrust&) {
         WriteFile(Journal(path), Version2Of(ReadFileOf(Journal(path))));
     },
     Outcome::kRolledBack, ""},
    {"CutShorterThanItsHeader",
     [](const std::string& path, JournalTrust& test) {
         WriteFile(path, test.Original());
         WriteFile(Journal(path), ReadFileOf(Journal(path)).substr(0, 47));
     },
     Outcome::kRemoved, ""},
    // Cut to nothing at its save's end, whose edit is then in the recording.
    {"CutToNothing", [](const std::string& path, JournalTrust&) { WriteFile(Journal(path), ""); },
     Outcome::kRemoved, ""},
};

TEST_F(JournalTrust, OnlyAJournalThisProgramWroteForThisRecordingIsApplied) {
    Table(kTrustCases);
    TableAsAnotherUser(kTrustCases);
    // The server's opens say it too: a refusal as the reason, what was left in the Server Log.
    std::vector<std::string> reports;
    Manager().SetReport([&](const std::string& text) { reports.push_back(text); });
    Hot("refused.h5");
    ::chmod(Journal("refused.h5").c_str(), 0666);
    Reason refusal;
    EXPECT_LT(Manager().OpenToRead("refused.h5", &refusal), 0);
    EXPECT_EQ(ServerReasonText::Fill(refusal),
              "refused.h5-journal is in the way: users other than its owner may read or write "
              "it.");
    const int64_t file = Manager().OpenToRead("AnotherRecordingOfTheName.h5");
    ASSERT_GE(file, 0);
    {
        HdfLock lock(Manager());
        Manager().CloseRead(file);
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(),
              "AnotherRecordingOfTheName.h5: AnotherRecordingOfTheName.h5-journal is the journal "
              "of another recording of this name; it is left as it is.");
    Manager().SetReport(nullptr);
    // An edit of a recording whose journal was left alone cannot keep its own there.
    HdfPropertyWriter writer("NotesOfTheRecordingsOwner.h5", Manager());
    EXPECT_TRUE(writer.WriteAttribute("Next", ConfigData::Int(1)));
    Reason error;
    EXPECT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kRefused);
    EXPECT_EQ(ServerReasonText::Fill(error),
              "The parameters couldn't be written: NotesOfTheRecordingsOwner.h5-journal "
              "is in the way.");
}

// An access ACL as the kernel keeps it ("system.posix_acl_access"), its entries in the kernel's
// order (by tag, then id).
namespace Acl {
constexpr uint16_t kUserObject = 0x01;
constexpr uint16_t kUser = 0x02;
constexpr uint16_t kGroupObject = 0x04;
constexpr uint16_t kGroup = 0x08;
constexpr uint16_t kMask = 0x10;
constexpr uint16_t kOther = 0x20;
constexpr uint16_t kRead = 4;
constexpr uint16_t kReadWrite = 6;
constexpr uint32_t kNoId = 0xffffffff;
constexpr uint32_t kNobody = 65534;

struct Entry {
    uint16_t tag;
    uint16_t permissions;
    uint32_t id;
};

std::string Bytes(const std::vector<Entry>& entries) {
    std::string bytes;
    const auto put = [&bytes](uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xff);
        }
    };
    put(2, 4);
    for (const Entry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

// The ACL `name` of `path` set to `entries` and read back as set; false (errno) where it was
// not.
bool Set(const std::string& path, const std::vector<Entry>& entries,
         const char* name = "system.posix_acl_access") {
    const std::string bytes = Bytes(entries);
    if (::setxattr(path.c_str(), name, bytes.data(), bytes.size(), 0) != 0) {
        return false;
    }
    std::string read(bytes.size() + 64, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name, read.data(), read.size());
    errno = EINVAL;
    return size == static_cast<ssize_t>(bytes.size()) && read.substr(0, bytes.size()) == bytes;
}

bool Unsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// An ACL that gives user or group nobody (`tag`) `permissions`, as far as `mask` lets it.
std::vector<Entry> Giving(uint16_t tag, uint16_t permissions, uint16_t mask) {
    std::vector<Entry> entries = {{kUserObject, kReadWrite, kNoId}};
    if (tag == kUser) {
        entries.push_back({kUser, permissions, kNobody});
    }
    entries.push_back({kGroupObject, 0, kNoId});
    if (tag == kGroup) {
        entries.push_back({kGroup, permissions, kNobody});
    }
    entries.push_back({kMask, mask, kNoId});
    entries.push_back({kOther, 0, kNoId});
    return entries;
}

// The journal of `path` given such an ACL; a failure fails the test.
void Give(const std::string& path, uint16_t tag, uint16_t permissions, uint16_t mask) {
    EXPECT_TRUE(Set(Journal(path), Giving(tag, permissions, mask)))
        << "the ACL was not set: " << std::strerror(errno);
}
}  // namespace Acl

const TrustCase kAclCases[] = {
    {"ANamedUserMayWrite",
     [](const std::string& path, JournalTrust&) {
         Acl::Give(path, Acl::kUser, Acl::kReadWrite, Acl::kReadWrite);
     },
     Outcome::kRefused, kOpenToOthers},
    {"ANamedGroupMayRead",
     [](const std::string& path, JournalTrust&) {
         Acl::Give(path, Acl::kGroup, Acl::kRead, Acl::kRead);
     },
     Outcome::kRefused, kOpenToOthers},
    {"ANamedUserTheMaskGrantsNothing",
     [](const std::string& path, JournalTrust&) {
         Acl::Give(path, Acl::kUser, Acl::kReadWrite, 0);
     },
     Outcome::kRolledBack, ""},
    {"ANamedGroupTheMaskGrantsNothing",
     [](const std::string& path, JournalTrust&) {
         Acl::Give(path, Acl::kGroup, Acl::kReadWrite, 0);
     },
     Outcome::kRolledBack, ""},
};

// A journal whose ACL grants a named user or group access is no journal of ours; one whose mask
// grants them nothing is. Skipped only where the file system keeps no ACLs.
TEST_F(JournalTrust, AJournalWhoseAclGrantsOthersIsRefused) {
    WriteFile("probe", "");
    if (!Acl::Set("probe", Acl::Giving(Acl::kUser, Acl::kRead, Acl::kRead)) &&
        Acl::Unsupported(errno)) {
        GTEST_SKIP() << "the test folder's file system keeps no ACLs";
    }
    Table(kAclCases);
    TableAsAnotherUser(kAclCases);
}

// Another user who may write the folder (sticky or not) but not the recording puts a file at the
// journal's name: the very journal the killed save wrote, forged, or any bytes. In a plain folder
// the open refuses, says whose the file is and what that user can do, and changes and removes
// nothing; the same journal of the recording's owner is applied. In a sticky folder, where no
// save keeps a journal of anyone but the recording's owner, it is certainly none of ours: left
// alone and said in the Server Log, the recording opens as it is, and an edit is refused, saying
// who must remove the file.
TEST_F(JournalTrust, AnotherUsersFileChangesNothingAndBlocksOnlyEdits) {
    uid_t nobody = 0;
    gid_t group = 0;
    if (!Nobody(nobody, group)) {
        GTEST_SKIP() << "only root can act as another user";
    }
    struct Shared {
        mode_t folder;
        mode_t recording;
        bool forged;  // the journal's bytes, else "hello"
    };
    const Shared cases[] = {{01777, 0644, true}, {01777, 0600, true}, {01777, 0644, false},
                            {0777, 0644, true},  {0777, 0600, true},  {0777, 0644, false}};
    for (const Shared& c : cases) {
        const std::string name = "shared" + std::to_string(c.folder) + "-" +
                                 std::to_string(c.recording) + (c.forged ? "" : "-hello");
        SCOPED_TRACE(name);
        const std::string folder = SharedFolder(name, c.folder);
        if (!NobodyReaches(folder)) {
            GTEST_SKIP() << "nobody cannot reach " << folder << " (a private TMPDIR)";
        }
        const std::string path = folder + "/rec.h5";
        WriteFile(path, m_hot);
        ::chmod(path.c_str(), c.recording);
        const std::string forged = c.forged ? m_journal : "hello";
        const int code = AsNobody([&] {
            const int journal =
                ::open(Journal(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            return journal >= 0 && ::write(journal, forged.data(), forged.size()) ==
                                       static_cast<ssize_t>(forged.size())
                       ? 0
                       : 1;
        });
        if (code == OtherUser::kNotBecome) {
            GTEST_SKIP() << "the child could not become nobody";
        }
        ASSERT_EQ(code, 0) << "nobody could not write into " << folder;
        std::string why;
        std::string note;
        const bool sticky = (c.folder & S_ISVTX) != 0;
        EXPECT_EQ(Settle(path, &why, &note), sticky);
        if (sticky) {
            EXPECT_EQ(note,
                      "rec.h5-journal is no journal of this program: it belongs to user nobody, "
                      "not to the recording's owner, in a sticky folder; it is left as it is.");
            std::vector<std::string> reports;
            Manager().SetReport([&](const std::string& text) { reports.push_back(text); });
            EXPECT_TRUE(HdfPropertyReader(true, path, Manager()).IsOpened());
            EXPECT_EQ(reports, std::vector<std::string>({path + ": " + note}));
            Manager().SetReport(nullptr);
            HdfPropertyWriter writer(path, Manager());
            EXPECT_TRUE(writer.WriteAttribute("Next", ConfigData::Int(1)));
            Reason error;
            EXPECT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kRefused);
            EXPECT_EQ(ServerReasonText::Fill(error),
                      "The parameters couldn't be written: rec.h5-journal is in the way: it "
                      "belongs to user nobody, not to the recording's owner, and in this sticky "
                      "folder only that user may remove it.");
        } else {
            EXPECT_EQ(why,
                      "rec.h5-journal is in the way: it belongs to user nobody, not to the "
                      "recording's owner; only an open of the recording by that user settles it, "
                      "or that user removes it.");
            HdfPropertyReader reader(true, path, Manager());
            EXPECT_FALSE(reader.IsOpened());
        }
        EXPECT_TRUE(ReadFile(path) == m_hot);
        EXPECT_TRUE(ReadFile(Journal(path)) == forged);
        if (!c.forged) {
            continue;
        }
        // The recording's owner's own journal of those bytes is applied.
        ASSERT_EQ(::chown(Journal(path).c_str(), 0, 0), 0) << std::strerror(errno);
        EXPECT_TRUE(Settle(path, &why)) << why;
        EXPECT_TRUE(ReadFile(path) == m_original);
        EXPECT_FALSE(fs::exists(Journal(path)));
    }
}

// A member of the recording's group, who may write it and its folder, has its save killed: its
// journal (0600, its own) beside the owner's recording. The owner, who may not read it, is told
// whose it is and who settles it; that member's next open rolls the edit back.
TEST_F(JournalTrust, AGroupMembersSaveCutShortIsTheirsToSettle) {
    std::string folder;
    uid_t nobody = 0;
    gid_t group = 0;
    NobodysFolder("group", 02775, folder, nobody, group, true);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const std::string path = folder + "/rec.h5";
    WriteFile(path, m_original);
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    const size_t cut = CutOf(StepsOfASave("control.h5"));
    const int killed = AsNobody([&] {
        KilledBefore(cut + 1, path);
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    ASSERT_NE(killed, OtherUser::kNotBecome) << "the child could not become nobody";
    ASSERT_EQ(killed, 0);
    struct stat journal {};
    ASSERT_EQ(::stat(Journal(path).c_str(), &journal), 0);
    ASSERT_EQ(journal.st_uid, nobody);
    const std::string hot = ReadFile(path);
    ASSERT_NE(hot, m_original);
    const std::string said =
        "rec.h5-journal is in the way: it belongs to user nobody, not to the recording's owner; "
        "only an open of the recording by that user settles it, or that user removes it.";
    // As the owner who may not read it meets it, and as root, who may.
    m_disk.SetScript([](const DiskStep& step) { return step.kind == Kind::kOpen ? EACCES : 0; });
    std::string why;
    EXPECT_FALSE(Settle(path, &why, nullptr, m_disk));
    EXPECT_EQ(why, said);
    m_disk.SetScript(nullptr);
    EXPECT_FALSE(Settle(path, &why));
    EXPECT_EQ(why, said);
    EXPECT_TRUE(ReadFile(path) == hot);
    EXPECT_EQ(AsNobody([&] { return Settle(path) ? 0 : 1; }), 0) << "nobody did not settle it";
    EXPECT_TRUE(ReadFile(path) == m_original);
    EXPECT_FALSE(fs::exists(Journal(path)));
}

// A save by root of another user's recording hands its journal to that user, who may undo it;
// a save whose own journal its next open would not trust (another user's in a sticky folder) is
// refused before the recording is touched.
TEST_F(JournalTrust, ASaveKeepsOnlyAJournalItsOwnersOpenTrusts) {
    std::string folder;
    uid_t nobody = 0;
    gid_t group = 0;
    NobodysFolder("sticky", 01777, folder, nobody, group);
    if (IsSkipped()) {
        return;
    }
    const std::string path = folder + "/theirs.h5";
    WriteFile(path, m_original);
    ::chmod(path.c_str(), 0640);
    ASSERT_EQ(::chown(path.c_str(), nobody, group), 0);
    KilledBefore(CutOf(StepsOfASave("control.h5")) + 1, path);
    struct stat journal {};
    ASSERT_EQ(::stat(Journal(path).c_str(), &journal), 0);
    EXPECT_EQ(journal.st_uid, nobody);
    EXPECT_EQ(journal.st_gid, group);
    EXPECT_EQ(journal.st_mode & 07777, 0600u);
    const int code = AsNobody([&] { return Settle(path) ? 0 : 1; });
    if (code == OtherUser::kNotBecome) {
        GTEST_SKIP() << "the child could not become nobody";
    }
    EXPECT_EQ(code, 0) << "nobody did not undo the save";
    EXPECT_TRUE(ReadFile(path) == m_original);
    EXPECT_FALSE(fs::exists(Journal(path)));

    // Nobody saves into root's recording, which it may write, in the sticky folder.
    const std::string root = folder + "/roots.h5";
    WriteFile(root, m_original);
    ::chmod(root.c_str(), 0666);
    const int saved = AsNobody([&] {
        const int descriptor = ::open(root.c_str(), O_RDWR | O_CLOEXEC);
        const FileLock lock(descriptor, FileLock::Kind::kExclusive);
        const HdfJournal::Outcome outcome = SaveAByteMore(lock);
        return outcome.kind == HdfJournal::Outcome::Kind::kFailed &&
                       ServerReasonText::Fill(outcome.why) ==
                           "roots.h5-journal could not be kept: it would belong to user nobody, "
                           "and in this sticky folder only a journal of the recording's owner "
                           "counts."
                   ? 0
                   : 1;
    });
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(ReadFile(root) == m_original);
    EXPECT_FALSE(fs::exists(Journal(root)));
}

// A save's journal grants nothing to anyone but its owner, whatever the recording's permissions
// and the folder's group and default ACL would give it: mode 0600, no ACL. Another user who may
// not write the recording, but whom that folder would give the journal (its group, a named user
// of its default ACL), can neither write the journal of a save cut short, nor read it, nor keep
// a link of it; the owner's next open rolls back with the owner's own bytes.
TEST_F(JournalTrust, ASavesJournalGrantsNothingToOthers) {
    uid_t nobody = Acl::kNobody;
    gid_t group = Acl::kNobody;
    const bool other = Nobody(nobody, group);
    const std::string folder = SharedFolder("generous", 0777);
    const std::string path = folder + "/rec.h5";
    WriteFile(path, m_original);
    ::chmod(path.c_str(), 0664);
    // New files of the folder get its group (nobody's), and its default ACL gives user nobody
    // read and write on them.
    if (other) {
        ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), group), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 02777), 0);
    }
    const bool acls = Acl::Set(folder,
                               {{Acl::kUserObject, 7, Acl::kNoId},
                                {Acl::kUser, Acl::kReadWrite, nobody},
                                {Acl::kGroupObject, 7, Acl::kNoId},
                                {Acl::kMask, 7, Acl::kNoId},
                                {Acl::kOther, 7, Acl::kNoId}},
                               "system.posix_acl_default");
    KilledBefore(CutOf(StepsOfASave("control.h5")) + 1, path);
    struct stat journal {};
    ASSERT_EQ(::stat(Journal(path).c_str(), &journal), 0);
    EXPECT_EQ(journal.st_mode & 07777, 0600u);
    char acl[256];
    EXPECT_LT(::getxattr(Journal(path).c_str(), "system.posix_acl_access", acl, sizeof acl), 0)
        << "the journal keeps an ACL (the folder's default ACL was " << (acls ? "" : "not ")
        << "set)";
    if (other && NobodyReaches(folder)) {
        // 1: it may write the journal, 2: read it, 4: link it, 8: write the recording.
        const int may = AsNobody([&] {
            const auto opens = [](const std::string& file, int access) {
                const int descriptor = ::open(file.c_str(), access | O_CLOEXEC);
                if (descriptor >= 0) {
                    ::close(descriptor);
                }
                return descriptor >= 0;
            };
            return (opens(Journal(path), O_WRONLY) ? 1 : 0) +
                   (opens(Journal(path), O_RDONLY) ? 2 : 0) +
                   (::link(Journal(path).c_str(), (folder + "/kept").c_str()) == 0 ? 4 : 0) +
                   (opens(path, O_WRONLY) ? 8 : 0);
        });
        EXPECT_EQ(may, 0) << "what nobody may do with the journal (1 write, 2 read, 4 link) and "
                             "the recording (8 write)";
    }
    std::string why;
    EXPECT_TRUE(Settle(path, &why)) << why;
    EXPECT_TRUE(ReadFile(path) == m_original);
    EXPECT_FALSE(fs::exists(Journal(path)));
    EXPECT_FALSE(fs::exists(folder + "/kept"));
}

}  // namespace
