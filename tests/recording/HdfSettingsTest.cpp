// "KorvanteHdf.conf": read by position, written byte for byte, replaced whole and durably.
#include "platform/DurableFile.h"
#include "recording/HdfManager.h"
#include "recording/HdfSettings.h"
#include "support/RecordingFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace {

// Two cameras in the current layout: three keyed lines, "---" opening the camera block, "--"
// between cameras, "---" closing it, then five log lines. RoundTripIsByteExact needs Write to give
// back exactly these bytes.
const char* const kTwoCameras =
    "Hdf-Path: /data/rec\n"
    "Hdf-AddTime: true\n"
    "Hdf-AddVideo: false\n"
    "---\n"
    "Hdf-DataSet: Front\n"
    "Hdf-VideoRate: 25\n"
    "Hdf-CameraType: FLIR\n"
    "Hdf-CameraSource: 3\n"
    "Hdf-Width: 640\n"
    "Hdf-Height: 480\n"
    "--\n"
    "Hdf-DataSet: Side cam\n"
    "Hdf-VideoRate: 10\n"
    "Hdf-CameraType: Usb\n"
    "Hdf-CameraSource: 0\n"
    "Hdf-Width: 1280\n"
    "Hdf-Height: 720\n"
    "---\n"
    "Hdf-AddDataPortVideo: true\n"
    "Hdf-LogDataPortToFile: false\n"
    "Hdf-Log-Filename: Log\n"
    "Hdf-Log-Level: 3\n"
    "Hdf-LogVideoToFile: true\n";

// A file with no cameras writes the camera block as the single line "----". This is also the text
// MissingFileGivesDefaultsAndTheFirstSetterWritesIt expects a new file to hold.
const char* const kDefaults =
    "Hdf-Path: \n"
    "Hdf-AddTime: false\n"
    "Hdf-AddVideo: false\n"
    "----\n"
    "Hdf-AddDataPortVideo: false\n"
    "Hdf-LogDataPortToFile: false\n"
    "Hdf-Log-Filename: \n"
    "Hdf-Log-Level: 0\n"
    "Hdf-LogVideoToFile: false\n";

// One parsed file and every value Read must give for it. The five flags follow the order their
// getters are checked in GivesTheValues, not the order of the file's lines.
struct ReadCase {
    const char* name;
    const char* file;
    const char* path;
    bool addTime, addVideo, addDataPortVideo, logDataPortToFile, logVideoToFile;
    const char* logFileName;
    uint32_t logLevel;
    // Cameras as "name/rate/type/source/width/height", joined by ";".
    const char* cameras;
};

// gtest prints a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

// Flattens the cameras into one comparable string. With no cameras it gives "", the value the
// cases without cameras expect.
std::string Describe(const std::vector<HdfCameraRecord>& cameras) {
    std::string text;
    for (const HdfCameraRecord& c : cameras) {
        // The ";" goes only before the second and later records, so one camera gives
        // "Front/25/2/3/640/480" with no separator. Camera types show as numbers: FLIR and GigE as
        // 2, Usb as 1.
        text += (text.empty() ? "" : ";") + c.name + "/" + std::to_string(c.videoRate) + "/" +
                std::to_string(c.cameraType) + "/" + std::to_string(c.cameraSource) + "/" +
                std::to_string(c.width) + "/" + std::to_string(c.height);
    }
    return text;
}

