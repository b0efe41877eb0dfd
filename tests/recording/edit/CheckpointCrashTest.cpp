// A recording survives its writer stopped at any write of a checkpoint, for every kind the server
// writes (raw channels with their times, a computed level, a camera stream, an extension's data,
// a conversion): the first checkpoint (the empty recording), the first with frames, the next one
// and the last one as the recording is closed. The writer's disk stops right before that write:
// nothing of it or after it reaches the file, as when the process is killed there, while the
// writer runs on to its end. Before anyone opens it, h5py reads the file as of the last whole
// checkpoint, as of the one being saved once that is all written, or not at all while it is half
// written, never a mix of the two; the server's open then rolls a checkpoint cut short back, and
// the server and h5py read every item up to the last whole checkpoint, item for item.
#include "public/ServerReasonText.h"
#include "recording/HdfManager.h"
#include "recording/HdfReader.h"
#include "recording/HdfUpdater.h"
#include "recording/HdfWriter.h"
#include "recording/edit/HdfJournal.h"
#include "recording/edit/HdfJournalContents.h"
#include "recording/edit/JournalFixture.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/ScriptedDisk.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Geometry of the recordings the scenes write, as the fixtures' (the conversion's source).
constexpr int32_t kSceneN = static_cast<int32_t>(RecordingFixtures::kN);
constexpr int32_t kSceneNrChn = static_cast<int32_t>(RecordingFixtures::kNrChn);
constexpr int32_t kSceneMult = static_cast<int32_t>(RecordingFixtures::kMult);
constexpr uint64_t kSceneItems = 10;
// A checkpoint after every four items (frames, rows and images together), none by time.
constexpr HdfWriter::Cadence kEveryFourItems{4, uint64_t{1} << 30, std::chrono::hours(24)};
constexpr const char* kSceneFile = "rec.h5";

// One kind of recording, written as its writer writes it: the recording `kSceneFile` in the
// working folder, every step of its checkpoints through `disk`. A scene whose writer tidies up
// after a failed write (the conversion removes its new file) is killed at the stop instead, in
// a process of its own.
struct CheckpointScene {
    const char* name;
    std::function<void(HdfManager&, HdfJournal::Disk&)> write;
    bool killed = false;
};

void WriteRawFrames(HdfWriter& writer, uint64_t f) {
    std::vector<uint8_t> frame;
    RecordingPattern::FillFrame(frame, f, kSceneN, kSceneNrChn, kSceneMult);
    const uint64_t stamp = RecordingPattern::Timestamp(f);
    writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
}

// Rows of a computed result of `samples` values each.
void WriteComputed(HdfManager& manager, HdfJournal::Disk& disk, int32_t samples, bool split,
                   const char* name) {
    HdfWriter writer(manager, disk, kEveryFourItems);
    if (!writer.Create(kSceneFile, kSceneNrChn, kSceneN, kSceneMult, {}, false, {}, false, true) ||
        !writer.CreateExtensionDataSets("lib/" + std::string(name), samples, split, name)) {
        ADD_FAILURE() << name << ": not created";
        return;
    }
    std::vector<int16_t> row;
    for (uint64_t f = 0; f < kSceneItems; ++f) {
        RecordingPattern::FillComputed(row, f, static_cast<uint32_t>(samples));
        writer.WriteExtensionFrame(row.data(), static_cast<uint32_t>(samples));
    }
}

