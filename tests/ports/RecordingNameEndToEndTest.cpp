// Recording names as clients meet them on the real server (korvante-testhost): a recording that
// another client is writing or replaying is never replaced by a "Create File" or a data-port log
// of the same name, a file name no reply can carry is refused before anything is created, and a
// name that stands for no regular file is refused at once while nobody waits on it, and past a
// folder another user may change only links of the server's user or root are followed.
// Two clients, each with a network board simulator of its own frame format; h5py reads back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "core/CommandCodes.h"
#include "platform/UserName.h"
#include "sim/BoardSim.h"
#include "support/Loopback.h"
#include "support/OtherUser.h"
#include "support/SharedConstants.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

namespace {

using TestHost::Bytes;
using TestHost::WordAt;
using TestHost::Words;
using WireBytes::Word;

const char* const kInUse = "File creation failed. Recording is open and cannot be replaced.";
const char* const kSharedName = "shared";

Bytes ReplayPayload(const std::string& name) {
    Bytes payload = Words({0, 0});
    WireBytes::PutName(payload, name);
    return payload;
}

// A pipe nobody writes into: opening it for reading would wait for ever. When it goes, it lets
// a reader still waiting go (a writer that comes and leaves), so a server that did open it can
// stop.
class SilentPipe {
public:
    explicit SilentPipe(std::string path) : m_path(std::move(path)) {
        m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
    }
    ~SilentPipe() {
        for (int i = 0; m_made && i < 100; ++i) {
            const int writer = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0) {
                break;  // no reader waits
            }
            ::close(writer);
            ::usleep(10000);
        }
        ::unlink(m_path.c_str());
    }
    SilentPipe(const SilentPipe&) = delete;
    SilentPipe& operator=(const SilentPipe&) = delete;
    bool IsMade() const { return m_made; }

private:
    std::string m_path;
    bool m_made = false;
};

// One client session with a board simulator as its current device.
struct Session {
    BoardSim::Settings format;
    std::unique_ptr<BoardSim> board;
    TestHost::Client client;
};

class RecordingNameEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = TestPaths::MakeTempDir("korvante-names");
        if (m_serverUser != ::geteuid()) {
            ASSERT_EQ(::chown(m_folder.c_str(), m_serverUser, m_serverGroup), 0);
            m_host.SetUser(m_serverUser, m_serverGroup);
        }
        ASSERT_TRUE(m_host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries()));
        m_started = true;
        m_a.format.n = 64;
        m_a.format.nrChn = 2;
        m_a.format.mult = 4;
        // A's recording is closed while it runs: paced, it stays small however long that takes.
        m_a.format.frameRate = 500.0;
        m_b.format.n = 32;
        m_b.format.nrChn = 1;
        m_b.format.mult = 2;
        for (Session* session : {&m_a, &m_b}) {
            ASSERT_NO_FATAL_FAILURE(Open(*session));
        }
        ASSERT_EQ(m_a.client.Command(ServerCommand::kSetHdfPath, Path(m_folder)),
                  TestHost::OkReply());
        ASSERT_EQ(m_a.client.Command(ServerCommand::kSetHdfTime, Word(0)), TestHost::OkReply());
    }

    void TearDown() override {
        m_a.client.Close();
        m_b.client.Close();
        if (m_started) {
            EXPECT_EQ(m_host.Stop(), 0) << m_host.Output();
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    static Bytes Path(std::string path) {
        path.resize((path.size() + 3) / 4 * 4, ' ');
        return Bytes(path.begin(), path.end());
    }

    void Open(Session& session) {
        session.board = std::make_unique<BoardSim>(session.format);
        ASSERT_TRUE(session.board->Start());
        ASSERT_TRUE(session.client.Connect(m_host.GetListenPort()));
        const Bytes open = TestHost::OpenBoardPayload(session.board->GetCommandPort(),
                                                      session.board->GetDataPort());
        ASSERT_EQ(session.client.Command(ServerCommand::kOpenByType, open), TestHost::OkReply());
        for (const auto& [name, value] : {std::pair<const char*, uint32_t>{"N", session.format.n},
                                          {"NrChn", session.format.nrChn}}) {
            ASSERT_EQ(session.client.Command(
                          ServerCommand::kSetConfig,
                          WireBytes::ConfigPayload(ConfigWireType::kInt, name, Word(value))),
                      TestHost::OkReply());
        }
        ASSERT_EQ(session.client.Command(ServerCommand::kSetMult, Word(session.format.mult)),
                  TestHost::OkReply());
        ASSERT_EQ(session.client.Command(PortCommand::kSetAppendTimestamp, Word(0)),
                  TestHost::OkReply());
    }

    std::string FileOf(const std::string& name) const { return m_folder + "/" + name + ".h5"; }

    // The user the server runs as (and its group): this process's, unless a test's constructor
    // sets another, whose the recording folder then is.
    uid_t m_serverUser = ::geteuid();
    gid_t m_serverGroup = ::getegid();

    // B logs its next data port into `name` (level 0), opens one of `frames` frames and reads
    // them all: the port streams whatever becomes of its log.
    void LogDataPortInto(const std::string& name, uint32_t frames) {
        Bytes log = Word(1);
        WireBytes::PutName(log, name);
        WireBytes::PutWord(log, 0);
        ASSERT_EQ(m_b.client.Command(ServerCommand::kSetDataPortLog, log), TestHost::OkReply());
        const Bytes reply = m_b.client.Command(PortCommand::kOpenDataPort,
                                               Words({0, 16, m_b.format.mult, frames, 0}));
        ASSERT_EQ(reply.size(), 20u) << std::string(reply.begin(), reply.end()) << m_host.Output();
        const int data = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(WordAt(reply, 4)));
        ASSERT_GE(data, 0);
        Bytes frame(m_b.format.n * m_b.format.nrChn * m_b.format.mult * 2);
        for (uint32_t f = 0; f < frames; ++f) {
            ASSERT_TRUE(TestHost::ReadExact(data, frame.data(), frame.size(), WaitBound::kServerMs))
                << "frame " << f << " of the logged port";
        }
        ::close(data);
        EXPECT_TRUE(m_b.client.WaitUntilFinished(PortCommand::kQueryDataPort, Word(0),
                                                 WaitBound::kServerMs));
        EXPECT_EQ(m_b.client.Command(PortCommand::kCloseDataPort, Word(0)), TestHost::OkReply());
        Bytes off = Word(0);
        WireBytes::PutName(off, name);
        ASSERT_EQ(m_b.client.Command(ServerCommand::kSetDataPortLog, off), TestHost::OkReply());
    }

    // h5py: the recording holds A's frames in A's format (B's would have another shape).
    void ExpectRecordingOfA(const std::string& file, int64_t frames) {
        const std::string json =
            "{\"n\": " + std::to_string(m_a.format.n) +
            ", \"nrChn\": " + std::to_string(m_a.format.nrChn) +
            ", \"mult\": " + std::to_string(m_a.format.mult) +
            ", \"frames\": " + (frames >= 0 ? std::to_string(frames) : std::string("\"file\"")) +
            ", \"minFrames\": " + std::to_string(frames < 0 ? -frames : 0) +
            ", \"pattern\": \"board\", \"raw\": true, \"standard\": true, "
            "\"measurementStart\": true, \"anyProperties\": true, \"properties\": [], "
            "\"fileName\": \"" +
            file + "\", \"stampsBetween\": [0, 18446744073709551615]}";
        bool passed = false;
        const std::string output =
            TestPaths::CheckRecording("check_recording.py", file, json, &passed);
        EXPECT_TRUE(passed) << output;
    }

    TestHost::Host m_host;
    Session m_a;
    Session m_b;
    std::string m_folder;
    bool m_started = false;
};

