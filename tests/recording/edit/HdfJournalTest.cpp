// An edit's save is one unit on disk. Killed before any step of its save, or with any one step
// failing, the recording opens afterwards as it was before the edit or as it is after it: in our
// reader and in h5py, every sample unchanged, the old or the new attributes whole (the new ones
// exactly when the save said so), and the next edit is saved. In our writer's format and in the
// library's newest (whose superblock marks the file open for writing). And the journal's own
// cases: one cut while it was written, one left by another file of the name, files of its name
// that are no journal, and one that cannot be rolled back now.
#include "recording/HdfPropertyReader.h"
#include "recording/HdfPropertyWriter.h"
#include "recording/HdfWriter.h"
#include "recording/edit/HdfJournal.h"
#include "support/RecordingFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const ConfigData kCalRe = ConfigData::DoubleArray({0.5, -0.25, 1.0 / 3.0, 7.0});

// What h5py reads of a file: a digest of its samples and its root attributes.
struct Seen {
    std::string samples;
    std::string attributes;
};

std::string Journal(const std::string& path) {
    return path + HdfJournal::kSuffix;
}

class HdfJournalTest : public RecordingFolder, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        RecordingFolder::SetUp();
        if (GetParam()) {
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
        RecordingFolder::TearDown();
    }

    std::string Copy(const std::string& name) {
        std::ofstream(name, std::ios::binary) << m_original;
        return name;
    }

    // The edit a user makes in one OK: a replace of another length (the attribute made anew),
    // one in place and a new text. "" when saved, else why not.
    std::string Edit(const std::string& path) {
        HdfPropertyWriter writer(path, Manager());
        std::string error = writer.GetError();
        if (error.empty()) {
            writer.ReplaceAttribute("CalRe", kCalRe,
                                    ConfigData::DoubleArray({1, 2, 3, 4, 5, 6, 7, 8}));
            writer.ReplaceAttribute("Gain", ConfigData::Double(1.5), ConfigData::Double(2.5));
            writer.WriteAttribute("Site", ConfigData::Text(std::string(300, 's')));
            writer.Commit(error);
        }
        return error;
    }

    // The edit killed before the n-th step of its save: a child process that ends right there.
    // The fork happens while this process has no other thread (the observer's are ended).
    void KilledBefore(uint64_t n, const std::string& path) {
        m_observer.reset();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            m_observer = std::make_unique<Observer>(&m_notifier);
            uint64_t steps = 0;
            HdfJournal::SetBeforeStep([&] {
                if (++steps == n) {
                    ::_exit(0);
                }
                return 0;
            });
            Edit(path);
            ::_exit(1);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        m_observer = std::make_unique<Observer>(&m_notifier);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the edit of " << path << " did not reach step " << n;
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

    // How many steps the save of the edit takes, from a control run that saves it whole.
    uint64_t StepsOfASave() {
        uint64_t steps = 0;
        HdfJournal::SetBeforeStep([&] {
            ++steps;
            return 0;
        });
        EXPECT_EQ(Edit(Copy("control.h5")), "");
        HdfJournal::SetBeforeStep(nullptr);
        return steps;
    }

    std::string m_original;
};

