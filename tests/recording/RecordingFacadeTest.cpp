// The recording operations the main window reaches through the core facade.
#include "core/KorvanteBase.h"
#include "public/HdfReader.h"
#include "public/ServerReasonText.h"
#include "recording/HdfPropertyReader.h"
#include "recording/HdfPropertyWriter.h"
#include "recording/HdfReader.h"
#include "recording/HdfWriter.h"
#include "recording/edit/HdfJournal.h"
#include "recording/guard/HdfRecordingDriver.h"
#include "support/RecordingNotifier.h"
#include "support/ScriptedDisk.h"
#include "support/TestPaths.h"
#include "support/VettingLimits.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

class RecordingFacade : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldFolder = std::filesystem::current_path();
        m_folder = TestPaths::MakeTempDir("korvante-facade");
        std::filesystem::current_path(m_folder);
        m_core = std::make_shared<KorvanteBase>(&m_notifier, m_vetting);
        HdfWriter writer(m_core->GetObserver().GetHdfManager());
        ASSERT_TRUE(writer.Create("rec.h5", 2, 8, 4, {{"fStrt", ConfigData::Double(76e9)}}, false,
                                  {}, true, true));
        HdfWriter bare(m_core->GetObserver().GetHdfManager());
        ASSERT_TRUE(bare.Create("bare.h5", 2, 8, 4, {}, false, {}, true, false));
    }
    void TearDown() override {
        m_core.reset();
        std::filesystem::current_path(m_oldFolder);
        std::filesystem::remove_all(m_folder);
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::filesystem::path m_oldFolder;
    std::string m_folder;
    RecordingNotifier m_notifier;
    std::shared_ptr<KorvanteBase> m_core;
    // What vets the core's recordings: a fixture's own (set before SetUp), else the program's.
    HdfVetting::Vetter* m_vetting = nullptr;
};

TEST_F(RecordingFacade, DescribesRecordingsAndReleasesThem) {
    EXPECT_EQ(m_core->GetFileProperties("missing.h5"), nullptr);
    auto properties = m_core->GetFileProperties("rec.h5");
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->GetN(), 8u);
    // A recording open for reading is never replaced by a new one.
    HdfWriter writer(m_core->GetObserver().GetHdfManager());
    EXPECT_FALSE(writer.Create("rec.h5", 1, 8, 1, {}, false, {}, true, true));
    properties.reset();

    std::string version;
    bool current = false;
    EXPECT_FALSE(m_core->GetFileVersion("missing.h5", version, current));
    EXPECT_TRUE(m_core->GetFileVersion("rec.h5", version, current));
    EXPECT_EQ(version, "3.0.0");
    EXPECT_TRUE(current);
    std::vector<VisualizationData::DataType> kinds;
    EXPECT_FALSE(m_core->GetAvailableFileData("missing.h5", kinds));
    EXPECT_TRUE(m_core->GetAvailableFileData("rec.h5", kinds));
    EXPECT_EQ(kinds, std::vector<VisualizationData::DataType>{VisualizationData::kRawData});
    // The file browser's summary (asked from a worker thread of the window), and what a client
    // is told of a recording that does not open.
    const RecordingSummary summary = m_core->DescribeRecording("rec.h5");
    EXPECT_TRUE(summary.readable);
    EXPECT_TRUE(summary.currentVersion);
    EXPECT_EQ(summary.kinds, kinds);
    const RecordingSummary missing = m_core->DescribeRecording("missing.h5");
    EXPECT_FALSE(missing.readable);
    EXPECT_EQ(missing.refusal, "File missing.h5 couldn't be opened.");
    {
        // A plot window shows every attribute among the recording's properties.
        auto viewer = m_core->CreateHdfReader(0, "rec", 0);
        ASSERT_TRUE(viewer->IsValid());
        EXPECT_EQ(viewer->GetProperties()->attributes.count("fStrt"), 1u);
    }
    // Every call above closed its file again.
    EXPECT_FALSE(m_core->GetObserver().GetHdfManager().IsRecordingOpen("rec.h5"));
}

