// The recording operations the main window reaches through the core facade.
#include "core/KorvanteBase.h"
#include "recording/HdfPropertyReader.h"
#include "recording/HdfWriter.h"
#include "support/RecordingNotifier.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class RecordingFacade : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldFolder = std::filesystem::current_path();
        m_folder = TestPaths::MakeTempDir("korvante-facade");
        std::filesystem::current_path(m_folder);
        m_core = CreateBase(&m_notifier);
        HdfWriter writer(&m_core->GetObserver());
        ASSERT_TRUE(writer.Create("rec.h5", 2, 8, 4, {{"fStrt", ConfigData::Double(76e9)}}, false,
                                  {}, true, true));
        HdfWriter bare(&m_core->GetObserver());
        ASSERT_TRUE(bare.Create("bare.h5", 2, 8, 4, {}, false, {}, true, false));
    }
    void TearDown() override {
        m_core.reset();
        std::filesystem::current_path(m_oldFolder);
        std::filesystem::remove_all(m_folder);
    }

    std::filesystem::path m_oldFolder;
    std::string m_folder;
    RecordingNotifier m_notifier;
    std::shared_ptr<KorvanteBase> m_core;
};

TEST_F(RecordingFacade, DescribesRecordingsAndReleasesThem) {
    EXPECT_EQ(m_core->GetFileProperties("missing.h5"), nullptr);
    auto properties = m_core->GetFileProperties("rec.h5");
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->GetN(), 8u);
    // A recording open for reading is never replaced by a new one.
    HdfWriter writer(&m_core->GetObserver());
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
    // Every call above closed its file again.
    EXPECT_FALSE(m_core->GetObserver().GetHdfManager().IsRecordingOpen("rec.h5"));
}

TEST_F(RecordingFacade, EditsAttributes) {
    std::shared_ptr<KorvantePublic::HdfPropertyWriter> writer;
    EXPECT_FALSE(m_core->GetFilePropertyWriter("missing.h5", writer));
    EXPECT_EQ(writer, nullptr);
    ASSERT_TRUE(m_core->GetFilePropertyWriter("rec.h5", writer));
    EXPECT_TRUE(writer->WriteAttribute("Operator", ConfigData::Text("night shift")));
    EXPECT_TRUE(
        writer->ReplaceAttribute("fStrt", ConfigData::Double(76e9), ConfigData::Double(77e9)));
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

TEST_F(RecordingFacade, GivesTheComputationParametersOfARecording) {
    ParameterMap params;
    EXPECT_FALSE(m_core->GetFileParamsRP("bare.h5", params));  // no N in that recording
    EXPECT_FALSE(m_core->GetFileParamsRP("missing.h5", params));
    EXPECT_TRUE(m_core->GetFileParamsRP("rec.h5", params));
    ASSERT_EQ(params.count("fStrt"), 1u);
    EXPECT_EQ(params["fStrt"].doubleValue, 76e9);
    for (auto get : {&KorvanteBase::GetFileParamsRD, &KorvanteBase::GetFileParamsDL,
                     &KorvanteBase::GetFileParamsTT}) {
        ParameterMap level;
        EXPECT_FALSE(((*m_core).*get)("missing.h5", level));
        EXPECT_TRUE(((*m_core).*get)("rec.h5", level));
        EXPECT_FALSE(level.empty());
    }
}

}  // namespace
