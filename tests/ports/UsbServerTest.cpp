// The whole server on a fake USB bus: korvante-testhost runs with the fake libusb preloaded and
// the bus from the environment, and a client drives it over TCP as it would drive real devices.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Loopback.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"
#include "support/WireBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

using TestHost::Words;
using WireBytes::Concat;

Bytes Error(const std::string& text) {
    return TestHost::ErrorReply(text);
}

Bytes Text(const std::string& text) {
    return TestHost::TextReply(text);
}

const Bytes kOk = TestHost::OkReply();
const char* const kLost = "Please restart Korvante and reset device.";

// Two data loggers (the second below SuperSpeed), a hub, a Plimsel device and a data logger that
// denies access; faults on codes 0x9050 to 0x9053.
const char* const kBus =
    "logger uid=12345678:9ABCDEF0 cypress=0x020103 fpga=0x010002 fault=unplug@0x9050 "
    "fault=silent@0x9051 fault=short:6@0x9052;"
    "other vid=0x1d6b pid=0x0003;"
    "logger uid=00000002:00000003 cypress=0x010000 fpga=0x010000 speed=3;"
    "plimsel uid=00C0FFEE:00000042 version=0x010203 fault=lost@0x9053;"
    "logger open=access";

class UsbServerTest : public ::testing::Test {
protected:
    void TearDown() override {
        m_client.Close();
        if (m_started) {
            // A memory error or leak found by the sanitizers ends the host with a failure.
            EXPECT_EQ(m_host.Stop(), 0) << m_host.Output();
        }
        for (const std::string& folder : m_folders) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }

    // A fresh folder, removed after the test.
    std::string TempDir(const std::string& prefix) {
        m_folders.push_back(TestPaths::MakeTempDir(prefix));
        return m_folders.back();
    }

    // The bus comes from the environment variable, or from a file when `busFile` is set.
    void StartHost(const std::string& bus, bool busFile = false) {
        std::vector<std::string> environment = {"LD_PRELOAD=" + TestPaths::FakeUsbPreload()};
        if (busFile) {
            const std::string path = TempDir("korvante-usb") + "/bus.txt";
            std::ofstream(path) << bus;
            environment.push_back("KORVANTE_FAKEUSB_BUS_FILE=" + path);
        } else {
            environment.push_back("KORVANTE_FAKEUSB_BUS=" + bus);
        }
        environment.insert(environment.end(), m_extraEnvironment.begin(), m_extraEnvironment.end());
        m_host.SetEnvironment(environment);
        ASSERT_TRUE(m_host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries()))
            << m_host.Output();
        m_started = true;
        ASSERT_TRUE(m_host.WaitForOutput("Korvante State: Running.")) << m_host.Output();
        ASSERT_TRUE(m_client.Connect(m_host.GetListenPort()));
    }

    bool WaitForOutput(const std::string& text) { return m_host.WaitForOutput(text); }
    std::string Output() { return m_host.Output(); }
    Bytes Command(uint16_t code, const Bytes& payload = {}) {
        return m_client.Command(code, payload);
    }

    void SetInt(const std::string& name, uint32_t value) {
        ASSERT_EQ(Command(0x6105, WireBytes::ConfigPayload(ConfigWireType::kInt, name,
                                                           WireBytes::Word(value))),
                  kOk);
    }

    // Opens a raw data port (0x6130) and connects to it; the socket, or -1 after a failure.
    int OpenRawPort(uint32_t slots, uint32_t mult, uint32_t frames) {
        const TestHost::PortReply reply =
            TestHost::ParsePortReply(Command(0x6130, Words({0, slots, mult, frames, 0})));
        EXPECT_TRUE(reply.ok) << reply.error;
        return reply.ok ? TestHost::ConnectFrom("127.0.0.1", static_cast<int>(reply.port)) : -1;
    }

    // Descriptors the host holds and entries of its run folder (the extension windows).
    size_t HostDescriptors() {
        const std::string fds = "/proc/" + std::to_string(m_host.GetPid()) + "/fd";
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(fds),
                                                 std::filesystem::directory_iterator()));
    }
    static size_t FolderEntries(const std::filesystem::path& folder) {
        size_t count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            (void)entry;
            ++count;
        }
        return count;
    }

    TestHost::Host m_host;
    TestHost::Client m_client;
    std::vector<std::string> m_extraEnvironment;
    std::vector<std::string> m_folders;
    bool m_started = false;
};