// Values are taken by line position, so keyless files such as "p\nfalse\n..." read like keyed
// ones. A line with a key yields the text after its first blank, and a line without one is taken
// whole.
const ReadCase kReadCases[] = {
    {"TwoCameras", kTwoCameras, "/data/rec", true, false, true, false, true, "Log", 3,
     "Front/25/2/3/640/480;Side cam/10/1/0/1280/720"},
    {"Defaults", kDefaults, "", false, false, false, false, false, "", 0, ""},
    {"EmptyFile", "", "", false, false, false, false, false, "", 0, ""},
    {"SameNameTwiceGetsACounter",
     "p\nfalse\nfalse\n---\nFront\n5\nUsb\n1\n2\n3\n--\nFront\n6\nUsb\n4\n5\n6\n---\n", "p", false,
     false, false, false, false, "", 0, "Front/5/1/1/2/3;Front0/6/1/4/5/6"},
    // The counter goes past names an earlier record holds; a name that is taken gets the
    // counter appended to itself ("A0" becomes "A00").
    {"TakenNamesAreSkippedByTheCounter",
     "p\nx\nx\n---\nA\n1\nUsb\n1\n1\n1\n--\nA\n1\nUsb\n2\n1\n1\n--\nA0\n1\nUsb\n3\n1\n1\n--\n"
     "A\n1\nUsb\n4\n1\n1\n--\n\n1\nUsb\n5\n1\n1\n--\n\n1\nUsb\n6\n1\n1\n--\nA1\n1\nUsb\n7\n1\n1\n"
     "--\nA\n1\nUsb\n8\n1\n1\n---\n",
     "p", false, false, false, false, false, "", 0,
     "A/1/1/1/1/1;A0/1/1/2/1/1;A00/1/1/3/1/1;A1/1/1/4/1/1;0/1/1/5/1/1;1/1/1/6/1/1;A10/1/1/7/1/1;"
     "A2/1/1/8/1/1"},
    {"EmptyNameBecomesZero", "p\nfalse\nfalse\n---\n\n5\nUsb\n1\n2\n3\n---\n", "p", false, false,
     false, false, false, "", 0, "0/5/1/1/2/3"},
    {"GigEAndFlirAreFlir", "p\nx\nx\n---\nA\n1\nGigE\n0\n1\n1\n--\nB\n1\nFLIR\n0\n1\n1\n---\n", "p",
     false, false, false, false, false, "", 0, "A/1/2/0/1/1;B/1/2/0/1/1"},
    {"RateBelowOneIsOne", "p\nx\nx\n---\nA\n0\nUsb\n0\n1\n1\n--\nB\n-4\nUsb\n0\n1\n1\n---\n", "p",
     false, false, false, false, false, "", 0, "A/1/1/0/1/1;B/1/1/0/1/1"},
    {"OlderOneCameraLayout",
     "Hdf-Path: p\nHdf-AddTime: true\nHdf-AddVideo: true\nHdf-VideoRate: 25\nHdf-CameraType: "
     "GigE\nHdf-CameraSource: 3\nHdf-Width: 640\nHdf-Height: 480\nHdf-AddDataPortVideo: "
     "true\nHdf-LogDataPortToFile: true\nHdf-Log-Filename: L\nHdf-Log-Level: 2\n"
     "Hdf-LogVideoToFile: true\n",
     "p", true, true, true, true, true, "L", 2, "/Camera/25/2/3/640/480"},
    {"OlderLayoutFlirTextIsUsb", "p\nx\nx\n7\nFLIR\n1\n2\n3\n", "p", false, false, false, false,
     false, "", 0, "/Camera/7/1/1/2/3"},
    // A number that cannot be read ends the reading: the camera being read is lost, later lines
    // count as missing.
    {"BadNumberEndsTheReading",
     "p\ntrue\ntrue\n---\nA\n5\nUsb\n1\n2\n3\n--\nB\nfast\nUsb\n1\n2\n3\n---\ntrue\ntrue\nL\n4\n"
     "true\n",
     "p", true, true, false, false, false, "", 0, "A/5/1/1/2/3"},
    {"BadLogLevelGivesZero", "p\nx\nx\n----\ntrue\ntrue\nL\nhigh\ntrue\n", "p", false, false, true,
     true, false, "L", 0, ""},
    {"NumbersLikeTheStandardConversion",
     "p\nx\nx\n---\nA\n  +12fps\nUsb\n7x\n-3\n99999\n---\nx\nx\nL\n 5x\n", "p", false, false, false,
     false, false, "L", 5, "A/12/1/7/-3/99999"},
    {"CrLfLineEnds",
     "Hdf-Path: p\r\nHdf-AddTime: true\r\nHdf-AddVideo: false\r\n---\r\nHdf-DataSet: A\r\n"
     "Hdf-VideoRate: 2\r\nHdf-CameraType: FLIR\r\nHdf-CameraSource: 1\r\nHdf-Width: 3\r\n"
     "Hdf-Height: 4\r\n---\r\nHdf-AddDataPortVideo: true\r\nHdf-LogDataPortToFile: true\r\n"
     "Hdf-Log-Filename: L\r\nHdf-Log-Level: 6\r\nHdf-LogVideoToFile: true\r\n",
     "p", true, false, true, true, true, "L", 6, "A/2/2/1/3/4"},
    {"OnlyExactTrueIsTrue", "p\nTrue\ntrue \n----\nyes\n1\n", "p", false, false, false, false,
     false, "", 0, ""},
    {"TruncatedCameraKeepsWhatWasRead", "p\nx\nx\n---\nA\n9\n", "p", false, false, false, false,
     false, "", 0, "A/9/1/0/1920/1080"},
    {"ValueIsTextAfterFirstBlank",
     "Hdf-Path: my rec folder\nx\nx\n----\nx\nx\nHdf-Log-Filename:  two\n", "my rec folder", false,
     false, false, false, false, " two", 0, ""},
};