const CheckpointScene kCheckpointScenes[] = {
    {"RawChannels",
     [](HdfManager& manager, HdfJournal::Disk& disk) {
         HdfWriter writer(manager, disk, kEveryFourItems);
         if (!writer.Create(kSceneFile, kSceneNrChn, kSceneN, kSceneMult, {}, false, {}, true,
                            true)) {
             ADD_FAILURE() << "not created";
             return;
         }
         for (uint64_t f = 0; f < kSceneItems; ++f) {
             WriteRawFrames(writer, f);
         }
     }},
    {"ComputedLevel",
     [](HdfManager& manager, HdfJournal::Disk& disk) {
         WriteComputed(manager, disk, 24, true, "RangeProfile");
     }},
    {"CameraStream",
     [](HdfManager& manager, HdfJournal::Disk& disk) {
         const std::vector<HdfVideoInfo> cameras = {{2, 3, 3, CV_8UC3, 1, "Camera", 1}};
         HdfWriter writer(manager, disk, kEveryFourItems);
         if (!writer.Create(kSceneFile, kSceneNrChn, kSceneN, kSceneMult, {}, true, cameras, true,
                            true)) {
             ADD_FAILURE() << "not created";
             return;
         }
         std::vector<uint8_t> image(18);
         for (uint64_t f = 0; f < kSceneItems; ++f) {
             WriteRawFrames(writer, f);
             for (size_t j = 0; j < image.size(); ++j) {
                 image[j] = static_cast<uint8_t>(f * 13 + j * 7);
             }
             const uint64_t stamp = RecordingPattern::Timestamp(f);
             writer.WriteVideoFrame(0, image.data(), static_cast<uint32_t>(image.size()), &stamp);
         }
     }},
    {"ExtensionData",
     [](HdfManager& manager, HdfJournal::Disk& disk) {
         WriteComputed(manager, disk, 16, false, "Extension");
     }},
    {"Conversion",
     [](HdfManager& manager, HdfJournal::Disk& disk) {
         auto job = std::make_shared<HdfUpdater>(manager, nullptr, "version2_results", "rec", disk,
                                                 kEveryFourItems);
         if (!job->IsReady()) {
             ADD_FAILURE() << "not ready: " << ServerReasonText::Fill(job->GetRefusal());
             return;
         }
         UpdaterThreadEntry(job, nullptr);
     },
     true},
};

void PrintTo(const CheckpointScene& scene, std::ostream* os) {
    *os << scene.name;
}

// One checkpoint's steps: its journal made, the superblock marked and written back (none where
// it is not marked), the journal cut (the checkpoint saved); 1-based step numbers.
struct SeenCheckpoint {
    uint64_t made = 0;
    uint64_t marked = 0;
    uint64_t written = 0;
    uint64_t cut = 0;
    uint64_t removed = 0;
};

bool ChangesTheDisk(const DiskStep& step) {
    return step.kind == DiskStep::Kind::kCreate || step.kind == DiskStep::Kind::kWrite ||
           step.kind == DiskStep::Kind::kResize || step.kind == DiskStep::Kind::kRemove;
}

