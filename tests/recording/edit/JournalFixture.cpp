/*
 * Shared helpers for the journal tests. Byte helpers read and write whole files and 64-bit
 * little-endian words, and PowerCutStates lists the disk states a power cut may leave after a
 * recorded run of save steps. The EditedRecordings fixture methods build on each other:
 * MakeOriginal fills m_original before Copy can be used; Edit runs one OK through m_disk;
 * StepsOfASave records a save's steps; CutOf finds the journal's cut among them; KilledBefore
 * replays the save in a forked child that exits at a chosen step. HotSave combines these to
 * capture a recording and journal left just before the cut, which HotJournal then restores with
 * Hot.
 */
#include "recording/edit/JournalFixture.h"

#include "platform/Sha256.h"
#include "public/ServerReasonText.h"
#include "recording/HdfWriter.h"
#include "recording/edit/HdfWrittenBytes.h"
#include "support/OtherUser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace JournalTests {

// Four values; ResizeCalRe replaces them with eight, so the attribute changes length.
const ConfigData kCalRe = ConfigData::DoubleArray({0.5, -0.25, 1.0 / 3.0, 7.0});

std::string Journal(const std::string& path) {
    return path + HdfJournal::kSuffix;
}

// A file that cannot be opened gives an empty string.
std::string ReadFileOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of this statement, so the bytes are on
    // disk when WriteFile returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void WriteJournalFile(const std::string& path, const std::string& bytes) {
    // The file is first created with the default mode, then narrowed to owner-only.
    WriteFile(path, bytes);
    ::chmod(path.c_str(), 0600);
}

std::string Patched(std::string bytes, size_t at, char value) {
    // `at` must be below bytes.size(); there is no bounds check.
    bytes[at] = value;
    return bytes;
}

