// An edit's save is one unit on disk, and only the edit that wrote a journal can have it undone.
// Killed before any step of its save, with any one step failing, or with the power cut after any
// step (each file as of its last sync, plus none, all, each one and all but one of the later
// writes; stale blocks past the old end; a torn journal header), the recording opens as it was
// before the edit or as it is after it: in our reader and in h5py (before the program's open too,
// after a kill, edits of several changes included), every sample unchanged, the new attributes
// exactly when the save said so, and the next edit is saved. In our writer's format and in the
// library's newest (whose superblock marks the file open for writing). A save writes and syncs
// in its order, and its journal dies with it: a kept link of it undoes nothing. And the journal's
// own table: a journal is applied only where this program wrote it for this very recording; any
// doubt refuses the open, keeps the journal and changes nothing, and only a journal cut before
// its header was whole or proved another file's is let go. A save runs under its caller's lock.
// The attacks of another user run as "nobody" (skipped when the tests do not run as root).
#include "platform/FileLock.h"
#include "platform/Sha256.h"
#include "recording/HdfPropertyReader.h"
#include "recording/HdfPropertyWriter.h"
#include "recording/HdfWriter.h"
#include "recording/RefusalText.h"
#include "recording/edit/HdfJournal.h"
#include "recording/edit/HdfWrittenBytes.h"
#include "support/OtherUser.h"
#include "support/RecordingFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using DiskStep = HdfJournal::DiskStep;

const ConfigData kCalRe = ConfigData::DoubleArray({0.5, -0.25, 1.0 / 3.0, 7.0});

// What h5py reads of a file: a digest of its samples and its root attributes.
struct Seen {
    std::string samples;
    std::string attributes;
};

std::string Journal(const std::string& path) {
    return path + HdfJournal::kSuffix;
}

std::string ReadFileOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A journal as a save makes it: nobody but its owner may read or write it.
void WriteJournalFile(const std::string& path, const std::string& bytes) {
    WriteFile(path, bytes);
    ::chmod(path.c_str(), 0600);
}

// One step a save made, as the test seam saw it.
struct Recorded {
    DiskStep::Kind kind;
    DiskStep::File file;
    uint64_t offset;
    std::string bytes;
};

// Settles the recording's journal as an open does: whether it may be opened, why not, and what
// was left alone.
bool Settle(const std::string& path, std::string* why = nullptr, std::string* note = nullptr) {
    const int descriptor = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    const bool settled = HdfJournal::Settle(descriptor, why, note);
    ::close(descriptor);
    return settled;
}

// The changes of one OK.
using Changes = std::function<void(HdfPropertyWriter&)>;

void ResizeCalRe(HdfPropertyWriter& writer) {
    writer.ReplaceAttribute("CalRe", kCalRe, ConfigData::DoubleArray({1, 2, 3, 4, 5, 6, 7, 8}));
}

void AddProbe(HdfPropertyWriter& writer) {
    writer.WriteAttribute("Probe", ConfigData::Text("horn antenna, 77 GHz"));
}

void AddSite(HdfPropertyWriter& writer) {
    writer.WriteAttribute("Site", ConfigData::Text(std::string(300, 's')));
}

void OneOk(HdfPropertyWriter& writer) {
    ResizeCalRe(writer);
    writer.ReplaceAttribute("Gain", ConfigData::Double(1.5), ConfigData::Double(2.5));
    AddSite(writer);
}

class EditedRecordings : public RecordingFolder {
protected:
    void MakeOriginal(bool newest) {
        if (newest) {
            int status = -1;
            const std::string output = TestPaths::RunScript(
                "tests/recording/edit/edited_recordings.py", "make original.h5", &status);
            ASSERT_EQ(status, 0) << output;
        } else {
            HdfWriter writer(Manager());
            ASSERT_TRUE(writer.Create("original.h5", 2, 8, 2,
                                      {{"Gain", ConfigData::Double(1.5)},
                                       {"CalRe", kCalRe},
                                       {"Operator", ConfigData::Text("night shift")}},
                                      false, {}, true, true));
            std::vector<uint8_t> frame;
            for (uint64_t f = 0; f < 20; ++f) {
                RecordingPattern::FillFrame(frame, f, 8, 2, 2);
                const uint64_t stamp = RecordingPattern::Timestamp(f);
                writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
            }
        }
        m_original = ReadFile("original.h5");
    }
    void TearDown() override {
        HdfJournal::SetBeforeStep(nullptr);
        FileLock::SetFailure(0);
        FileLock::SetWaitBound(-1);
        RecordingFolder::TearDown();
    }

    std::string Copy(const std::string& name) {
        WriteFile(name, m_original);
        return name;
    }

    // The edit a user makes in one OK (by default a replace of another length, the attribute
    // made anew, one in place and a new text). "" when saved, else why not.
    std::string Edit(const std::string& path, const Changes& changes = OneOk) {
        HdfPropertyWriter writer(path, Manager());
        std::string error = writer.GetError();
        if (error.empty()) {
            changes(writer);
            writer.Commit(error);
        }
        return error;
    }