class CheckpointCrash : public RecordingFolder,
                        public ::testing::WithParamInterface<CheckpointScene> {
protected:
    // Runs the scene in the folder `folder` (made here, with a link to the conversion's source,
    // which this process vetted already) through `disk`.
    void InFolder(const std::string& folder, const CheckpointScene& scene, ScriptedDisk& disk) {
        fs::create_directory(folder);
        fs::create_symlink(m_source, folder + "/" + fs::path(m_source).filename().string());
        fs::current_path(folder);
        disk.MakeSyncs(false);
        if (m_observer) {
            scene.write(Manager(), disk);
        } else {
            HdfManager manager;
            scene.write(manager, disk);
        }
        fs::current_path(m_folder);
    }

    // The scene written whole, every changing step noted and the recording kept as each
    // checkpoint saved it (in dry/saved<k>.h5).
    void DryRun(const CheckpointScene& scene) {
        ScriptedDisk disk([&](const DiskStep& step) {
            if (step.kind != DiskStep::Kind::kRead && step.kind != DiskStep::Kind::kOpen) {
                m_record.push_back({step, m_steps.size() + (ChangesTheDisk(step) ? 1 : 0)});
            }
            if (!ChangesTheDisk(step)) {
                return 0;
            }
            const bool journal = step.file == DiskStep::File::kJournal;
            const uint64_t n = m_steps.size() + 1;
            m_steps.push_back(step.kind);
            if (step.kind == DiskStep::Kind::kCreate && journal) {
                m_checkpoints.push_back(SeenCheckpoint{n});
            } else if (m_checkpoints.empty()) {
                return 0;
            } else if (step.kind == DiskStep::Kind::kWrite && !journal && step.offset == 8 &&
                       step.bytes == std::string(1, '\xff')) {
                m_checkpoints.back().marked = n;
            } else if (step.kind == DiskStep::Kind::kWrite && !journal && step.offset == 0 &&
                       step.size == HdfJournal::kMarkAt + 1) {
                m_checkpoints.back().written = n;
            } else if (step.kind == DiskStep::Kind::kResize && journal && step.offset == 0) {
                m_checkpoints.back().cut = n;
                fs::copy_file(kSceneFile,
                              m_folder + "/saved" + std::to_string(m_checkpoints.size() - 1) +
                                  ".h5");
            } else if (step.kind == DiskStep::Kind::kRemove && journal) {
                m_checkpoints.back().removed = n;
            }
            return 0;
        });
        InFolder("dry", scene, disk);
    }

    // The scene written in the folder k<n>, its disk stopped right before its changing step n
    // (a scene to be killed: its process killed there; this process then runs no other thread).
    void StoppedBefore(const CheckpointScene& scene, uint64_t n) {
        uint64_t steps = 0;
        ScriptedDisk disk([&](const DiskStep& step) {
            if (scene.killed && ChangesTheDisk(step) && steps + 1 == n) {
                ::_exit(0);
            }
            if (step.kind == DiskStep::Kind::kSync) {
                return steps >= n ? EIO : 0;
            }
            return ChangesTheDisk(step) && ++steps >= n ? EIO : 0;
        });
        if (!scene.killed) {
            InFolder("k" + std::to_string(n), scene, disk);
            EXPECT_GE(steps, n) << scene.name << ": not stopped before step " << n;
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            InFolder("k" + std::to_string(n), scene, disk);
            ::_exit(1);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << scene.name << ": not killed before step " << n;
    }

    // What h5py says each file holds, by path.
    std::map<std::string, std::string> H5py(const std::vector<std::string>& paths) {
        std::ostringstream arguments;
        arguments << kSceneN << ' ' << kSceneNrChn << ' ' << kSceneMult;
        for (const std::string& path : paths) {
            arguments << " '" << path << "'";
        }
        int status = -1;
        const std::string output = TestPaths::RunScript("tests/recording/edit/checkpoint_states.py",
                                                        arguments.str(), &status);
        EXPECT_EQ(status, 0) << output;
        std::map<std::string, std::string> said;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            const size_t tab = line.find('\t');
            if (tab != std::string::npos) {
                said[line.substr(0, tab)] = line.substr(tab + 1);
            }
        }
        return said;
    }

    void SetUp() override {
        RecordingFolder::SetUp();
        const std::string fixtures = m_folder + "/fixtures";
        fs::create_directory(fixtures);
        ASSERT_EQ(RecordingFixtures::Make(fixtures, {"version2_results"}), "");
        m_source = fixtures + "/version2_results.h5";
        // Vetted once here: each child's conversion reads it as this process's vetter found it.
        ASSERT_TRUE(HdfReader(Manager(), HdfReader::FilePath{m_source}, 0).IsValid());
    }

    std::string m_source;
    std::vector<DiskStep::Kind> m_steps;
    // Every step of the dry run that changes or syncs the disk, with the number of the changing
    // steps made once it is (m_steps).
    struct Recorded {
        DiskStep step;
        uint64_t changed;
    };
    std::vector<Recorded> m_record;
    std::vector<SeenCheckpoint> m_checkpoints;
};

bool Unreadable(const std::string& said) {
    return said.rfind("unreadable", 0) == 0;
}

// Whether h5py said of a file that it holds an item of any kind.
bool HoldsItems(const std::string& said) {
    for (size_t at = said.find('='); at != std::string::npos; at = said.find('=', at + 1)) {
        if (at + 1 < said.size() && said[at + 1] >= '1' && said[at + 1] <= '9') {
            return true;
        }
    }
    return false;
}