// The window's verdict on a recording is every reader's: a recording they refuse is described
// as refused, with their reason; one this process edits is judged once the edit is done (held,
// not refused).
TEST_F(RecordingFacade, TheWindowsVerdictIsTheReaders) {
    HdfManager& manager = m_core->GetObserver().GetHdfManager();
    const HdfReader::Verdict bare = HdfReader::Judge(manager, "bare.h5");
    EXPECT_TRUE(bare.refused);
    EXPECT_EQ(bare.error,
              "File bare.h5 couldn't be opened: it holds no Korvante_Version, and its channels "
              "are rows; a recording holds the version text \"3.0.0\".");
    const RecordingSummary summary = m_core->DescribeRecording("bare.h5");
    EXPECT_FALSE(summary.readable);
    EXPECT_EQ(summary.refusal, bare.error);
    EXPECT_EQ(ServerReasonText::CouldNotOpen("bare.h5", summary.reason), bare.error);
    {
        HdfPropertyWriter writer("rec.h5", manager);
        ASSERT_TRUE(writer.GetError().Empty());
        const HdfReader::Verdict edited = HdfReader::Judge(manager, "rec.h5");
        EXPECT_TRUE(edited.held);
        EXPECT_FALSE(edited.refused);
    }
    const HdfReader::Verdict done = HdfReader::Judge(manager, "rec.h5");
    EXPECT_FALSE(done.held);
    EXPECT_FALSE(done.refused) << done.error;
}

TEST_F(RecordingFacade, EditsAttributes) {
    std::shared_ptr<KorvantePublic::HdfPropertyWriter> writer;
    EXPECT_FALSE(m_core->GetFilePropertyWriter("missing.h5", writer));
    EXPECT_EQ(writer, nullptr);
    ASSERT_TRUE(m_core->GetFilePropertyWriter("rec.h5", writer));
    EXPECT_TRUE(writer->WriteAttribute("Operator", ConfigData::Text("night shift")));
    EXPECT_TRUE(
        writer->ReplaceAttribute("fStrt", ConfigData::Double(76e9), ConfigData::Double(77e9)));
    Reason error;
    EXPECT_EQ(writer->Commit(error), KorvantePublic::EditOutcome::kSaved)
        << ServerReasonText::Fill(error);
    writer.reset();
    m_core->SetFileParam("rec.h5", {{"Korvante_Version", ConfigData::Text("2.1.0")}});
    m_core->SetFileParam("missing.h5", {{"a", ConfigData::Int(1)}});
    EXPECT_FALSE(std::filesystem::exists("missing.h5"));

    auto properties = m_core->GetFileProperties("rec.h5");
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->attributes["Operator"].data, "night shift");
    EXPECT_EQ(properties->attributes["fStrt"].doubleValue, 77e9);
    properties.reset();
    std::string version;
    bool current = true;
    EXPECT_TRUE(m_core->GetFileVersion("rec.h5", version, current));
    EXPECT_EQ(version, "2.1.0");
    EXPECT_FALSE(current);
}

// A save cut short (its journal's cut and its roll-back failed: the recording written through,
// its journal hot) is settled through the facade before the window renames or deletes the
// recording: rolled back, and no journal stays behind.
TEST_F(RecordingFacade, AnEditCutShortIsSettledBeforeARenameOrDelete) {
    const std::string before = ReadFile("rec.h5");
    bool cut = false;
    ScriptedDisk disk([&](const DiskStep& step) {
        cut =
            cut || (step.kind == DiskStep::Kind::kResize && step.file == DiskStep::File::kJournal);
        return cut ? EIO : 0;
    });
    {
        HdfPropertyWriter writer("rec.h5", m_core->GetObserver().GetHdfManager(), disk);
        EXPECT_TRUE(writer.WriteAttribute("Operator", ConfigData::Text("night shift")));
        Reason error;
        EXPECT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kRefused);
    }
    ASSERT_TRUE(std::filesystem::exists("rec.h5-journal"));
    ASSERT_NE(ReadFile("rec.h5"), before);

    Reason why;
    EXPECT_TRUE(m_core->SettleRecording("rec.h5", &why)) << ServerReasonText::Fill(why);
    EXPECT_EQ(ReadFile("rec.h5"), before);
    EXPECT_FALSE(std::filesystem::exists("rec.h5-journal"));
    EXPECT_TRUE(m_core->SettleRecording("missing.h5", &why));
}