    // Runs `work` in a child process, alone (the observer's threads are ended first): its exit
    // code, or -1 when it did not exit.
    int InChild(const std::function<int()>& work) {
        m_observer.reset();
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(work());
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        m_observer = std::make_unique<Observer>(&m_notifier);
        return child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The edit killed before the n-th step of its save: a child process that ends right there.
    void KilledBefore(uint64_t n, const std::string& path, const Changes& changes = OneOk) {
        const int code = InChild([&] {
            m_observer = std::make_unique<Observer>(&m_notifier);
            uint64_t steps = 0;
            HdfJournal::SetBeforeStep([&](const DiskStep&) {
                if (++steps == n) {
                    ::_exit(0);
                }
                return 0;
            });
            Edit(path, changes);
            return 1;
        });
        EXPECT_EQ(code, 0) << "the edit of " << path << " did not reach step " << n;
    }

    // What h5py reads of each file.
    static std::map<std::string, Seen> H5py(const std::vector<std::string>& paths) {
        std::string arguments = "dump";
        for (const std::string& path : paths) {
            arguments += " '" + path + "'";
        }
        int status = -1;
        const std::string output =
            TestPaths::RunScript("tests/recording/edit/edited_recordings.py", arguments, &status);
        EXPECT_EQ(status, 0) << output;
        std::map<std::string, Seen> seen;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            const size_t first = line.find('\t');
            const size_t second = line.find('\t', first + 1);
            if (first != std::string::npos && second != std::string::npos) {
                seen[line.substr(0, first)] = {line.substr(first + 1, second - first - 1),
                                               line.substr(second + 1)};
            }
        }
        return seen;
    }

    // The steps of a save of the edit that saves it whole.
    std::vector<Recorded> StepsOfASave(const std::string& path, const Changes& changes = OneOk) {
        std::vector<Recorded> steps;
        HdfJournal::SetBeforeStep([&](const DiskStep& step) {
            steps.push_back({step.kind, step.file, step.offset,
                             step.bytes != nullptr
                                 ? std::string(reinterpret_cast<const char*>(step.bytes), step.size)
                                 : std::string()});
            return 0;
        });
        EXPECT_EQ(Edit(Copy(path), changes), "");
        HdfJournal::SetBeforeStep(nullptr);
        return steps;
    }

    // A save of one byte 7 past the end of the recording (as it was made) writable through
    // `descriptor`, straight through the journal.
    HdfJournal::Outcome SaveAByteMore(int descriptor) const {
        HdfWrittenBytes written;
        const uint8_t byte = 7;
        written.Keep(m_original.size(), 1, &byte);
        HdfJournal::Save save;
        save.written = &written;
        save.end = m_original.size() + 1;
        return HdfJournal::Commit(descriptor, save);
    }

    // Which of a save's steps cuts its journal, committing the edit.
    static size_t CutOf(const std::vector<Recorded>& steps) {
        for (size_t i = 0; i < steps.size(); ++i) {
            if (steps[i].kind == DiskStep::Kind::kResize && steps[i].file == DiskStep::File::kJournal) {
                return i;
            }
        }
        ADD_FAILURE() << "no step cuts the journal";
        return steps.size();
    }

    // A recording whose save was killed just before its journal's cut (written through, its
    // journal hot): the recording's and the journal's bytes.
    void HotSave(std::string& recording, std::string& journal) {
        KilledBefore(CutOf(StepsOfASave("control.h5")) + 1, Copy("hot.h5"));
        recording = ReadFile("hot.h5");
        journal = ReadFile(Journal("hot.h5"));
        ASSERT_FALSE(journal.empty());
        ASSERT_NE(recording, m_original);
        fs::remove("hot.h5");
        fs::remove(Journal("hot.h5"));
    }

    std::string m_original;
};

class HdfJournalTest : public EditedRecordings, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        EditedRecordings::SetUp();
        MakeOriginal(GetParam());
    }
};

TEST_P(HdfJournalTest, EveryStepKilledOrFailedLeavesTheRecordingBeforeOrAfter) {
    const size_t steps = StepsOfASave("control.h5").size();
    // Journal made, its body and header written and synced with its folder; the recording
    // written and synced; the journal removed and its folder synced.
    ASSERT_GE(steps, 10u);
    std::vector<std::string> killed;
    std::vector<std::string> paths = {"original.h5", "control.h5"};
    std::map<std::string, bool> said;  // per failed save: whether it said it was saved
    for (uint64_t n = 1; n <= steps; ++n) {
        killed.push_back(Copy("killed" + std::to_string(n) + ".h5"));
        KilledBefore(n, killed.back());
        // The step fails with a full disk or a disk error, in turn.
        const int error = n % 2 == 0 ? ENOSPC : EIO;
        const std::string failed = Copy("failed" + std::to_string(n) + ".h5");
        uint64_t step = 0;
        HdfJournal::SetBeforeStep([&](const DiskStep&) { return ++step == n ? error : 0; });
        const std::string refusal = Edit(failed);
        HdfJournal::SetBeforeStep(nullptr);
        EXPECT_TRUE(refusal.empty() || refusal == "The parameters couldn't be written: " +
                                                      std::string(std::strerror(error)) + ".")
            << refusal;
        said[failed] = refusal.empty();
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
        const auto saved = said.find(paths[i]);
        if (saved == said.end()) {
            EXPECT_TRUE(one.attributes == before.attributes || one.attributes == after.attributes)
                << paths[i] << ": " << one.attributes;
        } else {
            EXPECT_EQ(one.attributes, saved->second ? after.attributes : before.attributes)
                << paths[i];
        }
    }
    // The next edit is saved.
    for (size_t i = 2; i < paths.size(); ++i) {
        HdfPropertyWriter writer(paths[i], Manager());
        EXPECT_TRUE(writer.WriteAttribute("Next", ConfigData::Int(1))) << paths[i];
        std::string error;
        EXPECT_TRUE(writer.Commit(error)) << paths[i] << ": " << error;
    }
    for (const auto& [path, one] : H5py(std::vector<std::string>(paths.begin() + 2, paths.end()))) {
        EXPECT_EQ(one.samples, before.samples) << path;
        EXPECT_NE(one.attributes.find("Next="), std::string::npos)
            << path << ": " << one.attributes;
    }
}