TEST_F(UsbServerTest, ListOpenPassThroughTimeoutsAndCloseOverTheDeviceKinds) {
    StartHost(kBus);
    EXPECT_EQ(Command(0x6110),
              Text("Gantrel 0 (123456789ABCDEF0)\n-------------\n  VID: 1204\n  PID: 241\n"
                   "  Speed: super (5 GBit/s)\n  32 bit data mode? yes\n"
                   "  USB Cypress Version: 2.1.3\n  FPGA Version: 1.0.2\n"
                   "------------------------\n"
                   "Gantrel 1 (0000000200000003)\n-------------\n  VID: 1204\n  PID: 241\n"
                   "  Speed: high (480 MBit/s)\n"
                   "  32 bit data mode? no (USB Cypress firmware update required)\n"
                   "  USB Cypress Version: 1.0.0\n  FPGA Version: 1.0.0\n"
                   "------------------------\n"
                   "Plimsel 0 (00C0FFEE00000042)\n-------------\n  VID: 1611\n  PID: 30755\n"
                   "  Speed: high (480 MBit/s)\n"
                   "------------------------\n"
                   "Gantrel 2\n-------------\n  VID: 1204\n  PID: 241\n"
                   "  Speed: super (5 GBit/s)\n"));

    const Bytes payload = Words({0xA1B2C3D4, 7});
    const Bytes echo = Concat({0x07, 0x90, 0x03, 0x00}, payload);
    // The data logger by index: settings, pass-through, timeouts, close.
    EXPECT_EQ(Command(0x6103, Words({0, 0})), kOk);
    EXPECT_EQ(Command(0x9007, payload), echo);
    EXPECT_EQ(Command(0x6106, Words({250})), kOk);
    EXPECT_EQ(Command(0x6107, Words({5})), kOk);
    EXPECT_EQ(Command(0x6104), kOk);
    // By UID, below SuperSpeed: a text, not an error.
    EXPECT_EQ(Command(0x6103, Words({0, 0, 2, 3})), Text("Device not recognized as SuperSpeed."));
    EXPECT_EQ(Command(0x9007, payload), echo);
    // The Plimsel device: pass-through, its channel, and timeouts it does not take.
    EXPECT_EQ(Command(0x6103, Words({2, 0})), kOk);
    EXPECT_EQ(Command(0x9007, payload), echo);
    const Bytes inner = {0x41, 0x90, 0x01, 0x00};
    EXPECT_EQ(Command(0x6120, Concat(inner, {'D', 'A', 'T', 'A'})),
              Bytes({0x41, 0x90, 0x02, 0x00, 'D', 'A', 'T', 'A'}));
    EXPECT_EQ(Command(0x6106, Words({250})), Error("No USB device selected."));
    EXPECT_EQ(Command(0x6121, Words({0})), kOk);
    // The device that denies access, twice: reported, not retried.
    EXPECT_EQ(Command(0x6103, Words({0, 2})), Error("Device open failed! USB Access denied."));
    EXPECT_EQ(Command(0x6103, Words({0, 2})), Error("Device open failed! USB Access denied."));

    EXPECT_TRUE(WaitForOutput("AddLogMessage\tOpen Gantrel.\n"));
    EXPECT_TRUE(WaitForOutput("AddLogMessage\tOpen Gantrel (0000000200000003).\n"));
    EXPECT_TRUE(WaitForOutput("AddLogMessage\tOpen Plimsel.\n"));
    EXPECT_TRUE(WaitForOutput("\tDevice 0 (123456789ABCDEF0)\t2\t"));
    EXPECT_TRUE(WaitForOutput("\tDevice 1 (0000000200000003)\t2\t"));
    EXPECT_TRUE(WaitForOutput("AddLogMessage\tSet USB-Data-Timeout: 5 ms.\n"));
    EXPECT_TRUE(WaitForOutput("AddLogMessage\tClose Device.\n"));
}

