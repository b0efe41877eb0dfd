// The simulator programs as a person starts them from a shell: their help, their refusals, and
// the board simulator's planted scene.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "sim/TargetScene.h"
#include "support/Loopback.h"
#include "support/TestPaths.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Starts the program arguments[0] with the arguments, in this environment with the entries
// given in front; its process id, -1 when it could not be started.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            posix_spawn_file_actions_t* actions) {
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        env.push_back(*entry);
    }
    std::vector<char*> envp;
    for (auto& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), actions, nullptr, argv.data(), envp.data()) != 0) {
        return -1;
    }
    return pid;
}

// Runs the program with the arguments and its standard input closed; both outputs captured.
Outcome RunProgram(const std::string& name, const std::string& arguments) {
    const std::string folder = TestPaths::MakeTempDir("korvante-simprog");
    const std::string errFile = folder + "/stderr";
    Outcome run;
    run.out = TestPaths::RunCapture(
        "'" + TestPaths::BinPath(name) + "' " + arguments + " </dev/null 2>'" + errFile + "'",
        &run.status);
    if (FILE* file = std::fopen(errFile.c_str(), "r")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            run.err.append(chunk, n);
        }
        std::fclose(file);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return run;
}

struct HelpCase {
    const char* program;
    const char* badArguments;
};

void PrintTo(const HelpCase& c, std::ostream* out) {
    *out << c.program << " " << c.badArguments;
}

class SimProgramHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(SimProgramHelp, HelpGoesToStandardOutputAndEndsWell) {
    const std::string program = GetParam().program;
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const Outcome run = RunProgram(program, option);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind("usage: " + program + " ", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST_P(SimProgramHelp, AWrongCommandLineIsRefusedOnStandardError) {
    const std::string program = GetParam().program;
    const Outcome run = RunProgram(program, GetParam().badArguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: " + program + " "), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, SimProgramHelp,
                         ::testing::Values(HelpCase{"korvante-boardsim", "--nonsense"},
                                           HelpCase{"korvante-extension", "1 2"}),
                         [](const ::testing::TestParamInfo<HelpCase>& info) {
                             return std::string(info.param.program).substr(9);
                         });

// The board simulator started with --targets streams the moving scene for frames 1/FPS apart,
// behind the counter a real board sends in the first sample of every chirp: the plots show it
// for whichever chirp they draw.
TEST(BoardSimProgram, TargetsStreamTheMovingScene) {
    using namespace TargetScene;
    constexpr int kRate = 500;
    constexpr size_t kFrames = 3;
    int out[2];
    int in[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    const pid_t pid =
        Spawn({TestPaths::BinPath("korvante-boardsim"), "--targets", "--n", std::to_string(kN),
               "--nrchn", std::to_string(kNrChn), "--mult", std::to_string(kMult), "--rate",
               std::to_string(kRate)},
              {}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_GT(pid, 0);
    ::close(out[1]);
    ::close(in[0]);
    FILE* output = ::fdopen(out[0], "r");
    int commandPort = 0;
    int dataPort = 0;
    const int matched =
        std::fscanf(output, "command-port %d data-port %d", &commandPort, &dataPort);
    std::vector<std::vector<int16_t>> scene;
    for (size_t i = 0; i < kFrames; ++i) {
        scene.push_back(MovingFrame(i, 1.0 / kRate));
    }
    std::vector<std::vector<int16_t>> got;
    if (matched == 2) {
        const int data = Loopback::ConnectTo(dataPort);
        EXPECT_GE(data, 0);
        for (size_t i = 0; data >= 0 && i < kFrames; ++i) {
            std::vector<int16_t> frame(scene[0].size());
            if (!Loopback::ReadExactly(data, frame.data(), frame.size() * 2)) {
                break;
            }
            got.push_back(frame);
        }
        Loopback::Close(data);
    }
    ::close(in[1]);  // end of input ends the program
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::fclose(output);
    ASSERT_EQ(matched, 2);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(got.size(), kFrames);
    constexpr size_t kChirpSamples = static_cast<size_t>(kN) * kNrChn;
    for (size_t i = 0; i < got.size(); ++i) {
        // The board counts chirps: chirp s of frame i carries 1 + i * Mult + s in its first
        // sample, the scene after it.
        std::vector<int16_t> want = scene[i];
        for (size_t s = 0; s < static_cast<size_t>(kMult); ++s) {
            want[s * kChirpSamples] = static_cast<int16_t>(1 + i * kMult + s);
        }
        EXPECT_EQ(got[i], want) << "frame " << i;
    }
}

// A client may connect to the extension's port as soon as the server has its description: the
// test extension listens first. Its input endpoint here takes no connection, so nothing after
// the description happens.
TEST(ExtensionProgram, ListensBeforeItDescribesItself) {
    const std::string run = TestPaths::MakeTempDir("korvante-extrun");
    const std::string path = run + "/TALVO_KORVANTE_MSG_7";
    const int window = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(window, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(window, 1), 0);
    const int input = Loopback::FreePort();
    const int output = Loopback::FreePort();
    const pid_t pid =
        Spawn({TestPaths::BinPath("korvante-extension"), "7", "127.0.0.1", std::to_string(input),
               "1", "127.0.0.1", std::to_string(output), "16", "2", "0", "normal.so", "0", "0"},
              {"KORVANTE_RUN_DIR=" + run}, nullptr);
    ASSERT_GT(pid, 0);
    const int reply = ::accept(window, nullptr, nullptr);
    std::vector<uint8_t> head(12);
    const bool described = reply >= 0 && Loopback::ReadExactly(reply, head.data(), head.size());
    const int client = described ? Loopback::ConnectTo(output) : -1;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(described);
    EXPECT_GE(client, 0) << "the extension did not listen when it had described itself";
    for (int fd : {client, reply, window}) {
        if (fd >= 0) ::close(fd);
    }
    std::error_code ignored;
    std::filesystem::remove_all(run, ignored);
}

}  // namespace