TEST_P(CheckpointCrash, StoppedAtAnyWriteItKeepsTheLastWholeCheckpoint) {
    const CheckpointScene& scene = GetParam();
    DryRun(scene);
    std::vector<std::string> saved;
    for (size_t k = 0; k < m_checkpoints.size(); ++k) {
        saved.push_back(m_folder + "/saved" + std::to_string(k) + ".h5");
    }
    const std::map<std::string, std::string> held = H5py(saved);
    // The first checkpoint, the first that holds items, the next one and the last, each in
    // order with all its steps.
    std::vector<size_t> chosen = {0};
    for (size_t k = 1; k < saved.size(); ++k) {
        ASSERT_EQ(held.at(saved[k]).rfind("holds", 0), 0u) << saved[k] << ": " << held.at(saved[k]);
        if (chosen.size() == 1 && HoldsItems(held.at(saved[k]))) {
            chosen.push_back(k);
        }
    }
    ASSERT_EQ(chosen.size(), 2u) << scene.name << ": no checkpoint holds items";
    ASSERT_LT(chosen.back() + 1, saved.size() - 1) << scene.name << ": too few checkpoints";
    chosen.push_back(chosen.back() + 1);
    chosen.push_back(saved.size() - 1);
    // Every write of each, with the one before it and the one after.
    std::set<uint64_t> points;
    for (const size_t k : chosen) {
        const SeenCheckpoint& checkpoint = m_checkpoints[k];
        ASSERT_LT(checkpoint.made, checkpoint.cut) << scene.name;
        ASSERT_LT(checkpoint.cut, checkpoint.removed) << scene.name;
        for (uint64_t n = checkpoint.made - 1; n <= checkpoint.removed + 1; ++n) {
            if (n >= 1 && n <= m_steps.size()) {
                points.insert(n);
            }
        }
    }
    std::vector<std::string> paths;
    if (scene.killed) {
        m_observer.reset();  // no thread runs at a fork
    }
    for (const uint64_t n : points) {
        StoppedBefore(scene, n);
        paths.push_back(m_folder + "/k" + std::to_string(n) + "/" + kSceneFile);
    }
    if (!m_observer) {
        m_observer = std::make_unique<Observer>(&m_notifier);
    }
    const std::map<std::string, std::string> before = H5py(paths);
    // What each stop must read: the last checkpoint saved before it (none: no
    // recording), and the one it cut short with when and how h5py may meet that.
    struct Expected {
        std::string last;  // empty: none saved
        std::string saving;
        bool marked = false;   // the superblock is marked: h5py reads nothing
        bool written = false;  // the checkpoint is all written, not yet saved
    };
    std::map<std::string, Expected> expected;
    auto point = points.begin();
    for (const std::string& path : paths) {
        const uint64_t n = *point++;
        Expected one;
        for (size_t k = 0; k < m_checkpoints.size(); ++k) {
            const SeenCheckpoint& checkpoint = m_checkpoints[k];
            if (checkpoint.cut < n) {
                one.last = held.at(saved[k]);
            } else if (checkpoint.made < n) {
                one.saving = held.at(saved[k]);
                one.marked = checkpoint.marked != 0 && checkpoint.marked < n &&
                             (checkpoint.written == 0 || n <= checkpoint.written);
                one.written = checkpoint.written != 0 && checkpoint.written < n;
            }
        }
        expected[path] = one;
    }
    for (const std::string& path : paths) {
        const Expected& one = expected[path];
        const std::string& said = before.at(path);
        if (one.marked) {
            EXPECT_TRUE(Unreadable(said)) << path << ": " << said << " while it is marked";
        } else if (one.written) {
            EXPECT_EQ(said, one.saving) << path;
        } else if (one.last.empty()) {
            EXPECT_TRUE(Unreadable(said) || said == one.saving) << path << ": " << said;
        } else {
            EXPECT_EQ(said, one.last) << path;
        }
    }
    // The server's open settles each, and says what h5py then reads.
    for (const std::string& path : paths) {
        const HdfReader::Verdict verdict = HdfReader::Judge(Manager(), path);
        EXPECT_FALSE(fs::exists(path + HdfJournal::kSuffix)) << path;
        // A recording without any item yet is judged as such a recording is.
        if (expected[path].last.empty() || HoldsItems(expected[path].last)) {
            EXPECT_EQ(verdict.refused, expected[path].last.empty())
                << path << ": " << verdict.error;
        }
    }
    const std::map<std::string, std::string> after = H5py(paths);
    for (const std::string& path : paths) {
        const Expected& one = expected[path];
        if (one.last.empty()) {
            EXPECT_TRUE(Unreadable(after.at(path))) << path << ": " << after.at(path);
        } else {
            EXPECT_EQ(after.at(path), one.last) << path;
        }
    }
}

// korvante-hdfcheck, started by hand on a recording whose checkpoint was cut short while its
// superblock was marked, rolls it back as the server's open does: it passes, and h5py then reads
// the last whole checkpoint.
TEST_F(CheckpointCrash, TheCheckerByHandRollsBackACheckpointCutShort) {
    const CheckpointScene& scene = kCheckpointScenes[0];
    DryRun(scene);
    ASSERT_GE(m_checkpoints.size(), 3u);
    const SeenCheckpoint& cut = m_checkpoints[2];
    ASSERT_GT(cut.marked, 0u);
    StoppedBefore(scene, cut.marked + 1);
    const std::string path = m_folder + "/k" + std::to_string(cut.marked + 1) + "/" + kSceneFile;
    const std::string last = m_folder + "/saved1.h5";
    EXPECT_TRUE(Unreadable(H5py({path}).at(path)));
    int status = -1;
    const std::string said = TestPaths::RunCapture(
        "'" + TestPaths::BinPath("korvante-hdfcheck") + "' < '" + path + "'", &status);
    EXPECT_EQ(said, "passed\n");
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(path + HdfJournal::kSuffix));
    const std::map<std::string, std::string> read = H5py({path, last});
    EXPECT_EQ(read.at(path), read.at(last));
}

