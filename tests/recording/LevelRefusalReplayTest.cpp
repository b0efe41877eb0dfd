// A replay at a level (0x6149) that the recording's parameters refuse answers why, in the words a
// live port of the level gives for the same values, after the level's own failure text; a
// parameter stored in a form the levels do not take is named as missing.
#include "core/CommandCodes.h"
#include "recording/DetectionListReader.h"
#include "recording/RangeDopplerReader.h"
#include "recording/RangeProfileReader.h"
#include "recording/TargetTrackerReader.h"
#include "support/LevelRecording.h"
#include "support/RecordingFolder.h"
#include "support/ReplayFuzz.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LevelRefusalCase {
    const char* name;
    uint32_t level;
    int mult;              // of the recording's frames
    ParameterMap changed;  // in the parameters the recording stores
    const char* h5py;      // then done to the file with h5py (f: the file), or null
    std::string reply;
};

void PrintTo(const LevelRefusalCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kReplayFailed = "File-Replay failed. ";

const LevelRefusalCase kLevelRefusals[] = {
    // h5py stores a Python int as one 64-bit integer: no Np the level takes.
    {"NpOfPythonInt",
     4,
     8,
     {},
     "f.attrs['Np'] = 16",
     kReplayFailed + RangeDopplerReader::kInitFailed +
         " Not enough parameters for Range Doppler computation. Missing parameter(s) is/are: "
         "Np."},
    {"RangeProfilesOfAnotherMult",
     2,
     16,
     {{"RP_Mult", ConfigData::Int(8)}},
     nullptr,
     kReplayFailed + RangeProfileReader::kInitFailed + " cMult != RP_Mult."},
    {"NpNoMultipleOfMult",
     3,
     8,
     {{"Np", ConfigData::Int(12)}},
     nullptr,
     kReplayFailed + RangeDopplerReader::kInitFailed + " Np is not a multiple of RP_Mult."},
    {"NoDetections",
     4,
     8,
     {{"DL_NumDetections", ConfigData::Int(0)}},
     nullptr,
     kReplayFailed + DetectionListReader::kInitFailed +
         " Invalid parameter for Detection List computation: DL_NumDetections must be at least 1 "
         "(is 0)."},
    // Every profile is scaled by 1 / FuSca: its reason, at every level.
    {"RangeProfileOfNoScale",
     2,
     8,
     {{"FuSca", ConfigData::Double(0.0)}},
     nullptr,
     kReplayFailed + RangeProfileReader::kInitFailed +
         " Invalid parameter for Range Profile computation: FuSca must not be 0."},
    {"TrackerOfNoScale",
     5,
     8,
     {{"FuSca", ConfigData::Double(0.0)}},
     nullptr,
     kReplayFailed + RangeProfileReader::kInitFailed +
         " Invalid parameter for Range Profile computation: FuSca must not be 0."},
    {"TrackerOfANegativeBound",
     5,
     8,
     {{"TT_MaxHist", ConfigData::Int(-3)}},
     nullptr,
     kReplayFailed + TargetTrackerReader::kInitFailed +
         " Invalid parameter for Target Tracker computation: TT_MaxHist must be at least 0 (is "
         "-3)."},
    {"TrackerOfNoInputBlocks",
     5,
     8,
     {{"TT_BufSiz", ConfigData::Int(0)}},
     nullptr,
     kReplayFailed + TargetTrackerReader::kInitFailed +
         " Invalid parameter for Target Tracker computation: TT_BufSiz must be at least 1 (is "
         "0)."},
};

class LevelRefusalReplay : public RecordingFolder,
                           public ::testing::WithParamInterface<LevelRefusalCase> {};

TEST_P(LevelRefusalReplay, SaysWhatTheLivePortSays) {
    const LevelRefusalCase& c = GetParam();
    LevelRecording::Setup setup;
    setup.nrChn = 2;
    setup.mult = c.mult;
    setup.frames = 4;
    ASSERT_TRUE(LevelRecording::Write(m_observer.get(), "refused1.h5", setup, false, c.changed));
    if (c.h5py != nullptr) {
        int status = -1;
        const std::string output = TestPaths::RunCapture(
            TestPaths::Python() + " -c \"import h5py; f = h5py.File('refused1.h5', 'r+'); " +
                c.h5py + "; f.close()\" 2>&1",
            &status);
        ASSERT_EQ(status, 0) << output;
    }
    ReplayFuzz::Server server;
    ASSERT_TRUE(server.Start(m_folder, true));
    const std::string name = "refused1";  // whole words: the level follows at once
    const TestHost::Bytes payload =
        WireBytes::Concat(ReplayFuzz::ReplayPayload(name), WireBytes::Word(c.level));
    EXPECT_EQ(server.Client().Command(CurrentDeviceCommand::kReplayFile, payload, 60000),
              TestHost::ErrorReply(c.reply));
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Parameters, LevelRefusalReplay, ::testing::ValuesIn(kLevelRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
