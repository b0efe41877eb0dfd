// An edit's save is one unit on disk. Killed before any step of its save, with any one step
// failing, or with the power cut after any step (each file as of its last sync, plus none, all,
// each one and all but one of the later writes; stale blocks past the old end; a torn journal
// header), the recording opens as it was before the edit or as it is after it: in our reader and
// in h5py (before the program's open too, after a kill, edits of several changes included),
// every sample unchanged, the new attributes exactly when the save said so, and the next edit is
// saved. In our writer's format and in the library's newest (whose superblock marks the file
// open for writing). After the reboot that follows a power cut, the device may have another
// number: the journal of this very file is still applied. A save of another program that dies
// while an open waits for the recording's lock is rolled back before the open reads it.
#include "platform/FileIdentity.h"
#include "public/ServerReasonText.h"
#include "recording/HdfPropertyReader.h"
#include "recording/edit/JournalFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using JournalTests::AddProbe;
using JournalTests::AddSite;
using JournalTests::Changes;
using JournalTests::Changing;
using JournalTests::DigestWord;
using JournalTests::EditedFormats;
using JournalTests::EditedRecordings;
using JournalTests::File;
using JournalTests::FormatName;
using JournalTests::HotJournal;
using JournalTests::Journal;
using JournalTests::Kind;
using JournalTests::OneOk;
using JournalTests::ReadFileOf;
using JournalTests::ResizeCalRe;
using JournalTests::Seen;
using JournalTests::Settle;
using JournalTests::Word;
using JournalTests::WordAt;
using JournalTests::WriteFile;
using JournalTests::WriteJournalFile;

class JournalCrash : public EditedFormats {};

TEST_P(JournalCrash, EveryStepKilledOrFailedLeavesTheRecordingBeforeOrAfter) {
    const size_t steps = StepsOfASave("control.h5").size();
    // Journal made, its body and header written and synced with its folder; the recording
    // written and synced; the journal removed and its folder synced.
    ASSERT_GE(steps, 10u);
    std::vector<std::string> killed;
    std::vector<std::string> paths = {"original.h5", "control.h5"};
    std::map<std::string, bool> edited;  // per failed save: whether it said the edit is there
    for (uint64_t n = 1; n <= steps; ++n) {
        killed.push_back(Copy("killed" + std::to_string(n) + ".h5"));
        KilledBefore(n, killed.back());
        // The step fails with a full disk or a disk error, in turn.
        const int error = n % 2 == 0 ? ENOSPC : EIO;
        const std::string failed = Copy("failed" + std::to_string(n) + ".h5");
        uint64_t step = 0;
        m_disk.SetScript(
            [&](const DiskStep& one) { return Changing(one) && ++step == n ? error : 0; });
        const std::string refusal = Edit(failed);
        m_disk.SetScript(nullptr);
        const bool confirmedNot =
            refusal == "The edit could not be confirmed as saved: " + Journal(failed) +
                           " could not be synced once it was cut (" + std::strerror(error) +
                           "): the edit is in the recording, but a power cut may still undo it; "
                           "the next open settles it.";
        EXPECT_TRUE(refusal.empty() || confirmedNot ||
                    refusal == "The parameters couldn't be written: " +
                                   std::string(std::strerror(error)) + ".")
            << refusal;
        edited[failed] = refusal.empty() || confirmedNot;
        paths.push_back(failed);
    }
    // h5py reads every killed recording before the program opens it: old or new, whole.
    const std::map<std::string, Seen> first = H5py(killed);
    // The next open finds each whole (rolling back what was cut short), our reader included.
    paths.insert(paths.end(), killed.begin(), killed.end());
    for (size_t i = 2; i < paths.size(); ++i) {
        HdfPropertyReader reader(true, paths[i], Manager());
        EXPECT_TRUE(reader.IsOpened()) << paths[i];
        EXPECT_FALSE(fs::exists(Journal(paths[i]))) << paths[i];
    }
    const std::map<std::string, Seen> seen = H5py(paths);
    ASSERT_EQ(seen.size(), paths.size());
    const Seen& before = seen.at("original.h5");
    const Seen& after = seen.at("control.h5");
    ASSERT_NE(before.attributes, after.attributes);
    ASSERT_NE(after.attributes.find("Site="), std::string::npos);
    for (const auto& [path, one] : first) {
        EXPECT_EQ(one.samples, before.samples) << path << ": " << one.attributes;
        EXPECT_TRUE(one.attributes == before.attributes || one.attributes == after.attributes)
            << path << " before the program's open: " << one.attributes;
    }
    for (size_t i = 2; i < paths.size(); ++i) {
        const Seen& one = seen.at(paths[i]);
        EXPECT_EQ(one.samples, before.samples) << paths[i] << ": " << one.attributes;
        const auto said = edited.find(paths[i]);
        if (said == edited.end()) {
            EXPECT_TRUE(one.attributes == before.attributes || one.attributes == after.attributes)
                << paths[i] << ": " << one.attributes;
        } else {
            EXPECT_EQ(one.attributes, said->second ? after.attributes : before.attributes)
                << paths[i];
        }
    }
    // The next edit is saved.
    for (size_t i = 2; i < paths.size(); ++i) {
        HdfPropertyWriter writer(paths[i], Manager());
        EXPECT_TRUE(writer.WriteAttribute("Next", ConfigData::Int(1))) << paths[i];
        Reason error;
        EXPECT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kSaved)
            << paths[i] << ": " << ServerReasonText::Fill(error);
    }
    for (const auto& [path, one] : H5py(std::vector<std::string>(paths.begin() + 2, paths.end()))) {
        EXPECT_EQ(one.samples, before.samples) << path;
        EXPECT_NE(one.attributes.find("Next="), std::string::npos)
            << path << ": " << one.attributes;
    }
}

