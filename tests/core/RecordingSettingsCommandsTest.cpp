// The client commands of the recording settings: reply, log line, front-end report and the
// settings they leave, one row per case; then the same commands end to end over a real
// connection to the running server.
#include "acquisition/DeviceList.h"
#include "core/ClientHandler.h"
#include "core/CommandResponse.h"
#include "core/KorvanteBase.h"
#include "core/Observer.h"
#include "support/Loopback.h"
#include "support/RecordingNotifier.h"
#include "support/TestPaths.h"
#include "support/WireText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Builds a length-prefixed name: the name's byte count as one WireText word, then the bytes
// themselves. For example, Named("Trace") gives the word for 5 followed by "Trace". The
// DataPortLogNameLongerThanPayload row builds such a prefix by hand, with a count of 40 and only
// three bytes behind it.
std::string Named(const std::string& name) {
    return WireText::Word(static_cast<uint32_t>(name.size())) + name;
}

// One row of the table: the code and payload handed to Dispatch, plus everything the test compares
// afterwards, which is the serialized reply, one expected log line, the joined front-end report
// and the State() summary.
struct CommandCase {
    const char* name;
    uint16_t code;
    std::string payload;  // "~" stands for the test folder
    std::string reply;
    // When null, the test instead requires that neither AddLogMessage nor AddLogError recorded any
    // text, and logText is ignored.
    const char* logOp;  // nullptr: no log line
    const char* logText;
    // Compared with calls joined as "op arg arg", separated by "; ", in the fixed op order of the
    // test loop rather than call order; "~" is replaced here too.
    const char* report;  // front-end call and its arguments, "" for none
    // Compared literally with State(), which folds the folder prefix back into "~", so the real
    // temporary path never appears in this text.
    const char* state;   // the recording settings afterwards
};

// Lets gtest print a parameter by its row name instead of dumping the struct's bytes in failure
// messages.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

// The State() text of a fresh manager holding only the "Front" camera the test adds. Refused rows
// expect it, so any partial change made before an error shows up as a mismatch.
const char* const kUnchanged = "path= time=0 video=0 dpvideo=0 dplog=0/0/ cameras=Front";

// Rows are grouped by code: path rows (existing folder, trailing blanks trimmed, missing folder,
// control character, payload too short), the time flag, then data-port log rows covering level
// wording, empty name, disabled log, oversized length, names leaving the folder or holding a line
// break, and a short payload. Short-payload rows expect no log line at all, unlike the validation
// errors.
const CommandCase kCases[] = {
    {"SetPath", 0x610D, "~/rec", WireText::OkReply(), "AddLogMessage",
     "Korvante: Set Hdf Path: ~/rec", "UpdateHdfPath ~/rec",
     "path=~/rec time=0 video=0 dpvideo=0 dplog=0/0/ cameras=Front"},
    {"SetPathTrailingBlanksRemoved", 0x610D, "~/rec   ", WireText::OkReply(), "AddLogMessage",
     "Korvante: Set Hdf Path: ~/rec", "UpdateHdfPath ~/rec",
     "path=~/rec time=0 video=0 dpvideo=0 dplog=0/0/ cameras=Front"},
    {"SetPathThatDoesNotExist", 0x610D, "~/none", WireText::ErrorReply("Invalid path given."),
     "AddLogError", "Invalid path given.", "", kUnchanged},
    {"SetPathWithControlCharacter", 0x610D, "~/tab\there",
     WireText::ErrorReply("Invalid path given."), "AddLogError", "Invalid path given.", "",
     kUnchanged},
    {"SetPathShort", 0x610D, "ab", WireText::ErrorReply("Invalid Command given."), nullptr, nullptr,
     "", kUnchanged},
    {"AddTime", 0x610E, WireText::Word(1), WireText::OkReply(), "AddLogMessage",
     "Korvante: Add timestamp to filename? Yes.", "UpdateHdfTime true",
     "path= time=1 video=0 dpvideo=0 dplog=0/0/ cameras=Front"},
    {"DataPortLog", 0x610F, WireText::Word(1) + Named("Trace") + WireText::Word(3),
     WireText::OkReply(), "AddLogMessage",
     "Korvante: Log DataPort to file? Yes (Trace.h5) [Range Doppler].", "UpdateDPLog true Trace 3",
     "path= time=0 video=0 dpvideo=0 dplog=1/3/Trace cameras=Front"},
    {"DataPortLogOtherLevelIsRaw", 0x610F, WireText::Word(1) + Named("T   ") + WireText::Word(9),
     WireText::OkReply(), "AddLogMessage", "Korvante: Log DataPort to file? Yes (T.h5) [Raw Data].",
     "UpdateDPLog true T 9", "path= time=0 video=0 dpvideo=0 dplog=1/9/T cameras=Front"},
    {"DataPortLogEmptyNameSwitchesOff", 0x610F,
     WireText::Word(1) + WireText::Word(0) + WireText::Word(4), WireText::OkReply(),
     "AddLogMessage", "Korvante: Log DataPort to file? No.", "UpdateDPLog false Log 4",
     "path= time=0 video=0 dpvideo=0 dplog=0/4/Log cameras=Front"},
    {"DataPortLogDisabledKeepsTheName", 0x610F, WireText::Word(0) + Named("Keep"),
     WireText::OkReply(), "AddLogMessage", "Korvante: Log DataPort to file? No.",
     "UpdateDPLog false Keep 0", "path= time=0 video=0 dpvideo=0 dplog=0/0/Keep cameras=Front"},
    {"DataPortLogNameLongerThanPayload", 0x610F, WireText::Word(1) + WireText::Word(40) + "abc",
     WireText::OkReply(), "AddLogMessage", "Korvante: Log DataPort to file? No.",
     "UpdateDPLog false Log 0", "path= time=0 video=0 dpvideo=0 dplog=0/0/Log cameras=Front"},
    {"DataPortLogNameOutsideTheFolder", 0x610F,
     WireText::Word(1) + Named("../escape") + WireText::Word(0),
     WireText::ErrorReply("Invalid recording name given."), "AddLogError",
     "Invalid recording name given.", "", kUnchanged},
    {"DataPortLogNameWithLineBreak", 0x610F, WireText::Word(1) + Named("a\nb") + WireText::Word(0),
     WireText::ErrorReply("Invalid recording name given."), "AddLogError",
     "Invalid recording name given.", "", kUnchanged},
    {"DataPortLogShort", 0x610F, WireText::Word(1), WireText::ErrorReply("Invalid Command given."),
     nullptr, nullptr, "", kUnchanged},
};