// One attribute of each value type: written, written again (refused), replaced in place,
// replaced by a value of another length, then read back through the facade.
struct EditCase {
    const char* label;
    ConfigData first;
    ConfigData sameLength;
    ConfigData otherLength;  // type 0: the type has no length
    bool replaceable;
    ConfigData readBack;
};

const EditCase kEdits[] = {
    {"Int", ConfigData::Int(7), ConfigData::Int(-3), {}, true, ConfigData::Int(-3)},
    {"Text", ConfigData::Text("abc"), ConfigData::Text("xyz"), ConfigData::Text("a longer text"),
     true, ConfigData::Text("a longer text")},
    {"Double", ConfigData::Double(1.5), ConfigData::Double(2.5), {}, true, ConfigData::Double(2.5)},
    {"IntArray", ConfigData::IntArray({1, 2}), ConfigData::IntArray({3, 4}),
     ConfigData::IntArray({5, 6, 7}), true, ConfigData::IntArray({5, 6, 7})},
    {"DoubleArray", ConfigData::DoubleArray({0.5, 1.5}), ConfigData::DoubleArray({2.5, 3.5}),
     ConfigData::DoubleArray({1.0, 2.0, 3.0}), true, ConfigData::DoubleArray({1.0, 2.0, 3.0})},
    // Replaced as itself, and read back so.
    {"UInt64",
     ConfigData::UInt64(1ull << 40),
     ConfigData::UInt64(18446744073709551615ull),
     {},
     true,
     ConfigData::UInt64(18446744073709551615ull)},
};

class AttributeEdit : public RecordingFacade, public ::testing::WithParamInterface<EditCase> {};

TEST_P(AttributeEdit, RoundTripsThroughTheFacade) {
    const EditCase& c = GetParam();
    // One edit per OK: what it holds is saved together, a part refused refuses it whole.
    auto edit = [&](const std::function<bool(KorvantePublic::HdfPropertyWriter&)>& parts) {
        std::shared_ptr<KorvantePublic::HdfPropertyWriter> writer;
        EXPECT_TRUE(m_core->GetFilePropertyWriter("rec.h5", writer));
        const bool done = parts(*writer);
        Reason error;
        EXPECT_EQ(writer->Commit(error) == KorvantePublic::EditOutcome::kSaved, done)
            << ServerReasonText::Fill(error);
        return done;
    };
    EXPECT_TRUE(edit([&](auto& writer) { return writer.WriteAttribute("Edited", c.first); }));
    EXPECT_FALSE(edit([&](auto& writer) { return writer.WriteAttribute("Edited", c.sameLength); }));
    EXPECT_EQ(edit([&](auto& writer) {
                  return writer.ReplaceAttribute("Edited", c.first, c.sameLength) &&
                         (c.otherLength.type == 0 ||
                          writer.ReplaceAttribute("Edited", c.sameLength, c.otherLength));
              }),
              c.replaceable);
    // A value of another type is not a replacement.
    const ConfigData other =
        c.first.type == ConfigData::kTypeText ? ConfigData::Int(1) : ConfigData::Text("x");
    EXPECT_FALSE(
        edit([&](auto& writer) { return writer.ReplaceAttribute("Edited", c.first, other); }));

    auto properties = m_core->GetFileProperties("rec.h5");
    ASSERT_NE(properties, nullptr);
    const ConfigData& read = properties->attributes["Edited"];
    EXPECT_EQ(read.type, c.readBack.type);
    EXPECT_EQ(read.data, c.readBack.data);
    EXPECT_EQ(read.intValue, c.readBack.intValue);
    EXPECT_EQ(read.u64Value, c.readBack.u64Value);  // the 8 bytes, bit for bit
    properties.reset();

    // A whole map replaces the attribute whatever its type.
    m_core->SetFileParam("rec.h5", {{"Edited", ConfigData::Text("done")}});
    properties = m_core->GetFileProperties("rec.h5");
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->attributes["Edited"].data, "done");
    properties.reset();
    // h5py takes the edited file.
    const char* script =
        R"(import h5py, sys; print(bytes(h5py.File(sys.argv[1], "r").attrs["Edited"]).decode()))";
    int status = -1;
    const std::string output =
        TestPaths::RunCapture(TestPaths::Python() + " -c '" + script + "' rec.h5 2>&1", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "done\n");
}

