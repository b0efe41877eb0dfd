// Conversion of older recordings into the current format, driven through the core facade as the
// main window drives it: the job is run on UpdaterThreadEntry and reports through the notifier.
// The converted files are compared with their sources by check_conversion.py (h5py).
#include "core/KorvanteBase.h"
#include "public/ServerReasonText.h"
#include "recording/HdfReader.h"
#include "recording/HdfUpdater.h"
#include "recording/HdfWriter.h"
#include "support/DamagedHeaders.h"
#include "support/DamagedTrees.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/RecordingNotifier.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

// The file's bytes; empty when there is no such file.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class Conversion : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldFolder = std::filesystem::current_path();
        m_folder = TestPaths::MakeTempDir("korvante-conversion");
        std::filesystem::current_path(m_folder);
        m_core = CreateBase(&m_notifier);
        m_core->SetHdfPath(m_folder);
        m_core->SetHdfTime(false);
    }
    void TearDown() override {
        m_core.reset();
        std::filesystem::current_path(m_oldFolder);
        std::filesystem::remove_all(m_folder);
    }

    void MakeFixture(const std::string& name) {
        ASSERT_EQ(RecordingFixtures::Make(m_folder, {name}), "");
    }
    std::string File(const std::string& name) const { return m_folder + "/" + name + ".h5"; }

    // Runs the job on its own thread as the main window does; the EndProgress call it made.
    RecordingNotifier::Call RunJob(std::shared_ptr<UpdaterBase> job) {
        std::thread thread(UpdaterThreadEntry, std::move(job), &m_notifier);
        const std::thread::id id = thread.get_id();
        thread.join();
        const auto ends = m_notifier.CallsOf("EndProgress");
        EXPECT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends.empty() ? std::thread::id() : ends.back().thread, id);
        return ends.empty() ? RecordingNotifier::Call() : ends.back();
    }

    // The text of every progress report, in order.
    std::vector<std::string> ProgressTexts() const {
        std::vector<std::string> texts;
        for (const auto& call : m_notifier.CallsOf("UpdateFlashProgress")) {
            texts.push_back(call.Arg(1));
        }
        return texts;
    }

    static std::string Compare(const std::string& source, const std::string& converted,
                               bool* passed, const std::string& options = "") {
        int status = -1;
        const std::string output =
            TestPaths::RunCapture(TestPaths::Python() + " " +
                                      TestPaths::SourcePath("tests/recording/check_conversion.py") +
                                      " '" + source + "' '" + converted + "'" + options + " 2>&1",
                                  &status);
        *passed = status == 0;
        return output;
    }

    std::filesystem::path m_oldFolder;
    std::string m_folder;
    RecordingNotifier m_notifier;
    std::shared_ptr<KorvanteBase> m_core;
};

class ConvertsVersion : public Conversion, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConvertsVersion, IntoACurrentRecordingEqualToItsSource) {
    const std::string name = GetParam();
    MakeFixture(name);
    const std::string before = ReadBytes(File(name));
    auto job = m_core->UpdateHdfFile(name, name + "_new");
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<HdfUpdater>(job)->GetNewFile(), File(name + "_new"));
    const auto end = RunJob(job);
    EXPECT_EQ(end.Arg(1), "true");
    EXPECT_EQ(end.Number(4), 0u);
    EXPECT_EQ(job->GetState(), UpdaterBase::kSuccess);
    // Complete once reported: h5py and this reader take it at once.
    bool passed = false;
    const std::string output = Compare(File(name), File(name + "_new"), &passed);
    EXPECT_TRUE(passed) << output;
    std::string version;
    bool current = false;
    EXPECT_TRUE(m_core->GetFileVersion(File(name + "_new"), version, current));
    EXPECT_TRUE(current) << version;
    HdfReader reader(m_core->GetObserver().GetHdfManager(), name + "_new", 0,
                     VisualizationData::kRawData);
    EXPECT_TRUE(reader.OpenChannels(true)) << reader.GetError();
    EXPECT_EQ(ReadBytes(File(name)), before);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ConvertsVersion,
                         ::testing::Values("version1", "version2", "version2_split",
                                           "version2_results"));