// A write or a sync that fails once (a full disk, a disk error), at any step of a checkpoint:
// the writer goes on, a checkpoint that failed is saved with the next one, and the closed
// recording holds every frame; a failure in the last checkpoint leaves the one before it. h5py
// reads it so at once, and the server's open agrees. (A frame whose chunk fails is lost alone:
// KilledRecording.FailedFrameLeavesNoTimestamp.)
TEST_F(CheckpointCrash, AWriteOrSyncThatFailsInACheckpointLosesNothingBeforeIt) {
    const CheckpointScene& scene = kCheckpointScenes[0];
    DryRun(scene);
    ASSERT_EQ(m_checkpoints.size(), 4u);
    const std::map<std::string, std::string> held =
        H5py({m_folder + "/saved2.h5", m_folder + "/saved3.h5"});
    const std::string previous = held.at(m_folder + "/saved2.h5");
    const std::string whole = held.at(m_folder + "/saved3.h5");
    ASSERT_EQ(whole, "holds raw=" + std::to_string(kSceneItems));
    const SeenCheckpoint& last = m_checkpoints.back();
    std::vector<std::string> paths;
    std::map<std::string, std::string> expected;
    for (size_t i = 0; i < m_record.size(); ++i) {
        const Recorded& one = m_record[i];
        const uint64_t n = one.changed;
        const bool inCheckpoint =
            std::any_of(m_checkpoints.begin() + 1, m_checkpoints.end(),
                        [&](const SeenCheckpoint& c) { return n >= c.made && n <= c.removed; });
        if (!inCheckpoint) {
            continue;
        }
        const std::string folder = "f" + std::to_string(i);
        size_t step = 0;
        ScriptedDisk disk([&](const DiskStep& seen) {
            if (seen.kind == DiskStep::Kind::kRead || seen.kind == DiskStep::Kind::kOpen) {
                return 0;
            }
            return step++ == i ? (i % 2 == 0 ? ENOSPC : EIO) : 0;
        });
        InFolder(folder, scene, disk);
        paths.push_back(m_folder + "/" + folder + "/" + kSceneFile);
        // A failure inside the last checkpoint, before its save is done, leaves the one before.
        // (A sync counts the changing steps made before it.)
        const bool sync = one.step.kind == DiskStep::Kind::kSync;
        const bool lastFailed = n + (sync ? 1 : 0) >= last.made && n + (sync ? 1 : 0) <= last.cut;
        expected[paths.back()] = lastFailed ? previous : whole;
    }
    ASSERT_GT(paths.size(), 40u);
    const std::map<std::string, std::string> before = H5py(paths);
    for (const std::string& path : paths) {
        EXPECT_EQ(before.at(path), expected[path]) << path;
        const HdfReader::Verdict verdict = HdfReader::Judge(Manager(), path);
        EXPECT_FALSE(verdict.refused) << path << ": " << verdict.error;
        EXPECT_FALSE(fs::exists(path + HdfJournal::kSuffix)) << path;
    }
    const std::map<std::string, std::string> after = H5py(paths);
    for (const std::string& path : paths) {
        EXPECT_EQ(after.at(path), expected[path]) << path;
    }
}