// A device that is not on the bus, asked for by index or UID, gets the same answer every time,
// and the failed lookups leave no handler behind: no descriptor, no window in the run folder.
TEST_F(UsbServerTest, AbsentDeviceAnswersAlikeEveryTimeAndKeepsNothing) {
    const std::filesystem::path runtime = std::filesystem::current_path() / "runtime";
    std::filesystem::create_directories(runtime);
    m_extraEnvironment = {"XDG_RUNTIME_DIR=" + runtime.string()};
    StartHost(kBus);
    const Bytes requests[] = {
        Words({0, 7}),                   // data logger, index 7
        Words({2, 3}),                   // Plimsel device, index 3
        Words({0, 0, 0x0BADF00D, 0x1}),  // data logger by UID
        Words({2, 0, 0x0BADF00D, 0x2}),  // Plimsel device by UID
    };
    const Bytes failed = Error("Device open failed!");
    for (const Bytes& request : requests) {
        ASSERT_EQ(Command(0x6103, request), failed);
    }
    const size_t descriptors = HostDescriptors();
    const size_t windows = FolderEntries(runtime);
    for (int round = 0; round < 25; ++round) {
        for (const Bytes& request : requests) {
            ASSERT_EQ(Command(0x6103, request), failed) << "round " << round;
        }
    }
    EXPECT_EQ(HostDescriptors(), descriptors);
    EXPECT_EQ(FolderEntries(runtime), windows);
    // The devices that are there still open.
    EXPECT_EQ(Command(0x6103, Words({0, 0})), kOk);
}

// Silent, short, unplugged and lost devices: each gives its reply and the server goes on.
TEST_F(UsbServerTest, FaultsGiveTheirRepliesAndTheServerLives) {
    StartHost(kBus);
    const Bytes one = Words({1});
    ASSERT_EQ(Command(0x6103, Words({0, 0})), kOk);
    EXPECT_EQ(Command(0x6106, Words({1})), kOk);  // the silent reply times out after 2001 ms
    EXPECT_EQ(Command(0x9051, one), Error("Recv failed."));
    EXPECT_EQ(Command(0x9052, one), Error("Recv failed."));
    EXPECT_EQ(Command(0x9050, one), Error(kLost));
    EXPECT_EQ(Command(0x9007, one), Error("Device not set."));
    ASSERT_EQ(Command(0x6103, Words({2, 0})), kOk);
    EXPECT_EQ(Command(0x9053, one), Error(kLost));
    EXPECT_EQ(Command(0x6100).at(0), 2);  // the version text: the session goes on
    EXPECT_TRUE(WaitForOutput("AddLogError\tRecv failed.\n"));
    EXPECT_TRUE(WaitForOutput(std::string("AddLogError\t") + kLost + "\n"));
    EXPECT_TRUE(WaitForOutput("libusb error not found\n"));
    // The unplugged logger is no longer listed; the others are.
    const Bytes listing = Command(0x6110);
    const std::string text(listing.begin(), listing.end());
    EXPECT_EQ(text.find("Gantrel 0 (123456789ABCDEF0)"), std::string::npos);
    EXPECT_NE(text.find("Gantrel 0 (0000000200000003)"), std::string::npos);
}

// The bus of a description file, one device per line with comments, as a user would write it.
TEST_F(UsbServerTest, BusFromADescriptionFileIsListedAndOpened) {
    StartHost(
        "# two devices\n"
        "plimsel uid=00C0FFEE:00000042 version=0x010203  # the small one\n"
        "\n"
        "logger uid=12345678:9ABCDEF0 cypress=0x020103 fpga=0x010002\n",
        true);
    EXPECT_EQ(Command(0x6110),
              Text("Plimsel 0 (00C0FFEE00000042)\n-------------\n  VID: 1611\n  PID: 30755\n"
                   "  Speed: high (480 MBit/s)\n"
                   "------------------------\n"
                   "Gantrel 0 (123456789ABCDEF0)\n-------------\n  VID: 1204\n  PID: 241\n"
                   "  Speed: super (5 GBit/s)\n  32 bit data mode? yes\n"
                   "  USB Cypress Version: 2.1.3\n  FPGA Version: 1.0.2\n"));
    EXPECT_EQ(Command(0x6103, Words({0, 0, 0x12345678, 0x9ABCDEF0})), kOk);
    EXPECT_EQ(Command(0x6104), kOk);
}

// The data logger's stream reaches a raw data port client whole and in order, every fifth
// transfer of the fake device bringing half a frame.
TEST_F(UsbServerTest, LoggerStreamReachesADataPortClient) {
    StartHost("logger stream-split=5");
    ASSERT_EQ(Command(0x6103, Words({0, 0})), kOk);
    constexpr uint32_t kSamples = 1024;
    constexpr uint32_t kFrames = 300;
    SetInt("N", kSamples);
    SetInt("NrChn", 1);
    const int data = OpenRawPort(16, 1, kFrames);
    ASSERT_GE(data, 0);
    Bytes frame(2 * kSamples);
    uint16_t expected = 1;  // the device's first frame carries 1
    for (uint32_t i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(TestHost::ReadExact(data, frame.data(), frame.size())) << "frame " << i;
        const auto word = [&](size_t k) {
            return static_cast<uint16_t>(frame[2 * k] | frame[2 * k + 1] << 8);
        };
        ASSERT_EQ(word(0), expected) << "frame " << i;
        ASSERT_EQ(word(kSamples - 1), static_cast<uint16_t>(expected + kSamples - 1));
        ++expected;
    }
    ::close(data);
    EXPECT_EQ(Output().find("Frame Error(s) detected!"), std::string::npos);
    EXPECT_EQ(Command(0x6104), kOk);
}