// A power cut after any step of a save: each file as the disk may hold it then (what its last
// sync made durable, plus none, all, each one or all but one of the later steps; or all of them
// with the bytes that extend a file lost as zeros, or with stale blocks past the recording's old
// end; or the journal's header sector torn, a part of it written and the rest still a hole; the
// journal's name there only once its folder's sync, or a later step, put it there). Every state
// lies in the very file the save wrote. The program's next open leaves the recording before or
// after the edit, byte for byte, and no journal in the way of the next edit. A copy of a state
// with stale blocks, together with its journal, is judged by its bytes: left as another file.
TEST_P(JournalCrash, APowerCutAfterAnyStepLeavesTheRecordingBeforeOrAfter) {
    const std::vector<DiskStep> steps = StepsOfASave("cut.h5");
    const std::string after = ReadFile("cut.h5");
    const std::vector<JournalTests::PowerCutDisk> disks =
        JournalTests::PowerCutStates({m_original, false, "", false}, steps, true);
    ASSERT_GE(disks.size(), 10u);
    size_t stale = 0;
    for (size_t i = 0; i < disks.size(); ++i) {
        const JournalTests::PowerCutDisk& disk = disks[i];
        const std::string state =
            "state " + std::to_string(i) + " (a journal of " +
            (disk.named ? std::to_string(disk.journal.size()) + " bytes" : std::string("none")) +
            ")";
        WriteFile("cut.h5", disk.recording);
        fs::remove(Journal("cut.h5"));
        if (disk.named) {
            WriteJournalFile(Journal("cut.h5"), disk.journal);
        }
        std::string why;
        EXPECT_TRUE(Settle("cut.h5", &why)) << state << ": " << why;
        EXPECT_FALSE(fs::exists(Journal("cut.h5"))) << state;
        const std::string settled = ReadFile("cut.h5");
        EXPECT_TRUE(settled == m_original || settled == after)
            << state << ": neither before nor after the edit";
        if (disk.stale && disk.named && !disk.journal.empty()) {
            ++stale;
            WriteFile("copy.h5", disk.recording);
            WriteJournalFile(Journal("copy.h5"), disk.journal);
            std::string note;
            EXPECT_TRUE(Settle("copy.h5", &why, &note)) << state << ": " << why;
            EXPECT_EQ(note, Journal("copy.h5") +
                                " is the journal of another recording of this name; it is left as "
                                "it is.")
                << state;
            EXPECT_TRUE(ReadFile("copy.h5") == disk.recording) << state;
            fs::remove(Journal("copy.h5"));
        }
    }
    EXPECT_GT(stale, 0u) << "no state with stale blocks past the old end and a whole journal";
}