// While A writes the recording, B can neither create nor log into one of its name; once A has
// closed it, B can.
TEST_F(RecordingNameEndToEnd, RecordingAnotherClientWritesIsNotReplaced) {
    ASSERT_EQ(m_a.client.Command(CurrentDeviceCommand::kCreateFile,
                                 TestHost::CreateFilePayload(kSharedName)),
              TestHost::TextReply(FileOf(kSharedName)));
    EXPECT_EQ(m_b.client.Command(CurrentDeviceCommand::kCreateFile,
                                 TestHost::CreateFilePayload(kSharedName)),
              TestHost::ErrorReply(kInUse));
    ASSERT_NO_FATAL_FAILURE(LogDataPortInto(kSharedName, 20));
    EXPECT_TRUE(m_host.WaitForOutput("AddLogError\tLogfile couldn't be created.\n"))
        << m_host.Output();
    // Both attempts came while A's recording ran: it is still running now, and closed once it
    // holds a frame of A's.
    EXPECT_EQ(m_a.client.Command(CurrentDeviceCommand::kQueryFile), TestHost::ValueReply(1));
    EXPECT_TRUE(
        TestHost::WaitForRecordedRows(FileOf(kSharedName), "ChnTime", 1, 0, WaitBound::kServerMs));
    EXPECT_EQ(m_a.client.Command(CurrentDeviceCommand::kCloseFile), TestHost::OkReply());
    ExpectRecordingOfA(FileOf(kSharedName), -1);

    ASSERT_EQ(m_b.client.Command(CurrentDeviceCommand::kCreateFile,
                                 TestHost::CreateFilePayload(kSharedName, 0, 5)),
              TestHost::TextReply(FileOf(kSharedName)));
    EXPECT_TRUE(
        m_b.client.WaitUntilFinished(CurrentDeviceCommand::kQueryFile, {}, WaitBound::kServerMs));
}

// While A replays the recording, B can neither create nor log into one of its name; once the
// replay has ended, B can.
TEST_F(RecordingNameEndToEnd, RecordingAnotherClientReplaysIsNotReplaced) {
    constexpr uint32_t kFrames = 100;
    ASSERT_EQ(m_a.client.Command(CurrentDeviceCommand::kCreateFile,
                                 TestHost::CreateFilePayload(kSharedName, 0, kFrames)),
              TestHost::TextReply(FileOf(kSharedName)));
    ASSERT_TRUE(
        m_a.client.WaitUntilFinished(CurrentDeviceCommand::kQueryFile, {}, WaitBound::kServerMs));
    // A replays without reading: the replay holds the recording until it is stopped.
    Bytes replay = Words({0, 0});
    WireBytes::PutName(replay, kSharedName);
    const TestHost::ReplayReply started =
        TestHost::ParseReplayReply(m_a.client.Command(FileCommand::kReplayFile, replay));
    ASSERT_TRUE(started.ok) << started.error;

    EXPECT_EQ(m_b.client.Command(CurrentDeviceCommand::kCreateFile,
                                 TestHost::CreateFilePayload(kSharedName)),
              TestHost::ErrorReply(kInUse));
    ASSERT_NO_FATAL_FAILURE(LogDataPortInto(kSharedName, 20));
    EXPECT_TRUE(m_host.WaitForOutput("AddLogError\tLogfile couldn't be created.\n"))
        << m_host.Output();
    EXPECT_EQ(m_a.client.Command(FileCommand::kQueryReplay), TestHost::ValueReply(1));
    ExpectRecordingOfA(FileOf(kSharedName), kFrames);

    EXPECT_EQ(m_a.client.Command(FileCommand::kStopReplay), TestHost::OkReply());
    ASSERT_EQ(m_a.client.Command(FileCommand::kQueryReplay), TestHost::OkReply());
    ASSERT_EQ(m_b.client.Command(CurrentDeviceCommand::kCreateFile,
                                 TestHost::CreateFilePayload(kSharedName, 0, 5)),
              TestHost::TextReply(FileOf(kSharedName)));
    EXPECT_TRUE(
        m_b.client.WaitUntilFinished(CurrentDeviceCommand::kQueryFile, {}, WaitBound::kServerMs));
}