TEST_F(Conversion, ReportsProgressEveryFifthFrameInOrder) {
    constexpr uint32_t kFrames = 1000;
    {
        HdfWriter writer(m_core->GetObserver().GetHdfManager());
        ASSERT_TRUE(writer.Create(File("long"), 1, 8, 1, {{"Operator", ConfigData::Text("x")}},
                                  false, {}, true, true));
        std::vector<uint8_t> frame;
        for (uint32_t f = 0; f < kFrames; ++f) {
            RecordingPattern::FillFrame(frame, f, 8, 1, 1);
            const uint64_t stamp = RecordingPattern::Timestamp(f);
            writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
        }
    }
    auto job = m_core->UpdateHdfFile("long", "long_new");
    ASSERT_NE(job, nullptr);
    const auto end = RunJob(job);
    EXPECT_EQ(end.Arg(1), "true");
    const auto calls = m_notifier.Calls();
    std::vector<RecordingNotifier::Call> progress;
    for (const auto& call : calls) {
        if (call.op == "UpdateFlashProgress") {
            progress.push_back(call);
        }
    }
    ASSERT_EQ(progress.size(), kFrames / 5);
    for (size_t i = 0; i < progress.size(); ++i) {
        const uint32_t count = static_cast<uint32_t>(i + 1) * 5;
        EXPECT_EQ(progress[i].thread, end.thread);
        EXPECT_EQ(progress[i].Arg(1),
                  "Transferring raw data [" + std::to_string(count) + " of 1000]...");
        EXPECT_EQ(progress[i].Number(2), count * 100 / kFrames);
    }
    EXPECT_EQ(progress.back().Arg(2), "100");
    // The end comes after every progress report.
    EXPECT_EQ(calls.back().op, "EndProgress");
    bool passed = false;
    const std::string output = Compare(File("long"), File("long_new"), &passed);
    EXPECT_TRUE(passed) << output;
}

TEST_F(Conversion, NamesEachPhaseInItsProgress) {
    MakeFixture("version2_split");
    auto job = m_core->UpdateHdfFile("version2_split", "split_new");
    ASSERT_NE(job, nullptr);
    RunJob(job);
    // 9 raw frames, then 9 stored frames: 18 items, every fifth reported.
    EXPECT_EQ(ProgressTexts(),
              (std::vector<std::string>{"Transferring raw data [5 of 9]...",
                                        "Transferring DetectionList data [1 of 9]...",
                                        "Transferring DetectionList data [6 of 9]..."}));
    std::vector<std::string> percents;
    for (const auto& call : m_notifier.CallsOf("UpdateFlashProgress")) {
        percents.push_back(call.Arg(2));
    }
    EXPECT_EQ(percents, (std::vector<std::string>{"27", "55", "83"}));
}

TEST_F(Conversion, CopiesCameraStreams) {
    MakeFixture("version2");
    {
        HdfReader reader(m_core->GetObserver().GetHdfManager(), "version2", 0,
                         VisualizationData::kRawData);
        if (reader.GetCameraCount() == 0) {
            GTEST_SKIP() << "this reader does not read camera streams";
        }
    }
    auto job = m_core->UpdateHdfFile("version2", "cameras_new");
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(RunJob(job).Arg(1), "true");
    // 9 raw frames, 9 images, 9 stored frames.
    EXPECT_EQ(ProgressTexts(),
              (std::vector<std::string>{"Transferring raw data [5 of 9]...",
                                        "Transferring video data \"Front\" [1 of 9]...",
                                        "Transferring video data \"Front\" [6 of 9]...",
                                        "Transferring RangeProfile data [2 of 9]...",
                                        "Transferring RangeProfile data [7 of 9]..."}));
    bool passed = false;
    const std::string output =
        Compare(File("version2"), File("cameras_new"), &passed, " --cameras");
    EXPECT_TRUE(passed) << output;
}

struct FailureCase {
    const char* label;
    const char* fixture;
    const char* oldName;
    const char* newName;
    // Opens what the case needs open while the conversion is asked for; returns what to keep.
    std::function<std::shared_ptr<void>(KorvanteBase&, const std::string& folder)> hold;
    bool jobHandedOut;
    UpdaterBase::State state;
    // Why, as the facade hands it out when no job is, and as the Server Log says it.
    std::string why;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.label;
}

std::shared_ptr<void> Nothing(KorvanteBase&, const std::string&) {
    return nullptr;
}

