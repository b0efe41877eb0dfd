// The extension settings commands 0x6160 and 0x6161 and the facade's extension operations: in a
// session driven in-process (with and without a network board as current device) and end to
// end through korvante-testhost.
#include "acquisition/DeviceHandler.h"
#include "acquisition/DeviceList.h"
#include "acquisition/SocketDeviceHandler.h"
#include "computation/ConfigurationBase.h"
#include "core/ClientHandler.h"
#include "core/KorvanteBase.h"
#include "core/Observer.h"
#include "platform/ExtensionFolder.h"
#include "sim/BoardSim.h"
#include "support/FakeConfigReader.h"
#include "support/Loopback.h"
#include "support/RecordingNotifier.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"
#include "support/WireBytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Passed to posix_spawn so that the spawned host inherits this test's environment.
extern char** environ;

namespace {

using WireBytes::Bytes;
using WireBytes::DoubleBytes;
using WireBytes::PutText;
using WireBytes::PutWord;

// 0x6160: key, name length, name, selection, count, parameters.
Bytes ExtensionPayload(int32_t key, const std::string& library, int32_t selection,
                       const std::vector<double>& params = {}) {
    // Words are laid out little-endian, as the byte offsets used in the tests assume, and the name
    // is copied raw with no padding. With "a.so" and one double, the payload is 28 bytes: the name
    // length sits at offset 4, the selection at 12 and the count at 16.
    Bytes payload;
    PutWord(payload, static_cast<uint32_t>(key));
    PutWord(payload, static_cast<uint32_t>(library.size()));
    payload.insert(payload.end(), library.begin(), library.end());
    PutWord(payload, static_cast<uint32_t>(selection));
    PutWord(payload, static_cast<uint32_t>(params.size()));
    // Each parameter adds eight bytes, so a count of n announces 8 * n bytes after the count word.
    for (double value : params) {
        payload = WireBytes::Concat(payload, DoubleBytes(value));
    }
    return payload;
}

// Gives a reply as the same byte vector that Command returns, so expected and actual replies
// compare with ==.
Bytes Serialized(const CommandResponse& response) {
    const std::string bytes = response.Serialize();
    return Bytes(bytes.begin(), bytes.end());
}

Bytes FloatsReply(const std::vector<float>& values) {
    CommandResponse reply;
    // The floats go out as a bytes reply of four bytes per value; six floats give 24 payload bytes
    // and a words byte of 7.
    reply.SetBytes(static_cast<uint32_t>(values.size() * 4), values.data());
    return Serialized(reply);
}

// The reply that every malformed or out-of-range payload in these tests expects.
const Bytes kInvalid = TestHost::ErrorReply("Invalid Command given.");

// A session in a temporary working folder with an extensions folder holding "a.so".
class ExtensionCommandsTest : public ::testing::Test {
protected:
    // Order matters. The extensions folder and its one library exist before ExtensionFolder points
    // at them. outside.so sits beside that folder so that names reaching it can be tried. The
    // current folder becomes m_work so that the relative KorvanteExtension.conf lands in the
    // temporary folder.
    void SetUp() override {
        m_work = TestPaths::MakeTempDir("korvante-extcmd");
        std::filesystem::create_directory(m_work + "/extensions");
        std::ofstream(m_work + "/extensions/a.so") << "a";
        std::ofstream(m_work + "/outside.so") << "o";
        ExtensionFolder::Set(m_work + "/extensions");
        m_oldFolder = std::filesystem::current_path();
        std::filesystem::current_path(m_work);
        // The registry comes first because the device list and the session both receive its raw
        // pointer. The session gets an empty client list and number 0.
        m_registry = std::make_unique<Observer>(&m_notifier);
        m_devices = std::make_unique<DeviceList>(m_registry.get());
        m_session = std::make_shared<ClientHandler>(std::weak_ptr<ClientList>(), 0, m_devices.get(),
                                                    m_registry.get());
    }
    void TearDown() override {
        // This is the reverse of SetUp. The session holds raw pointers into the device list and
        // the registry, so it goes before them, and all three go before the folder is restored and
        // deleted.
        m_session.reset();
        m_devices.reset();
        m_registry.reset();
        std::filesystem::current_path(m_oldFolder);
        ExtensionFolder::Set("");
        std::filesystem::remove_all(m_work);
    }