// The reply to "Create File" carries the file's full name. A name that would not fit one reply
// frame (1016 bytes) is refused before anything is created; one that fits is created.
TEST_F(RecordingNameEndToEnd, FileNameLongerThanAReplyIsRefusedBeforeItIsCreated) {
    const struct {
        size_t folderLength;
        const char* name;
        bool created;
    } cases[] = {
        {1008, "abc", true},     // 1008 + "/abc.h5": 1015 bytes
        {1008, "abcd", true},    // 1016 bytes, the most a reply holds
        {1008, "abcde", false},  // 1017 bytes
        {1016, "a", false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::to_string(c.folderLength) + " " + c.name);
        // Nested folders to exactly the length wanted, one set per case.
        std::string folder = m_folder + "/c" + std::to_string(i);
        while (folder.size() < c.folderLength) {
            folder +=
                "/" + std::string(std::min<size_t>(200, c.folderLength - folder.size() - 1), 'd');
        }
        ASSERT_EQ(folder.size(), c.folderLength);
        std::filesystem::create_directories(folder);
        ASSERT_EQ(m_a.client.Command(ServerCommand::kSetHdfPath, Path(folder)),
                  TestHost::OkReply());
        const std::string file = folder + "/" + c.name + ".h5";
        const Bytes reply = m_a.client.Command(CurrentDeviceCommand::kCreateFile,
                                               TestHost::CreateFilePayload(c.name, 0, 5));
        if (c.created) {
            EXPECT_EQ(reply, TestHost::TextReply(file));
            EXPECT_TRUE(m_a.client.WaitUntilFinished(CurrentDeviceCommand::kQueryFile, {},
                                                     WaitBound::kServerMs));
            ExpectRecordingOfA(file, 5);
        } else {
            EXPECT_EQ(reply, TestHost::ErrorReply("File name too long for the reply (at most 1016 "
                                                  "characters with the recording folder)."));
            EXPECT_EQ(m_a.client.Command(CurrentDeviceCommand::kQueryFile), TestHost::OkReply());
            EXPECT_TRUE(std::filesystem::is_empty(folder)) << "something was created in it";
            EXPECT_FALSE(std::filesystem::exists(file));
        }
    }
}

// A pipe, a link to a pipe elsewhere, a folder and a link to a device named as recordings: A's
// replay of each is refused at once with the usual text, and meanwhile B's replay of a recording
// and its "Create File" are answered. A recording made where a pipe stood takes its place; a
// folder of a recording's name stays.
TEST_F(RecordingNameEndToEnd, NameOfNoRegularFileIsRefusedAtOnceAndNobodyWaitsOnIt) {
    constexpr int kReplyMs = 5000;  // refusals come at once, B's work takes moments
    ASSERT_EQ(m_b.client.Command(CurrentDeviceCommand::kCreateFile,
                                 TestHost::CreateFilePayload("good", 0, 2)),
              TestHost::TextReply(FileOf("good")));
    ASSERT_TRUE(
        m_b.client.WaitUntilFinished(CurrentDeviceCommand::kQueryFile, {}, WaitBound::kServerMs));
    std::filesystem::create_directory(m_folder + "/elsewhere");
    SilentPipe pipe(FileOf("pipe"));
    SilentPipe far(m_folder + "/elsewhere/far");
    ASSERT_TRUE(pipe.IsMade() && far.IsMade());
    ASSERT_EQ(::symlink((m_folder + "/elsewhere/far").c_str(), FileOf("link").c_str()), 0);
    ASSERT_TRUE(std::filesystem::create_directory(FileOf("dir")));
    ASSERT_EQ(::symlink("/dev/zero", FileOf("zero").c_str()), 0);

    int made = 0;
    for (const char* name : {"pipe", "link", "dir", "zero"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(m_a.client.Command(FileCommand::kReplayFile, ReplayPayload(name), kReplyMs),
                  TestHost::ErrorReply("File-Replay failed. File " + FileOf(name) +
                                       " couldn't be opened."))
            << "A's replay of " << name << ", within " << kReplyMs << " ms";
        const TestHost::ReplayReply replay = TestHost::ParseReplayReply(
            m_b.client.Command(FileCommand::kReplayFile, ReplayPayload("good"), kReplyMs));
        EXPECT_TRUE(replay.ok) << "B's replay, within " << kReplyMs << " ms: " << replay.error;
        EXPECT_EQ(m_b.client.Command(FileCommand::kStopReplay, {}, kReplyMs), TestHost::OkReply())
            << "B's replay stop";
        const std::string recording = "rec" + std::to_string(++made);
        EXPECT_EQ(m_b.client.Command(CurrentDeviceCommand::kCreateFile,
                                     TestHost::CreateFilePayload(recording, 0, 2), kReplyMs),
                  TestHost::TextReply(FileOf(recording)))
            << "B's Create File, within " << kReplyMs << " ms";
        EXPECT_TRUE(m_b.client.WaitUntilFinished(CurrentDeviceCommand::kQueryFile, {}, kReplyMs))
            << "B's recording of two frames";
        if (HasFailure()) {
            return;  // the server waits on the name: what follows would wait too
        }
    }
    EXPECT_EQ(
        m_b.client.Command(CurrentDeviceCommand::kCreateFile,
                           TestHost::CreateFilePayload("dir", 0, 2), kReplyMs),
        TestHost::ErrorReply("File creation failed. Existing recording couldn't be deleted."));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(FileOf("dir"))));
    EXPECT_EQ(m_b.client.Command(CurrentDeviceCommand::kCreateFile,
                                 TestHost::CreateFilePayload("pipe", 0, 2), kReplyMs),
              TestHost::TextReply(FileOf("pipe")));
    EXPECT_TRUE(m_b.client.WaitUntilFinished(CurrentDeviceCommand::kQueryFile, {}, kReplyMs));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(FileOf("pipe"))));
    EXPECT_TRUE(TestHost::ParseReplayReply(
                    m_a.client.Command(FileCommand::kReplayFile, ReplayPayload("pipe"), kReplyMs))
                    .ok);
}