// Journal: body, sync, header (its own sector of 4096 bytes) last, sync, folder. Recording:
// what lies past its old end, its new end, then the ranges inside it from the superblock up,
// sync. Then the journal cut to nothing and synced, its removal and its folder. A save that
// fails after it wrote the recording retraces the ranges from the highest down with the bytes
// before, then the old end, sync, and the journal cut, synced and removed.
TEST_P(HdfJournalTest, ASaveWritesAndSyncsInItsOrder) {
    const uint64_t oldSize = m_original.size();
    const std::vector<Recorded> steps = StepsOfASave("control.h5");
    ASSERT_GE(steps.size(), 10u);
    const auto is = [](const std::vector<Recorded>& seen, size_t i, DiskStep::Kind kind,
                       DiskStep::File file) {
        return i < seen.size() && seen[i].kind == kind && seen[i].file == file;
    };
    using Kind = DiskStep::Kind;
    using File = DiskStep::File;
    EXPECT_TRUE(is(steps, 0, Kind::kCreate, File::kJournal));
    EXPECT_TRUE(is(steps, 1, Kind::kWrite, File::kJournal) && steps[1].offset == 4096);
    EXPECT_TRUE(is(steps, 2, Kind::kSync, File::kJournal));
    EXPECT_TRUE(is(steps, 3, Kind::kWrite, File::kJournal) && steps[3].offset == 0 &&
                steps[3].bytes.size() == 4096);
    EXPECT_TRUE(is(steps, 4, Kind::kSync, File::kJournal));
    EXPECT_TRUE(is(steps, 5, Kind::kSync, File::kFolder));
    size_t i = 6;
    bool grown = false;
    for (; is(steps, i, Kind::kWrite, File::kRecording) && steps[i].offset >= oldSize; ++i) {
        grown = true;
    }
    EXPECT_TRUE(grown) << "the edit adds a block past the end";
    if (is(steps, i, Kind::kResize, File::kRecording)) {
        ++i;
    }
    EXPECT_TRUE(is(steps, i, Kind::kWrite, File::kRecording) && steps[i].offset == 0)
        << "the superblock first";
    for (uint64_t last = 0; is(steps, i, Kind::kWrite, File::kRecording); ++i) {
        EXPECT_TRUE(steps[i].offset < oldSize && steps[i].offset >= last) << i;
        last = steps[i].offset + steps[i].bytes.size();
    }
    EXPECT_TRUE(is(steps, i, Kind::kSync, File::kRecording));
    EXPECT_TRUE(is(steps, i + 1, Kind::kResize, File::kJournal) && steps[i + 1].offset == 0);
    EXPECT_TRUE(is(steps, i + 2, Kind::kSync, File::kJournal));
    EXPECT_TRUE(is(steps, i + 3, Kind::kRemove, File::kJournal));
    EXPECT_TRUE(is(steps, i + 4, Kind::kSync, File::kFolder));
    EXPECT_EQ(steps.size(), i + 5);

    // The recording's sync fails: rolled back.
    std::vector<Recorded> back;
    bool failed = false;
    HdfJournal::SetBeforeStep([&](const DiskStep& step) {
        if (failed) {
            back.push_back({step.kind, step.file, step.offset,
                            step.bytes != nullptr
                                ? std::string(reinterpret_cast<const char*>(step.bytes), step.size)
                                : std::string()});
        } else if (step.kind == Kind::kSync && step.file == File::kRecording) {
            failed = true;
            return EIO;
        }
        return 0;
    });
    EXPECT_EQ(Edit(Copy("failed.h5")), "The parameters couldn't be written: Input/output error.");
    HdfJournal::SetBeforeStep(nullptr);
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
    EXPECT_TRUE(is(back, j, Kind::kResize, File::kRecording) && back[j].offset == oldSize);
    EXPECT_TRUE(is(back, j + 1, Kind::kSync, File::kRecording));
    EXPECT_TRUE(is(back, j + 2, Kind::kResize, File::kJournal) && back[j + 2].offset == 0);
    EXPECT_TRUE(is(back, j + 3, Kind::kSync, File::kJournal));
    EXPECT_TRUE(is(back, j + 4, Kind::kRemove, File::kJournal));
    EXPECT_TRUE(is(back, j + 5, Kind::kSync, File::kFolder));
    EXPECT_TRUE(ReadFile("failed.h5") == m_original);
    EXPECT_FALSE(fs::exists(Journal("failed.h5")));

    // An edit that lowers the end-of-file address (CalRe back to its 4 values, its chunk at the
    // end of the file shrunk) writes the superblock last.
    ASSERT_EQ(Edit(Copy("lowered.h5"), ResizeCalRe), "");
    m_original = ReadFile("lowered.h5");
    const std::vector<Recorded> lowered =
        StepsOfASave("lowered.h5", [](HdfPropertyWriter& writer) {
            writer.ReplaceAttribute("CalRe", ConfigData::DoubleArray({1, 2, 3, 4, 5, 6, 7, 8}),
                                    kCalRe);
        });
    std::vector<uint64_t> written;
    for (const Recorded& step : lowered) {
        if (step.kind == Kind::kWrite && step.file == File::kRecording) {
            written.push_back(step.offset);
        }
    }
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written.back(), 0u) << "the superblock last";
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end() - 1));
}