class SettingsRead : public ::testing::TestWithParam<ReadCase> {};

// Checks every field of HdfSettings against one case, so a field Read leaves unset shows in every
// case.
TEST_P(SettingsRead, GivesTheValues) {
    const ReadCase& c = GetParam();
    std::istringstream in(c.file);
    // Read parses from any istream, so no file is needed for these cases.
    const HdfSettings s = HdfSettings::Read(in);
    EXPECT_EQ(s.path, c.path);
    EXPECT_EQ(s.addTime, c.addTime);
    EXPECT_EQ(s.addVideo, c.addVideo);
    EXPECT_EQ(s.addDataPortVideo, c.addDataPortVideo);
    EXPECT_EQ(s.logDataPortToFile, c.logDataPortToFile);
    EXPECT_EQ(s.logVideoToFile, c.logVideoToFile);
    EXPECT_EQ(s.logFileName, c.logFileName);
    EXPECT_EQ(s.logLevel, c.logLevel);
    EXPECT_EQ(Describe(s.cameras), c.cameras);
}

// The case name becomes the test name, so each name must stay unique and use only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Files, SettingsRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Many cameras of one name each get a name of their own: the name, then the name with 0, 1, ...
TEST(SettingsReadCameras, ManyCamerasOfOneNameCountUp) {
    // Two thousand records of one name check that the counter keeps going well past a handful of
    // duplicates.
    constexpr int kCameras = 2000;
    std::string file = "p\nx\nx\n---\n";
    for (int i = 0; i < kCameras; ++i) {
        // The first camera follows "---" directly, and every later one is preceded by "--". The
        // source is set to the index so the order of the records can be checked.
        file +=
            std::string(i == 0 ? "" : "--\n") + "Camera\n1\nUsb\n" + std::to_string(i) + "\n1\n1\n";
    }
    std::istringstream in(file + "---\n");
    const HdfSettings settings = HdfSettings::Read(in);
    ASSERT_EQ(settings.cameras.size(), static_cast<size_t>(kCameras));
    EXPECT_EQ(settings.cameras[0].name, "Camera");
    for (int i = 1; i < kCameras; ++i) {
        // Record i is expected as "Camera" plus i - 1, so record 1 is "Camera0" and record 1999 is
        // "Camera1998".
        ASSERT_EQ(settings.cameras[i].name, "Camera" + std::to_string(i - 1)) << "camera " << i;
        ASSERT_EQ(settings.cameras[i].cameraSource, static_cast<uint32_t>(i));
    }
}

