#include "core/Configurator.h"
#include "core/KorvanteBase.h"
#include "support/Loopback.h"
#include "support/RecordingNotifier.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"
#include "support/WaitingPipe.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

struct SettingsCase {
    const char* name;
    const char* file;
    const char* host;
    int port;
    int maxClients;
    bool autoStart;
    int dataPortStart;
    const char* refusal = "";  // what the log says was not taken
};

const char* const kNotANumber =
    "Korvante.conf holds a value that is not a number; the server uses its default settings.";

const SettingsCase kSettingsCases[] = {
    {"AllSet", "IP: 10.0.0.9\nPort: 9000\nMax: 3\nAuto-Start: yes\nDataPort-Start: 6200\n",
     "10.0.0.9", 9000, 3, true, 6200},
    {"Substitutions", "IP: 10.0.0.2\nPort: 80\nMax: 0\nAuto-Start: Yes\nDataPort-Start: 6150\n",
     "10.0.0.2", 8000, 5, false, 6000,
     "Korvante.conf: DataPort-Start 6150 refused (the server takes 6000, 6100, 6200, 6300 or "
     "6400); it uses 6000."},
    {"OnlyTextAfterFirstBlankCounts", "IP: 10.0.0.2\nPort 9000\n", "10.0.0.2", 9000, 5, false,
     6000},
    {"BadNumberGivesAllDefaults", "IP: 10.0.0.2\nPort: abc\nMax: 3\n", "127.0.0.1", 8000, 5, false,
     6000, kNotANumber},
    {"OutOfRangeNumberGivesAllDefaults", "IP: 10.0.0.2\nPort: 99999999999\n", "127.0.0.1", 8000, 5,
     false, 6000, kNotANumber},
    {"EmptyFile", "", "127.0.0.1", 8000, 5, false, 6000},
    {"EmptyHost", "IP: \nPort: 8100\n", "127.0.0.1", 8100, 5, false, 6000},
    {"ShortFileKeepsDefaults", "IP: 192.168.1.20\nPort: 8001\nMax: 7\n", "192.168.1.20", 8001, 7,
     false, 6000},
    {"CrLfLineEnds",
     "IP: 10.1.1.1\r\nPort: 8002\r\nMax: 2\r\nAuto-Start: yes\r\nDataPort-Start: 6400\r\n",
     "10.1.1.1", 8002, 2, true, 6400},
    {"TrailingCharactersIgnored", "IP: h\nPort:  8003x\nMax: +4\n", "h", 8003, 4, false, 6000},
    {"Port1024IsRefused", "IP: h\nPort: 1024\n", "h", 8000, 5, false, 6000},
    {"EmptyNumberGivesAllDefaults", "IP: 10.0.0.2\nPort: \nMax: 3\n", "127.0.0.1", 8000, 5, false,
     6000, kNotANumber},
    {"EmptyLineGivesAllDefaults", "IP: 10.0.0.2\nPort: 9000\n\n", "127.0.0.1", 8000, 5, false, 6000,
     kNotANumber},
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class ServerSettingsRead : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(ServerSettingsRead, GivesTheValues) {
    const SettingsCase& c = GetParam();
    std::istringstream in(c.file);
    ServerSettings settings = ServerSettings::Read(in);
    EXPECT_EQ(settings.host, c.host);
    EXPECT_EQ(settings.port, c.port);
    EXPECT_EQ(settings.maxClients, c.maxClients);
    EXPECT_EQ(settings.autoStart, c.autoStart);
    EXPECT_EQ(settings.dataPortStart, c.dataPortStart);
    EXPECT_EQ(settings.refusal, c.refusal);
}

INSTANTIATE_TEST_SUITE_P(Files, ServerSettingsRead, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The facade reads and writes its settings in the working folder; each test gets its own.
class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldFolder = std::filesystem::current_path();
        m_folder = TestPaths::MakeTempDir("korvante-settings");
        std::filesystem::current_path(m_folder);
    }
    void TearDown() override {
        std::filesystem::current_path(m_oldFolder);
        std::filesystem::remove_all(m_folder);
    }

    std::filesystem::path m_oldFolder;
    std::string m_folder;
    RecordingNotifier m_notifier;
};