// A power cut at any step of a checkpoint, with the frames written since the one before: each
// file as the disk may hold it then (JournalTests::PowerCutStates). The server's next open
// leaves the recording as of the one checkpoint or the other, and h5py then reads it so.
TEST_F(CheckpointCrash, APowerCutAtAnyStepLeavesTheLastWholeCheckpoint) {
    const CheckpointScene& scene = kCheckpointScenes[0];
    DryRun(scene);
    ASSERT_EQ(m_checkpoints.size(), 4u);
    // From the moment the first checkpoint with frames was done to the end of the next one.
    const uint64_t from = m_checkpoints[1].removed;
    const uint64_t to = m_checkpoints[2].removed;
    std::vector<DiskStep> window;
    for (const Recorded& one : m_record) {
        if (one.changed > from && one.changed <= to) {
            window.push_back(one.step);
        }
    }
    const std::vector<JournalTests::PowerCutDisk> disks = JournalTests::PowerCutStates(
        {ReadFile(m_folder + "/saved1.h5"), false, "", false}, window, true);
    ASSERT_GT(disks.size(), 50u);
    // Each state in the very file the writer wrote, settled as an open settles it.
    const std::string path = m_folder + "/dry/" + kSceneFile;
    std::vector<std::string> settled;  // a copy of each distinct state settled
    std::set<std::string> distinct;
    for (size_t i = 0; i < disks.size(); ++i) {
        JournalTests::WriteFile(path, disks[i].recording);
        fs::remove(path + HdfJournal::kSuffix);
        if (disks[i].named) {
            JournalTests::WriteJournalFile(path + HdfJournal::kSuffix, disks[i].journal);
        }
        std::string why;
        std::string note;
        EXPECT_TRUE(JournalTests::Settle(path, &why, &note)) << "state " << i << ": " << why;
        EXPECT_EQ(note, "") << "state " << i;
        EXPECT_FALSE(fs::exists(path + HdfJournal::kSuffix)) << "state " << i;
        const std::string bytes = ReadFile(path);
        if (distinct.insert(bytes).second) {
            const std::string copy = m_folder + "/settled" + std::to_string(i) + ".h5";
            JournalTests::WriteFile(copy, bytes);
            settled.push_back(copy);
        }
    }
    std::vector<std::string> copies = {m_folder + "/saved1.h5", m_folder + "/saved2.h5"};
    copies.insert(copies.end(), settled.begin(), settled.end());
    const std::map<std::string, std::string> read = H5py(copies);
    for (const std::string& copy : settled) {
        EXPECT_TRUE(read.at(copy) == read.at(copies[0]) || read.at(copy) == read.at(copies[1]))
            << copy << ": " << read.at(copy);
    }
}

// A recording made where a checkpoint of the one it replaces was cut short: that one is rolled
// back first and then replaced. A name whose journal's place another file takes is refused
// before anything is written or removed: its checkpoints could never be saved.
TEST_F(CheckpointCrash, ANewRecordingNeedsItsJournalsPlace) {
    const CheckpointScene& scene = kCheckpointScenes[0];
    DryRun(scene);
    ASSERT_GE(m_checkpoints.size(), 3u);
    const uint64_t n = m_checkpoints[2].marked + 1;
    StoppedBefore(scene, n);
    const std::string folder = m_folder + "/k" + std::to_string(n);
    ASSERT_TRUE(fs::exists(folder + "/" + kSceneFile + HdfJournal::kSuffix));
    fs::current_path(folder);
    {
        HdfWriter writer(Manager());
        EXPECT_TRUE(writer.Create(kSceneFile, kSceneNrChn, kSceneN, kSceneMult, {}, false, {},
                                  true, true))
            << writer.GetError();
        WriteRawFrames(writer, 0);
    }
    EXPECT_FALSE(fs::exists(std::string(kSceneFile) + HdfJournal::kSuffix));
    JournalTests::WriteFile("other.h5-journal", "not a journal");
    {
        HdfWriter writer(Manager());
        EXPECT_FALSE(writer.Create("other.h5", kSceneNrChn, kSceneN, kSceneMult, {}, false, {},
                                   true, true));
        EXPECT_EQ(writer.GetError(),
                  "Recording couldn't be created: other.h5-journal is in the way.");
    }
    EXPECT_FALSE(fs::exists("other.h5"));
    JournalTests::WriteFile(std::string(kSceneFile) + HdfJournal::kSuffix, "not a journal");
    const std::string kept = ReadFile(kSceneFile);
    {
        HdfWriter writer(Manager());
        EXPECT_FALSE(writer.Create(kSceneFile, kSceneNrChn, kSceneN, kSceneMult, {}, false, {},
                                   true, true));
    }
    EXPECT_EQ(ReadFile(kSceneFile), kept);
    fs::current_path(m_folder);
    const std::string path = folder + "/" + kSceneFile;
    EXPECT_EQ(H5py({path}).at(path), "holds raw=1");
}

// A suite for each kind: they run side by side.
INSTANTIATE_TEST_SUITE_P(RawChannels, CheckpointCrash, ::testing::Values(kCheckpointScenes[0]));
INSTANTIATE_TEST_SUITE_P(ComputedLevel, CheckpointCrash, ::testing::Values(kCheckpointScenes[1]));
INSTANTIATE_TEST_SUITE_P(CameraStream, CheckpointCrash, ::testing::Values(kCheckpointScenes[2]));
INSTANTIATE_TEST_SUITE_P(ExtensionData, CheckpointCrash, ::testing::Values(kCheckpointScenes[3]));
INSTANTIATE_TEST_SUITE_P(Conversion, CheckpointCrash, ::testing::Values(kCheckpointScenes[4]));

}  // namespace