struct CounterCase {
    const char* name;
    const char* bus;
    uint32_t mult;
    const char* frameError;  // the buffer's report, empty for none
};

void PrintTo(const CounterCase& row, std::ostream* os) {
    *os << row.name;
}

class UsbCounterTest : public UsbServerTest, public ::testing::WithParamInterface<CounterCase> {};

// The buffer checks the data logger's frame counter as the device sends it (from 1, by Mult): a
// whole stream passes, and a lost frame is reported once, with the counters it expected and got.
TEST_P(UsbCounterTest, OnlyALostFrameIsAFrameError) {
    const CounterCase& row = GetParam();
    StartHost(row.bus);
    ASSERT_EQ(Command(0x6103, Words({0, 0})), kOk);
    constexpr uint32_t kSamples = 64;
    constexpr uint32_t kFrames = 20;
    SetInt("N", kSamples / row.mult);
    SetInt("NrChn", 1);
    const int data = OpenRawPort(8, row.mult, kFrames);
    ASSERT_GE(data, 0);
    Bytes frame(2 * kSamples);
    for (uint32_t i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(TestHost::ReadExact(data, frame.data(), frame.size())) << "frame " << i;
    }
    ::close(data);
    if (*row.frameError != '\0') {
        EXPECT_TRUE(WaitForOutput(std::string("\t") + row.frameError + "\n"));
        EXPECT_TRUE(WaitForOutput("AddLogError\tFrame Error(s) detected!\n"));
    }
    const std::string output = Output();
    const size_t first = output.find("Frame Error(s) detected!");
    EXPECT_EQ(first == std::string::npos, *row.frameError == '\0') << output;
    if (first != std::string::npos) {
        EXPECT_EQ(output.find("Frame Error(s) detected!", first + 1), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Counters, UsbCounterTest,
    ::testing::Values(CounterCase{"WholeStreamMult4", "logger stream-step=4", 4, ""},
                      CounterCase{"LostThirdFrame", "logger stream-drop=3", 1, "3 [4]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every port's buffer starts a new stream of the data logger, whose first frame carries counter 1
// as the buffer expects: the second port after a closed one reads from 1 again, by Mult, and no
// frame error is reported.
TEST_F(UsbServerTest, EachPortReadsTheLoggerCounterFromOne) {
    constexpr uint32_t kMult = 4;
    constexpr uint32_t kSamples = 64;
    constexpr uint32_t kFrames = 12;
    StartHost("logger stream-step=4");
    ASSERT_EQ(Command(0x6103, Words({0, 0})), kOk);
    SetInt("N", kSamples / kMult);
    SetInt("NrChn", 1);
    Bytes frame(2 * kSamples);
    for (int port = 0; port < 2; ++port) {
        const int data = OpenRawPort(16, kMult, 0);
        ASSERT_GE(data, 0) << "port " << port;
        for (uint32_t i = 0; i < kFrames; ++i) {
            ASSERT_TRUE(TestHost::ReadExact(data, frame.data(), frame.size()))
                << "port " << port << " frame " << i;
            ASSERT_EQ(frame[0] | frame[1] << 8, static_cast<int>(1 + i * kMult))
                << "port " << port << " frame " << i;
        }
        EXPECT_EQ(Command(0x6131, Words({0})), kOk);
        ::close(data);
    }
    // Stopped, the host has printed every report of both buffers.
    m_client.Close();
    EXPECT_EQ(m_host.Stop(), 0) << Output();
    m_started = false;
    EXPECT_EQ(Output().find("Frame Error(s) detected!"), std::string::npos) << Output();
}

// The Plimsel device's frames reach a raw data port client reordered into one block of N samples
// per channel, chirp by chirp; the device's ramp runs on over all frames.
TEST_F(UsbServerTest, PlimselStreamReachesADataPortClientReordered) {
    StartHost("plimsel uid=00C0FFEE:00000042");
    ASSERT_EQ(Command(0x6103, Words({2, 0})), kOk);
    constexpr uint32_t kN = 32;
    constexpr uint32_t kNrChn = 4;
    constexpr uint32_t kMult = 4;
    constexpr uint32_t kChirp = kN * kNrChn;
    constexpr uint32_t kFrames = 50;
    SetInt("N", kN);
    SetInt("NrChn", kNrChn);
    const int data = OpenRawPort(8, kMult, kFrames);
    ASSERT_GE(data, 0);
    Bytes frame(2 * kChirp * kMult);
    for (uint32_t f = 0; f < kFrames; ++f) {
        ASSERT_TRUE(TestHost::ReadExact(data, frame.data(), frame.size())) << "frame " << f;
        for (uint32_t c = 0; c < kMult; ++c) {
            for (uint32_t ch = 0; ch < kNrChn; ++ch) {
                for (uint32_t s = 0; s < kN; ++s) {
                    const size_t at = 2 * (c * kChirp + ch * kN + s);
                    const auto got = static_cast<uint16_t>(frame[at] | frame[at + 1] << 8);
                    const auto want =
                        static_cast<uint16_t>(f * kChirp * kMult + c * kChirp + s * kNrChn + ch);
                    ASSERT_EQ(got, want)
                        << "frame " << f << " chirp " << c << " channel " << ch << " sample " << s;
                }
            }
        }
    }
    ::close(data);
    // The device answers its own commands again after the run.
    const Bytes inner = {0x41, 0x90, 0x01, 0x00};
    EXPECT_EQ(Command(0x6120, Concat(inner, {'D', 'A', 'T', 'A'})),
              Bytes({0x41, 0x90, 0x02, 0x00, 'D', 'A', 'T', 'A'}));
    EXPECT_EQ(Output().find("Frame Error(s) detected!"), std::string::npos);
    EXPECT_EQ(Command(0x6104), kOk);
}

// The data logger's stream recorded into an HDF5 file through Create File, every seventh transfer
// bringing half a frame; h5py reads back every frame whole and in order.
TEST_F(UsbServerTest, LoggerStreamIsRecordedWholeAndH5pyReadsIt) {
    constexpr uint32_t kN = 128;
    constexpr uint32_t kNrChn = 2;
    constexpr uint32_t kMult = 4;
    constexpr uint32_t kFrames = 300;
    // The model's counter advances by Mult per frame, as a device with that many chirps does.
    StartHost("logger stream-split=7 stream-step=4");
    const std::string folder = TempDir("korvante-usbfile");
    Bytes path(folder.begin(), folder.end());
    path.resize((path.size() + 3) / 4 * 4, ' ');
    ASSERT_EQ(Command(0x610D, path), kOk);
    ASSERT_EQ(Command(0x610E, Words({0})), kOk);
    ASSERT_EQ(Command(0x6103, Words({0, 0})), kOk);
    SetInt("N", kN);
    SetInt("NrChn", kNrChn);
    ASSERT_EQ(Command(0x6109, Words({kMult})), kOk);
    ASSERT_EQ(Command(0x6137, Words({0})), kOk);
    const uint64_t before =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
    const std::string name = "usbrun";
    Bytes create = Words({0, static_cast<uint32_t>(name.size())});
    create.insert(create.end(), name.begin(), name.end());
    create = Concat(create, Words({0, kFrames}));
    create.resize((create.size() + 3) / 4 * 4, 0);
    const std::string file = folder + "/" + name + ".h5";
    ASSERT_EQ(Command(0x6145, create), Text(file));
    // The recording ends by itself after its frame limit: the file query answers OK then.
    ASSERT_TRUE(m_client.WaitUntilFinished(0x6148));
    const uint64_t after =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
    std::ostringstream json;
    json << "{\"n\": " << kN << ", \"nrChn\": " << kNrChn << ", \"mult\": " << kMult
         << ", \"frames\": " << kFrames
         << ", \"pattern\": \"board\", \"firstCounter\": 1, \"raw\": true, "
            "\"standard\": true, \"measurementStart\": true, \"anyProperties\": true, "
            "\"properties\": [], \"fileName\": \""
         << file << "\", \"stampsBetween\": [" << before << ", " << after << "]}";
    bool passed = false;
    const std::string output =
        TestPaths::CheckRecording("check_recording.py", file, json.str(), &passed);
    EXPECT_TRUE(passed) << output;
    EXPECT_EQ(Output().find("Frame Error(s) detected!"), std::string::npos);
    EXPECT_EQ(Command(0x6104), kOk);
}

}  // namespace
