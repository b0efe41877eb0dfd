/*
 * Checks the observer on its own: how command texts are parsed, the CV type helpers, the activity
 * entry each reporter sends to the notifier, logging on client removal, close requests by device
 * key, the device record list and the device number table. Each test makes its own
 * RecordingNotifier and Observer, so no state passes between tests. The reporter cases are table
 * rows run as one parameterised test named by each row's name field.
 */
#include "core/Observer.h"
#include "support/CloseCountingDevice.h"
#include "support/RecordingNotifier.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(CommandTexts, FirstTextPerCodeAndBadLinesSkipped) {
    // Each line gives a hex code, then its text; the first text for a code wins, lines without a
    // number are skipped, and a code with no text takes its own digits as text.
    std::istringstream in(
        "6100 Get Version\n6100 Other text\nxy 1\n\n0x9000 Read  two  blanks\r\n"
        "FFFFFFFF too big\n-1 negative\n9001\n");
    auto texts = Observer::ParseCommandTexts(in);
    // Four survive: the first 6100, 0x9000, -1 and 9001; the second 6100, "xy 1", the blank line
    // and FFFFFFFF are dropped.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts.at(0x6100), "Get Version");
    // The 0x prefix is accepted, inner runs of blanks are kept and the trailing carriage return is
    // cut.
    EXPECT_EQ(texts.at(0x9000), "Read  two  blanks");
    // A negative code is kept while FFFFFFFF, above the int range, is refused.
    EXPECT_EQ(texts.at(-1), "negative");
    EXPECT_EQ(texts.at(0x9001), "9001");
}

TEST(CvTypes, NamesAndSizes) {
    // Names follow the OpenCV encoding of depth plus eight per extra channel: 13 is depth 5 with
    // two channels, 30 is depth 6 with four.
    EXPECT_EQ(CvTypeName(0), "CV_8UC1");
    EXPECT_EQ(CvTypeName(13), "CV_32FC2");
    EXPECT_EQ(CvTypeName(30), "CV_64FC4");
    // Depth 7, and 15 and 31 which share it, have no name and give the empty string.
    EXPECT_EQ(CvTypeName(7), "");
    EXPECT_EQ(CvTypeName(15), "");
    EXPECT_EQ(CvTypeName(31), "");
    // The size is of one channel value only: 21, a three-channel type of depth 5, still gives 4,
    // and the unnamed depth of 31 gives 1.
    EXPECT_EQ(CvElementSize(6), 8u);
    EXPECT_EQ(CvElementSize(21), 4u);
    EXPECT_EQ(CvElementSize(2), 2u);
    EXPECT_EQ(CvElementSize(31), 1u);
}

// One row per reporter call: the entry it must add.
struct ActivityCase {
    const char* name;
    std::function<void(Observer&)> report;
    const char* text;  // nullptr: no entry at all
    // The kind, subtype and data type are compared with the fourth to sixth numbers of the
    // AddActivity call.
    uint32_t kind;
    uint32_t subtype;
    uint32_t dataType;
};

// Fixed parent and entry keys that every reporter receives, so each row is checked against the
// same numbers.
constexpr uint64_t kParent = 11;
constexpr uint64_t kKey = 22;