// Each row runs in its own temporary working folder holding "rec" and "tab\there", so the path
// rows that should succeed point at real folders.
class RecordingSettingsCommand : public ::testing::TestWithParam<CommandCase> {
protected:
    // The old working folder is saved first so TearDown can return to it before deleting the
    // temporary one, instead of leaving the process inside a removed directory.
    void SetUp() override {
        m_oldFolder = std::filesystem::current_path();
        m_folder = TestPaths::MakeTempDir("korvante-hdfcommands");
        std::filesystem::current_path(m_folder);
        std::filesystem::create_directory("rec");
        // This folder exists on disk, so the SetPathWithControlCharacter row is refused because of
        // the tab itself, not because the path is missing.
        std::filesystem::create_directory("tab\there");
    }
    void TearDown() override {
        std::filesystem::current_path(m_oldFolder);
        std::filesystem::remove_all(m_folder);
    }

    // Replaces every "~" with the temporary folder. The search resumes after the inserted text, so
    // a "~" inside the folder path is never expanded again. For example, with m_folder "/tmp/x",
    // "~/rec" becomes "/tmp/x/rec".
    std::string Local(std::string text) const {
        for (size_t at = text.find('~'); at != std::string::npos; at = text.find('~', at)) {
            text.replace(at, 1, m_folder);
            at += m_folder.size();
        }
        return text;
    }
    // Folds the manager into one comparable line: the path, the time, video and data-port video
    // flags as 0 or 1, the data-port log as enabled/level/name, and the camera names joined by
    // commas.
    std::string State(HdfManager& manager) const {
        uint32_t level = 0;
        // GetDPLog returns the enabled flag and writes the level through the pointer. The level
        // starts at 0 so the text is defined even when nothing is written.
        const bool log = manager.GetDPLog(&level);
        std::vector<HdfCameraRecord> cameras;
        manager.GetHdfCameras(cameras);
        std::string names;
        for (const auto& camera : cameras) {
            names += (names.empty() ? "" : ",") + camera.name;
        }
        std::string path = manager.GetHdfPath();
        // rfind starting at 0 can only match at the beginning, so this is a prefix test; a path
        // that contains the folder elsewhere is left unchanged.
        if (path.rfind(m_folder, 0) == 0) {
            path = "~" + path.substr(m_folder.size());
        }
        return "path=" + path + " time=" + std::to_string(manager.GetHdfTime()) +
               " video=" + std::to_string(manager.GetHdfVideo()) +
               " dpvideo=" + std::to_string(manager.GetDPVideo()) +
               " dplog=" + std::to_string(log) + "/" + std::to_string(level) + "/" +
               manager.GetDPLogName() + " cameras=" + names;
    }

    std::filesystem::path m_oldFolder;
    std::string m_folder;
};

