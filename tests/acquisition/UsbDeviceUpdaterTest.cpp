// The firmware job on the fake data logger: S-record files of good and bad kinds, the flash array
// afterwards, the progress reports, a stop mid-job, and the facade handing out the job.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/DeviceList.h"
#include "acquisition/UsbDeviceHandler.h"
#include "acquisition/UsbDeviceUpdater.h"
#include "core/KorvanteBase.h"
#include "core/Observer.h"
#include "sim/fakeusb/FakeUsb.h"
#include "support/RecordingNotifier.h"
#include "support/SRecordFile.h"
#include "support/TestPaths.h"

namespace {

using Bytes = SRecordFile::Bytes;
using SRecordFile::Pattern;

// Each test gets its own temporary folder for the S-record files and a fake bus chosen by Logger.
// TearDown then checks that the job left no transfer in flight and that the fake USB recorded no
// misuse.
class UsbDeviceUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Violations recorded by an earlier test are cleared here, so TearDown only judges this
        // test's own calls.
        FakeUsb::ClearViolations();
        m_folder = TestPaths::MakeTempDir("korvante-flash");
    }

    void TearDown() override {
        // The device list and its handlers go before the bus is emptied. The LiveTransfers and
        // Violations checks below therefore see the state after every handler has let its device
        // go.
        m_list.reset();
        FakeUsb::SetBus("");
        EXPECT_EQ(FakeUsb::LiveTransfers(), 0u);
        EXPECT_TRUE(FakeUsb::Violations().empty());
        // The error_code overload of remove_all does not throw, so a folder that cannot be removed
        // does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // Each call replaces the whole bus and builds a new list on it. The handler of the default
    // data logger is returned, or null if the list gives none or gives a handler that is not a
    // UsbDeviceHandler.
    std::shared_ptr<UsbDeviceHandler> Logger(const std::string& bus) {
        m_ids = FakeUsb::SetBus(bus);
        m_list = std::make_unique<DeviceList>(&m_registry);
        return std::dynamic_pointer_cast<UsbDeviceHandler>(
            m_list->GetUsbDeviceHandler(UsbDeviceInfo::DataLogger()).lock());
    }

    std::string File(const std::string& name, const std::string& content) {
        const std::string path = m_folder + "/" + name;
        // Binary mode writes the content byte for byte, so the "\r\n" line ends of the
        // CrLfLineEnds case reach the file unchanged.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // The job's waits are cut to 1 ms so a run takes little time. erasePollLimit bounds how often
    // the erase status is polled: with the default 3 and a bus saying erase-polls=1000, the erase
    // never reports done and the job ends in state 4.
    std::shared_ptr<UsbDeviceUpdater> Job(std::shared_ptr<UsbDeviceHandler> device,
                                          const std::string& first, const std::string& second,
                                          uint32_t erasePollLimit = 3) {
        auto job =
            std::make_shared<UsbDeviceUpdater>(&m_registry, std::move(device), first, second, true);
        UsbDeviceUpdater::Timing timing;
        timing.programmingModeWait = std::chrono::milliseconds(1);
        timing.erasePollInterval = std::chrono::milliseconds(1);
        timing.erasePollLimit = erasePollLimit;
        job->SetTiming(timing);
        return job;
    }

    // Runs the job as the main window does and gives its end state.
    int32_t RunJob(const std::shared_ptr<UsbDeviceUpdater>& job) {
        // Joining the thread before reading the state makes the state final, including the
        // EndProgress report the thread entry sends.
        std::thread thread(UpdaterThreadEntry, job, &m_notifier);
        thread.join();
        // The cases show what the states mean: 0 on success, 1 when the device cannot be opened, 2
        // for every rejected file, and 4 when the erase does not finish or the job is stopped.
        return static_cast<int32_t>(job->GetState());
    }

    // Reports whether command 0x8FF5 is among the commands the fake device recorded. The
    // invalid-file cases use it to show the job stopped before that step.
    bool Erased() const {
        const auto& codes = FakeUsb::GetStats(m_ids[0]).commands;
        return std::find(codes.begin(), codes.end(), 0x8FF5) != codes.end();
    }

    RecordingNotifier m_notifier;
    Observer m_registry{&m_notifier};
    std::vector<int> m_ids;
    std::unique_ptr<DeviceList> m_list;
    std::string m_folder;
};

// One job run: the two file contents, the bus description, the end state expected and the flash
// bytes expected afterwards.
struct FlashCase {
    const char* name;
    std::string first;  // file contents
    std::string second;
    const char* bus;
    int32_t state;
    // Bytes expected in the flash afterwards: {address, bytes}.
    std::vector<std::pair<uint32_t, Bytes>> flash;
};

// gtest prints a parameter through this operator, so a failing case is shown by its name.
std::ostream& operator<<(std::ostream& out, const FlashCase& c) {
    return out << c.name;
}

// The sizes put range ends off the 256-byte blocks: kLow ends at 0x12C (300), kHigh at 0x1000 +
// 600 = 0x1258, and kTail at 0x134 + 40 = 0x15C.
const Bytes kLow = Pattern(300, 1);
const Bytes kHigh = Pattern(600, 2);
const Bytes kTail = Pattern(40, 3);

// Takes the first vector by value and returns it with `more` appended, so calls can be nested to
// build one expected run of bytes.
Bytes With(Bytes bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

std::vector<FlashCase> FlashCases() {
    const std::string good = SRecordFile::Make(0x1000, kHigh);
    const std::string low = SRecordFile::Make(0x0, kLow);
    std::string badChecksum = low;
    // Finds the end of the first line that starts with S3 and flips the character before the
    // newline, which is the checksum's last hex digit, between '0' and '1', so it differs whatever
    // it was.
    const size_t lineEnd = badChecksum.find('\n', badChecksum.find("\nS3") + 1);
    badChecksum[lineEnd - 1] = badChecksum[lineEnd - 1] == '0' ? '1' : '0';
    // The two files hold 32 bytes each at 0x0 and 0x40. The first ends at 0x20, leaving a hole up
    // to 0x40 between the records.
    std::string notContiguous =
        SRecordFile::Make(0x0, Pattern(32, 4)) + SRecordFile::Make(0x40, Pattern(32, 5));
    std::string tooLong = low;
    // One extra '0' goes into the first S3 line, so that line is one character longer than its
    // record allows.
    tooLong.insert(tooLong.find("\nS3") + 1 + 14 + 64, "0");
    std::string notHex = low;
    // A character inside the first S3 line becomes 'G', which is not a hex digit.
    notHex[notHex.find("\nS3") + 1 + 20] = 'G';
    // A 16-bit-address S1 record is put before an otherwise valid file.
    const std::string s1Record = "S1130000000102030405060708090A0B0C0D0E0F74\n" + low;
    // The expected bytes show each range padded with zeros to the next 256-byte boundary, with the
    // rest left at the erased 0xFF. kLow ends at 0x12C and is zero up to 0x200; kHigh ends at
    // 0x1258 and is zero up to 0x1300. In RangesWithinOneBlock, the 8 bytes from 0x12C to 0x134
    // stay 0xFF.
    return {
        // The second file's range comes first; each range is written at its own address and
        // the gap between them stays erased.
        {"TwoRangesWithAGap",
         good,
         low,
         "logger erase-polls=2",
         0,
         {{0x0, kLow},
          {0x12C, Bytes(0x200 - 0x12C, 0)},
          {0x200, Bytes(0x1000 - 0x200, 0xFF)},
          {0x1000, kHigh},
          {0x1258, Bytes(0x1300 - 0x1258, 0)}}},
        {"CrLfLineEnds",
         SRecordFile::Make(0x1000, kHigh, "\r\n"),
         SRecordFile::Make(0x0, kLow, "\r\n"),
         "logger erase-polls=1",
         0,
         {{0x0, kLow}, {0x1000, kHigh}}},
        // Ranges closer than one block: joined, the gap left at the erased value.
        {"RangesWithinOneBlock",
         SRecordFile::Make(0x134, kTail),
         low,
         "logger",
         0,
         {{0x0, With(With(kLow, Bytes(8, 0xFF)), kTail)}, {0x15C, Bytes(0x200 - 0x15C, 0)}}},
        {"BadChecksum", good, badChecksum, "logger", 2, {{0x0, Bytes(16, 0xFF)}}},
        {"NoDataRecords", good, "S00600004844521B\nS70500000000FA\n", "logger", 2, {}},
        {"SixteenBitDataRecord", good, s1Record, "logger", 2, {}},
        {"RecordsNotContiguous", good, notContiguous, "logger", 2, {}},
        {"LineOneCharacterTooLong", good, tooLong, "logger", 2, {}},
        {"NotHexadecimal", good, notHex, "logger", 2, {}},
        {"RangesOverlap", SRecordFile::Make(0x100, kTail), low, "logger", 2, {}},
        {"EraseNeverCompletes", good, low, "logger erase-polls=1000", 4, {}},
        {"DeviceGone", good, low, "logger open=no-device", 1, {}},
    };
}

class FlashTest : public UsbDeviceUpdaterTest, public ::testing::WithParamInterface<FlashCase> {};

TEST_P(FlashTest, StateAndFlashAfterTheJob) {
    const FlashCase& c = GetParam();
    auto device = Logger(c.bus);
    ASSERT_TRUE(device);
    // The data timeout is taken before the job runs, so the check at the end shows the job put
    // back what it changed.
    const uint32_t timeout = device->GetUsbDataTimeout();
    auto job = Job(device, File("first.srec", c.first), File("second.srec", c.second));
    EXPECT_EQ(RunJob(job), c.state);
    for (const auto& expected : c.flash) {
        EXPECT_EQ(FakeUsb::ReadFlash(m_ids[0], expected.first,
                                     static_cast<uint32_t>(expected.second.size())),
                  expected.second)
            << std::hex << expected.first;
    }
    // The state-2 cases are the files that must be rejected.
    if (c.state == 2) {
        EXPECT_FALSE(Erased()) << "an invalid file must stop the job before the erase";
    }
    // The job reports its end exactly once, whatever the outcome. Argument 1 is "true" only for
    // state 0, and argument 4 carries the state.
    const auto ends = m_notifier.CallsOf("EndProgress");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].Arg(1), c.state == 0 ? "true" : "false");
    EXPECT_EQ(ends[0].Arg(4), std::to_string(c.state));
    // The timeout is back and the exclusive lock released: a client command passes.
    EXPECT_EQ(device->GetUsbDataTimeout(), timeout);
    // In state 1 the device could not be opened, so there is nothing to write to. In every other
    // state a write with lock=true goes through only if the job released its exclusive lock.
    if (c.state != 1) {
        const uint8_t version[8] = {0x00, 0x90, 0x02, 0x00, 0, 0, 0, 0};
        EXPECT_EQ(device->Write(8, version, true), 8);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FlashTest, ::testing::ValuesIn(FlashCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// `bytes` is the size of the first file's image. `reports` lists the block reports expected as
// progress, and `infos` is the number of block texts sent as info.
struct ProgressCase {
    const char* name;
    size_t bytes;
    std::vector<std::pair<uint64_t, int>> reports;  // block, percent
    size_t infos;                                   // block texts as info
};

std::ostream& operator<<(std::ostream& out, const ProgressCase& c) {
    return out << c.name;
}

class ProgressTest : public UsbDeviceUpdaterTest,
                     public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressTest, StepsAndBlocksAreReportedUnderTheJobsThread) {
    const ProgressCase& c = GetParam();
    auto device = Logger("logger");
    const Bytes image = Pattern(c.bytes, 9);
    // The second file's 4 bytes at 0x80000 add one block beyond the first image's blocks.
    auto job = Job(device, File("first.srec", SRecordFile::Make(0x0, image)),
                   File("second.srec", SRecordFile::Make(0x80000, Pattern(4, 1))));
    ASSERT_EQ(RunJob(job), 0);
    EXPECT_EQ(FakeUsb::ReadFlash(m_ids[0], 0, static_cast<uint32_t>(image.size())), image);

    // 256-byte blocks, rounded up, plus the second file's block: 257 bytes give 2 + 1 = 3 blocks,
    // and 999 * 256 bytes give 999 + 1 = 1000.
    const uint64_t blocks = (c.bytes + 255) / 256 + 1;
    std::vector<std::pair<std::string, int>> expected = {{"Parsing SRec-File...", 0},
                                                         {"Setting Programming Mode...", 1},
                                                         {"Setting Reset...", 2},
                                                         {"Erasing Flash...", 3},
                                                         {"Programming Flash...", 8}};
    // Only the listed blocks are sent as progress steps, for example block 500 of 1000 at 52
    // percent. The other blocks come as info texts, checked below.
    for (const auto& report : c.reports) {
        expected.push_back({"Programming Flash (" + std::to_string(report.first) + " of " +
                                std::to_string(blocks) + ")...",
                            report.second});
    }
    expected.push_back({"Clearing Reset...", 96});
    expected.push_back({"Verifying ...", 97});
    std::vector<std::pair<std::string, int>> progress;
    const auto end = m_notifier.CallsOf("EndProgress").at(0);
    // Every progress call must come from the same thread as EndProgress, the job's own thread.
    for (const auto& call : m_notifier.CallsOf("UpdateFlashProgress")) {
        progress.push_back({call.Arg(1), std::stoi(call.Arg(2))});
        EXPECT_EQ(call.thread, end.thread);
    }
    EXPECT_EQ(progress, expected);
    const auto infos = m_notifier.CallsOf("UpdateFlashInfo");
    ASSERT_EQ(infos.size(), c.infos);
    // The last info is the last block, numbered from 0: "2 of 3" for the small image and "999 of
    // 1000" for the large one.
    EXPECT_EQ(infos.back().Arg(1), "Programming Flash (" + std::to_string(blocks - 1) + " of " +
                                       std::to_string(blocks) + ")...");
}

INSTANTIATE_TEST_SUITE_P(Images, ProgressTest,
                         ::testing::Values(
                             // 257 bytes pad to two blocks; the second file adds a third.
                             ProgressCase{"TwoBlocksAndOne", 257, {{0, 8}}, 2},
                             ProgressCase{
                                 "ThousandBlocksAndOne", 999 * 256, {{0, 8}, {500, 52}}, 998}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbDeviceUpdaterTest, StopDuringTheEraseEndsTheJobAndSaysSo) {
    // With this many erase polls on the bus and a poll limit of one billion, the erase cannot end
    // by itself within the test; only Stop can end the job.
    auto device = Logger("logger erase-polls=1000000");
    auto job = Job(device, File("first.srec", SRecordFile::Make(0x0, kHigh)),
                   File("second.srec", SRecordFile::Make(0x8000, kLow)), 1000000000);
    std::thread thread(UpdaterThreadEntry, job, &m_notifier);
    // Waiting for the erase text makes Stop land during the erase step.
    ASSERT_TRUE(m_notifier.WaitForText("UpdateFlashProgress", "Erasing Flash...", 1));
    job->Stop();
    ASSERT_TRUE(m_notifier.WaitForCount("EndProgress", 1));
    thread.join();
    EXPECT_EQ(static_cast<int32_t>(job->GetState()), 4);
    EXPECT_TRUE(m_notifier.WaitForText("UpdateFlashInfo", "Flashing stopped.", 1));
    // Nothing was programmed: the flash start still holds the erased value.
    EXPECT_EQ(FakeUsb::ReadFlash(m_ids[0], 0, 4), Bytes(4, 0xFF));
    const uint8_t version[8] = {0x00, 0x90, 0x02, 0x00, 0, 0, 0, 0};
    EXPECT_EQ(device->Write(8, version, true), 8);  // the lock was released
}

TEST_F(UsbDeviceUpdaterTest, FacadeMakesTheJobOnlyForADataLogger) {
    // The records below are taken to follow the bus description, with the logger first and the
    // plimsel second.
    FakeUsb::SetBus("logger;plimsel");
    KorvanteBase base(&m_notifier);
    std::vector<DeviceRecord> records;
    base.GetDevices(records);
    ASSERT_EQ(records.size(), 2u);
    auto logger = records[0].handler.lock();
    auto plimsel = records[1].handler.lock();
    ASSERT_TRUE(logger && plimsel);
    // A job is made only for the data logger's handler. The plimsel's handler and a null handler
    // both give null.
    EXPECT_NE(base.FlashDevice(logger, "a", "b"), nullptr);
    EXPECT_EQ(base.FlashDevice(plimsel, "a", "b"), nullptr);
    EXPECT_EQ(base.FlashDevice(nullptr, "a", "b"), nullptr);
}

}  // namespace