// A 16-digit uid appears only when it is non-zero; only levels 3 and 5 of AddLevelPortActivity
// make an entry, and levels 1 and 6 make none. Extension writes share one text whatever their
// level, and replay texts change with the level, stored kind and extension flag.
const ActivityCase kActivityCases[] = {
    {"Client", [](Observer& o) { o.AddClientActivity(kKey, "192.168.1.20"); },
     "Client 192.168.1.20", 1, 0, 0},
    {"DeviceWithUid",
     [](Observer& o) { o.AddDeviceActivity(kParent, kKey, 1, 0x12AB, 0x0000FFFF); },
     "Device 1 (000012AB0000FFFF)", 2, 0, 0},
    {"DeviceWithoutUid", [](Observer& o) { o.AddDeviceActivity(kParent, kKey, 1, 0, 0); },
     "Device 1", 2, 0, 0},
    {"DataPort", [](Observer& o) { o.AddDataPortActivity(kParent, kKey, 6000); }, "Data-Port 6000",
     5, 0, 0},
    {"RangeProfilePort", [](Observer& o) { o.AddRangeProfilePortActivity(kParent, kKey, 6001); },
     "Range Profile Port 6001", 8, 5, 5},
    {"RangeDopplerPort", [](Observer& o) { o.AddRangeDopplerPortActivity(kParent, kKey, 6002); },
     "Range Doppler Port 6002", 9, 0, 0},
    {"DetectionListPort", [](Observer& o) { o.AddDetectionListPortActivity(kParent, kKey, 6003); },
     "Detection List Port 6003", 10, 0, 0},
    {"TargetTrackerPort", [](Observer& o) { o.AddTargetTrackerPortActivity(kParent, kKey, 6004); },
     "Target Tracker Port 6004", 11, 0, 0},
    {"ExtensionPort", [](Observer& o) { o.AddExtensionPortActivity(kParent, kKey, 6005); },
     "Extension Port 6005", 7, 0, 0},
    {"ExtensionRangeProfilePort",
     [](Observer& o) { o.AddExtensionRangeProfilePortActivity(kParent, kKey, 6006); },
     "Extension Range Profile Port 6006", 8, 7, 0},
    {"ExtensionRangeDopplerPort",
     [](Observer& o) { o.AddExtensionRangeDopplerPortActivity(kParent, kKey, 6007); },
     "Extension Range Doppler Port 6007", 9, 7, 0},
    {"ExtensionDetectionListPort",
     [](Observer& o) { o.AddExtensionDetectionListPortActivity(kParent, kKey, 6008); },
     "Extension Detection List Port 6008", 10, 7, 0},
    {"ExtensionTargetTrackerPort",
     [](Observer& o) { o.AddExtensionTargetTrackerPortActivity(kParent, kKey, 6009); },
     "Extension Target Tracker Port 6009", 11, 7, 0},
    {"LevelPort3", [](Observer& o) { o.AddLevelPortActivity(3, kParent, kKey, -7); },
     "Range Doppler Port -7", 9, 5, 5},
    {"LevelPort5", [](Observer& o) { o.AddLevelPortActivity(5, kParent, kKey, 6010); },
     "Target Tracker Port 6010", 11, 5, 5},
    {"LevelPort1", [](Observer& o) { o.AddLevelPortActivity(1, kParent, kKey, 6010); }, nullptr, 0,
     0, 0},
    {"LevelPort6", [](Observer& o) { o.AddLevelPortActivity(6, kParent, kKey, 6010); }, nullptr, 0,
     0, 0},
    {"File", [](Observer& o) { o.AddFileActivity(kParent, kKey, "m1"); }, "Write \"m1.h5\"", 4, 0,
     0},
    {"WriteRaw", [](Observer& o) { o.AddWriteRawDataActivity(kParent, kKey, "m1"); },
     "Write Raw Data to \"m1.h5\"", 5, 4, 0},
    {"WriteRangeProfile", [](Observer& o) { o.AddWriteRangeProfileActivity(kParent, kKey, "m1"); },
     "Write Range Profile to \"m1.h5\"", 8, 4, 4},
    {"WriteRangeDoppler", [](Observer& o) { o.AddWriteRangeDopplerActivity(kParent, kKey, "m1"); },
     "Write Range Doppler to \"m1.h5\"", 9, 4, 4},
    {"WriteDetectionList",
     [](Observer& o) { o.AddWriteDetectionListActivity(kParent, kKey, "m1"); },
     "Write Detection List to \"m1.h5\"", 10, 4, 4},
    {"WriteTargetTracker",
     [](Observer& o) { o.AddWriteTargetTrackerActivity(kParent, kKey, "m1"); },
     "Write Target Tracker to \"m1.h5\"", 11, 4, 4},
    {"WriteExtension", [](Observer& o) { o.AddWriteExtensionActivity(kParent, kKey, "m1"); },
     "Write Extension to \"m1.h5\"", 7, 4, 4},
    {"WriteExtensionRangeProfile",
     [](Observer& o) { o.AddWriteExtensionRangeProfileActivity(kParent, kKey, "m1"); },
     "Write Extension to \"m1.h5\"", 8, 4, 4},
    {"WriteExtensionRangeDoppler",
     [](Observer& o) { o.AddWriteExtensionRangeDopplerActivity(kParent, kKey, "m1"); },
     "Write Extension to \"m1.h5\"", 9, 4, 4},
    {"WriteExtensionDetectionList",
     [](Observer& o) { o.AddWriteExtensionDetectionListActivity(kParent, kKey, "m1"); },
     "Write Extension to \"m1.h5\"", 10, 4, 4},
    {"WriteExtensionTargetTracker",
     [](Observer& o) { o.AddWriteExtensionTargetTrackerActivity(kParent, kKey, "m1"); },
     "Write Extension to \"m1.h5\"", 11, 4, 4},
    {"LogWithLevel", [](Observer& o) { o.AddLogActivity(kParent, kKey, "log", "Raw Data"); },
     "Log Raw Data to \"log.h5\"", 0, 0, 0},
    {"LogWithoutLevel", [](Observer& o) { o.AddLogActivity(kParent, kKey, "log", ""); },
     "Log to \"log.h5\"", 0, 0, 0},
    {"ReplayRaw", [](Observer& o) { o.AddReplayActivity(kParent, kKey, "m1", 1); },
     "Replay \"m1.h5\"", 3, 3, 3},
    {"ReplayRangeDoppler", [](Observer& o) { o.AddReplayActivity(kParent, kKey, "m1", 3); },
     "Replay \"m1.h5\" (Range Doppler)", 9, 3, 3},
    {"ReplayExtension", [](Observer& o) { o.AddReplayActivity(kParent, kKey, "m1", 7); },
     "Replay \"m1.h5\" (Extension)", 3, 12, 3},
    {"ReplayRawAsRangeProfileWithExtension",
     [](Observer& o) { o.AddReplayActivity(kParent, kKey, "m1", 2, 0, true); },
     "Replay \"m1.h5\"(Raw Data) as Range Profile with Extension", 8, 3, 13},
    {"ReplayStoredDetectionList",
     [](Observer& o) { o.AddReplayActivity(kParent, kKey, "m1", 1, 4, false); },
     "Replay \"m1.h5\"(Detection List)", 3, 3, 10},
    {"ReplayAsExtensionWithExtension",
     [](Observer& o) { o.AddReplayActivity(kParent, kKey, "m1", 6, 9, true); },
     "Replay \"m1.h5\" as Extension with Extension", 12, 3, 3},
    {"ReplayAsExtension7",
     [](Observer& o) { o.AddReplayActivity(kParent, kKey, "m1", 7, 0, true); },
     "Replay \"m1.h5\"(Raw Data) as Extension", 12, 3, 3},
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const ActivityCase& c, std::ostream* os) {
    *os << c.name;
}