TEST_P(HdfJournalTest, EveryStepKilledOrFailedLeavesTheRecordingBeforeOrAfter) {
    const uint64_t steps = StepsOfASave();
    // Journal made, written in pieces and synced with its folder; the recording written, grown
    // and synced; the journal removed and its folder synced.
    ASSERT_GE(steps, 9u);
    std::vector<std::string> paths = {"original.h5", "control.h5"};
    std::map<std::string, bool> said;  // per failed save: whether it said it was saved
    for (uint64_t n = 1; n <= steps; ++n) {
        const std::string killed = Copy("killed" + std::to_string(n) + ".h5");
        KilledBefore(n, killed);
        paths.push_back(killed);
        const std::string failed = Copy("failed" + std::to_string(n) + ".h5");
        uint64_t step = 0;
        HdfJournal::SetBeforeStep([&] { return ++step == n ? ENOSPC : 0; });
        const std::string error = Edit(failed);
        HdfJournal::SetBeforeStep(nullptr);
        EXPECT_TRUE(error.empty() ||
                    error == "The parameters couldn't be written: No space left on device.")
            << error;
        said[failed] = error.empty();
        paths.push_back(failed);
    }
    // The next open finds each whole (rolling back what was cut short), our reader included.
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

// A journal left hot (the edit killed just before its removal), the recording written through.
TEST_P(HdfJournalTest, AHotJournalIsRolledBackOnlyWhereItCanBe) {
    const uint64_t steps = StepsOfASave();
    const std::string path = Copy("hot.h5");
    KilledBefore(steps - 1, path);
    ASSERT_TRUE(fs::exists(Journal(path)));
    ASSERT_FALSE(ReadFile(path) == m_original);
    const std::string journal = ReadFile(Journal(path));

    auto recover = [&](std::string* why) {
        const int descriptor = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        const bool recovered = HdfJournal::Recover(descriptor, why);
        ::close(descriptor);
        return recovered;
    };
    std::string why;
    {
        // Another process saving an edit of it holds it locked: the open waits for no one.
        const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(other, LOCK_EX), 0);
        EXPECT_FALSE(recover(&why));
        EXPECT_EQ(why, HdfJournal::kBeingSaved);
        ::close(other);
    }
    if (::geteuid() != 0) {
        // Not writable by us: refused, and said why.
        ::chmod(path.c_str(), 0444);
        EXPECT_FALSE(recover(&why));
        EXPECT_EQ(why, HdfJournal::kNotRolledBack);
        HdfPropertyReader refused(true, path, Manager());
        EXPECT_FALSE(refused.IsOpened());
        ::chmod(path.c_str(), 0644);
    }
    EXPECT_TRUE(fs::exists(Journal(path)));
    {
        HdfPropertyReader reader(true, path, Manager());
        EXPECT_TRUE(reader.IsOpened());
        EXPECT_EQ(reader.attributes.count("Site"), 0u);
    }
    EXPECT_TRUE(ReadFile(path) == m_original);
    EXPECT_FALSE(fs::exists(Journal(path)));

    // Cut while it was written, the recording not touched yet: removed.
    for (const size_t length : {size_t{0}, size_t{3}, size_t{48}, journal.size() - 1}) {
        Copy(path);
        std::ofstream(Journal(path), std::ios::binary) << journal.substr(0, length);
        EXPECT_TRUE(recover(&why)) << length;
        EXPECT_FALSE(fs::exists(Journal(path))) << length;
        EXPECT_TRUE(ReadFile(path) == m_original) << length;
    }
    // Left by a recording of this name that is gone: another file now, left as it is.
    {
        HdfWriter other(Manager());
        ASSERT_TRUE(other.Create("other.h5", 1, 8, 1, {}, false, {}, true, true));
    }
    fs::rename("other.h5", path);
    const std::string another = ReadFile(path);
    std::ofstream(Journal(path), std::ios::binary) << journal;
    EXPECT_TRUE(recover(&why));
    EXPECT_FALSE(fs::exists(Journal(path)));
    EXPECT_TRUE(ReadFile(path) == another);
}

// Files of the journal's name that no commit wrote are left alone: the recording opens as it
// is, and an edit, which cannot keep its journal there, is not saved and says why.
TEST_P(HdfJournalTest, FilesOfTheJournalsNameThatAreNoJournalAreLeftAlone) {
    const std::string path = Copy("foreign.h5");
    const std::string edited = Copy("edited.h5");
    ASSERT_EQ(Edit(edited), "");
    const std::function<void()> makes[] = {
        [&] { std::ofstream(Journal(path)) << "notes on the recording, not a journal"; },
        [&] { fs::create_symlink(edited, Journal(path)); },
        [&] { fs::create_directory(Journal(path)); },
    };
    for (const auto& make : makes) {
        make();
        const std::string standing = fs::is_symlink(Journal(path)) ? "" : ReadFile(Journal(path));
        EXPECT_EQ(Edit(path),
                  "The parameters couldn't be written: foreign.h5-journal is in the way.");
        HdfPropertyReader reader(true, path, Manager());
        EXPECT_TRUE(reader.IsOpened());
        EXPECT_TRUE(ReadFile(path) == m_original);
        EXPECT_TRUE(fs::exists(fs::symlink_status(Journal(path))));
        EXPECT_EQ(fs::is_symlink(Journal(path)) ? "" : ReadFile(Journal(path)), standing);
        fs::remove(Journal(path));
    }
    EXPECT_EQ(Edit(path), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, HdfJournalTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Newest" : "OurWriters");
                         });

}  // namespace