INSTANTIATE_TEST_SUITE_P(Types, AttributeEdit, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                             return std::string(info.param.label);
                         });

// The refusal names who holds the recording: a plot window's reader, a writer. A level's Save
// says it to its caller too; one without a change opens nothing, so it is saved even then.
TEST_F(RecordingFacade, RefusesEditsOfAnOpenRecordingWithAnError) {
    const std::string shown = "Recording is open and cannot be changed: a plot window shows it.";
    const std::string error = "rec.h5: " + shown;
    std::shared_ptr<KorvantePublic::HdfPropertyWriter> writer;
    {
        // Shown in a plot window.
        auto reader = m_core->CreateHdfReader(0, "rec", 0);
        ASSERT_TRUE(reader->IsValid());
        EXPECT_FALSE(m_core->GetFilePropertyWriter("rec.h5", writer));
        EXPECT_EQ(writer, nullptr);
        Reason why;
        EXPECT_EQ(m_core->SetFileParam("rec.h5", {{"Operator", ConfigData::Text("lost")}}, &why),
                  KorvantePublic::EditOutcome::kRefused);
        EXPECT_EQ(ServerReasonText::Fill(why), shown);
        EXPECT_EQ(m_core->SetFileParam("rec.h5", {}, &why), KorvantePublic::EditOutcome::kSaved);
        EXPECT_EQ(ServerReasonText::Fill(why), "");
    }
    {
        // Being written.
        HdfWriter live(m_core->GetObserver().GetHdfManager());
        ASSERT_TRUE(live.Create("live.h5", 1, 8, 1, {}, false, {}, true, true));
        EXPECT_FALSE(m_core->GetFilePropertyWriter("live.h5", writer));
    }
    EXPECT_EQ(m_notifier.Texts("AddLogError"),
              (std::vector<std::string>{
                  error, error,
                  "live.h5: Recording is open and cannot be changed: it is being written."}));
    // Once closed, the same edit goes through; the refused one left nothing behind.
    auto properties = m_core->GetFileProperties("rec.h5");
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->attributes.count("Operator"), 0u);
    properties.reset();
    EXPECT_TRUE(m_core->GetFilePropertyWriter("rec.h5", writer));
}

// A core whose edits may keep 4 KiB of what they write.
class SmallEdits : public RecordingFacade {
protected:
    SmallEdits() { m_vetting = &m_vetter; }

    struct Limits : VettingLimits {
        Limits() { editBytes = 4096; }
    };
    Limits m_limits;
    HdfVetting::Vetter m_vetter{m_limits};
};

// Parameters whose write fails (here: more than an edit may keep) are said lost, and why, and
// the file keeps what it held.
TEST_F(SmallEdits, SaysWhenParametersCouldNotBeWritten) {
    const std::string before = ReadFile("rec.h5");
    m_core->SetFileParam("rec.h5", {{"Operator", ConfigData::Text(std::string(20000, 'o'))}});
    EXPECT_EQ(
        m_notifier.Texts("AddLogError"),
        (std::vector<std::string>{"rec.h5: The edit would write more than one edit may: 4 KiB."}));
    EXPECT_TRUE(ReadFile("rec.h5") == before);
}