class ActivityReport : public ::testing::TestWithParam<ActivityCase> {};

TEST_P(ActivityReport, AddsTheEntry) {
    const ActivityCase& c = GetParam();
    RecordingNotifier notifier;
    Observer observer(&notifier);
    c.report(observer);
    auto calls = notifier.CallsOf("AddActivity");
    // A null text means the reporter must not call AddActivity at all.
    if (c.text == nullptr) {
        EXPECT_TRUE(calls.empty());
        return;
    }
    ASSERT_EQ(calls.size(), 1u);
    // AddClientActivity takes no parent, so its entry is expected with parent 0.
    const uint64_t parent = std::string(c.name) == "Client" ? 0 : kParent;
    EXPECT_EQ(calls[0].Number(0), parent);
    EXPECT_EQ(calls[0].Number(1), kKey);
    EXPECT_EQ(calls[0].Arg(2), c.text);
    EXPECT_EQ(calls[0].Number(3), c.kind);
    EXPECT_EQ(calls[0].Number(4), c.subtype);
    EXPECT_EQ(calls[0].Number(5), c.dataType);
}

// Each instance is named after its row, so a failure shows which reporter broke.
INSTANTIATE_TEST_SUITE_P(Reporters, ActivityReport, ::testing::ValuesIn(kActivityCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ActivityRemoval, ClientRemovalLogsOnlyWhenAsked) {
    RecordingNotifier notifier;
    Observer observer(&notifier);
    // Removal always sends RemoveActivity; the log line comes only when the second argument is
    // true.
    observer.RemoveClientActivity(kKey, false);
    EXPECT_EQ(notifier.Count("RemoveActivity"), 1u);
    EXPECT_EQ(notifier.Count("AddLogMessage"), 0u);
    observer.RemoveClientActivity(kKey, true);
    EXPECT_EQ(notifier.Texts("AddLogMessage"), std::vector<std::string>{"Disconnect Client"});
}

TEST(FrontEndRequests, CloseReachTheDeviceWhileItLives) {
    RecordingNotifier notifier;
    Observer observer(&notifier);
    auto device = std::make_shared<CloseCountingDevice>();
    // The device's address is its key, the same key ClosePort and CloseFile receive.
    const auto key = reinterpret_cast<uint64_t>(device.get());
    notifier.AddDevice(device);
    observer.ClosePort(key);
    observer.CloseFile(key);
    EXPECT_EQ(device->portCloses, 1);
    EXPECT_EQ(device->fileCloses, 1);
    // A key one past the device's matches nothing and leaves both counts unchanged.
    observer.ClosePort(key + 1);
    observer.CloseFile(key + 1);
    EXPECT_EQ(device->portCloses, 1);
    EXPECT_EQ(device->fileCloses, 1);
    device.reset();
    // After the device's last owner is gone, both requests find nothing to reach and return
    // without effect.
    observer.ClosePort(key);  // destroyed: nothing to reach, no crash
    observer.CloseFile(key);
}

TEST(DeviceRecords, ResetEmptiesAndOrderIsKept) {
    RecordingNotifier notifier;
    Observer observer(&notifier);
    // The first record is added as a USB device and the second as a plimsel device, in that order.
    observer.AddUsbDevice(0x04B4, 0x00F1, 0, 480000, 3, 1, 2, 0x020100, 5, {});
    observer.AddPlimselDevice(0x064B, 0x7823, 0, 12000, 1, 0, 0, 9, {});
    std::vector<DeviceRecord> records;
    observer.GetDevices(records);
    ASSERT_EQ(records.size(), 2u);
    // The USB record counts as a data logger and the plimsel one does not; the plimsel record
    // reports its version as deviceVersion and a cypressVersion of 0.
    EXPECT_TRUE(records[0].dataLogger);
    EXPECT_FALSE(records[1].dataLogger);
    EXPECT_EQ(records[1].cypressVersion, 0u);
    EXPECT_EQ(records[1].deviceVersion, 9u);
    // Reset clears the list, and GetDevices then replaces the vector's old two records with
    // nothing.
    observer.Reset();
    observer.GetDevices(records);
    EXPECT_TRUE(records.empty());
}

TEST(DeviceNumbers, NonZeroUniqueAndGoneWithTheirHandler) {
    RecordingNotifier notifier;
    Observer observer(&notifier);
    // Any shared object stands in for a handler: only its lifetime matters here.
    auto first = std::shared_ptr<DeviceHandler>(std::make_shared<int>(1),
                                                reinterpret_cast<DeviceHandler*>(0x10));
    auto second = std::shared_ptr<DeviceHandler>(std::make_shared<int>(2),
                                                 reinterpret_cast<DeviceHandler*>(0x20));
    uint32_t a = observer.AssignDeviceNumber(first);
    uint32_t b = observer.AssignDeviceNumber(second);
    // Zero is never assigned, so FindDevice(0) can mean no device.
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(observer.FindDevice(a), first);
    EXPECT_EQ(observer.FindDevice(b), second);
    EXPECT_EQ(observer.FindDevice(0), nullptr);
    // Dropping the only owner of the first handler makes its number find nothing, so the observer
    // keeps no owning reference.
    first.reset();
    EXPECT_EQ(observer.FindDevice(a), nullptr);
    // Releasing a number removes its entry even though the second handler is still alive.
    observer.ReleaseDeviceNumber(b);
    EXPECT_EQ(observer.FindDevice(b), nullptr);
}

}  // namespace