std::string Word(uint64_t value) {
    std::string bytes(8, '\0');
    // Byte i takes bits 8i to 8i+7: Word(0x0102) is "\x02\x01" followed by six zero bytes.
    for (size_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

uint64_t WordAt(const std::string& bytes, size_t at) {
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i) {
        // The cast through uint8_t stops a byte of 0x80 or more from sign-extending into the
        // higher bits. The caller must provide at + 8 <= bytes.size().
        value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    }
    return value;
}

uint64_t DigestWord(const std::string& bytes) {
    const Sha256::Digest digest =
        Sha256::Of(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // The digest's first 8 bytes are read little-endian, as WordAt reads a stored word.
    uint64_t word = 0;
    for (size_t i = 0; i < 8; ++i) {
        word |= static_cast<uint64_t>(digest[i]) << (8 * i);
    }
    return word;
}

bool Changing(const DiskStep& step) {
    // Syncs, creates, removes, resizes and writes all count as changing.
    return step.kind != DiskStep::Kind::kRead && step.kind != DiskStep::Kind::kOpen;
}

std::vector<PowerCutDisk> PowerCutStates(const PowerCutDisk& start,
                                         const std::vector<DiskStep>& steps, bool tornHeaders) {
    // kWritten keeps written bytes; kZeros and kStale model a file extension whose data was lost.
    enum class Extension { kWritten, kZeros, kStale };
    // Applies one step to a disk: the bytes that extend a file as written, as zeros, or (the
    // recording's) as stale blocks.
    const auto apply = [](PowerCutDisk& disk, const DiskStep& step, Extension extension) {
        // For create and remove, the selected file is unused; only `named` changes.
        std::string& file = step.file == File::kJournal ? disk.journal : disk.recording;
        if (step.kind == Kind::kCreate) {
            disk.named = true;
        } else if (step.kind == Kind::kRemove) {
            disk.named = false;
        } else if (step.kind == Kind::kResize) {
            const uint64_t old = file.size();
            // Truncates, or extends with zero bytes.
            file.resize(step.offset);
            if (extension == Extension::kStale && step.file == File::kRecording &&
                step.offset > old) {
                // 'S' marks the grown region as stale blocks, so tests can tell it from a zero
                // hole.
                file.replace(old, step.offset - old, std::string(step.offset - old, 'S'));
                disk.stale = true;
            }
        } else if (step.kind == Kind::kWrite) {
            const uint64_t end = step.offset + step.bytes.size();
            const uint64_t old = file.size();
            if (file.size() < end) {
                file.resize(end);
            }
            file.replace(step.offset, step.bytes.size(), step.bytes);
            const bool stale = extension == Extension::kStale && step.file == File::kRecording;
            // Only bytes past the old end are lost. Example: old size 10, write 4 bytes at 8: end
            // 12, from 10, so bytes 10–11 become zeros or 'S' and bytes 8–9 keep the written data.
            if ((extension == Extension::kZeros || stale) && end > old) {
                const uint64_t from = std::max<uint64_t>(old, step.offset);
                file.replace(from, end - from, std::string(end - from, stale ? 'S' : '\0'));
                disk.stale = disk.stale || stale;
            }
        }
    };
    // A header written into the journal's first sector, torn: the first or the last `bytes`
    // of it arrived, the rest is still a hole.
    const auto torn = [](PowerCutDisk& disk, const DiskStep& header, size_t bytes, bool first) {
        // The sector is the header's size, all zeros except the part that arrived.
        std::string sector(header.bytes.size(), '\0');
        // `bytes` must not exceed the header's size. For the last part of a 4096-byte header with
        // bytes 40, from is 4056.
        const size_t from = first ? 0 : header.bytes.size() - bytes;
        sector.replace(from, bytes, header.bytes.substr(from, bytes));
        disk.journal.replace(0, sector.size(), sector);
    };
    PowerCutDisk durable = start;
    std::vector<DiskStep> pending;
    std::set<std::string> states;
    std::vector<PowerCutDisk> disks;
    // Journal bytes count only while the journal is named, so unnamed journals with different
    // contents collapse into one state. The "J" prefix separates a named empty journal from an
    // unnamed one.
    const auto keep = [&](const PowerCutDisk& disk) {
        const std::string key =
            disk.recording + '\1' + (disk.named ? "J" + disk.journal : std::string());
        if (states.insert(key).second) {
            disks.push_back(disk);
        }
    };
    for (const DiskStep& step : steps) {
        if (step.kind == Kind::kSync) {
            // What the sync makes durable: the file's bytes, or the folder's names.
            std::vector<DiskStep> still;
            for (const DiskStep& one : pending) {
                const bool names = one.kind == Kind::kCreate || one.kind == Kind::kRemove;
                // A folder sync makes pending creates and removes durable. A file sync makes only
                // that file's pending resizes and writes durable. Everything else stays pending,
                // and the sync itself is never kept.
                if ((step.file == File::kFolder) == names && (names || one.file == step.file)) {
                    apply(durable, one, Extension::kWritten);
                } else {
                    still.push_back(one);
                }
            }
            pending = still;
        } else {
            // Every non-sync step waits in pending until a matching sync makes it durable.
            pending.push_back(step);
        }
        // With n pending steps this gives 2 + 2n subsets (none, all, each alone, all but each).
        // For n = 3 that is 8, some of which keep may drop as duplicates.
        std::vector<std::vector<bool>> subsets = {std::vector<bool>(pending.size(), false),
                                                  std::vector<bool>(pending.size(), true)};
        for (size_t k = 0; k < pending.size(); ++k) {
            subsets.push_back(std::vector<bool>(pending.size(), false));
            subsets.back()[k] = true;
            subsets.push_back(std::vector<bool>(pending.size(), true));
            subsets.back()[k] = false;
        }
        for (const std::vector<bool>& subset : subsets) {
            PowerCutDisk disk = durable;
            for (size_t k = 0; k < pending.size(); ++k) {
                // Chosen steps apply in their original order, so later writes still overwrite
                // earlier ones.
                if (subset[k]) {
                    apply(disk, pending[k], Extension::kWritten);
                }
            }
            keep(disk);
        }
        // Every pending step applies here, but the bytes that grow a file are lost.
        for (const Extension extension : {Extension::kZeros, Extension::kStale}) {
            PowerCutDisk disk = durable;
            for (const DiskStep& one : pending) {
                apply(disk, one, extension);
            }
            keep(disk);
        }
        for (const DiskStep& one : pending) {
            // Only a journal write at offset 0 counts as a header.
            if (!tornHeaders || one.kind != Kind::kWrite || one.file != File::kJournal ||
                one.offset != 0) {
                continue;
            }
            for (const size_t bytes : {1, 8, 20, 40, 47, 48, 60, 95, 4000}) {
                for (const bool first : {true, false}) {
                    // The whole pending run applies first; the torn header then overwrites the
                    // journal's first sector.
                    PowerCutDisk disk = durable;
                    for (const DiskStep& other : pending) {
                        apply(disk, other, Extension::kWritten);
                    }
                    torn(disk, one, bytes, first);
                    keep(disk);
                }
            }
        }
    }
    // States come back in the order they were first reached, each once.
    return disks;
}

bool Settle(const std::string& path, std::string* why, std::string* note, HdfJournal::Disk& disk,
            const FileLock::Policy& locks) {
    // The O_PATH descriptor only names the file; HdfJournal::Settle receives it and the helper
    // closes it right after.
    const int descriptor = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    Reason refused;
    Reason left;
    const bool settled = HdfJournal::Settle(descriptor, &refused, &left, disk, locks);
    ::close(descriptor);
    if (why != nullptr) {
        *why = ServerReasonText::Fill(refused);
    }
    if (note != nullptr) {
        *note = ServerReasonText::Fill(left);
    }
    return settled;
}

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
    // Three kinds of change in one OK: a length change, an in-place replace and a new attribute.
    ResizeCalRe(writer);
    writer.ReplaceAttribute("Gain", ConfigData::Double(1.5), ConfigData::Double(2.5));
    AddSite(writer);
}

void EditedRecordings::MakeOriginal(bool newest) {
    if (newest) {
        int status = -1;
        const std::string output = TestPaths::RunScript("tests/recording/edit/edited_recordings.py",
                                                        "make original.h5", &status);
        // The script's output is printed only when it fails.
        ASSERT_EQ(status, 0) << output;
    } else {
        HdfWriter writer(Manager());
        ASSERT_TRUE(writer.Create("original.h5", 2, 8, 2,
                                  {{"Gain", ConfigData::Double(1.5)},
                                   {"CalRe", kCalRe},
                                   {"Operator", ConfigData::Text("night shift")}},
                                  false, {}, true, true));
        std::vector<uint8_t> frame;
        // Twenty frames, each with its own pattern and timestamp.
        for (uint64_t f = 0; f < 20; ++f) {
            RecordingPattern::FillFrame(frame, f, 8, 2, 2);
            const uint64_t stamp = RecordingPattern::Timestamp(f);
            writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
        }
    }
    // Copy and the byte comparisons in the tests rely on this, so MakeOriginal must run first.
    m_original = ReadFile("original.h5");
}

void EditedRecordings::TearDown() {
    RecordingFolder::TearDown();
}

std::string EditedRecordings::Copy(const std::string& name) {
    WriteFile(name, m_original);
    // Returning the name lets calls chain, as Edit(Copy(...)).
    return name;
}

std::string EditedRecordings::Edit(const std::string& path, const Changes& changes) {
    HdfPropertyWriter writer(path, Manager(), m_disk);
    Reason error = writer.GetError();
    // The changes apply and commit only if the writer opened without error; otherwise its opening
    // error is returned.
    if (error.Empty()) {
        changes(writer);
        writer.Commit(error);
    }
    return ServerReasonText::Fill(error);
}

int EditedRecordings::InChild(const std::function<int()>& work) {
    // The observer is destroyed before fork and rebuilt after waitpid, so the child is forked with
    // no observer threads running.
    m_observer.reset();
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(work());
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    m_observer = std::make_unique<Observer>(&m_notifier);
    // Any child that did not exit normally gives -1.
    return child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void EditedRecordings::KilledBefore(uint64_t n, const std::string& path, const Changes& changes) {
    const int code = InChild([&] {
        // The child needs its own observer, because the parent's was reset before the fork.
        m_observer = std::make_unique<Observer>(&m_notifier);
        uint64_t steps = 0;
        m_disk.SetScript([&](const DiskStep& step) {
            // The script runs before each step. Exit 0 here means step n was reached and never
            // performed. Example: n = CutOf(...) + 1 stops at the cut itself, since CutOf counts
            // from zero.
            if (Changing(step) && ++steps == n) {
                ::_exit(0);
            }
            return 0;
        });
        Edit(path, changes);
        // Returning 1 means the edit finished without reaching step n.
        return 1;
    });
    EXPECT_EQ(code, 0) << "the edit of " << path << " did not reach step " << n;
}

std::map<std::string, Seen> EditedRecordings::H5py(const std::vector<std::string>& paths) {
    std::string arguments = "dump";
    for (const std::string& path : paths) {
        // Each path is single-quoted for the script's command line.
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
        // Lines need two tabs (name, samples, attributes); others are skipped, and a later line
        // for the same name replaces an earlier one.
        if (first != std::string::npos && second != std::string::npos) {
            seen[line.substr(0, first)] = {line.substr(first + 1, second - first - 1),
                                           line.substr(second + 1)};
        }
    }
    return seen;
}

std::vector<DiskStep> EditedRecordings::StepsOfASave(const std::string& path,
                                                     const Changes& changes) {
    std::vector<DiskStep> steps;
    m_disk.SetScript([&](const DiskStep& step) {
        if (Changing(step)) {
            steps.push_back(step);
        }
        return 0;
    });
    EXPECT_EQ(Edit(Copy(path), changes), "");
    // The script is cleared so later edits on m_disk are not recorded.
    m_disk.SetScript(nullptr);
    return steps;
}

HdfJournal::Outcome EditedRecordings::SaveAByteMore(const FileLock& lock) {
    HdfWrittenBytes written;
    const uint8_t byte = 7;
    // One byte, 7, is kept at the original end; save.end grows the file by one byte.
    written.Keep(m_original.size(), 1, &byte);
    HdfJournal::Save save;
    save.written = &written;
    save.end = m_original.size() + 1;
    return HdfJournal::Commit(lock, save, m_disk);
}

size_t EditedRecordings::CutOf(const std::vector<DiskStep>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].kind == DiskStep::Kind::kResize && steps[i].file == DiskStep::File::kJournal) {
            return i;
        }
    }
    // Returning steps.size() lets the caller go on after the failure is recorded.
    ADD_FAILURE() << "no step cuts the journal";
    return steps.size();
}