    Bytes Command(uint16_t code, const Bytes& payload) {
        // The payload is dispatched with no frame header, then the session's reply is read back
        // and serialized.
        m_session->Dispatch(code, WireBytes::Str(payload));
        return Serialized(m_session->GetReply());
    }

    // Reads the registry's stored extension entries directly, to see what a command kept or
    // refused.
    ExtensionManager& Settings() { return m_registry->GetExtensionManager(); }

    // The session's current device: a network board.
    std::shared_ptr<DeviceHandler> OpenBoard(BoardSim& board) {
        // Returns null when the simulator cannot start or the open is not answered Ok, so callers
        // assert on the result.
        if (!board.Start()) {
            return nullptr;
        }
        Bytes open;
        // The open payload is type word 1, the address as 16 bytes of text, then the board's
        // command and data ports.
        PutWord(open, 1);
        PutText(open, "127.0.0.1", 16);
        PutWord(open, static_cast<uint32_t>(board.GetCommandPort()));
        PutWord(open, static_cast<uint32_t>(board.GetDataPort()));
        if (Command(ServerCommand::kOpenByType, open) != TestHost::OkReply()) {
            return nullptr;
        }
        // The board is the one device of its kind (a test bus may hold USB devices beside it).
        for (uint32_t number = 1; number < 16; ++number) {
            // Device numbers 1 to 15 are scanned, and the first SocketDeviceHandler found is
            // returned.
            auto found = m_registry->FindDevice(number);
            if (std::dynamic_pointer_cast<SocketDeviceHandler>(found)) {
                return found;
            }
        }
        return nullptr;
    }