TEST_F(SettingsFolder, MissingFileIsCreatedOnlyByAChange) {
    auto core = CreateBase(&m_notifier);
    EXPECT_EQ(core->GetIp(), "127.0.0.1");
    EXPECT_EQ(core->GetPort(), 8000);
    EXPECT_TRUE(core->SetServer("127.0.0.1", 8000, 5));
    EXPECT_FALSE(std::filesystem::exists("Korvante.conf"));
    EXPECT_TRUE(core->SetServer("127.0.0.1", 8123, 4));
    EXPECT_EQ(ReadFile("Korvante.conf"),
              "IP: 127.0.0.1\nPort: 8123\nMax: 4\nAuto-Start: no\nDataPort-Start: 6000\n");
}

TEST_F(SettingsFolder, EverySetterRewritesTheWholeFile) {
    {
        std::ofstream out("Korvante.conf");
        out << "IP: 10.0.0.2\r\nPort: 9000\r\nMax: 3\r\nAuto-Start: no\r\nDataPort-Start: 6100\r\n";
    }
    auto core = CreateBase(&m_notifier);
    EXPECT_EQ(core->GetIp(), "10.0.0.2");
    EXPECT_EQ(core->GetDataPortStart(), 6100);
    core->SetAutoStart(false);  // unchanged: no write
    EXPECT_EQ(ReadFile("Korvante.conf").find("\r\n") != std::string::npos, true);
    core->SetAutoStart(true);
    EXPECT_EQ(ReadFile("Korvante.conf"),
              "IP: 10.0.0.2\nPort: 9000\nMax: 3\nAuto-Start: yes\nDataPort-Start: 6100\n");
    core->SetDataPortStart(6300);
    EXPECT_EQ(ReadFile("Korvante.conf"),
              "IP: 10.0.0.2\nPort: 9000\nMax: 3\nAuto-Start: yes\nDataPort-Start: 6300\n");
    EXPECT_FALSE(std::filesystem::exists("Korvante.conf.tmp"));
}

TEST_F(SettingsFolder, ListenerThatCannotBindAnswersCreationFailed) {
    {
        std::ofstream out("Korvante.conf");
        out << "IP: 203.0.113.7\nPort: 8000\n";  // not an address of this machine
    }
    auto core = CreateBase(&m_notifier);
    bool ok = true;
    EXPECT_EQ(core->StartServer(ok), "Korvante State: Creation failed.");
    EXPECT_FALSE(ok);
    EXPECT_EQ(core->StopServer(), "Korvante not running.");
    core->SetFailureMessages("a", "b", "c", "d", "e");
    EXPECT_EQ(core->StartServer(ok), "Korvante c");
    EXPECT_EQ(core->StopServer(), "Korvante b");
}

// Settings files are read only when they are regular files: one that is a pipe (or a device)
// is passed over as missing instead of holding the start.
TEST_F(SettingsFolder, SettingsFileThatIsAPipeIsNotWaitedOn) {
    for (const char* name :
         {"Korvante.conf", "KorvanteHdf.conf", "KorvanteExtension.conf", "Korvante.cmd"}) {
        SCOPED_TRACE(name);
        WaitingPipe pipe(name);
        ASSERT_TRUE(pipe.IsMade());
        auto core = CreateBase(&m_notifier);
        EXPECT_FALSE(pipe.WasWaitedOn()) << "the start opened the pipe " << name;
        EXPECT_EQ(core->GetIp(), "127.0.0.1");
        EXPECT_EQ(core->GetPort(), 8000);
    }
}

// A first data port the server does not take is said in its log, and the server runs on 6000.
TEST(ServerSettingsHost, RefusedDataPortStartIsLogged) {
    ::TestHost::Host host;
    const int port = Loopback::FreePort();
    ASSERT_TRUE(host.Start(port, 6050)) << host.Output();
    EXPECT_TRUE(
        host.WaitForOutput("AddLogError\tKorvante.conf: DataPort-Start 6050 refused (the "
                           "server takes 6000, 6100, 6200, 6300 or 6400); it uses 6000.\n"))
        << host.Output();
    EXPECT_NE(host.Output().find(
                  "Korvante State: Running. Listening on 127.0.0.1:" + std::to_string(port) + "\n"),
              std::string::npos)
        << host.Output();
    EXPECT_EQ(host.Stop(), 0);
}

TEST_F(SettingsFolder, FacadeVersionAndLibraries) {
    auto core = CreateBase(&m_notifier);
    EXPECT_EQ(core->GetVersion(), "3.4.11");
    std::vector<std::string> libraries{"old"};
    core->GetUsedLibraries(libraries);
    EXPECT_EQ(libraries, (std::vector<std::string>{"FLIR Flycapture", "OPTRIS IRImager",
                                                   "Internal Computation"}));
}

}  // namespace