class SharedFolderLink : public RecordingNameEndToEnd,
                         public ::testing::WithParamInterface<OtherUser::Server> {
protected:
    SharedFolderLink() {
        if (GetParam() == OtherUser::Server::kPlainUser && OtherUser::GivesFiles()) {
            OtherUser::Plain(m_serverUser, m_serverGroup);
        }
    }
    void SetUp() override {
        if (!OtherUser::GivesFiles()) {
            GTEST_SKIP() << "only root can give links to other users";
        }
        const char* base = std::getenv("TMPDIR");
        const std::string temporary = base != nullptr && *base != 0 ? base : "/tmp";
        if (GetParam() == OtherUser::Server::kPlainUser && !OtherUser::PlainEnters(temporary)) {
            GTEST_SKIP() << "the plain user cannot enter " << temporary << " (a private TMPDIR)";
        }
        RecordingNameEndToEnd::SetUp();
    }
};

// The first folder on the way to `path` (absolute, no links) that another user than `server`
// may change: one with a group or other write bit, or owned by neither `server` nor root.
std::string FirstChangeable(const std::string& path, uid_t server) {
    std::string walked = "/";
    for (const auto& name : std::filesystem::path(path).relative_path()) {
        struct stat status {};
        if (::stat(walked.c_str(), &status) == 0 &&
            ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
             (status.st_uid != server && status.st_uid != 0))) {
            return walked;
        }
        walked = (std::filesystem::path(walked) / name).string();
    }
    return walked;
}

