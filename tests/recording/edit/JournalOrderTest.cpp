// A save writes and syncs in its order: the journal (body, header in its own sector, each
// synced, then its folder), the recording (what lies past its old end first, its new end, then
// the ranges inside it from the superblock up; synced), then the journal cut, synced, removed and
// its folder synced; a failed save retraces the recording's ranges backwards. Nothing is said as
// saved before the cut is on the disk, and what fails after it says what became of the edit. A
// folder its file system cannot sync is saved into all the same, and said once. A save runs
// under its caller's lock, which it requires, keeps and never takes; without locks no edit is
// made, and another program's lock is said as such.
#include "public/ServerReasonText.h"
#include "recording/HdfPropertyReader.h"
#include "recording/edit/JournalFixture.h"
#include "support/FailingLocks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using JournalTests::Changing;
using JournalTests::EditedFormats;
using JournalTests::File;
using JournalTests::FormatName;
using JournalTests::HotJournal;
using JournalTests::Journal;
using JournalTests::kCalRe;
using JournalTests::Kind;
using JournalTests::ResizeCalRe;
using JournalTests::Settle;

bool Is(const std::vector<DiskStep>& steps, size_t i, Kind kind, File file) {
    return i < steps.size() && steps[i].kind == kind && steps[i].file == file;
}

class JournalOrder : public EditedFormats {};

TEST_P(JournalOrder, ASaveWritesAndSyncsInItsOrder) {
    const uint64_t oldSize = m_original.size();
    const std::vector<DiskStep> steps = StepsOfASave("control.h5");
    ASSERT_GE(steps.size(), 10u);
    EXPECT_TRUE(Is(steps, 0, Kind::kCreate, File::kJournal));
    EXPECT_TRUE(Is(steps, 1, Kind::kWrite, File::kJournal) && steps[1].offset == 4096);
    EXPECT_TRUE(Is(steps, 2, Kind::kSync, File::kJournal));
    EXPECT_TRUE(Is(steps, 3, Kind::kWrite, File::kJournal) && steps[3].offset == 0 &&
                steps[3].bytes.size() == 4096);
    EXPECT_TRUE(Is(steps, 4, Kind::kSync, File::kJournal));
    EXPECT_TRUE(Is(steps, 5, Kind::kSync, File::kFolder));
    size_t i = 6;
    bool grown = false;
    for (; Is(steps, i, Kind::kWrite, File::kRecording) && steps[i].offset >= oldSize; ++i) {
        grown = true;
    }
    EXPECT_TRUE(grown) << "the edit adds a block past the end";
    if (Is(steps, i, Kind::kResize, File::kRecording)) {
        ++i;
    }
    EXPECT_TRUE(Is(steps, i, Kind::kWrite, File::kRecording) && steps[i].offset == 0)
        << "the superblock first";
    for (uint64_t last = 0; Is(steps, i, Kind::kWrite, File::kRecording); ++i) {
        EXPECT_TRUE(steps[i].offset < oldSize && steps[i].offset >= last) << i;
        last = steps[i].offset + steps[i].bytes.size();
    }
    EXPECT_TRUE(Is(steps, i, Kind::kSync, File::kRecording));
    EXPECT_TRUE(Is(steps, i + 1, Kind::kResize, File::kJournal) && steps[i + 1].offset == 0);
    EXPECT_TRUE(Is(steps, i + 2, Kind::kSync, File::kJournal));
    EXPECT_TRUE(Is(steps, i + 3, Kind::kRemove, File::kJournal));
    EXPECT_TRUE(Is(steps, i + 4, Kind::kSync, File::kFolder));
    EXPECT_EQ(steps.size(), i + 5);

    // The recording's sync fails: rolled back.
    std::vector<DiskStep> back;
    bool failed = false;
    m_disk.SetScript([&](const DiskStep& step) {
        if (failed && Changing(step)) {
            back.push_back(step);
        } else if (step.kind == Kind::kSync && step.file == File::kRecording) {
            failed = true;
            return EIO;
        }
        return 0;
    });
    EXPECT_EQ(Edit(Copy("failed.h5")), "The parameters couldn't be written: Input/output error.");
    m_disk.SetScript(nullptr);
    ASSERT_GE(back.size(), 4u);
    size_t j = 0;
    for (uint64_t below = UINT64_MAX; j < back.size() && back[j].kind == Kind::kWrite; ++j) {
        EXPECT_EQ(back[j].file, File::kRecording);
        EXPECT_LT(back[j].offset, below) << "from the highest range down";
        EXPECT_EQ(back[j].bytes, m_original.substr(back[j].offset, back[j].bytes.size()));
        below = back[j].offset;
    }
    EXPECT_TRUE(j > 0 && back[j - 1].offset == 0) << "the superblock last";
    ASSERT_EQ(back.size(), j + 6);
    EXPECT_TRUE(Is(back, j, Kind::kResize, File::kRecording) && back[j].offset == oldSize);
    EXPECT_TRUE(Is(back, j + 1, Kind::kSync, File::kRecording));
    EXPECT_TRUE(Is(back, j + 2, Kind::kResize, File::kJournal) && back[j + 2].offset == 0);
    EXPECT_TRUE(Is(back, j + 3, Kind::kSync, File::kJournal));
    EXPECT_TRUE(Is(back, j + 4, Kind::kRemove, File::kJournal));
    EXPECT_TRUE(Is(back, j + 5, Kind::kSync, File::kFolder));
    EXPECT_TRUE(ReadFile("failed.h5") == m_original);
    EXPECT_FALSE(fs::exists(Journal("failed.h5")));

    // An edit that lowers the end-of-file address (CalRe back to its 4 values, its chunk at the
    // end of the file shrunk) writes the superblock last.
    ASSERT_EQ(Edit(Copy("lowered.h5"), ResizeCalRe), "");
    m_original = ReadFile("lowered.h5");
    const std::vector<DiskStep> lowered = StepsOfASave("lowered.h5", [](HdfPropertyWriter& writer) {
        writer.ReplaceAttribute("CalRe", ConfigData::DoubleArray({1, 2, 3, 4, 5, 6, 7, 8}), kCalRe);
    });
    std::vector<uint64_t> written;
    for (const DiskStep& step : lowered) {
        if (step.kind == Kind::kWrite && step.file == File::kRecording) {
            written.push_back(step.offset);
        }
    }
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written.back(), 0u) << "the superblock last";
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end() - 1));
}