void EditedRecordings::HotSave(std::string& recording, std::string& journal) {
    // The run on control.h5 only finds the cut's index; the killed run on hot.h5 stops right
    // before the cut.
    KilledBefore(CutOf(StepsOfASave("control.h5")) + 1, Copy("hot.h5"));
    recording = ReadFile("hot.h5");
    journal = ReadFile(Journal("hot.h5"));
    ASSERT_FALSE(journal.empty());
    ASSERT_NE(recording, m_original);
    // Both files are removed so each test starts clean; Hot writes them back where needed.
    fs::remove("hot.h5");
    fs::remove(Journal("hot.h5"));
}

void EditedFormats::SetUp() {
    EditedRecordings::SetUp();
    // GetParam() true selects the library's newest format.
    MakeOriginal(GetParam());
}

std::string FormatName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Newest" : "OurWriters";
}

void HotJournal::SetUp() {
    EditedRecordings::SetUp();
    MakeOriginal(false);
    // HotSave needs m_original, which MakeOriginal fills just before it.
    HotSave(m_hot, m_journal);
}

void HotJournal::Hot(const std::string& path) {
    WriteFile(path, m_hot);
    WriteJournalFile(Journal(path), m_journal);
}

bool HotJournal::Nobody(uid_t& uid, gid_t& gid) {
    return OtherUser::Nobody(uid, gid);
}