TEST(SettingsWrite, RoundTripIsByteExact) {
    for (const char* file : {kTwoCameras, kDefaults}) {
        std::istringstream in(file);
        // Read then Write must give the input back byte for byte, line ends and blank values
        // included.
        EXPECT_EQ(HdfSettings::Read(in).Write(), file);
    }
    // GigE is written back as FLIR; the camera block of the older layout as the current one.
    std::istringstream older("p\nfalse\nfalse\n7\nGigE\n1\n2\n3\nfalse\nfalse\nL\n1\nfalse\n");
    EXPECT_EQ(HdfSettings::Read(older).Write(),
              "Hdf-Path: p\nHdf-AddTime: false\nHdf-AddVideo: false\n---\nHdf-DataSet: /Camera\n"
              "Hdf-VideoRate: 7\nHdf-CameraType: FLIR\nHdf-CameraSource: 1\nHdf-Width: 2\n"
              "Hdf-Height: 3\n---\nHdf-AddDataPortVideo: false\nHdf-LogDataPortToFile: false\n"
              "Hdf-Log-Filename: L\nHdf-Log-Level: 1\nHdf-LogVideoToFile: false\n");
}

class SettingsFile : public RecordingFolder {
protected:
    void WriteSettings(const std::string& text) {
        // Binary mode keeps "\n" as written, and the temporary stream closes at the end of the
        // statement, so the bytes are on disk before a manager reads them.
        std::ofstream(HdfManager::kSettingsFile, std::ios::binary) << text;
    }
};

// A missing file reads as the defaults and is not created until a setter runs.
TEST_F(SettingsFile, MissingFileGivesDefaultsAndTheFirstSetterWritesIt) {
    HdfManager manager;
    EXPECT_EQ(manager.GetHdfPath(), "");
    // The level starts at 7 so the test shows that GetDPLog overwrites it with 0 rather than
    // leaving it alone.
    uint32_t level = 7;
    EXPECT_FALSE(manager.GetDPLog(&level));
    EXPECT_EQ(level, 0u);
    EXPECT_FALSE(HdfManager::FileExists(HdfManager::kSettingsFile));
    // The value equals the default, yet the setter still writes the file.
    manager.SetHdfTime(false);  // unchanged, still written
    EXPECT_EQ(ReadFile(HdfManager::kSettingsFile), kDefaults);
}

// After each setter the whole file is expected to equal the text of all current settings.
TEST_F(SettingsFile, EverySetterRewritesTheWholeFile) {
    std::filesystem::create_directories("data/rec");
    std::string file = kTwoCameras;
    // The stored path must exist for GetHdfPath to return it (see
    // PathThatNoLongerExistsReadsBackEmpty), so the 9-character "/data/rec" is made absolute under
    // the fixture folder.
    file.replace(file.find("/data/rec"), 9, m_folder + "/data/rec");
    WriteSettings(file);
    HdfManager manager;
    EXPECT_EQ(manager.GetHdfPath(), m_folder + "/data/rec");
    // The vector starts with three records, yet two are expected, so GetHdfCameras replaces its
    // content rather than filling a preset size.
    std::vector<HdfCameraRecord> cameras(3);
    manager.GetHdfCameras(cameras);
    EXPECT_EQ(Describe(cameras), "Front/25/2/3/640/480;Side cam/10/1/0/1280/720");

    manager.SetDPLogLevel(5);
    std::string expected = file;
    // Only the 8-character "Level: 3" changes; every other byte of the file must stay as it was
    // written.
    expected.replace(expected.find("Level: 3"), 8, "Level: 5");
    EXPECT_EQ(ReadFile(HdfManager::kSettingsFile), expected);
    // "Back" shares source 3 with "Front", so the removal below drops both and leaves only "Side
    // cam".
    EXPECT_TRUE(manager.AddHdfCamera("Back", 30, 2, 3, 320, 240));
    manager.RemoveHdfCamera(3);  // every record of source 3, the others keep their order
    manager.GetHdfCameras(cameras);
    EXPECT_EQ(Describe(cameras), "Side cam/10/1/0/1280/720");
    EXPECT_TRUE(manager.IsHdfDataSetUnique("Front"));
    EXPECT_FALSE(manager.IsHdfDataSetUnique("Side cam"));
    // An empty data-set name never counts as unique, whether or not a camera has it.
    EXPECT_FALSE(manager.IsHdfDataSetUnique(""));
    // With no cameras left, the block is written as "----", as in kDefaults.
    manager.ClearHdfCameras();
    EXPECT_NE(ReadFile(HdfManager::kSettingsFile).find("Hdf-AddVideo: false\n----\n"),
              std::string::npos);
}