    bool Logged(const std::string& op, const std::string& text) {
        // True only when the notifier recorded exactly this text under this operation name.
        auto texts = m_notifier.Texts(op);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    std::string m_work;
    // Restored in TearDown, because SetUp changes the process's current folder.
    std::filesystem::path m_oldFolder;
    RecordingNotifier m_notifier;
    std::unique_ptr<Observer> m_registry;
    std::unique_ptr<DeviceList> m_devices;
    std::shared_ptr<ClientHandler> m_session;
};

TEST_F(ExtensionCommandsTest, DataPortEntryTakesItsLevelAndAnswersThatLevelsAxes) {
    // Key -1 is the data-port entry. Selection 3 answers six zero floats, the same count that key
    // -3 gives without a device, and sets the data-port level.
    EXPECT_EQ(Command(ExtensionCommand::kConfigExtension, ExtensionPayload(-1, "", 3, {9.0})),
              FloatsReply({0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(Logged("AddLogMessage", "Config Extension [Range Doppler]."));
    EXPECT_TRUE(Logged("AddLogMessage", "Set DataPort-Level to Range Doppler"));
    std::string library;
    // The library name sent was empty, yet the entry reads back a fixed library name.
    ASSERT_TRUE(Settings().GetExtension(-1, &library));
    EXPECT_EQ(library, "KorvanteDataPort.dll");
    uint32_t selection = 0;
    // count is the capacity of params going in and the number of stored parameters coming out.
    uint32_t count = 10;
    double params[10];
    ASSERT_TRUE(Settings().GetExtensionParam(-1, &selection, &count, params));
    EXPECT_EQ(selection, 3u);
    EXPECT_EQ(count, 0u);  // the command's parameters are not kept for this entry

    m_notifier.Clear();
    // Selection 0 (raw data) answers Ok instead of an axis reply.
    EXPECT_EQ(Command(ExtensionCommand::kConfigExtension, ExtensionPayload(-1, "", 0)),
              TestHost::OkReply());
    EXPECT_TRUE(Logged("AddLogMessage", "Set DataPort-Level to Raw Data"));
    EXPECT_EQ(m_notifier.Count("AddLogMessage"), 1u);  // no axis log for the raw level
}

struct AxisCase {
    const char* name;
    int32_t key;
    const char* log;
    // Number of zero floats expected in the reply while no device is open.
    size_t floats;
};

class AxisWithoutDeviceTest : public ExtensionCommandsTest,
                              public ::testing::WithParamInterface<AxisCase> {};

TEST_P(AxisWithoutDeviceTest, AnswersZerosOfTheLevelsSize) {
    // Two parameters are sent with selection 1; both are kept and read back below.
    EXPECT_EQ(Command(ExtensionCommand::kConfigExtension,
                      ExtensionPayload(GetParam().key, "", 1, {0.5, 2.0})),
              FloatsReply(std::vector<float>(GetParam().floats, 0.0f)));
    EXPECT_TRUE(Logged("AddLogMessage", GetParam().log));
    // Level entries live in memory only; their library need not exist.
    uint32_t selection = 0;
    uint32_t count = 10;
    double params[10];
    ASSERT_TRUE(Settings().GetExtensionParam(GetParam().key, &selection, &count, params));
    EXPECT_EQ(selection, 1u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(params[1], 2.0);
    // No temporary copies of KorvanteExtension.conf remain after a level entry is set.
    EXPECT_EQ(TestPaths::TemporariesOf("KorvanteExtension.conf"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Levels, AxisWithoutDeviceTest,
    ::testing::Values(AxisCase{"RangeProfile", -2, "Config Extension [Range Profile].", 5},
                      AxisCase{"RangeDoppler", -3, "Config Extension [Range Doppler].", 6},
                      AxisCase{"DetectionList", -4, "Config Extension [Detection List].", 1},
                      AxisCase{"TargetTracker", -5, "Config Extension [Target Tracker].", 4}),
    [](const ::testing::TestParamInfo<AxisCase>& info) { return std::string(info.param.name); });

TEST_F(ExtensionCommandsTest, NumberedEntryNeedsAnExistingPlainLibraryName) {
    // The trailing blanks of the name are removed, so the stored and written name is a.so.
    EXPECT_EQ(
        Command(ExtensionCommand::kConfigExtension, ExtensionPayload(0, "a.so    ", 4, {1.0, 0.5})),
        TestHost::OkReply());
    EXPECT_TRUE(Logged("AddLogMessage", "Config Extension [a.so]."));
    // Read relative to the working folder that SetUp made current.
    std::ifstream file("KorvanteExtension.conf");
    std::stringstream text;
    text << file.rdbuf();
    // The options lines come before the entry, here both off because this test never set them.
    EXPECT_EQ(text.str(),
              "AddRaw: no\nSplitChn: no\nLevel: 0\nExtension-File: a.so\nSelection: 4\n"
              "ParamLen: 2\nParam: 1;0.5;\n");

    // A plain name that does not exist in the extensions folder is refused and leaves key 1 empty.
    EXPECT_EQ(Command(ExtensionCommand::kConfigExtension, ExtensionPayload(1, "missing.so", 0)),
              TestHost::ErrorReply("Library (missing.so) does not exist."));
    EXPECT_TRUE(Logged("AddLogError", "Library (missing.so) does not exist."));
    EXPECT_FALSE(Settings().GetExtension(1, nullptr));
    // Names that leave the extensions folder are refused before anything is looked at.
    const std::vector<std::string> refused = {"../outside.so", m_work + "/outside.so", "a\n.so",
                                              ".."};
    // Each name is tried under key 2, and key 2 stays empty after every one.
    for (const std::string& name : refused) {
        EXPECT_EQ(Command(ExtensionCommand::kConfigExtension, ExtensionPayload(2, name, 0)),
                  TestHost::ErrorReply("Invalid library name."))
            << name;
        EXPECT_FALSE(Settings().GetExtension(2, nullptr));
    }
    EXPECT_TRUE(Logged("AddLogError", "Invalid library name."));
}

TEST_F(ExtensionCommandsTest, LengthsFromTheClientAreCheckedBeforeAnyRead) {
    // This 28-byte payload is laid out as: key at 0 to 3, name length at 4 to 7, name at 8 to 11,
    // selection at 12 to 15, count at 16 to 19, and the double at 20 to 27.
    Bytes payload = ExtensionPayload(0, "a.so", 0, {1.0});
    // Eight bytes hold only the key and the name length.
    EXPECT_EQ(
        Command(ExtensionCommand::kConfigExtension, Bytes(payload.begin(), payload.begin() + 8)),
        kInvalid);
    Bytes lyingName = payload;
    lyingName[4] = 200;  // name longer than the payload
    EXPECT_EQ(Command(ExtensionCommand::kConfigExtension, lyingName), kInvalid);
    // Sixteen bytes stop right before the count word.
    EXPECT_EQ(Command(ExtensionCommand::kConfigExtension,
                      Bytes(payload.begin(), payload.begin() + 8 + 4 + 4)),
              kInvalid);
    Bytes lyingCount = payload;
    lyingCount[8 + 4 + 4] = 2;  // two parameters announced, one sent
    EXPECT_EQ(Command(ExtensionCommand::kConfigExtension, lyingCount), kInvalid);
    Bytes hugeCount = payload;
    // Setting the count's top byte makes the count 0x40000001. Then 8 * 0x40000001 is 0x200000008,
    // which wraps to 8 in 32 bits and matches the one double actually sent, so only a check
    // without the wrap refuses it.
    hugeCount[8 + 4 + 4 + 3] = 0x40;  // 8 * count wraps in 32 bits
    EXPECT_EQ(Command(ExtensionCommand::kConfigExtension, hugeCount), kInvalid);
    // None of the malformed payloads stored anything under key 0.
    EXPECT_FALSE(Settings().GetExtension(0, nullptr));
    // A data-port selection of -2 or less names no level: refused, nothing stored.
    EXPECT_EQ(Command(ExtensionCommand::kConfigExtension, ExtensionPayload(-1, "", -2)), kInvalid);
    uint32_t selection = 7;
    uint32_t count = 0;
    // The entry reads back selection 0 rather than the refused -2; selection is preset to 7 so the
    // read is seen to overwrite it.
    Settings().GetExtensionParam(-1, &selection, &count, nullptr);
    EXPECT_EQ(selection, 0u);
}

TEST_F(ExtensionCommandsTest, ExtensionFileOptionsKeepAddRawOff) {
    // Two words: add raw data on, split channels on.
    Bytes payload;
    PutWord(payload, 1);
    PutWord(payload, 1);
    EXPECT_EQ(Command(ExtensionCommand::kConfigExtensionFile, payload), TestHost::OkReply());
    EXPECT_TRUE(
        Logged("AddLogError", "Adding Raw Data to the Extension File is currently not working."));
    EXPECT_TRUE(Logged("AddLogMessage", "Config Extension File."));
    bool addRaw = true;
    bool split = false;
    // Add-raw reads back off although it was asked for, while split channels is on.
    Settings().GetOptions(&addRaw, &split);
    EXPECT_FALSE(addRaw);
    EXPECT_TRUE(split);
    // Four bytes carry only one of the two words.
    EXPECT_EQ(Command(ExtensionCommand::kConfigExtensionFile, Bytes(4, 0)), kInvalid);
    // The rest of the group goes to the device.
    EXPECT_EQ(Command(ExtensionCommand::kConfigExtensionFile + 1, {}),
              TestHost::ErrorReply("Device not set."));
}

TEST_F(ExtensionCommandsTest, AxesComeFromTheCurrentDevicesParameters) {
    BoardSim board;
    // The test needs a network device in the session and stops if the simulator or the open fails.
    const std::shared_ptr<DeviceHandler> device = OpenBoard(board);
    ASSERT_TRUE(device);

    // The same parameters in the device and in a reference reader.
    FakeConfigReader reference;
    // Each value goes to both, so ConfigurationBase computes the expected axes from the same
    // inputs the server reads from the device.
    auto set = [&](const std::string& name, const ConfigData& value) {
        reference.Set(name, value);
        device->SetConfig(name, value);
    };
    set("fStrt", ConfigData::Double(76e9));
    set("fStop", ConfigData::Double(77e9));
    set("TRampUp", ConfigData::Double(128e-6));
    set("fs", ConfigData::Double(2e6));
    set("Range_NFFT", ConfigData::Int(512));
    set("Tp", ConfigData::Double(150e-6));
    set("Np", ConfigData::Int(32));
    set("RP_SortOutput", ConfigData::Int(1));
    set("DL_NumDetections", ConfigData::Int(77));
    set("TT_NumTracks", ConfigData::Int(12));
    set("TT_OutputCluster", ConfigData::Int(1));
    // N and NrChn are set on the device only; the reference calls below are given 256 samples and
    // 4 channels directly.
    device->SetConfig("N", ConfigData::Int(256));
    device->SetConfig("NrChn", ConfigData::Int(4));

    double first, last, vFirst, vLast;
    uint32_t count, vCount, detections, words, tracks, history;
    // The session's mult feeds both the reference range axis and the fourth float of the
    // range-profile reply.
    uint32_t mult = m_session->GetSettings().mult;
    bool sorted = false;
    ConfigurationBase::ReadRangeAxis(reference, 256, first, last, count, mult, sorted);
    ConfigurationBase::ReadVelocityAxis(reference, vFirst, vLast, vCount);
    // Non-zero counts show these parameters give real axes, not the zero replies seen without a
    // device.
    ASSERT_GT(count, 0u);
    ASSERT_GT(vCount, 0u);
    // The range profile answers: bin count, first and last range, mult, then 1.0.
    EXPECT_EQ(Command(ExtensionCommand::kConfigExtension, ExtensionPayload(-2, "", 0)),
              FloatsReply({float(count), float(first), float(last), float(mult), 1.0f}));
    // The data-port entry with selection 3 answers the range axis followed by the velocity axis.
    EXPECT_EQ(Command(ExtensionCommand::kConfigExtension, ExtensionPayload(-1, "", 3)),
              FloatsReply({float(count), float(first), float(last), float(vCount), float(vFirst),
                           float(vLast)}));
    // The detection list answers DL_NumDetections alone.
    EXPECT_EQ(Command(ExtensionCommand::kConfigExtension, ExtensionPayload(-4, "", 0)),
              FloatsReply({77.0f}));
    ConfigurationBase::ReadTrackerSizes(reference, 4, detections, words, tracks, history);
    // Four channels give 2 * 4 + 6 = 14 words.
    EXPECT_EQ(words, 2u * 4 + 6);
    EXPECT_EQ(Command(ExtensionCommand::kConfigExtension, ExtensionPayload(-5, "", 0)),
              FloatsReply({float(detections), float(words), float(tracks), float(history)}));
}

struct RefusedValueCase {
    const char* name;
    int32_t key;
    int32_t selection;
    const char* parameter;
    ConfigData value;
    const char* reason;  // the words a port of the level answers
};

// Prints only the case name in failure messages instead of the ConfigData value.
void PrintTo(const RefusedValueCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedValueTest : public ExtensionCommandsTest,
                         public ::testing::WithParamInterface<RefusedValueCase> {};

// A value the level's port refuses gets no axis: the port's reason, and the entry keeps the
// selection it had. Parameters not set yet still give the axis of what is there (above).
TEST_P(RefusedValueTest, AnswersThePortsReasonAndKeepsTheEntry) {
    const RefusedValueCase& c = GetParam();
    BoardSim board;
    const std::shared_ptr<DeviceHandler> device = OpenBoard(board);
    ASSERT_TRUE(device);
    // A parameter set every level accepts. CalRe and CalIm hold two values each, as NrChn is 2.
    const std::pair<const char*, ConfigData> levels[] = {
        {"N", ConfigData::Int(64)},
        {"NrChn", ConfigData::Int(2)},
        {"FuSca", ConfigData::Double(1.0 / 1024)},
        {"fStrt", ConfigData::Double(76e9)},
        {"fStop", ConfigData::Double(77e9)},
        {"TRampUp", ConfigData::Double(25.6e-6)},
        {"fs", ConfigData::Double(10e6)},
        {"CalRe", ConfigData::DoubleArray({1.0, 1.0})},
        {"CalIm", ConfigData::DoubleArray({0.0, 0.0})},
        {"Tp", ConfigData::Double(40e-6)},
        {"Np", ConfigData::Int(32)},
    };
    for (const auto& [name, value] : levels) {
        device->SetConfig(name, value);
    }
    // Session mult 16: Np 32 is a multiple of it, while an RP_Mult of 8 and an Np of 24 are not,
    // as the refused cases need.
    Bytes mult;
    PutWord(mult, 16);
    ASSERT_EQ(Command(ServerCommand::kSetMult, mult), TestHost::OkReply());
    // Every level takes these values: an axis.
    const Bytes axis =
        Command(ExtensionCommand::kConfigExtension, ExtensionPayload(c.key, "", c.selection));
    // A bytes reply (type 4) with a payload shows the axis is computed before the bad value goes
    // in.
    ASSERT_TRUE(axis.size() > 4 && axis[0] == 4) << WireBytes::Str(axis);
    // A different selection is stored first so that a later refusal can be seen to keep it: 0 for
    // the data-port entry, 7 for the others.
    const uint32_t kept = c.key == -1 ? 0 : 7;
    ASSERT_NE(Command(ExtensionCommand::kConfigExtension, ExtensionPayload(c.key, "", kept)),
              kInvalid);

    // Only the case's one parameter changes. The same request that gave an axis above now gets the
    // port's reason.
    device->SetConfig(c.parameter, c.value);
    EXPECT_EQ(Command(ExtensionCommand::kConfigExtension, ExtensionPayload(c.key, "", c.selection)),
              TestHost::ErrorReply(c.reason));
    EXPECT_TRUE(Logged("AddLogError", c.reason));
    // Preset to 9 so that the read must overwrite it.
    uint32_t selection = 9;
    uint32_t count = 0;
    ASSERT_TRUE(Settings().GetExtensionParam(c.key, &selection, &count, nullptr));
    EXPECT_EQ(selection, kept);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, RefusedValueTest,
    ::testing::Values(
        RefusedValueCase{"RangeProfileOfAnotherMult", -2, 3, "RP_Mult", ConfigData::Int(8),
                         "cMult != RP_Mult."},
        RefusedValueCase{"RangeProfileOfNoScale", -2, 3, "FuSca", ConfigData::Double(0.0),
                         "Invalid parameter for Range Profile computation: FuSca must not be 0."},
        RefusedValueCase{"DataPortLevelOfNoDetections", -1, 4, "DL_NumDetections",
                         ConfigData::Int(0),
                         "Invalid parameter for Detection List computation: DL_NumDetections "
                         "must be at least 1 (is 0)."},
        RefusedValueCase{"DataPortLevelOfNpNoMultiple", -1, 3, "Np", ConfigData::Int(24),
                         "Np is not a multiple of RP_Mult."},
        RefusedValueCase{"TrackerOfNoInputBlocks", -5, 3, "TT_BufSiz", ConfigData::Int(0),
                         "Invalid parameter for Target Tracker computation: TT_BufSiz must be at "
                         "least 1 (is 0)."}),
    [](const auto& info) { return std::string(info.param.name); });

// 0x615A: device word, unused word, name length, name, selection, three unused words, count,
// doubles.
Bytes CreateExtensionFilePayload(const std::string& name, uint32_t selection,
                                 const std::vector<double>& params, uint32_t count) {
    // Device word 7 and unused word 9 come first, then the name length at offset 8; the three
    // unused words are all ones. count is written apart from params so callers can announce more
    // or fewer doubles than they send.
    Bytes payload;
    PutWord(payload, 7);
    PutWord(payload, 9);
    PutWord(payload, static_cast<uint32_t>(name.size()));
    payload.insert(payload.end(), name.begin(), name.end());
    PutWord(payload, selection);
    for (int i = 0; i < 3; ++i)
        PutWord(payload, 0xFFFFFFFF);
    PutWord(payload, count);
    for (double value : params) {
        payload = WireBytes::Concat(payload, DoubleBytes(value));
    }
    return payload;
}

TEST_F(ExtensionCommandsTest, CreateExtensionFileStoresItsParametersAndAnswersUnavailable) {
    const Bytes unavailable =
        TestHost::ErrorReply("Command CreateExtensionFile is currently unavailable.");
    // full is 12 + 3 + 4 + 12 + 4 + 16 = 51 bytes: the three leading words, "rec", selection,
    // three unused words, count 2, and two doubles.
    const Bytes full = CreateExtensionFilePayload("rec", 4, {1.5, -2.0}, 2);
    // Before any device is open, the command is refused as an invalid device and stores nothing.
    EXPECT_EQ(Command(FileCommand::kCreateExtensionFile, full),
              TestHost::ErrorReply("Invalid device given."));
    uint32_t untouchedSelection = 0;
    uint32_t untouchedCount = 0;
    EXPECT_FALSE(Settings().GetExtensionParam(0, &untouchedSelection, &untouchedCount, nullptr));

    BoardSim board;
    ASSERT_TRUE(board.Start());
    Bytes open;
    PutWord(open, 1);
    PutText(open, "127.0.0.1", 16);
    PutWord(open, static_cast<uint32_t>(board.GetCommandPort()));
    PutWord(open, static_cast<uint32_t>(board.GetDataPort()));
    // Opened like OpenBoard does, so that the device check passes for the cases below.
    ASSERT_EQ(Command(ServerCommand::kOpenByType, open), TestHost::OkReply());

    struct Case {
        const char* what;
        Bytes payload;
        Bytes reply;
        uint32_t storedCount;  // parameters of entry 0 afterwards; 99 = entry untouched
    };
    // Worked lengths: 12 bytes end before the name, and 12 + 3 + 16 = 31 bytes stop right before
    // the count word. A count of 0x20000001 times 8 is 0x100000008, which wraps to 8 and matches
    // the one double sent. The full payload comes last so that every earlier case sees entry 0
    // still empty; it alone stores, yet it too answers unavailable.
    const Case cases[] = {
        {"too short", Bytes(full.begin(), full.begin() + 12), kInvalid, 99},
        {"name beyond the payload", CreateExtensionFilePayload("rec", 4, {}, 0), kInvalid, 99},
        {"no selection block", Bytes(full.begin(), full.begin() + 12 + 3 + 16), unavailable, 99},
        {"doubles cut short", Bytes(full.begin(), full.end() - 1), unavailable, 99},
        {"huge count", CreateExtensionFilePayload("rec", 4, {1.5}, 0x20000001), unavailable, 99},
        {"doubles in full", full, unavailable, 2},
    };
    for (const Case& c : cases) {
        Bytes payload = c.payload;
        if (std::string(c.what) == "name beyond the payload") {
            // The payload is built with an honest length, then the length word at offset 8 is
            // raised to 40, past the 3 name bytes and the end of the payload.
            payload[8] = 40;
        }
        EXPECT_EQ(Command(FileCommand::kCreateExtensionFile, payload), c.reply) << c.what;
        uint32_t selection = 0;
        uint32_t count = 10;
        double params[10];
        const bool stored = Settings().GetExtensionParam(0, &selection, &count, params);
        if (c.storedCount == 99) {
            EXPECT_FALSE(stored) << c.what;
            continue;
        }
        ASSERT_TRUE(stored) << c.what;
        EXPECT_EQ(selection, 4u);
        ASSERT_EQ(count, c.storedCount);
        EXPECT_EQ(params[0], 1.5);
        EXPECT_EQ(params[1], -2.0);
    }
    // A highlight names the file, while the unavailable answer is not logged as an error.
    EXPECT_TRUE(Logged("AddLogHighlight", "Create Extension File rec."));
    EXPECT_FALSE(Logged("AddLogError", "Command CreateExtensionFile is currently unavailable."));
}

TEST_F(ExtensionCommandsTest, FacadeForwardsToTheExtensionSettings) {
    // A separate core on the same notifier, running in the working folder that SetUp made current.
    std::shared_ptr<KorvanteBase> core = CreateBase(&m_notifier);
    // The facade refuses a missing file but takes a full path outside the extensions folder, which
    // the 0x6160 command refuses.
    EXPECT_FALSE(core->SetExtension(0, "missing.dll"));
    ASSERT_TRUE(core->SetExtension(0, m_work + "/outside.so"));  // the user's own path
    const double params[] = {0.5, 10};
    ASSERT_TRUE(core->SetExtensionParam(0, 3, 2, params));
    std::string file;
    ASSERT_TRUE(core->GetExtension(0, file));
    EXPECT_EQ(file, m_work + "/outside.so");
    uint32_t selection = 0;
    uint32_t count = 100;
    // count is the capacity of values going in.
    double values[100];
    ASSERT_TRUE(core->GetExtensionParam(0, selection, count, values));
    EXPECT_EQ(selection, 3u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(values[1], 10.0);
    count = 100;
    // An entry never set gives false and sets count to 0.
    EXPECT_FALSE(core->GetExtensionParam(4, selection, count, values));
    EXPECT_EQ(count, 0u);
}

// The same commands over TCP through the real server program.
TEST(ExtensionCommandsEndToEnd, ClientConfiguresAnExtensionThroughTheServer) {
    // Separate temporary folders serve as the host's working folder and its extensions folder.
    const std::string work = TestPaths::MakeTempDir("korvante-extcmd-e2e");
    const std::string extensions = TestPaths::MakeTempDir("korvante-extcmd-ext");
    std::ofstream(extensions + "/a.so") << "a";
    const int port = Loopback::FreePort();
    // The config gives the address, a free port for clients, and a second free port as
    // DataPort-Start.
    std::ofstream(work + "/Korvante.conf")
        << "IP: 127.0.0.1\nPort: " << port
        << "\nMax: 2\nAuto-Start: no\nDataPort-Start: " << Loopback::FreePort() << "\n";
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the child. The dup2 action installs the write end as
    // the child's stdout, and that copy stays open across exec because dup2 does not carry
    // close-on-exec over.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string program = TestPaths::BinPath("korvante-testhost");
    std::vector<std::string> args = {program,        "--workdir", work,
                                     "--extensions", extensions,  "--raw-reports"};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t host = -1;
    ASSERT_EQ(posix_spawn(&host, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string output;
    // Appends host output until the text appears, returning false after a 20-second poll timeout
    // or at end of file. Earlier output is kept, so later waits can match lines in any order.
    auto waitFor = [&](const std::string& text) {
        while (output.find(text) == std::string::npos) {
            pollfd fd{out[0], POLLIN, 0};
            char chunk[4096];
            if (::poll(&fd, 1, 20000) <= 0) return false;
            ssize_t n = ::read(out[0], chunk, sizeof chunk);
            if (n <= 0) return false;
            output.append(chunk, static_cast<size_t>(n));
        }
        return true;
    };
    // Clients connect only after the host reports that it is running.
    ASSERT_TRUE(waitFor("Korvante State: Running.")) << output;
    int client = -1;
    // The listener may not accept at once, so connecting is retried up to 100 times.
    for (int attempt = 0; attempt < 100 && client < 0; ++attempt) {
        client = Loopback::ConnectTo(port);
    }
    ASSERT_GE(client, 0);
    auto command = [&](uint16_t code, const Bytes& payload) {
        // The header is the code's low then high byte, a words byte counting the header plus the
        // payload rounded up to whole words, and status 0; the payload is padded with blanks. For
        // example, the 32-byte key-0 payload gives (32 + 3) / 4 + 1 = 9.
        Bytes frame = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8),
                       static_cast<uint8_t>((payload.size() + 3) / 4 + 1), 0};
        frame.insert(frame.end(), payload.begin(), payload.end());
        frame.resize(4 + (payload.size() + 3) / 4 * 4, ' ');
        EXPECT_TRUE(Loopback::WriteAll(client, frame.data(), frame.size()));
        // The 4-byte header is read first, and its words byte sets how much more to read.
        Bytes reply(4);
        EXPECT_TRUE(Loopback::ReadExactly(client, reply.data(), 4));
        reply.resize(4u * reply[2]);
        if (reply.size() > 4) {
            EXPECT_TRUE(Loopback::ReadExactly(client, reply.data() + 4, reply.size() - 4));
        }
        return reply;
    };
    // Options first: they reach the file with the next save of an entry.
    Bytes options;
    // Add raw off, split channels on; the saved file checked at the end shows them.
    PutWord(options, 0);
    PutWord(options, 1);
    EXPECT_EQ(command(ExtensionCommand::kConfigExtensionFile, options), TestHost::OkReply());
    // A name padded to whole words with blanks; the server removes them.
    EXPECT_EQ(
        command(ExtensionCommand::kConfigExtension, ExtensionPayload(0, "a.so    ", 2, {0.25})),
        TestHost::OkReply());
    EXPECT_EQ(command(ExtensionCommand::kConfigExtension, ExtensionPayload(1, "../a.so ", 0)),
              TestHost::ErrorReply("Invalid library name."));
    // No device is open, so the range-profile entry answers five zeros.
    EXPECT_EQ(command(ExtensionCommand::kConfigExtension, ExtensionPayload(-2, "", 0)),
              FloatsReply({0, 0, 0, 0, 0}));
    // Log texts reach the host's stdout as operation, tab, text and newline.
    EXPECT_TRUE(waitFor("AddLogMessage\tConfig Extension [a.so].\n")) << output;
    EXPECT_TRUE(waitFor("AddLogError\tInvalid library name.\n")) << output;
    EXPECT_TRUE(waitFor("AddLogMessage\tConfig Extension [Range Profile].\n")) << output;
    EXPECT_TRUE(waitFor("AddLogMessage\tConfig Extension File.\n")) << output;
    ::close(client);
    ::kill(host, SIGTERM);
    // After SIGTERM the host must exit normally with status 0.
    int status = 0;
    ::waitpid(host, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(out[0]);
    std::ifstream file(work + "/KorvanteExtension.conf");
    std::stringstream text;
    text << file.rdbuf();
    // SplitChn yes comes from the options sent first. The refused ../a.so and the range-profile
    // entry leave nothing in the file.
    EXPECT_EQ(text.str(),
              "AddRaw: no\nSplitChn: yes\nLevel: 0\nExtension-File: a.so\nSelection: 2\n"
              "ParamLen: 1\nParam: 0.25;\n");
    // Both temporary folders are removed once the file has been read.
    std::filesystem::remove_all(work);
    std::filesystem::remove_all(extensions);
}

}  // namespace