// Edits of several changes in one OK, in our writer's format and the library's newest, killed
// before each step of their save, in a recording whose file runs on past its end-of-file address
// (a killed writer's frames after its last checkpoint), where the library puts new blocks inside
// the old file: h5py reads every kill point before the program opens it, with the attributes
// before or after the edit and every sample unchanged; the program's open then leaves each
// byte for byte as before or after the edit.
struct KilledEdit {
    const char* name;
    Changes changes;
};

const KilledEdit kKilledEdits[] = {
    {"AddAndResize",
     [](HdfPropertyWriter& writer) {
         AddProbe(writer);
         ResizeCalRe(writer);
     }},
    {"SeveralAttributes",
     [](HdfPropertyWriter& writer) {
         AddProbe(writer);
         ResizeCalRe(writer);
         AddSite(writer);
     }},
};

TEST_P(JournalCrash, KilledMultiChangeEditsReadBeforeOrAfter) {
    m_original += std::string(5000, '\xee');
    std::vector<std::string> killed;
    std::vector<std::string> paths;
    std::map<std::string, std::string> editOf;
    for (const KilledEdit& edit : kKilledEdits) {
        const std::string name = edit.name;
        Copy(name + "-before.h5");
        const size_t steps = StepsOfASave(name + "-after.h5", edit.changes).size();
        paths.insert(paths.end(), {name + "-before.h5", name + "-after.h5"});
        for (uint64_t n = 1; n <= steps; ++n) {
            killed.push_back(Copy(name + "-killed" + std::to_string(n) + ".h5"));
            KilledBefore(n, killed.back(), edit.changes);
            editOf[killed.back()] = name;
        }
    }
    paths.insert(paths.end(), killed.begin(), killed.end());
    const std::map<std::string, Seen> seen = H5py(paths);
    ASSERT_EQ(seen.size(), paths.size());
    for (const std::string& path : killed) {
        const std::string& name = editOf.at(path);
        const Seen& before = seen.at(name + "-before.h5");
        const Seen& after = seen.at(name + "-after.h5");
        ASSERT_NE(before.attributes, after.attributes) << name;
        const Seen& one = seen.at(path);
        EXPECT_EQ(one.samples, before.samples) << path << ": " << one.attributes;
        EXPECT_TRUE(one.attributes == before.attributes || one.attributes == after.attributes)
            << path << " before the program's open: " << one.attributes;
        // The open rolls back to the bytes before the edit, or leaves an edit saved whole.
        const std::string unsettled = ReadFile(path);
        HdfPropertyReader reader(true, path, Manager());
        EXPECT_TRUE(reader.IsOpened()) << path;
        const std::string settled = ReadFile(path);
        EXPECT_TRUE(settled == m_original ||
                    (settled == unsettled && one.attributes == after.attributes))
            << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, JournalCrash, ::testing::Bool(), FormatName);

class JournalReboot : public HotJournal {};

// What a journal's header says of its recording, and what the disk says of the recording now.
struct Identity {
    bool born;
    int birth;   // seconds
    int system;  // 0: none known
};

// The journal's header with the recording's identity as `journal` says (the device renumbered),
// its own checksum made anew; of the version before the file system's identity where `older`.
std::string WithIdentity(const std::string& bytes, const Identity& journal, bool older) {
    std::string header = bytes.substr(0, 88);
    header.replace(48, 8, Word(WordAt(header, 48) ^ 0x5a5a));
    header.replace(64, 8, Word(journal.born ? static_cast<uint64_t>(journal.birth) : 0));
    header.replace(72, 8, Word(0));
    const bool system = journal.system != 0 && !older;
    header.replace(80, 8, Word((journal.born ? 1 : 0) | (system ? 2 : 0)));
    if (older) {
        header.replace(8, 8, Word(3));
        return header + Word(DigestWord(header)) + std::string(8, '\0') + bytes.substr(104);
    }
    header += Word(system ? static_cast<uint64_t>(journal.system) : 0);
    return header + Word(DigestWord(header)) + bytes.substr(104);
}

// After a power cut, the recording (its edit written through, blocks past its old end stale)
// and its journal, the device renumbered by the reboot (LVM, btrfs, NFS, USB): the very file is
// rolled back where its inode and a birth time or a file system's identity known to both agree
// (a journal older than that identity: its birth time). Where they differ (a file of another
// birth, on another file system of the same inode number), or nothing but the inode is known
// (ext2, ext3, ext4 with small inodes on a file system whose identity is the device's), and for
// a copy, the bytes judge: stale blocks make it another recording's journal, left as it is.
TEST_F(JournalReboot, AJournalIsAppliedWithoutItsBytesJudgedOnlyToAFileKnownToBeItsOwn) {
    const uint64_t oldSize = m_original.size();
    ASSERT_GT(m_hot.size(), oldSize);
    const std::string stale = m_hot.substr(0, oldSize) + std::string(m_hot.size() - oldSize, 'S');
    struct Case {
        const char* name;
        Identity journal;
        Identity now;
        bool older;  // a journal of the version before the file system's identity
        bool copy;   // the recording is a copy of the file the journal was written for
        bool rolledBack;
    };
    const Case cases[] = {
        {"SameBirthAndFileSystem", {true, 7, 11}, {true, 7, 11}, false, false, true},
        {"SameBirthNoFileSystem", {true, 7, 0}, {true, 7, 0}, false, false, true},
        {"SameFileSystemNoBirth", {false, 0, 11}, {false, 0, 11}, false, false, true},
        {"OlderJournalSameBirth", {true, 7, 11}, {true, 7, 11}, true, false, true},
        {"NothingButTheInode", {false, 0, 0}, {false, 0, 0}, false, false, false},
        {"OlderJournalNoBirth", {false, 0, 11}, {false, 0, 11}, true, false, false},
        {"NoBirthTimeNow", {true, 7, 0}, {false, 0, 0}, false, false, false},
        {"AnotherFileSystem", {false, 0, 11}, {false, 0, 12}, false, false, false},
        {"AnotherFileSystemSameBirth", {true, 7, 11}, {true, 7, 12}, false, false, false},
        {"BornAnotherTime", {true, 7, 11}, {true, 8, 11}, false, false, false},
        {"ACopy", {true, 7, 11}, {true, 7, 11}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(c.name) + ".h5";
        if (c.copy) {
            WriteFile(path, stale);
            WriteJournalFile(Journal(path), m_journal);
        } else {
            // The hot state in the very file its journal was written for.
            KilledBefore(CutOf(StepsOfASave("control.h5")) + 1, Copy(path));
            const int descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_EQ(::pwrite(descriptor, stale.data() + oldSize, stale.size() - oldSize,
                               static_cast<off_t>(oldSize)),
                      static_cast<ssize_t>(stale.size() - oldSize));
            ::close(descriptor);
            WriteJournalFile(Journal(path),
                             WithIdentity(ReadFileOf(Journal(path)), c.journal, c.older));
        }
        m_disk.SetIdentity([&](FileIdentity& identity) {
            identity.born = c.now.born;
            identity.birth = int64_t{c.now.birth} * 1000000000;
            identity.systemKnown = c.now.system != 0;
            identity.system = static_cast<uint64_t>(c.now.system);
        });
        const std::string journal = ReadFile(Journal(path));
        std::string why;
        std::string note;
        EXPECT_TRUE(Settle(path, &why, &note, m_disk)) << why;
        m_disk.SetIdentity(nullptr);
        if (c.rolledBack) {
            EXPECT_TRUE(ReadFile(path) == m_original);
            EXPECT_FALSE(fs::exists(Journal(path)));
        } else {
            EXPECT_EQ(note, Journal(path) +
                                " is the journal of another recording of this name; it is left as "
                                "it is.");
            EXPECT_TRUE(ReadFile(path) == stale);
            EXPECT_TRUE(ReadFile(Journal(path)) == journal);
        }
    }
}

// A save writes what its disk says of the recording into the journal's header: its inode, its
// birth time and its file system's identity, each where known.
TEST_F(JournalReboot, ASaveKeepsTheIdentityOfTheRecordingsFileSystem) {
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known ? "known" : "unknown");
        m_disk.SetIdentity([&](FileIdentity& identity) {
            identity.systemKnown = known;
            identity.system = known ? 0x1234567890abcdefull : 0;
        });
        const std::string path = known ? "known.h5" : "unknown.h5";
        KilledBefore(CutOf(StepsOfASave("control.h5")) + 1, Copy(path));
        m_disk.SetIdentity(nullptr);
        const std::string header = ReadFileOf(Journal(path)).substr(0, 104);
        EXPECT_EQ(WordAt(header, 8), 4u) << "the version";
        EXPECT_EQ(WordAt(header, 80) & 2, known ? 2u : 0u);
        EXPECT_EQ(WordAt(header, 88), known ? 0x1234567890abcdefull : 0u);
        EXPECT_EQ(WordAt(header, 96), DigestWord(header.substr(0, 96)));
    }
}