// A recording of the server's own writer whose version an engineer changed with h5py.
std::function<std::shared_ptr<void>(KorvanteBase&, const std::string&)> WithVersion(
    const std::string& name, const std::string& change) {
    return [name, change](KorvanteBase& core, const std::string& folder) {
        const std::string file = folder + "/" + name + ".h5";
        {
            HdfWriter writer(core.GetObserver().GetHdfManager());
            EXPECT_TRUE(writer.Create(file, 1, 8, 1, {}, false, {}, true, true));
            std::vector<uint8_t> frame;
            RecordingPattern::FillFrame(frame, 0, 8, 1, 1);
            const uint64_t stamp = RecordingPattern::Timestamp(0);
            writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
        }
        int status = -1;
        const std::string output = TestPaths::RunScript("tests/recording/set_version.py",
                                                        change + " '" + file + "'", &status);
        EXPECT_EQ(status, 0) << output;
        return std::shared_ptr<void>();
    };
}

// Rows without a version: every reader refuses them, the conversion with them.
const std::string kUnversioned =
    "it holds no Korvante_Version, and its channels are rows; a recording holds the version text "
    "\"3.0.0\".";
const char* const kTargetTaken = "a file of the new name is there.";

const FailureCase kFailures[] = {
    {"SameName", "version2", "version2", "version2", Nothing, false, UpdaterBase::kSuccess,
     kTargetTaken},
    {"SourceBeingWritten", "version2", "busy", "busy_new",
     [](KorvanteBase& core, const std::string& folder) {
         auto writer = std::make_shared<HdfWriter>(core.GetObserver().GetHdfManager());
         EXPECT_TRUE(writer->Create(folder + "/busy.h5", 1, 8, 1, {}, false, {}, true, true));
         return std::shared_ptr<void>(writer);
     },
     false, UpdaterBase::kSuccess, "it is being written."},
    {"TargetReplayed", "version2", "version2", "version2_split",
     [](KorvanteBase& core, const std::string& folder) {
         EXPECT_EQ(RecordingFixtures::Make(folder, {"version2_split"}), "");
         return std::shared_ptr<void>(core.CreateHdfReader(0, "version2_split", 0));
     },
     false, UpdaterBase::kSuccess, kTargetTaken},
    {"TargetExists", "version2", "version2", "taken",
     [](KorvanteBase&, const std::string& folder) {
         std::ofstream(folder + "/taken.h5") << "a file that is there";
         return std::shared_ptr<void>();
     },
     false, UpdaterBase::kSuccess, kTargetTaken},
    {"DamagedChannels", "chn_rows_differ", "chn_rows_differ", "new", Nothing, false,
     UpdaterBase::kSuccess, "Chn1 is not stored in chunks."},
    {"NotARecording", "not_hdf5", "not_hdf5", "new", Nothing, false, UpdaterBase::kSuccess,
     "it is not an HDF5 file."},
    // Without a version, a recording is read as format 1; one of a later layout then cannot be
    // converted, and says why.
    {"Unversioned", "version2", "plain", "new", WithVersion("plain", "drop"), false,
     UpdaterBase::kSuccess, kUnversioned},
    {"VersionOfVariableLength", "version2", "vlen", "new", WithVersion("vlen", "text"), false,
     UpdaterBase::kSuccess, ""},
    // Channels whose header says a sample takes 255 bytes: not read as the replays do not.
    {"ChannelHeaderThatLies", "version2", "lying", "new",
     [](KorvanteBase&, const std::string& folder) {
         EXPECT_EQ(DamagedHeaders::One(folder + "/version2.h5", "Chn1", folder, "lying",
                                       DamagedHeaders::kDatatype, 4, 0xFF),
                   "");
         return std::shared_ptr<void>();
     },
     false, UpdaterBase::kSuccess, ""},
    // A chunk index that leads back to itself: the library would follow it without end.
    {"ChannelIndexThatLoops", "version2", "looped", "new",
     [](KorvanteBase&, const std::string& folder) {
         EXPECT_EQ(DamagedTrees::Fault(folder + "/version2.h5", folder, "looped", "loop", "Chn1"),
                   "");
         return std::shared_ptr<void>();
     },
     false, UpdaterBase::kSuccess, ""},
    // Samples outside the recording are not copied into the new one.
    {"ChannelsOutsideTheRecording", "chn_external", "chn_external", "new", Nothing, false,
     UpdaterBase::kSuccess, ""},
    // A stream whose images cannot be described: its frames would be lost.
    {"UnreadableCameraStream", "camera_geometry", "camera_geometry", "new", Nothing, false,
     UpdaterBase::kSuccess, "its camera stream \"Huge\" cannot be read."},
    {"ShortCopyOfDamagedChunk", "version2_corrupt", "version2_corrupt", "new", Nothing, true,
     HdfUpdater::kReadFailed, "its raw data couldn't be read from frame 6 on."},
    // A stored result every reader refuses is not converted either.
    {"DamagedStoredResult", "split_rows_differ", "split_rows_differ", "new", Nothing, false,
     UpdaterBase::kSuccess, "Extension_RangeProfile1 is not stored in chunks."},
};

