#pragma once
// What the journal's tests share: a small recording (in our writer's format or the library's
// newest), the edits a user makes in one OK, a disk that notes, fails or kills the steps of a
// save (ScriptedDisk), child processes for kills and other users, what h5py reads of a file, and
// a recording whose save was killed just before its journal's cut (the recording written
// through, its journal hot).
#include "platform/FileLock.h"
#include "recording/HdfPropertyWriter.h"
#include "recording/edit/HdfJournal.h"
#include "support/RecordingFolder.h"
#include "support/ScriptedDisk.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace JournalTests {

namespace fs = std::filesystem;
using Kind = DiskStep::Kind;
using File = DiskStep::File;

extern const ConfigData kCalRe;

// What h5py reads of a file: a digest of its samples and its root attributes.
struct Seen {
    std::string samples;
    std::string attributes;
};

std::string Journal(const std::string& path);
std::string ReadFileOf(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// A journal as a save makes it: nobody but its owner may read or write it.
void WriteJournalFile(const std::string& path, const std::string& bytes);
// The bytes with the one at `at` set to `value`.
std::string Patched(std::string bytes, size_t at, char value);
// 64-bit little-endian words, as a journal holds them.
std::string Word(uint64_t value);
uint64_t WordAt(const std::string& bytes, size_t at);
// The first 64-bit word of the SHA-256 of `bytes`, as a journal's checksums are.
uint64_t DigestWord(const std::string& bytes);

// Whether a step changes or syncs the disk (a read or an open changes nothing).
bool Changing(const DiskStep& step);

// Settles the recording's journal as an open does: whether it may be opened, why not, and what
// was left alone, in the server's words.
bool Settle(const std::string& path, std::string* why = nullptr, std::string* note = nullptr,
            HdfJournal::Disk& disk = HdfJournal::RealDisk(),
            const FileLock::Policy& locks = FileLock::Policy{});

// The changes of one OK.
using Changes = std::function<void(HdfPropertyWriter&)>;
void ResizeCalRe(HdfPropertyWriter& writer);
void AddProbe(HdfPropertyWriter& writer);
void AddSite(HdfPropertyWriter& writer);
// A replace of another length (the attribute made anew), one in place and a new text.
void OneOk(HdfPropertyWriter& writer);

// A recording and its journal as the disk may hold them after a power cut.
struct PowerCutDisk {
    std::string recording;
    bool named = false;  // the journal's name is in its folder
    std::string journal;
    bool stale = false;  // blocks past the recording's old end hold what they held before
};
// Every state a power cut after any of `steps` (those that change or sync the disk) may leave,
// from `durable`: each file as of its last sync, plus none, all, each one or all but one of the
// later steps; or all of them with the bytes that extend a file lost as zeros, or (the
// recording's) with stale blocks; with `tornHeaders` also the journal's header sector torn, a
// part of it written and the rest still a hole. The journal's name is there only once its
// folder's sync, or a later step, put it there. Each state once.
std::vector<PowerCutDisk> PowerCutStates(const PowerCutDisk& durable,
                                         const std::vector<DiskStep>& steps, bool tornHeaders);

class EditedRecordings : public RecordingFolder {
protected:
    // "original.h5": the library's newest format, else our writer's.
    void MakeOriginal(bool newest);
    void TearDown() override;

    std::string Copy(const std::string& name);
    // The edit a user makes in one OK, its journal through m_disk. "" when saved, else why not.
    std::string Edit(const std::string& path, const Changes& changes = OneOk);
    // Runs `work` in a child process, alone (the observer's threads are ended first): its exit
    // code, or -1 when it did not exit.
    int InChild(const std::function<int()>& work);
    // The edit killed before the n-th step of its save that changes the disk: a child process
    // that ends right there.
    void KilledBefore(uint64_t n, const std::string& path, const Changes& changes = OneOk);
    // What h5py reads of each file.
    static std::map<std::string, Seen> H5py(const std::vector<std::string>& paths);
    // The steps of a save of the edit that saves it whole, those that change the disk.
    std::vector<DiskStep> StepsOfASave(const std::string& path, const Changes& changes = OneOk);
    // A save of one byte 7 past the end of the recording (as it was made) under `lock`, straight
    // through the journal.
    HdfJournal::Outcome SaveAByteMore(const FileLock& lock);
    // Which of a save's steps cuts its journal, committing the edit.
    static size_t CutOf(const std::vector<DiskStep>& steps);
    // A recording whose save was killed just before its journal's cut: the recording's and the
    // journal's bytes.
    void HotSave(std::string& recording, std::string& journal);

    std::string m_original;
    ScriptedDisk m_disk;
};

// The same tests on "original.h5" in our writer's format and in the library's newest.
class EditedFormats : public EditedRecordings, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override;
};
// "Newest" or "OurWriters".
std::string FormatName(const ::testing::TestParamInfo<bool>& info);

// The trust tests' other user ("nobody"), and folders it may write.
class HotJournal : public EditedRecordings {
public:
    const std::string& Original() const { return m_original; }
    const std::string& HotRecording() const { return m_hot; }
    const std::string& HotJournalBytes() const { return m_journal; }
    HdfManager& Recordings() { return Manager(); }

protected:
    void SetUp() override;
    // The hot state at `path`: the written-through recording and its whole journal.
    void Hot(const std::string& path);
    // The uid and gid of user nobody; false (the test skips) when this process may not become
    // another user.
    static bool Nobody(uid_t& uid, gid_t& gid);
    // `work` run by user nobody in a child process: its exit code; OtherUser::kNotBecome when the
    // child could not become nobody.
    int AsNobody(const std::function<int()>& work);
    // A folder of the working folder of this mode; the working folder itself is made passable
    // for other users.
    std::string SharedFolder(const std::string& name, mode_t mode);
    bool NobodyReaches(const std::string& folder);
    // SharedFolder for nobody (of nobody's group where `nobodysGroup`), with nobody's uid and
    // gid; the test skipped (IsSkipped) where the tests cannot act as nobody or nobody cannot
    // reach it.
    void NobodysFolder(const std::string& name, mode_t mode, std::string& folder, uid_t& uid,
                       gid_t& gid, bool nobodysGroup = false);

    std::string m_hot;
    std::string m_journal;
};

}  // namespace JournalTests