class JournalLockWait : public EditedRecordings {
protected:
    void SetUp() override {
        EditedRecordings::SetUp();
        MakeOriginal(false);
    }
};

// An open looks for a journal, finds none, and waits for the recording's lock, which a save of
// another program holds; that save writes its journal and the recording and dies before its
// cut. The open, once it holds the lock, looks again and rolls the edit back before it reads:
// it reads the recording as it was. (A link at the journal's name, which an open leaves alone
// and says, marks the moment the open has looked; the save removes it first.)
TEST_F(JournalLockWait, ASaveThatDiesWhileAnOpenWaitsForTheLockIsRolledBackFirst) {
    Copy("rec.h5");
    ASSERT_EQ(::symlink("elsewhere", Journal("rec.h5").c_str()), 0);
    int locked[2];
    int looked[2];
    ASSERT_EQ(::pipe2(locked, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(looked, O_CLOEXEC), 0);
    m_observer.reset();
    const pid_t save = ::fork();
    if (save == 0) {
        m_observer = std::make_unique<Observer>(&m_notifier);
        m_disk.SetScript([](const DiskStep& step) {
            if (step.kind == Kind::kResize && step.file == File::kJournal) {
                ::_exit(0);  // killed just before its cut
            }
            return 0;
        });
        HdfPropertyWriter writer("rec.h5", Manager(), m_disk);
        if (!writer.GetError().Empty()) {
            ::_exit(2);
        }
        OneOk(writer);
        char mark = 'l';
        char seen = 0;
        if (::write(locked[1], &mark, 1) != 1 || ::read(looked[0], &seen, 1) != 1 ||
            ::unlink(Journal("rec.h5").c_str()) != 0) {
            ::_exit(3);
        }
        Reason error;
        writer.Commit(error);
        ::_exit(1);
    }
    ::close(locked[1]);
    ::close(looked[0]);
    m_observer = std::make_unique<Observer>(&m_notifier);
    // However slow the machine, the open waits for the save.
    Manager().SetLocking({120000});
    char mark = 0;
    ASSERT_EQ(::read(locked[0], &mark, 1), 1) << "the save did not take the recording's lock";
    ::close(locked[0]);
    std::vector<std::string> reports;
    Manager().SetReport([&](const std::string& text) {
        reports.push_back(text);
        const char seen = 'g';
        if (reports.size() == 1) {
            EXPECT_EQ(::write(looked[1], &seen, 1), 1);
        }
    });
    Reason refusal;
    const int64_t file = Manager().OpenToRead("rec.h5", &refusal);
    ::close(looked[1]);
    int status = -1;
    ASSERT_EQ(::waitpid(save, &status, 0), save);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the save did not die at its cut: " << status;
    ASSERT_GE(file, 0) << ServerReasonText::Fill(refusal);
    {
        HdfLock lock(Manager());
        Manager().CloseRead(file);
    }
    Manager().SetReport(nullptr);
    EXPECT_EQ(reports,
              std::vector<std::string>({"rec.h5: " + Journal("rec.h5") +
                                        " is no journal of this program; it is left as it is."}));
    EXPECT_TRUE(ReadFile("rec.h5") == m_original);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Journal("rec.h5"))));
}

}  // namespace