// Each step from the journal's cut on fails in turn. Before the cut is on the disk (the cut, or
// its sync, fails) nothing is said as saved: a cut that failed rolls the edit back; a cut whose
// sync failed leaves the edit in the recording and the journal cut at its name, says so, and
// the next open removes it. Once the cut is on the disk the edit is saved, whatever its removal
// and the folder's sync come to: a name left behind is an inert journal the next open removes.
TEST_P(JournalOrder, NothingIsSaidSavedBeforeItsCutIsOnTheDisk) {
    // The edit's new text, as our reader reads it: the newest format's headers also keep the
    // time of their change, which differs from save to save.
    const auto edited = [&](const std::string& path) {
        HdfPropertyReader reader(true, path, Manager());
        return reader.IsOpened() && reader.attributes.count("Site") == 1;
    };
    struct Case {
        const char* name;
        Kind kind;
        File file;
        const char* said;  // "" where saved; "@" stands for the journal's name
        bool edited;       // the recording holds the edit
        bool journalLeft;  // its name is still there (cut to nothing)
    };
    const Case cases[] = {
        {"TheCut", Kind::kResize, File::kJournal,
         "The parameters couldn't be written: Input/output error.", false, false},
        {"TheCutsSync", Kind::kSync, File::kJournal,
         "The edit could not be confirmed as saved: @ could not be synced once it was cut "
         "(Input/output error): the edit is in the recording, but a power cut may still undo it; "
         "the next open settles it.",
         true, true},
        {"TheRemoval", Kind::kRemove, File::kJournal, "", true, true},
        {"TheFoldersSync", Kind::kSync, File::kFolder, "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(c.name) + ".h5";
        bool cut = false;
        bool failed = false;
        m_disk.SetScript([&](const DiskStep& step) {
            cut = cut || (step.kind == Kind::kResize && step.file == File::kJournal);
            if (cut && !failed && step.kind == c.kind && step.file == c.file) {
                failed = true;
                return EIO;
            }
            return 0;
        });
        std::string said = c.said;
        if (const size_t at = said.find('@'); at != std::string::npos) {
            said.replace(at, 1, Journal(path));
        }
        EXPECT_EQ(Edit(Copy(path)), said);
        m_disk.SetScript(nullptr);
        EXPECT_TRUE(failed);
        EXPECT_EQ(ReadFile(path) == m_original, !c.edited);
        EXPECT_EQ(fs::exists(Journal(path)), c.journalLeft);
        if (c.journalLeft) {
            EXPECT_EQ(fs::file_size(Journal(path)), 0u);
        }
        // The next open finds it settled, and the edit as it was said.
        const std::string saved = ReadFile(path);
        std::string why;
        EXPECT_TRUE(Settle(path, &why)) << why;
        EXPECT_FALSE(fs::exists(Journal(path)));
        EXPECT_TRUE(ReadFile(path) == saved);
        EXPECT_EQ(edited(path), c.edited);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, JournalOrder, ::testing::Bool(), FormatName);

class JournalLocks : public HotJournal {};

// A file system that cannot sync a folder (EINVAL, as CIFS, vboxsf and some FUSE mounts answer)
// keeps the edits saved into it; the Server Log names the folder once. Any other failure of a
// folder's sync refuses the save before the recording is touched.
TEST_F(JournalLocks, AFolderItsFileSystemCannotSyncIsSavedIntoAndSaidOnce) {
    std::vector<std::string> reports;
    Manager().SetReport([&](const std::string& text) { reports.push_back(text); });
    int error = EINVAL;
    m_disk.SetScript([&](const DiskStep& step) { return step.file == File::kFolder ? error : 0; });
    EXPECT_EQ(Edit(Copy("first.h5")), "");
    EXPECT_EQ(Edit(Copy("second.h5")), "");
    EXPECT_FALSE(fs::exists(Journal("first.h5")));
    EXPECT_FALSE(fs::exists(Journal("second.h5")));
    EXPECT_EQ(reports,
              std::vector<std::string>({"first.h5: its folder " + fs::canonical(m_folder).string() +
                                        " cannot be synced (its file system refuses "
                                        "it): edits are saved there without that, and a "
                                        "power cut during such a save may leave the "
                                        "recording half edited."}));
    error = EIO;
    EXPECT_EQ(Edit(Copy("third.h5")), "The parameters couldn't be written: Input/output error.");
    EXPECT_TRUE(ReadFile("third.h5") == m_original);
    EXPECT_FALSE(fs::exists(Journal("third.h5")));
    m_disk.SetScript(nullptr);
    Manager().SetReport(nullptr);
    HdfPropertyReader reader(true, "first.h5", Manager());
    EXPECT_EQ(reader.attributes.count("Site"), 1u);
}

// A save runs under its caller's lock: without an exclusive one nothing is written; with it, the
// lock is the caller's still once the save returns, as it is an editing writer's until the
// writer goes.
TEST_F(JournalLocks, ASaveRunsUnderItsCallersLockAndKeepsIt) {
    Copy("locked.h5");
    const int descriptor = ::open("locked.h5", O_RDWR | O_CLOEXEC);
    const int other = ::open("locked.h5", O_RDONLY | O_CLOEXEC);
    {
        const FileLock none;
        const FileLock shared(descriptor, FileLock::Kind::kShared);
        ASSERT_TRUE(shared.Held());
        for (const FileLock* lock : {&none, &shared}) {
            const HdfJournal::Outcome outcome = SaveAByteMore(*lock);
            EXPECT_EQ(outcome.kind, HdfJournal::Outcome::Kind::kFailed);
            EXPECT_EQ(ServerReasonText::Fill(outcome.why),
                      "the save does not hold the recording's lock.");
        }
    }
    EXPECT_TRUE(ReadFile("locked.h5") == m_original);
    EXPECT_FALSE(fs::exists(Journal("locked.h5")));
    EXPECT_EQ(FileLock::Take(other, FileLock::Kind::kShared), FileLock::State::kHeld);
    ::flock(other, LOCK_UN);
    {
        const FileLock exclusive(descriptor, FileLock::Kind::kExclusive);
        ASSERT_TRUE(exclusive.Held());
        const HdfJournal::Outcome outcome = SaveAByteMore(exclusive);
        EXPECT_EQ(outcome.kind, HdfJournal::Outcome::Kind::kSaved)
            << ServerReasonText::Fill(outcome.why);
        EXPECT_EQ(ReadFile("locked.h5"), m_original + "\x07");
        EXPECT_EQ(FileLock::Take(other, FileLock::Kind::kShared), FileLock::State::kBusy);
    }
    EXPECT_EQ(FileLock::Take(other, FileLock::Kind::kShared), FileLock::State::kHeld);
    ::close(descriptor);
    ::close(other);

    HdfPropertyWriter writer(Copy("edited.h5"), Manager());
    EXPECT_TRUE(writer.WriteAttribute("Next", ConfigData::Int(1)));
    Reason error;
    EXPECT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kSaved)
        << ServerReasonText::Fill(error);
    const int reader = ::open("edited.h5", O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(FileLock::Take(reader, FileLock::Kind::kShared), FileLock::State::kBusy);
    ::close(reader);
}

// A file's own sync that answers EINVAL (as some file systems answer where they cannot sync a
// folder) is no sync: the save is refused, nothing said saved, the recording as before; at the
// journal's cut the edit is not confirmed. Only a folder's sync may answer so and go on.
TEST_F(JournalLocks, AFilesSyncThatAnswersEinvalRefusesTheSave) {
    struct Case {
        const char* name;
        File file;
        int nth;  // which sync of that file fails
        const char* said;  // "@" stands for the journal's name
        bool edited;
    };
    const Case cases[] = {
        {"TheJournalsBody", File::kJournal, 1,
         "The parameters couldn't be written: Invalid argument.", false},
        {"TheJournalsHeader", File::kJournal, 2,
         "The parameters couldn't be written: Invalid argument.", false},
        {"TheRecording", File::kRecording, 1,
         "The parameters couldn't be written: Invalid argument.", false},
        {"TheCut", File::kJournal, 3,
         "The edit could not be confirmed as saved: @ could not be synced once it was cut "
         "(Invalid argument): the edit is in the recording, but a power cut may still undo it; "
         "the next open settles it.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(c.name) + ".h5";
        int syncs = 0;
        m_disk.SetScript([&](const DiskStep& step) {
            return step.kind == Kind::kSync && step.file == c.file && ++syncs == c.nth ? EINVAL
                                                                                      : 0;
        });
        std::string said = c.said;
        if (const size_t at = said.find('@'); at != std::string::npos) {
            said.replace(at, 1, Journal(path));
        }
        EXPECT_EQ(Edit(Copy(path)), said);
        m_disk.SetScript(nullptr);
        EXPECT_GE(syncs, c.nth);
        EXPECT_EQ(ReadFile(path) == m_original, !c.edited);
        std::string why;
        EXPECT_TRUE(Settle(path, &why)) << why;
        EXPECT_FALSE(fs::exists(Journal(path)));
    }
}

// An open that holds a shared lock judges the journal under it and settles it under an exclusive
// lock of its own. A journal that never reached the recording (cut to nothing), which this open
// may not remove, is read past once settled; a whole one found again after every roll-back (the
// saves of another program cut short again and again) refuses the open after four looks, and
// says so. The shared lock is held again either way it goes on.
TEST_F(JournalLocks, AnOpenUnderASharedLockReadsPastWhatCannotBeRemovedAndSaysWhatItMet) {
    const auto settleShared = [&](const std::string& path, std::string& why, bool& held) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        FileLock shared(descriptor, FileLock::Kind::kShared);
        Reason refused;
        const bool settled = HdfJournal::SettleShared(descriptor, shared, &refused, nullptr, m_disk);
        held = shared.HeldAs(FileLock::Kind::kShared);
        ::close(descriptor);
        why = ServerReasonText::Fill(refused);
        return settled;
    };
    std::string why;
    bool held = false;
    Hot("inert.h5");
    JournalTests::WriteJournalFile(Journal("inert.h5"), "");
    m_disk.SetScript([](const DiskStep& step) { return step.kind == Kind::kRemove ? EACCES : 0; });
    EXPECT_TRUE(settleShared("inert.h5", why, held)) << why;
    EXPECT_TRUE(held);
    EXPECT_TRUE(ReadFile("inert.h5") == HotRecording());
    EXPECT_TRUE(fs::exists(Journal("inert.h5")));

    Hot("again.h5");
    int rollBacks = 0;
    m_disk.SetScript([&](const DiskStep& step) {
        if (step.kind == Kind::kRemove) {
            ++rollBacks;
        } else if (step.kind == Kind::kSync && step.file == File::kFolder && rollBacks > 0) {
            Hot("again.h5");  // another save of the recording cut short
        }
        return 0;
    });
    EXPECT_FALSE(settleShared("again.h5", why, held));
    EXPECT_EQ(why,
              "edits of it by another program were cut short 4 times in a row while it was "
              "opened; try again.");
    EXPECT_EQ(rollBacks, 4);
    m_disk.SetScript(nullptr);
}

// Where the file system cannot lock files, an edit is refused and says why; a reader opens.
TEST_F(JournalLocks, NoEditWithoutTheRecordingsLock) {
    Copy("plain.h5");
    static const FailingLocks unsupported(EOPNOTSUPP);
    Manager().SetLocking({FileLock::kWaitMilliseconds, &unsupported});
    HdfPropertyWriter writer("plain.h5", Manager());
    EXPECT_EQ(ServerReasonText::Fill(writer.GetError()),
              "Recording cannot be changed: its file system cannot lock files.");
    // A refused editor holds no claim on the recording, while it lives too.
    HdfPropertyReader reader(true, "plain.h5", Manager());
    EXPECT_TRUE(reader.IsOpened());
}

// Anyone who may read a recording may lock it. While another program holds a lock, after a short
// wait, an open says so (not that the library could not read it), and so does an edit, also of
// a recording whose edit was cut short; nothing is written. Let go, the recording opens, and its
// edit cut short is rolled back.
TEST_F(JournalLocks, ALockAnotherProgramHoldsIsSaidAsSuch) {
    Manager().SetLocking({20});
    Copy("plain.h5");
    Hot("hot.h5");
    const std::string locked = "another program holds a lock on it.";
    for (const int kind : {LOCK_SH, LOCK_EX}) {
        SCOPED_TRACE(kind == LOCK_SH ? "shared" : "exclusive");
        const int plain = ::open("plain.h5", O_RDONLY | O_CLOEXEC);
        const int hot = ::open("hot.h5", O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(plain, kind), 0);
        ASSERT_EQ(::flock(hot, kind), 0);
        if (kind == LOCK_EX) {
            Reason refusal;
            EXPECT_LT(Manager().OpenToRead("plain.h5", &refusal), 0);
            EXPECT_EQ(ServerReasonText::CouldNotOpen("plain.h5", refusal),
                      "File plain.h5 couldn't be opened: " + locked);
            EXPECT_LT(Manager().OpenToRead("hot.h5", &refusal), 0);
            EXPECT_EQ(refusal.id, ReasonId::kLocked);
        }
        EXPECT_EQ(ServerReasonText::Fill(HdfPropertyWriter("plain.h5", Manager()).GetError()),
                  "Recording cannot be changed: " + locked);
        EXPECT_EQ(ServerReasonText::Fill(HdfPropertyWriter("hot.h5", Manager()).GetError()),
                  "File couldn't be opened: " + locked);
        EXPECT_TRUE(ReadFile("plain.h5") == m_original);
        EXPECT_TRUE(ReadFile("hot.h5") == m_hot);
        ::close(plain);
        ::close(hot);
    }
    HdfPropertyReader reader(true, "hot.h5", Manager());
    EXPECT_TRUE(reader.IsOpened());
    EXPECT_TRUE(ReadFile("hot.h5") == m_original);
    EXPECT_EQ(Edit("plain.h5"), "");
}

}  // namespace