// Builds a registry around a recording notifier, a device list and one 640x480 "Front" camera. It
// dispatches the row's command straight into a ClientHandler and checks reply, log, report and
// state.
TEST_P(RecordingSettingsCommand, RepliesLogsReportsAndStores) {
    const CommandCase& c = GetParam();
    RecordingNotifier notifier;
    Observer registry(&notifier);
    DeviceList devices(&registry);
    // The camera is added before the command, which is why every expected state ends in
    // "cameras=Front"; no row changes the cameras.
    registry.GetHdfManager().AddHdfCamera("Front", 25, 1, 1, 640, 480);
    // The handler gets an empty weak_ptr for its client list and key 0. Dispatch is called
    // directly, so no socket or session thread is involved.
    auto session =
        std::make_shared<ClientHandler>(std::weak_ptr<ClientList>(), 0, &devices, &registry);
    session->Dispatch(c.code, Local(c.payload));
    EXPECT_EQ(session->GetReply().Serialize(), c.reply);
    if (c.logOp) {
        // The text only has to appear among the texts recorded for that operation, so extra log
        // lines from the same command do not fail a row.
        const auto texts = notifier.Texts(c.logOp);
        EXPECT_NE(std::find(texts.begin(), texts.end(), Local(c.logText)), texts.end())
            << c.logOp << ": " << Local(c.logText);
    } else {
        EXPECT_TRUE(notifier.Texts("AddLogMessage").empty());
        EXPECT_TRUE(notifier.Texts("AddLogError").empty());
    }
    // For example, a single UpdateDPLog call with the args true, Trace and 3 yields "UpdateDPLog
    // true Trace 3", and no calls at all yield "", which matches the rows whose report is empty.
    std::string reports;
    for (const char* op : {"UpdateHdfPath", "UpdateHdfTime", "UpdateHdfVideo", "UpdateDPVideo",
                           "UpdateDPLog", "UpdateCameras"}) {
        for (const auto& call : notifier.CallsOf(op)) {
            reports += (reports.empty() ? "" : "; ") + call.op;
            for (const auto& arg : call.args) {
                reports += " " + arg;
            }
        }
    }
    EXPECT_EQ(reports, Local(c.report));
    EXPECT_EQ(State(registry.GetHdfManager()), c.state);
}

// Test instances are named after each row's name, so those names must stay unique and usable as
// gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Commands, RecordingSettingsCommand, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Over a real connection: the settings reach "KorvanteHdf.conf" of the working folder.
TEST(RecordingSettingsEndToEnd, CommandsReachTheSettingsFile) {
    // Writes a config file for a free loopback port in a temporary working folder, drives the
    // running server over a socket, and reads the settings file only after the server has been
    // stopped.
    const auto oldFolder = std::filesystem::current_path();
    const std::string folder = TestPaths::MakeTempDir("korvante-hdfcommands");
    std::filesystem::current_path(folder);
    std::filesystem::create_directory("rec");
    const int port = Loopback::FreePort();
    std::ofstream("Korvante.conf")
        << "IP: 127.0.0.1\nPort: " << port << "\nMax: 2\nAuto-Start: no\nDataPort-Start: 6000\n";
    {
        // The notifier and core live only inside this block, so both are gone before the settings
        // file is read below.
        RecordingNotifier notifier;
        auto core = CreateBase(&notifier);
        bool ok = false;
        core->StartServer(ok);
        ASSERT_TRUE(ok);
        const int client = Loopback::ConnectTo(port);
        ASSERT_GE(client, 0);
        // Frame header: code low byte, code high byte, length in words including the header, then
        // a zero byte. For example, a 6-byte payload is padded to 8 and gives length 3.
        auto command = [client](uint16_t code, std::string payload) {
            while (payload.size() % 4 != 0)
                payload += ' ';  // texts are padded with blanks
            std::string frame(4, '\0');
            frame[0] = static_cast<char>(code & 0xFF);
            frame[1] = static_cast<char>(code >> 8);
            frame[2] = static_cast<char>(payload.size() / 4 + 1);
            EXPECT_TRUE(Loopback::WriteAll(client, frame + payload));
            char header[4] = {};
            EXPECT_TRUE(Loopback::ReadExactly(client, header, 4));
            std::string reply(header, 4);
            // The reply's third header byte is its length in words including the header, so the
            // body is that times 4 minus 4. A length of 1, as in the OK reply, leaves nothing more
            // to read.
            std::string rest(static_cast<size_t>(static_cast<uint8_t>(header[2])) * 4 - 4, '\0');
            EXPECT_TRUE(rest.empty() || Loopback::ReadExactly(client, rest.data(), rest.size()));
            return reply + rest;
        };
        EXPECT_EQ(command(0x610D, folder + "/rec"), WireText::OkReply());
        EXPECT_EQ(command(0x610E, WireText::Word(1)), WireText::OkReply());
        EXPECT_EQ(command(0x610F, WireText::Word(1) + Named("Trace") + WireText::Word(2)),
                  WireText::OkReply());
        // The refused name must leave the earlier Trace name and level 2 in place, which the file
        // check below expects.
        EXPECT_EQ(command(0x610F, WireText::Word(1) + Named("/etc/x") + WireText::Word(2)),
                  WireText::ErrorReply("Invalid recording name given."));
        EXPECT_EQ(command(0x6118, WireText::Word(1)), WireText::OkReply());
        Loopback::Close(client);
        core->StopServer();
    }
    // Read in binary so the exact bytes, including each "\n" line end, are compared.
    std::ifstream in("KorvanteHdf.conf", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Hdf-Path: " + folder +
                              "/rec\nHdf-AddTime: true\nHdf-AddVideo: true\n----\n"
                              "Hdf-AddDataPortVideo: false\nHdf-LogDataPortToFile: true\n"
                              "Hdf-Log-Filename: Trace\nHdf-Log-Level: 2\n"
                              "Hdf-LogVideoToFile: false\n");
    std::filesystem::current_path(oldFolder);
    std::filesystem::remove_all(folder);
}

}  // namespace