// Only the path falls back to empty; the other settings are still read, as AddTime shows.
TEST_F(SettingsFile, PathThatNoLongerExistsReadsBackEmpty) {
    WriteSettings(kTwoCameras);  // "/data/rec" does not exist here
    HdfManager manager;
    EXPECT_EQ(manager.GetHdfPath(), "");
    EXPECT_TRUE(manager.GetHdfTime());
}

// A change is written to a new file, synced, renamed over the old one (which keeps its
// permissions), and the folder synced; a step that fails leaves the old file and no new one.
TEST_F(SettingsFile, IsReplacedWholeAndDurably) {
    using Step = DurableFile::Step;
    WriteSettings(kDefaults);
    // A mode other than the usual default lets the test see that the replaced file keeps the old
    // permissions.
    ASSERT_EQ(::chmod(HdfManager::kSettingsFile, 0640), 0);
    // The hard link holds the old file's inode. If the file were rewritten in place, "before.conf"
    // would change too.
    ASSERT_EQ(::link(HdfManager::kSettingsFile, "before.conf"), 0);
    std::vector<Step> steps;
    int failure = 0;
    Step failing = Step::kOpen;
    // The hook sees each step of the durable write in order and returns 0 to let it pass, or the
    // error in failure for the step named by failing. In this first pass failure is 0, so nothing
    // fails.
    HdfManager manager(HdfVetting::Process(), [&](Step step) {
        steps.push_back(step);
        return step == failing ? failure : 0;
    });
    manager.SetHdfTime(true);
    EXPECT_EQ(steps, std::vector<Step>({Step::kOpen, Step::kWrite, Step::kSync, Step::kRename,
                                        Step::kSyncFolder}));
    // The old file was never opened for writing: a new one was renamed over it.
    EXPECT_EQ(ReadFile("before.conf"), kDefaults);
    const std::string saved = ReadFile(HdfManager::kSettingsFile);
    EXPECT_NE(saved.find("Hdf-AddTime: true\n"), std::string::npos);
    struct stat status {};
    ASSERT_EQ(::stat(HdfManager::kSettingsFile, &status), 0);
    // The mask keeps only permission bits (special bits included) and drops the file-type bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // No temporary file of the settings may remain after a successful replace.
    EXPECT_EQ(TestPaths::TemporariesOf(HdfManager::kSettingsFile), std::vector<std::string>{});

    // The second pass fails the sync of the new file with EIO. The file must still hold the text
    // saved by the first pass, and no temporary may be left behind.
    failing = Step::kSync;
    failure = EIO;
    manager.SetHdfTime(false);
    EXPECT_EQ(ReadFile(HdfManager::kSettingsFile), saved);
    EXPECT_EQ(TestPaths::TemporariesOf(HdfManager::kSettingsFile), std::vector<std::string>{});
}

TEST_F(SettingsFile, TextsWithControlCharactersAreRefused) {
    WriteSettings(kDefaults);
    HdfManager manager;
    // Each text contains a control character (newline, tab, carriage return, escape or delete). A
    // newline could otherwise inject a key line into the file.
    for (const char* text : {"a\nHdf-AddTime: true", "tab\there", "cr\r", "\x1b[1m", "del\x7f"}) {
        EXPECT_FALSE(manager.SetHdfPath(text)) << text;
        EXPECT_FALSE(manager.SetDPLogName(text)) << text;
        EXPECT_FALSE(manager.AddHdfCamera(text, 1, 1, 0, 1, 1)) << text;
    }
    // Refused setters do not touch the file at all.
    EXPECT_EQ(ReadFile(HdfManager::kSettingsFile), kDefaults);
    std::vector<HdfCameraRecord> cameras;
    manager.GetHdfCameras(cameras);
    EXPECT_TRUE(cameras.empty());
    // Non-ASCII letters are not control characters and are accepted and read back unchanged.
    EXPECT_TRUE(manager.SetDPLogName("Log ünïcode"));
    EXPECT_EQ(manager.GetDPLogName(), "Log ünïcode");
}

}  // namespace