// A replace the recording's header cannot take (9,000 doubles where CalRe held 4, where 8,184
// fit) through the attribute dialog's writer and through a level's Save: refused whole and said
// why, in the reply and the Server Log, CalRe as it was; a retry with valid values is saved.
TEST_F(RecordingFacade, ARefusedReplaceLeavesTheAttributeAsItWas) {
    const ConfigData calRe = ConfigData::DoubleArray({0.5, -0.25, 0.125, 4.0});
    {
        HdfWriter writer(m_core->GetObserver().GetHdfManager());
        ASSERT_TRUE(writer.Create("cal.h5", 1, 8, 1, {{"CalRe", calRe}}, false, {}, true, true));
    }
    const ConfigData huge = ConfigData::DoubleArray(std::vector<double>(9000, 0.25));
    const std::string tooLarge =
        "The recording would hold an attribute value larger than its header can take: 65472 "
        "bytes.";
    const std::string before = ReadFile("cal.h5");
    {
        std::shared_ptr<KorvantePublic::HdfPropertyWriter> writer;
        ASSERT_TRUE(m_core->GetFilePropertyWriter("cal.h5", writer));
        EXPECT_TRUE(writer->WriteAttribute("Operator", ConfigData::Text("night shift")));
        EXPECT_FALSE(writer->ReplaceAttribute("CalRe", calRe, huge));
        Reason error;
        EXPECT_EQ(writer->Commit(error), KorvantePublic::EditOutcome::kRefused);
        EXPECT_EQ(ServerReasonText::Fill(error), tooLarge);
    }
    m_core->SetFileParam("cal.h5", {{"CalRe", huge}, {"fs", ConfigData::Double(2e6)}});
    EXPECT_EQ(m_notifier.Texts("AddLogError"),
              (std::vector<std::string>{"cal.h5: " + tooLarge, "cal.h5: " + tooLarge}));
    EXPECT_TRUE(ReadFile("cal.h5") == before);

    const ConfigData valid = ConfigData::DoubleArray({1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
    std::shared_ptr<KorvantePublic::HdfPropertyWriter> writer;
    ASSERT_TRUE(m_core->GetFilePropertyWriter("cal.h5", writer));
    EXPECT_TRUE(writer->ReplaceAttribute("CalRe", calRe, valid));
    Reason error;
    EXPECT_EQ(writer->Commit(error), KorvantePublic::EditOutcome::kSaved)
        << ServerReasonText::Fill(error);
    writer.reset();
    auto properties = m_core->GetFileProperties("cal.h5");
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->attributes["CalRe"].GetDoubles(), valid.GetDoubles());
}

// Edits that would make a recording the server refuses are refused whole and say so, the file
// as before: twenty edits of one 60,000-byte text each and one edit of 150 of them (the bound on
// the attribute values of one object), and fifteen of them in a recording whose datasets hold
// most of what a file may (that bound, found by the server's walk of the saved file).
TEST_F(RecordingFacade, EditsStayWithinTheServersBounds) {
    const std::string text(60000, 't');
    std::vector<std::string> refusals;
    size_t saved = 0;
    for (int i = 0; i < 20; ++i) {
        const std::string before = ReadFile("bare.h5");
        std::shared_ptr<KorvantePublic::HdfPropertyWriter> writer;
        ASSERT_TRUE(m_core->GetFilePropertyWriter("bare.h5", writer));
        const bool written =
            writer->WriteAttribute("Text" + std::to_string(i), ConfigData::Text(text));
        Reason error;
        if (writer->Commit(error) == KorvantePublic::EditOutcome::kSaved) {
            EXPECT_TRUE(written);
            EXPECT_TRUE(refusals.empty()) << "edit " << i << " saved after a refused one";
            ++saved;
        } else {
            refusals.push_back(ServerReasonText::Fill(error));
            EXPECT_TRUE(ReadFile("bare.h5") == before) << "edit " << i;
        }
    }
    // 17 such texts fit in 1 MiB beside the recording's own few attributes, 18 do not.
    EXPECT_EQ(saved, 17u);
    EXPECT_EQ(refusals, std::vector<std::string>(
                            3,
                            "The recording would hold more attribute values than a recording "
                            "may: 1 MiB."));
    // Every reader refuses that recording (channels as rows, no version): the window shows no
    // properties of it and opens no dialog on it. Its attributes as the structure reads them.
    EXPECT_EQ(m_core->GetFileProperties("bare.h5"), nullptr);
    auto properties =
        std::make_shared<HdfPropertyReader>(true, "bare.h5", m_core->GetObserver().GetHdfManager());
    ASSERT_TRUE(properties->IsOpened());
    EXPECT_EQ(properties->attributes.count("Text16"), 1u);
    EXPECT_EQ(properties->attributes.count("Text17"), 0u);
    properties.reset();

    const std::string before = ReadFile("rec.h5");
    std::shared_ptr<KorvantePublic::HdfPropertyWriter> writer;
    ASSERT_TRUE(m_core->GetFilePropertyWriter("rec.h5", writer));
    for (int i = 0; i < 150; ++i) {
        writer->WriteAttribute("Text" + std::to_string(i), ConfigData::Text(text));
    }
    Reason error;
    EXPECT_EQ(writer->Commit(error), KorvantePublic::EditOutcome::kRefused);
    EXPECT_EQ(ServerReasonText::Fill(error), refusals.front());
    EXPECT_TRUE(ReadFile("rec.h5") == before);
    writer.reset();

    int status = -1;
    const std::string output = TestPaths::RunScript("tests/recording/edit/edited_recordings.py",
                                                    "heavy heavy.h5", &status);
    ASSERT_EQ(status, 0) << output;
    const std::string heavy = ReadFile("heavy.h5");
    ASSERT_TRUE(m_core->GetFilePropertyWriter("heavy.h5", writer));
    for (int i = 0; i < 15; ++i) {
        EXPECT_TRUE(writer->WriteAttribute("Text" + std::to_string(i), ConfigData::Text(text)));
    }
    EXPECT_EQ(writer->Commit(error), KorvantePublic::EditOutcome::kRefused);
    EXPECT_EQ(ServerReasonText::Fill(error),
              "The recording would hold more attribute values than a recording may: 4 MiB.");
    EXPECT_TRUE(ReadFile("heavy.h5") == heavy);
}

// Each level's read hands back the very file it opened, as an open of it identifies it (its
// birth time where the file system keeps one, which a stat of the path does not give), and its
// channels.
TEST_F(RecordingFacade, GivesTheComputationParametersOfARecording) {
    ParameterMap params;
    EXPECT_FALSE(m_core->GetFileParamsRP("bare.h5", params));  // no N in that recording
    EXPECT_FALSE(m_core->GetFileParamsRP("missing.h5", params));
    EXPECT_TRUE(m_core->GetFileParamsRP("rec.h5", params));
    ASSERT_EQ(params.count("fStrt"), 1u);
    EXPECT_EQ(params["fStrt"].doubleValue, 76e9);
    FileIdentity opened;
    {
        const int descriptor = ::open("rec.h5", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        EXPECT_TRUE(FileIdentity::Of(descriptor, opened));
        ::close(descriptor);
    }
    for (auto get : {&KorvanteBase::GetFileParamsRP, &KorvanteBase::GetFileParamsRD,
                     &KorvanteBase::GetFileParamsDL, &KorvanteBase::GetFileParamsTT}) {
        ParameterMap level;
        KorvantePublic::LevelRead read;
        EXPECT_FALSE(((*m_core).*get)("missing.h5", level, nullptr, nullptr));
        // Every reader refuses it.
        EXPECT_FALSE(((*m_core).*get)("bare.h5", level, nullptr, nullptr));
        EXPECT_TRUE(((*m_core).*get)("rec.h5", level, nullptr, &read));
        EXPECT_FALSE(level.empty());
        EXPECT_EQ(read.file, opened);
        EXPECT_EQ(read.file.born, opened.born);
        EXPECT_EQ(read.file.birth, opened.birth);
        EXPECT_EQ(read.channels, 2);
    }
}

}  // namespace