// Links to a recording only the server's user may read, in folders other users may write (open,
// group, sticky group, sticky for all), reached from the root: a replay of a stranger's link, and
// of the folder owner's, is refused and says whose it is and where trust ended, even where the
// kernel's fs.protected_symlinks is off; the links of root and of the server's own user replay.
// The server's own recording folder inside a shared one replays its own link, and once a
// stranger swaps it for a folder of their own with their own link, that link is refused.
TEST_P(SharedFolderLink, PastAFolderOthersMayChangeOnlyALinkOfTheServerOrRootIsReplayed) {
    ASSERT_EQ(m_b.client.Command(CurrentDeviceCommand::kCreateFile,
                                 TestHost::CreateFilePayload("secret", 0, 2)),
              TestHost::TextReply(FileOf("secret")));
    ASSERT_TRUE(
        m_b.client.WaitUntilFinished(CurrentDeviceCommand::kQueryFile, {}, WaitBound::kServerMs));
    ASSERT_EQ(::chmod(FileOf("secret").c_str(), 0600), 0);
    const auto refused = [&](const std::string& link, uid_t owner) {
        return TestHost::ErrorReply(
            "File-Replay failed. File " + link + " couldn't be opened: " + link +
            " is a link of user " + UserName(owner) + ", reached through " +
            FirstChangeable(link, m_serverUser) +
            ", a folder users other than the server's may change; from such a folder on, the "
            "server follows only links of its own user or root.");
    };
    const std::pair<const char*, mode_t> kinds[] = {
        {"open", 0777}, {"group", 02775}, {"sticky-group", 01770}, {"sticky", 01777}};
    const std::pair<const char*, uid_t> owners[] = {{"stranger", OtherUser::kStranger},
                                                    {"owner", OtherUser::kFolderOwner},
                                                    {"root", 0},
                                                    {"server", m_serverUser}};
    for (const auto& [kind, mode] : kinds) {
        SCOPED_TRACE(kind);
        const std::string folder = m_folder + "/" + kind;
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        ASSERT_EQ(::chown(folder.c_str(), OtherUser::kFolderOwner, m_serverGroup), 0);
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        for (const auto& [name, owner] : owners) {
            const std::string link = folder + "/" + name + ".h5";
            ASSERT_EQ(::symlink(FileOf("secret").c_str(), link.c_str()), 0);
            ASSERT_EQ(::lchown(link.c_str(), owner, m_serverGroup), 0);
        }
        ASSERT_EQ(m_a.client.Command(ServerCommand::kSetHdfPath, Path(folder)),
                  TestHost::OkReply());
        EXPECT_EQ(m_a.client.Command(FileCommand::kReplayFile, ReplayPayload("stranger")),
                  refused(folder + "/stranger.h5", OtherUser::kStranger));
        EXPECT_EQ(m_a.client.Command(FileCommand::kReplayFile, ReplayPayload("owner")),
                  refused(folder + "/owner.h5", OtherUser::kFolderOwner));
        for (const char* name : {"root", "server"}) {
            const TestHost::ReplayReply replay = TestHost::ParseReplayReply(
                m_a.client.Command(FileCommand::kReplayFile, ReplayPayload(name)));
            EXPECT_TRUE(replay.ok) << name << ": " << replay.error;
            EXPECT_EQ(m_a.client.Command(FileCommand::kStopReplay, {}), TestHost::OkReply());
        }
    }

    const std::string recordings = m_folder + "/open/recordings";
    ASSERT_TRUE(std::filesystem::create_directory(recordings));
    ASSERT_EQ(::chown(recordings.c_str(), m_serverUser, m_serverGroup), 0);
    ASSERT_EQ(::symlink(FileOf("secret").c_str(), (recordings + "/rec.h5").c_str()), 0);
    ASSERT_EQ(::lchown((recordings + "/rec.h5").c_str(), m_serverUser, m_serverGroup), 0);
    ASSERT_EQ(m_a.client.Command(ServerCommand::kSetHdfPath, Path(recordings)),
              TestHost::OkReply());
    const TestHost::ReplayReply own = TestHost::ParseReplayReply(
        m_a.client.Command(FileCommand::kReplayFile, ReplayPayload("rec")));
    EXPECT_TRUE(own.ok) << own.error;
    EXPECT_EQ(m_a.client.Command(FileCommand::kStopReplay, {}), TestHost::OkReply());
    // The stranger swaps it: their own private folder of that name, holding their own link.
    std::filesystem::rename(recordings, m_folder + "/open/kept");
    ASSERT_TRUE(std::filesystem::create_directory(recordings));
    ASSERT_EQ(::chown(recordings.c_str(), OtherUser::kStranger, m_serverGroup), 0);
    ASSERT_EQ(::symlink(FileOf("secret").c_str(), (recordings + "/rec.h5").c_str()), 0);
    ASSERT_EQ(::lchown((recordings + "/rec.h5").c_str(), OtherUser::kStranger, m_serverGroup), 0);
    EXPECT_EQ(m_a.client.Command(FileCommand::kReplayFile, ReplayPayload("rec")),
              refused(recordings + "/rec.h5", OtherUser::kStranger));
}

INSTANTIATE_TEST_SUITE_P(Servers, SharedFolderLink, OtherUser::BothServers(),
                         OtherUser::ServerName);

}  // namespace