// The file browser offers a conversion only of a recording the conversion reads: one without a
// version it reads is read as format 1 and is converted when it is stored so; one of a later
// layout without a version is refused by every reader, and its summary says why as they do.
TEST_F(Conversion, ChecksTheSourceAsTheConversionReadsIt) {
    MakeFixture("version1");
    MakeFixture("version2");
    WithVersion("plain", "drop")(*m_core, m_folder);
    HdfManager& manager = m_core->GetObserver().GetHdfManager();
    EXPECT_EQ(ServerReasonText::Fill(HdfUpdater::CheckSource(manager, File("version1"))), "");
    EXPECT_EQ(ServerReasonText::Fill(HdfUpdater::CheckSource(manager, File("version2"))), "");
    EXPECT_EQ(ServerReasonText::Fill(HdfUpdater::CheckSource(manager, File("plain"))),
              kUnversioned);
    const std::pair<const char*, bool> offered[] = {{"version1", true}, {"plain", false}};
    for (const auto& [name, convertible] : offered) {
        const RecordingSummary summary = m_core->DescribeRecording(File(name));
        EXPECT_EQ(summary.readable, convertible) << name;
        EXPECT_EQ(summary.currentVersion, !convertible) << name;
        EXPECT_EQ(summary.convertible, convertible) << name;
        EXPECT_EQ(summary.refusal,
                  convertible ? "" : "File " + File(name) + " couldn't be opened: " + kUnversioned)
            << name;
        EXPECT_FALSE(manager.IsRecordingOpen(File(name))) << name;
    }
    // A check says nothing in the Server Log.
    EXPECT_EQ(m_notifier.Count("AddLogError"), 0u);
}

class ConversionFailure : public Conversion, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConversionFailure, IsReportedAndLeavesTheFilesAsTheyWere) {
    const FailureCase& c = GetParam();
    MakeFixture(c.fixture);
    std::shared_ptr<void> held = c.hold(*m_core, m_folder);
    const std::string source = ReadBytes(File(c.oldName));
    const bool targetExisted = std::filesystem::exists(File(c.newName));
    const std::string target = ReadBytes(File(c.newName));

    Reason why;
    auto job = m_core->UpdateHdfFile(c.oldName, c.newName, &why);
    EXPECT_EQ(job != nullptr, c.jobHandedOut);
    if (job) {
        EXPECT_TRUE(why.Empty()) << ServerReasonText::Fill(why);
        const auto end = RunJob(job);
        EXPECT_EQ(end.Arg(1), "false");
        EXPECT_EQ(end.Number(4), static_cast<uint64_t>(c.state));
        EXPECT_EQ(job->GetState(), c.state);
    }
    job.reset();
    // Why, once, in the Server Log; a reason the readers word is not pinned here.
    std::vector<std::string> said;
    for (const auto& call : m_notifier.CallsOf("AddLogError")) {
        said.push_back(call.Arg(0));
    }
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    const std::string logged = c.why.empty() ? ServerReasonText::Fill(why) : c.why;
    EXPECT_FALSE(logged.empty());
    EXPECT_EQ(said[0], File(c.oldName) + ": The recording couldn't be converted: " + logged);
    if (!c.jobHandedOut) {
        EXPECT_EQ(ServerReasonText::Fill(why), logged);
    }
    EXPECT_EQ(ReadBytes(File(c.oldName)), source);
    EXPECT_EQ(std::filesystem::exists(File(c.newName)), targetExisted);
    EXPECT_EQ(ReadBytes(File(c.newName)), target);
    // Nothing of the attempt stays open.
    held.reset();
    EXPECT_FALSE(m_core->GetObserver().GetHdfManager().IsRecordingOpen(File(c.newName)));
    EXPECT_FALSE(m_core->GetObserver().GetHdfManager().IsRecordingOpen(File(c.oldName)));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