// A power cut after any step of a save: each file as the disk may hold it then (what its last
// sync made durable, plus none, all, each one or all but one of the later steps; or all of them
// with the bytes that extend a file lost as zeros, or with stale blocks past the recording's old
// end; or the journal's header sector torn, a part of it written and the rest still a hole; the
// journal's name there only once its folder's sync, or a later step, put it there). Every state
// lies in the very file the save wrote. The program's next open leaves the recording before or
// after the edit, byte for byte, and no journal in the way of the next edit. A copy of a state
// with stale blocks, together with its journal, is judged by its bytes: left as another file.
TEST_P(HdfJournalTest, APowerCutAfterAnyStepLeavesTheRecordingBeforeOrAfter) {
    const std::vector<Recorded> steps = StepsOfASave("cut.h5");
    const std::string after = ReadFile("cut.h5");
    struct Disk {
        std::string recording;
        bool named = false;  // the journal's name is in its folder
        std::string journal;
        bool stale = false;  // blocks past the recording's old end hold what they held before
    };
    enum class Extension { kWritten, kZeros, kStale };
    // Applies one step to a disk: the bytes that extend a file as written, as zeros, or (the
    // recording's) as stale blocks.
    const auto apply = [](Disk& disk, const Recorded& step, Extension extension) {
        std::string& file = step.file == DiskStep::File::kJournal ? disk.journal : disk.recording;
        if (step.kind == DiskStep::Kind::kCreate) {
            disk.named = true;
        } else if (step.kind == DiskStep::Kind::kRemove) {
            disk.named = false;
        } else if (step.kind == DiskStep::Kind::kResize) {
            const uint64_t old = file.size();
            file.resize(step.offset);
            if (extension == Extension::kStale && step.file == DiskStep::File::kRecording &&
                step.offset > old) {
                file.replace(old, step.offset - old, std::string(step.offset - old, 'S'));
                disk.stale = true;
            }
        } else if (step.kind == DiskStep::Kind::kWrite) {
            const uint64_t end = step.offset + step.bytes.size();
            const uint64_t old = file.size();
            if (file.size() < end) {
                file.resize(end);
            }
            file.replace(step.offset, step.bytes.size(), step.bytes);
            const bool stale =
                extension == Extension::kStale && step.file == DiskStep::File::kRecording;
            if ((extension == Extension::kZeros || stale) && end > old) {
                const uint64_t from = std::max<uint64_t>(old, step.offset);
                file.replace(from, end - from, std::string(end - from, stale ? 'S' : '\0'));
                disk.stale = disk.stale || stale;
            }
        }
    };
    // A header written into the journal's first sector, torn: the first or the last `bytes`
    // of it arrived, the rest is still a hole.
    const auto torn = [](Disk& disk, const Recorded& header, size_t bytes, bool first) {
        std::string sector(header.bytes.size(), '\0');
        const size_t from = first ? 0 : header.bytes.size() - bytes;
        sector.replace(from, bytes, header.bytes.substr(from, bytes));
        disk.journal.replace(0, sector.size(), sector);
    };
    Disk durable{m_original, false, "", false};
    std::vector<Recorded> pending;
    std::set<std::string> states;
    std::vector<Disk> disks;
    const auto keep = [&](const Disk& disk) {
        const std::string key = disk.recording + '\1' +
                                (disk.named ? "J" + disk.journal : std::string());
        if (states.insert(key).second) {
            disks.push_back(disk);
        }
    };
    for (const Recorded& step : steps) {
        if (step.kind == DiskStep::Kind::kSync) {
            // What the sync makes durable: the file's bytes, or the folder's names.
            std::vector<Recorded> still;
            for (const Recorded& one : pending) {
                const bool names =
                    one.kind == DiskStep::Kind::kCreate || one.kind == DiskStep::Kind::kRemove;
                if ((step.file == DiskStep::File::kFolder) == names &&
                    (names || one.file == step.file)) {
                    apply(durable, one, Extension::kWritten);
                } else {
                    still.push_back(one);
                }
            }
            pending = still;
        } else {
            pending.push_back(step);
        }
        std::vector<std::vector<bool>> subsets = {std::vector<bool>(pending.size(), false),
                                                  std::vector<bool>(pending.size(), true)};
        for (size_t k = 0; k < pending.size(); ++k) {
            subsets.push_back(std::vector<bool>(pending.size(), false));
            subsets.back()[k] = true;
            subsets.push_back(std::vector<bool>(pending.size(), true));
            subsets.back()[k] = false;
        }
        for (const std::vector<bool>& subset : subsets) {
            Disk disk = durable;
            for (size_t k = 0; k < pending.size(); ++k) {
                if (subset[k]) {
                    apply(disk, pending[k], Extension::kWritten);
                }
            }
            keep(disk);
        }
        for (const Extension extension : {Extension::kZeros, Extension::kStale}) {
            Disk disk = durable;
            for (const Recorded& one : pending) {
                apply(disk, one, extension);
            }
            keep(disk);
        }
        for (const Recorded& one : pending) {
            if (one.kind == DiskStep::Kind::kWrite && one.file == DiskStep::File::kJournal &&
                one.offset == 0) {
                for (const size_t bytes : {1, 8, 20, 40, 47, 48, 60, 95, 4000}) {
                    for (const bool first : {true, false}) {
                        Disk disk = durable;
                        for (const Recorded& other : pending) {
                            apply(disk, other, Extension::kWritten);
                        }
                        torn(disk, one, bytes, first);
                        keep(disk);
                    }
                }
            }
        }
    }
    ASSERT_GE(disks.size(), 10u);
    size_t stale = 0;
    for (size_t i = 0; i < disks.size(); ++i) {
        const Disk& disk = disks[i];
        const std::string state = "state " + std::to_string(i) + " (a journal of " +
                                  (disk.named ? std::to_string(disk.journal.size()) + " bytes"
                                              : std::string("none")) +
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
            EXPECT_EQ(note, HdfJournal::Worded(HdfJournal::kOtherRecordings, Journal("copy.h5")))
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

TEST_P(HdfJournalTest, KilledMultiChangeEditsReadBeforeOrAfter) {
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

// A journal dies with its save: a hard link to it kept by another hand while the edit is saved,
// rolled back by a failed save, or rolled back by the next open, and put back at the journal's
// name once the same edit was saved, undoes nothing. Its next open removes it; the recording
// keeps the edit.
TEST_P(HdfJournalTest, AKeptLinkOfAJournalUndoesNothing) {
    // The edit's new text, as our reader reads it: the newest format's headers also keep the
    // time of their change, which differs from save to save.
    const auto edited = [&](const std::string& path) {
        HdfPropertyReader reader(true, path, Manager());
        return reader.IsOpened() && reader.attributes.count("Site") == 1;
    };
    enum class Kept { kSaved, kFailedSave, kOpen };
    for (const Kept kept : {Kept::kSaved, Kept::kFailedSave, Kept::kOpen}) {
        const std::string path = "kept" + std::to_string(static_cast<int>(kept)) + ".h5";
        SCOPED_TRACE(path);
        Copy(path);
        // The link is made just before the journal is cut.
        bool linked = false;
        const auto linkAtTheCut = [&](const DiskStep& step) {
            if (!linked && step.kind == DiskStep::Kind::kResize &&
                step.file == DiskStep::File::kJournal) {
                fs::create_hard_link(Journal(path), "kept");
                linked = true;
            }
            return 0;
        };
        if (kept == Kept::kSaved) {
            HdfJournal::SetBeforeStep(linkAtTheCut);
            EXPECT_EQ(Edit(path), "");
        } else if (kept == Kept::kFailedSave) {
            bool failed = false;
            HdfJournal::SetBeforeStep([&](const DiskStep& step) {
                if (!failed && step.kind == DiskStep::Kind::kSync &&
                    step.file == DiskStep::File::kRecording) {
                    failed = true;
                    return ENOSPC;
                }
                return failed ? linkAtTheCut(step) : 0;
            });
            EXPECT_NE(Edit(path), "");
            HdfJournal::SetBeforeStep(nullptr);
            EXPECT_TRUE(ReadFile(path) == m_original);
            EXPECT_EQ(Edit(path), "");
        } else {
            KilledBefore(CutOf(StepsOfASave("control.h5")) + 1, path);
            HdfJournal::SetBeforeStep(linkAtTheCut);
            EXPECT_TRUE(Settle(path));
            HdfJournal::SetBeforeStep(nullptr);
            EXPECT_TRUE(ReadFile(path) == m_original);
            EXPECT_EQ(Edit(path), "");
        }
        HdfJournal::SetBeforeStep(nullptr);
        ASSERT_TRUE(linked);
        ASSERT_TRUE(edited(path));
        const std::string saved = ReadFile(path);
        fs::rename("kept", Journal(path));
        std::string why;
        EXPECT_TRUE(Settle(path, &why)) << why;
        EXPECT_TRUE(ReadFile(path) == saved);
        EXPECT_FALSE(fs::exists(Journal(path)));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HdfJournalTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Newest" : "OurWriters");
                         });

// The journal's trust and doubts, on a recording in our writer's format whose save was killed
// just before its journal's cut: the recording written through, the journal whole.
class JournalTrust : public EditedRecordings {
public:
    const std::string& Original() const { return m_original; }
    const std::string& HotRecording() const { return m_hot; }
    HdfManager& Recordings() { return Manager(); }

protected:
    void SetUp() override {
        EditedRecordings::SetUp();
        MakeOriginal(false);
        HotSave(m_hot, m_journal);
    }

    // The hot state at `path`: the written-through recording and its whole journal.
    void Hot(const std::string& path) {
        WriteFile(path, m_hot);
        WriteJournalFile(Journal(path), m_journal);
    }

    // The uid and gid of user nobody; false (the test skips) when this process may not become
    // another user.
    static bool Nobody(uid_t& uid, gid_t& gid) { return OtherUser::Nobody(uid, gid); }

    // `work` run by user nobody in a child process: its exit code; OtherUser::kNotBecome when the
    // child could not become nobody.
    int AsNobody(const std::function<int()>& work) {
        return InChild([&] { return OtherUser::Become() ? work() : OtherUser::kNotBecome; });
    }

    // A folder of the working folder that every user may write (sticky or not); the working
    // folder itself is made passable for them.
    std::string SharedFolder(const std::string& name, mode_t mode) {
        ::chmod(m_folder.c_str(), 0711);
        fs::create_directory(name);
        ::chmod(name.c_str(), mode);
        return m_folder + "/" + name;
    }

    bool NobodyReaches(const std::string& folder) { return OtherUser::Reaches(folder); }

    std::string m_hot;
    std::string m_journal;
};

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

constexpr const char* kOpenToOthers =
    "@ is in the way: users other than its owner may read or write it.";

// An access ACL as the kernel keeps it ("system.posix_acl_access").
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

// The ACL `name` of `path` set to `entries`; false where its file system keeps no ACLs.
bool Set(const std::string& path, const std::vector<Entry>& entries,
         const char* name = "system.posix_acl_access") {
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
    return ::setxattr(path.c_str(), name, bytes.data(), bytes.size(), 0) == 0;
}
}  // namespace Acl

// The file's ACL grants user or group nobody (`tag`) `permissions`, as far as `mask` lets it.
// Where its file system keeps no ACLs, the mask's bits go to its group instead, as an ACL would
// show them in its mode.
void GiveByAcl(const std::string& path, uint16_t tag, uint16_t permissions, uint16_t mask) {
    if (!Acl::Set(path, {{Acl::kUserObject, Acl::kReadWrite, Acl::kNoId},
                         {tag, permissions, Acl::kNobody},
                         {Acl::kGroupObject, 0, Acl::kNoId},
                         {Acl::kMask, mask, Acl::kNoId},
                         {Acl::kOther, 0, Acl::kNoId}})) {
        ::chmod(path.c_str(), 0600 | (mask << 3));
    }
}

// The file handed to a group other than this process's, where this process may do that.
void ToAnotherGroup(const std::string& path) {
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    gid_t other = ::geteuid() == 0 ? Acl::kNobody : ::getegid();
    for (int g = 0; g < count; ++g) {
        if (groups[g] != ::getegid()) {
            other = groups[g];
        }
    }
    ::chown(path.c_str(), static_cast<uid_t>(-1), other);
}

std::string Patched(std::string bytes, size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

// The journal with only the first `kept` bytes of its header sector written, the rest a hole.
std::string TornHeader(const std::string& journal, size_t kept) {
    return journal.substr(0, kept) + std::string(4096 - kept, '\0') + journal.substr(4096);
}

std::string Word(uint64_t value) {
    std::string bytes(8, '\0');
    for (size_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

uint64_t WordAt(const std::string& bytes, size_t at) {
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i) {
        value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    }
    return value;
}

// The journal the previous version of the program wrote for the same save: a header of 48
// bytes without the recording's identity, a body without the sizes and the ranges' flags.
std::string PreviousVersionOf(const std::string& journal) {
    const std::string body = journal.substr(4096);
    const uint64_t oldSize = WordAt(body, 0);
    const uint64_t count = WordAt(body, 16);
    std::string previous = Word(count);
    size_t at = 24;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t offset = WordAt(body, at);
        const uint64_t length = WordAt(body, at + 8);
        const uint64_t copies = offset < oldSize ? 2 : 1;
        previous += body.substr(at, 16) + body.substr(at + 24, copies * length);
        at += 24 + copies * length;
    }
    const Sha256::Digest digest =
        Sha256::Of(reinterpret_cast<const uint8_t*>(previous.data()), previous.size());
    uint64_t digestWord = 0;
    for (size_t i = 0; i < 8; ++i) {
        digestWord |= static_cast<uint64_t>(digest[i]) << (8 * i);
    }
    return "KorvJrnl" + Word(2) + Word(oldSize) + Word(WordAt(body, 8)) +
           Word(previous.size()) + Word(digestWord) + previous;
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
         fs::rename(Journal(path), "elsewhere");
         fs::create_symlink("elsewhere", Journal(path));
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
    {"AJournalWithASecondName",
     [](const std::string& path, JournalTrust&) { fs::create_hard_link(Journal(path), "spare"); },
     Outcome::kRefused, "@ is in the way: it has more than one name."},
    // Whose it is, its mode and its ACL: it counts only where nobody but its owner may read or
    // write it, whatever group it has.
    {"AJournalOthersMayWrite",
     [](const std::string& path, JournalTrust&) { ::chmod(Journal(path).c_str(), 0666); },
     Outcome::kRefused, kOpenToOthers},
    {"AJournalItsGroupMayWrite",
     [](const std::string& path, JournalTrust&) { ::chmod(Journal(path).c_str(), 0620); },
     Outcome::kRefused, kOpenToOthers},
    {"AJournalItsGroupMayRead",
     [](const std::string& path, JournalTrust&) { ::chmod(Journal(path).c_str(), 0640); },
     Outcome::kRefused, kOpenToOthers},
    {"AJournalOthersMayRead",
     [](const std::string& path, JournalTrust&) { ::chmod(Journal(path).c_str(), 0604); },
     Outcome::kRefused, kOpenToOthers},
    {"AJournalOnlyItsOwnerMayRead",
     [](const std::string& path, JournalTrust&) { ::chmod(Journal(path).c_str(), 0400); },
     Outcome::kRolledBack, ""},
    {"AJournalOfAnotherGroup",
     [](const std::string& path, JournalTrust&) { ToAnotherGroup(Journal(path)); },
     Outcome::kRolledBack, ""},
    {"AJournalOfAnotherGroupThatMayWrite",
     [](const std::string& path, JournalTrust&) {
         ToAnotherGroup(Journal(path));
         ::chmod(Journal(path).c_str(), 0660);
     },
     Outcome::kRefused, kOpenToOthers},
    {"ANamedUserMayWrite",
     [](const std::string& path, JournalTrust&) {
         GiveByAcl(Journal(path), Acl::kUser, Acl::kReadWrite, Acl::kReadWrite);
     },
     Outcome::kRefused, kOpenToOthers},
    {"ANamedGroupMayRead",
     [](const std::string& path, JournalTrust&) {
         GiveByAcl(Journal(path), Acl::kGroup, Acl::kRead, Acl::kRead);
     },
     Outcome::kRefused, kOpenToOthers},
    {"ANamedUserTheMaskGrantsNothing",
     [](const std::string& path, JournalTrust&) {
         GiveByAcl(Journal(path), Acl::kUser, Acl::kReadWrite, 0);
     },
     Outcome::kRolledBack, ""},
    {"AJournalThatCannotBeOpened",
     [](const std::string&, JournalTrust&) {
         HdfJournal::SetBeforeStep(
             [](const DiskStep& step) { return step.kind == DiskStep::Kind::kOpen ? EACCES : 0; });
     },
     Outcome::kRefused, "@ could not be read: Permission denied."},
    {"NoDescriptorLeftForTheJournal",
     [](const std::string&, JournalTrust&) {
         HdfJournal::SetBeforeStep(
             [](const DiskStep& step) { return step.kind == DiskStep::Kind::kOpen ? EMFILE : 0; });
     },
     Outcome::kRefused, "@ could not be read: Too many open files."},
    {"AReadOfTheJournalFails",
     [](const std::string&, JournalTrust&) {
         HdfJournal::SetBeforeStep([](const DiskStep& step) {
             return step.kind == DiskStep::Kind::kRead && step.file == DiskStep::File::kJournal &&
                            step.offset > 0
                        ? EIO
                        : 0;
         });
     },
     Outcome::kRefused, "@ could not be read: Input/output error."},
    {"AReadOfTheRecordingFailsWhileItIsJudged",
     [](const std::string&, JournalTrust&) {
         HdfJournal::SetBeforeStep([](const DiskStep& step) {
             return step.kind == DiskStep::Kind::kRead && step.file == DiskStep::File::kRecording
                        ? EIO
                        : 0;
         });
     },
     Outcome::kRefused, "it could not be read to judge @: Input/output error."},
    {"TheFileSystemCannotLock",
     [](const std::string&, JournalTrust&) { FileLock::SetFailure(ENOLCK); }, Outcome::kRefused,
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
    {"AJournalOfThePreviousVersion",
     [](const std::string& path, JournalTrust&) {
         WriteFile(Journal(path), PreviousVersionOf(ReadFileOf(Journal(path))));
     },
     Outcome::kRolledBack, ""},
    {"CutShorterThanItsHeader",
     [](const std::string& path, JournalTrust& test) {
         WriteFile(path, test.Original());
         WriteFile(Journal(path), ReadFileOf(Journal(path)).substr(0, 47));
     },
     Outcome::kRemoved, ""},
    {"Empty",
     [](const std::string& path, JournalTrust& test) {
         WriteFile(path, test.Original());
         WriteFile(Journal(path), "");
     },
     Outcome::kRemoved, ""},
};

TEST_F(JournalTrust, OnlyAJournalThisProgramWroteForThisRecordingIsApplied) {
    std::vector<std::string> reports;
    Manager().SetReport([&](const std::string& text) { reports.push_back(text); });
    for (const TrustCase& c : kTrustCases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(c.name) + ".h5";
        Hot(path);
        c.arrange(path, *this);
        const std::string recording = ReadFile(path);
        const bool journalFile = fs::is_regular_file(fs::symlink_status(Journal(path)));
        const std::string journal = journalFile ? ReadFile(Journal(path)) : "";
        std::string why;
        std::string note;
        const bool settled = Settle(path, &why, &note);
        HdfJournal::SetBeforeStep(nullptr);
        FileLock::SetFailure(0);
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
    // The server's opens say it too: a refusal as the reason, what was left in the Server Log.
    Hot("refused.h5");
    ::chmod(Journal("refused.h5").c_str(), 0666);
    RecordingRefusal refusal;
    EXPECT_LT(Manager().OpenToRead("refused.h5", &refusal), 0);
    EXPECT_EQ(refusal.text,
              "refused.h5-journal is in the way: users other than its owner may read or write "
              "it.");
    const size_t before = reports.size();
    const int64_t file = Manager().OpenToRead("AnotherRecordingOfTheName.h5");
    ASSERT_GE(file, 0);
    {
        HdfLock lock(Manager());
        Manager().CloseRead(file);
    }
    ASSERT_EQ(reports.size(), before + 1);
    EXPECT_EQ(reports.back(),
              "AnotherRecordingOfTheName.h5: AnotherRecordingOfTheName.h5-journal is the journal "
              "of another recording of this name; it is left as it is.");
    // An edit of a recording whose journal was left alone cannot keep its own there.
    HdfPropertyWriter writer("NotesOfTheRecordingsOwner.h5", Manager());
    EXPECT_TRUE(writer.WriteAttribute("Next", ConfigData::Int(1)));
    std::string error;
    EXPECT_FALSE(writer.Commit(error));
    EXPECT_EQ(error,
              "The parameters couldn't be written: NotesOfTheRecordingsOwner.h5-journal "
              "is in the way.");
}

// Another user who may write the folder (sticky or not) but not the recording puts a file at the
// journal's name: the very journal the killed save wrote, forged, or any bytes. In a plain folder
// the open refuses, says whose the file is, and changes and removes nothing; the same journal of
// the recording's owner is applied. In a sticky folder, where no save keeps a journal of anyone
// but the recording's owner, it is certainly none of ours: left alone and said in the Server Log,
// the recording opens as it is, and an edit is refused, saying who must remove the file.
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
            std::string error;
            EXPECT_FALSE(writer.Commit(error));
            EXPECT_EQ(error,
                      "The parameters couldn't be written: rec.h5-journal is in the way: it "
                      "belongs to user nobody, not to the recording's owner, and in this sticky "
                      "folder only that user may remove it.");
        } else {
            EXPECT_EQ(why,
                      "rec.h5-journal is in the way: it belongs to user nobody, not to the "
                      "recording's owner.");
            HdfPropertyReader reader(true, path, Manager());
            EXPECT_FALSE(reader.IsOpened());
        }
        EXPECT_TRUE(ReadFile(path) == m_hot);
        EXPECT_TRUE(ReadFile(Journal(path)) == forged);
        if (!c.forged) {
            continue;
        }
        // The recording's owner's own journal of those bytes is applied.
        ::chown(Journal(path).c_str(), 0, 0);
        EXPECT_TRUE(Settle(path, &why)) << why;
        EXPECT_TRUE(ReadFile(path) == m_original);
        EXPECT_FALSE(fs::exists(Journal(path)));
    }
}

// A save by root of another user's recording hands its journal to that user, who may undo it;
// a save whose own journal its next open would not trust (another user's in a sticky folder) is
// refused before the recording is touched.
TEST_F(JournalTrust, ASaveKeepsOnlyAJournalItsOwnersOpenTrusts) {
    uid_t nobody = 0;
    gid_t group = 0;
    if (!Nobody(nobody, group)) {
        GTEST_SKIP() << "only root can act as another user";
    }
    const std::string folder = SharedFolder("sticky", 01777);
    if (!NobodyReaches(folder)) {
        GTEST_SKIP() << "nobody cannot reach " << folder << " (a private TMPDIR)";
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
        FileLock::Take(descriptor, FileLock::Kind::kExclusive);
        const HdfJournal::Outcome outcome = SaveAByteMore(descriptor);
        return outcome.kind == HdfJournal::Outcome::Kind::kFailed &&
                       outcome.why == HdfJournal::Worded(HdfJournal::kNotKeptSticky,
                                                         "roots.h5-journal", "nobody")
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

// An edit of a recording of several names is refused: no journal can lie beside a name other
// than the one it is found by. One cut short before the second name was made is found beside
// the first name by an open of the second, and undone.
TEST_F(JournalTrust, ARecordingOfSeveralNames) {
    Copy("one.h5");
    fs::create_hard_link("one.h5", "two.h5");
    EXPECT_EQ(Edit("two.h5"),
              std::string("The parameters couldn't be written: ") + HdfJournal::kHardLinked);
    EXPECT_TRUE(ReadFile("one.h5") == m_original);
    EXPECT_FALSE(fs::exists(Journal("two.h5")));

    Hot("first.h5");
    fs::create_hard_link("first.h5", "second.h5");
    HdfPropertyReader reader(true, "second.h5", Manager());
    EXPECT_TRUE(reader.IsOpened());
    EXPECT_TRUE(ReadFile("first.h5") == m_original);
    EXPECT_FALSE(fs::exists(Journal("first.h5")));
}

// A save runs under its caller's lock: without it nothing is written; with it, the lock is the
// caller's still once the save returns, as it is an editing writer's until the writer goes.
TEST_F(JournalTrust, ASaveRunsUnderItsCallersLockAndKeepsIt) {
    Copy("locked.h5");
    const int descriptor = ::open("locked.h5", O_RDWR | O_CLOEXEC);
    const int other = ::open("locked.h5", O_RDONLY | O_CLOEXEC);
    HdfJournal::Outcome outcome = SaveAByteMore(descriptor);
    EXPECT_EQ(outcome.kind, HdfJournal::Outcome::Kind::kFailed);
    EXPECT_EQ(outcome.why, HdfJournal::kNotLockedToSave);
    EXPECT_TRUE(ReadFile("locked.h5") == m_original);
    EXPECT_FALSE(fs::exists(Journal("locked.h5")));
    EXPECT_EQ(FileLock::Take(other, FileLock::Kind::kShared), FileLock::State::kHeld);
    FileLock::Release(other);

    ASSERT_EQ(FileLock::Take(descriptor, FileLock::Kind::kExclusive), FileLock::State::kHeld);
    outcome = SaveAByteMore(descriptor);
    EXPECT_EQ(outcome.kind, HdfJournal::Outcome::Kind::kSaved) << outcome.why;
    EXPECT_EQ(ReadFile("locked.h5"), m_original + "\x07");
    EXPECT_EQ(FileLock::Take(other, FileLock::Kind::kShared), FileLock::State::kBusy);
    ::close(descriptor);
    EXPECT_EQ(FileLock::Take(other, FileLock::Kind::kShared), FileLock::State::kHeld);
    ::close(other);

    HdfPropertyWriter writer(Copy("edited.h5"), Manager());
    EXPECT_TRUE(writer.WriteAttribute("Next", ConfigData::Int(1)));
    std::string error;
    EXPECT_TRUE(writer.Commit(error)) << error;
    const int reader = ::open("edited.h5", O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(FileLock::Take(reader, FileLock::Kind::kShared), FileLock::State::kBusy);
    ::close(reader);
}

// Where the file system cannot lock files, an edit is refused and says why; a reader opens.
TEST_F(JournalTrust, NoEditWithoutTheRecordingsLock) {
    Copy("plain.h5");
    FileLock::SetFailure(EOPNOTSUPP);
    HdfPropertyWriter writer("plain.h5", Manager());
    EXPECT_EQ(writer.GetError(), HdfPropertyWriter::kCannotLock);
    HdfPropertyReader reader(true, "plain.h5", Manager());
    EXPECT_TRUE(reader.IsOpened());
}

// Anyone who may read a recording may lock it. While another program holds a lock, after a short
// wait, an open says so (not that the library could not read it), and so does an edit, also of
// a recording whose edit was cut short; nothing is written. Let go, the recording opens, and its
// edit cut short is rolled back.
TEST_F(JournalTrust, ALockAnotherProgramHoldsIsSaidAsSuch) {
    FileLock::SetWaitBound(20);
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
            RecordingRefusal refusal;
            EXPECT_LT(Manager().OpenToRead("plain.h5", &refusal), 0);
            EXPECT_EQ(RefusalText::CouldNotOpen("plain.h5", refusal),
                      "File plain.h5 couldn't be opened: " + locked);
            EXPECT_LT(Manager().OpenToRead("hot.h5", &refusal), 0);
            EXPECT_EQ(refusal.kind, RecordingRefusal::Kind::kLocked);
        }
        EXPECT_EQ(HdfPropertyWriter("plain.h5", Manager()).GetError(),
                  "Recording cannot be changed: " + locked);
        EXPECT_EQ(HdfPropertyWriter("hot.h5", Manager()).GetError(),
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