int HotJournal::AsNobody(const std::function<int()>& work) {
    return InChild([&] { return OtherUser::Become() ? work() : OtherUser::kNotBecome; });
}

std::string HotJournal::SharedFolder(const std::string& name, mode_t mode) {
    ::chmod(m_folder.c_str(), 0711);
    fs::create_directory(name);
    ::chmod(name.c_str(), mode);
    return m_folder + "/" + name;
}

bool HotJournal::NobodyReaches(const std::string& folder) {
    return OtherUser::Reaches(folder);
}

void HotJournal::NobodysFolder(const std::string& name, mode_t mode, std::string& folder,
                               uid_t& uid, gid_t& gid, bool nobodysGroup) {
    if (!Nobody(uid, gid)) {
        // GTEST_SKIP only returns from this function; callers must check IsSkipped themselves.
        GTEST_SKIP() << "only root can act as another user";
    }
    folder = SharedFolder(name, mode);
    if (nobodysGroup) {
        // A uid of -1 leaves the owner unchanged and changes only the group.
        ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), gid), 0);
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);  // the chown took the setgid bit
    }
    if (!NobodyReaches(folder)) {
        GTEST_SKIP() << "nobody cannot reach " << folder << " (a private TMPDIR)";
    }
}

}  // namespace JournalTests
