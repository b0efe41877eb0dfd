// The POSIX pieces of the extension link: names confined to the extensions folder, the message
// socket of a window, shared-memory channels and started programs.
#include "platform/ChildProcess.h"
#include "platform/ExtensionFolder.h"
#include "platform/MessageLink.h"
#include "platform/PrivateFolder.h"
#include "platform/SharedChannel.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One name and whether ExtensionFolder::IsPlainFileName is expected to accept it.
struct NameCase {
    const char* name;
    bool plain;
};

class PlainNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PlainNameTest, OnlyNamesInsideOneFolderArePlain) {
    EXPECT_EQ(ExtensionFolder::IsPlainFileName(GetParam().name), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(Names, PlainNameTest,
                         ::testing::Values(NameCase{"normal.so", true},
                                           NameCase{"My Extension.dll", true}, NameCase{"", false},
                                           NameCase{".", false}, NameCase{"..", false},
                                           NameCase{"../x.so", false},
                                           NameCase{"/usr/lib/x.so", false},
                                           NameCase{"sub/x.so", false},
                                           NameCase{"C:\\x.dll", false}, NameCase{"x\n.so", false},
                                           NameCase{"x\t.so", false}, NameCase{"x\x7f.so", false}),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             std::string name;
                             for (unsigned char c : std::string(info.param.name)) {
                                 // Test names may hold only letters, digits and underscores, so
                                 // every other byte becomes '_'; the cast to unsigned char keeps
                                 // std::isalnum defined for bytes above 127.
                                 name += std::isalnum(c) ? static_cast<char>(c) : '_';
                             }
                             // The index prefix keeps names unique when two inputs map to the same
                             // text, and gives the empty name "Case2_"; "../x.so" at index 5
                             // becomes "Case5____x_so".
                             return "Case" + std::to_string(info.index) + "_" + name;
                         });

TEST(ExtensionFolderTest, PlainNamesResolveInsideTheFolderAndPathsStayAsGiven) {
    const std::string folder = TestPaths::MakeTempDir("korvante-extfolder");
    // The trailing slash is given on purpose: Get is expected to return the folder without it.
    ExtensionFolder::Set(folder + "/");
    EXPECT_EQ(ExtensionFolder::Get(), folder);
    EXPECT_EQ(ExtensionFolder::ProgramPath(), folder + "/KorvanteExtension");
    EXPECT_EQ(ExtensionFolder::ResolveLibrary("a.so"), folder + "/a.so");
    // An absolute path is returned unchanged rather than joined to the folder.
    EXPECT_EQ(ExtensionFolder::ResolveLibrary("/opt/b.so"), "/opt/b.so");
    EXPECT_FALSE(ExtensionFolder::LibraryExists("a.so"));
    std::ofstream(folder + "/a.so") << "x";
    EXPECT_TRUE(ExtensionFolder::LibraryExists("a.so"));
    EXPECT_TRUE(ExtensionFolder::LibraryExists(folder + "/a.so"));
    // An empty name counts as no library, even though the folder itself exists.
    EXPECT_FALSE(ExtensionFolder::LibraryExists(""));
    // An empty folder falls back to "extensions" beside the test binary.
    ExtensionFolder::Set("");
    EXPECT_EQ(ExtensionFolder::Get(), TestPaths::BinPath("") + "extensions");
    std::filesystem::remove_all(folder);
}

// A client end of a window socket.
int ConnectWindow(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

class MessageListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = PrivateFolder::Create("korvante-msgtest");
        ASSERT_FALSE(m_folder.empty());
        // The socket file sits inside the folder made by PrivateFolder::Create, whose 0700 mode
        // the first test checks.
        m_path = m_folder + "/TALVO_KORVANTE_MSG_1";
        ASSERT_TRUE(m_listener.Create(m_path));
    }
    void TearDown() override { PrivateFolder::Remove(m_folder); }

    // Serves until count messages arrived (each pass is non-blocking).
    void ServeUntil(size_t count) {
        // Each Serve pass returns at once, so up to 10000 passes with a 1 ms sleep bound the wait
        // to roughly ten seconds instead of hanging.
        for (int pass = 0; pass < 10000 && m_messages.size() < count; ++pass) {
            m_listener.Serve([this](const MessageLink::Message& message) {
                m_messages.push_back(
                    {message.dwData,
                     std::string(reinterpret_cast<const char*>(message.data), message.length)});
            });
            // No sleep once enough messages have arrived.
            if (m_messages.size() < count) {
                ::usleep(1000);
            }
        }
    }

    std::string m_folder;
    std::string m_path;
    MessageListener m_listener;
    // Each arrival as its dwData and its payload copied by length, so embedded zero bytes survive.
    std::vector<std::pair<uint64_t, std::string>> m_messages;
};

TEST_F(MessageListenerTest, FolderIsPrivateAndSocketFileGoesWithTheListener) {
    struct stat info {};
    ASSERT_EQ(::stat(m_folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::exists(m_path));
    m_listener.Close();
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(MessageListenerTest, MessagesSplitAcrossWritesArriveWholeAndInOrder) {
    int fd = ConnectWindow(m_path);
    const std::string bytes = MessageLink::Encode(0x0102030405060708ull, "abc", 3) +
                              MessageLink::Encode(1, "\x04\x00\x00\x00", 4) +
                              MessageLink::Encode(9, nullptr, 0);
    // The encoding starts with the 8-byte dwData, lowest byte first, followed by a 4-byte length
    // (3 here) in the same order.
    EXPECT_EQ(bytes.substr(0, 12),
              std::string("\x08\x07\x06\x05\x04\x03\x02\x01\x03\x00\x00\x00", 12));
    // Sending one byte at a time and serving after each one forces the listener to keep partial
    // headers and payloads across Serve calls.
    for (char c : bytes) {
        ASSERT_EQ(::send(fd, &c, 1, 0), 1);
        m_listener.Serve([this](const MessageLink::Message& message) {
            m_messages.push_back(
                {message.dwData,
                 std::string(reinterpret_cast<const char*>(message.data), message.length)});
        });
    }
    // Anything still buffered after the last byte is collected here.
    ServeUntil(3);
    ASSERT_EQ(m_messages.size(), 3u);
    EXPECT_EQ(m_messages[0].first, 0x0102030405060708ull);
    EXPECT_EQ(m_messages[0].second, "abc");
    // The payload holds zero bytes, so it must be delivered by its length and not cut at the first
    // zero.
    EXPECT_EQ(m_messages[1].second, std::string("\x04\0\0\0", 4));
    // An empty payload still produces a message.
    EXPECT_EQ(m_messages[2].first, 9u);
    EXPECT_EQ(m_messages[2].second, "");
    ::close(fd);
}

TEST_F(MessageListenerTest, OversizedMessageClosesItsConnectionOnly) {
    int bad = ConnectWindow(m_path);
    // The first 8 bytes come from a real encoding, so the only thing wrong with the header is its
    // length.
    const std::string header = MessageLink::Encode(0, nullptr, 0).substr(0, 8) +
                               std::string("\x01\x00\x01\x00", 4);  // 65537 bytes announced
    ASSERT_EQ(::send(bad, header.data(), header.size(), 0), 12);
    // The good client connects after the bad header is sent, so one client's failure must not stop
    // the other from being served.
    int good = ConnectWindow(m_path);
    const std::string message = MessageLink::Encode(1, "ok", 2);
    ASSERT_EQ(::send(good, message.data(), message.size(), 0),
              static_cast<ssize_t>(message.size()));
    ServeUntil(1);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].second, "ok");
    // After serving, the oversized connection is gone and only the good one remains.
    EXPECT_EQ(m_listener.GetConnectionCount(), 1u);
    char byte;
    pollfd closed{bad, POLLIN, 0};
    // A 20 s bound keeps the test from hanging if the server never closes the connection.
    ASSERT_EQ(::poll(&closed, 1, 20000), 1) << "the server closing the oversized connection";
    EXPECT_EQ(::recv(bad, &byte, 1, 0), 0);  // closed by the server
    ::close(bad);
    ::close(good);
}

TEST_F(MessageListenerTest, DiscardDropsWhatWasSentBefore) {
    int fd = -1;
    // Send reports the connection it used through fd; both ends stay open until the test finishes.
    ASSERT_TRUE(MessageLink::Send(m_path, 0, "old", 3, &fd));
    // Whatever had been sent before this call must not reach the handler.
    m_listener.Discard();
    int fresh = -1;
    ASSERT_TRUE(MessageLink::Send(m_path, 0, "new", 3, &fresh));
    ServeUntil(1);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].second, "new");
    ::close(fd);
    ::close(fresh);
}

class SharedChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the names keeps test processes running at the same time from sharing
        // objects.
        const std::string suffix = std::to_string(::getpid());
        m_sem = "/korvante_test_sem_" + suffix;
        m_mem = "/korvante_test_mem_" + suffix;
    }
    // Unlinking in TearDown also runs after a failed assertion, so the named objects do not
    // outlive the test.
    void TearDown() override { SharedChannel::Unlink(m_sem, m_mem); }

    void Make(size_t bytes) {
        // The semaphore starts at 1. Closing it only drops this handle; the named object stays
        // until it is unlinked.
        sem_t* semaphore = ::sem_open(m_sem.c_str(), O_CREAT, 0600, 1);
        ASSERT_NE(semaphore, SEM_FAILED);
        ::sem_close(semaphore);
        int fd = ::shm_open(m_mem.c_str(), O_CREAT | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        // The object's size is what Open compares against the requested view size.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes)), 0);
        ::close(fd);
    }

    std::string m_sem;
    std::string m_mem;
};

TEST_F(SharedChannelTest, OpensAViewOfTheWholeObjectAndTakesTheSemaphore) {
    Make(66);
    SharedChannel channel;
    ASSERT_TRUE(channel.Open(m_sem, m_mem, 66));
    EXPECT_EQ(channel.GetSize(), 66u);
    // Writing the last byte shows the mapping covers all 66 bytes.
    channel.GetView()[65] = 7;
    EXPECT_TRUE(channel.Wait(10));
    // The count was 1 and the first Wait took it, so this Wait can only time out.
    EXPECT_FALSE(channel.Wait(10));  // held: the wait ends by its deadline
    channel.Post();
    EXPECT_TRUE(channel.Wait(10));
    channel.Post();
}

TEST_F(SharedChannelTest, ObjectSmallerThanTheViewIsRefusedBeforeMapping) {
    // One byte short of the 66 that Open is asked for.
    Make(65);
    SharedChannel channel;
    std::string error;
    EXPECT_FALSE(channel.Open(m_sem, m_mem, 66, &error));
    EXPECT_FALSE(channel.IsOpen());
    // The error text is expected to name the size it needed.
    EXPECT_NE(error.find("fewer than 66"), std::string::npos) << error;
}

TEST_F(SharedChannelTest, MissingNamesAreRefusedAndUnlinkRemovesBoth) {
    SharedChannel channel;
    // Before Make, neither name exists.
    EXPECT_FALSE(channel.Open(m_sem, m_mem, 66));
    Make(66);
    SharedChannel::Unlink(m_sem, m_mem);
    // On Linux, shared-memory objects appear under /dev/shm and named semaphores as sem.<name
    // without its slash>.
    EXPECT_FALSE(std::filesystem::exists("/dev/shm" + m_mem));
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/sem." + m_sem.substr(1)));
    EXPECT_FALSE(channel.Open(m_sem, m_mem, 66));
}

TEST(ChildProcessTest, RunsWithArgumentsAndEnvironmentAndNoInheritedDescriptors) {
    const std::string folder = TestPaths::MakeTempDir("korvante-child");
    const std::string out = folder + "/out.txt";
    // A descriptor without close-on-exec must not reach the program.
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    ChildProcess child;
    // The script writes $1 and the environment value to $2. It exits 9 if the descriptor number is
    // visible in /proc/self/fd and 4 otherwise, so status 4 shows the script ran to its end
    // without the descriptor.
    const std::string script = "echo \"$1|$KORVANTE_TEST_VALUE\" > \"$2\"; [ -e /proc/self/fd/" +
                               std::to_string(leaked) + " ] && exit 9; exit 4";
    // The "sh" after the script becomes $0, so "two words" is $1 and reaches the script as a
    // single argument.
    ASSERT_TRUE(child.Start("/bin/sh", {"sh", "-c", script, "sh", "two words", out},
                            {"KORVANTE_TEST_VALUE=x y"}));
    EXPECT_GE(child.GetDescriptor(), 0);
    // The test waits on the child's descriptor becoming readable, bounded at 20 s, before reaping.
    pollfd ended{child.GetDescriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&ended, 1, 20000), 1);
    int status = -1;
    // Reap is expected to return the exit code itself, 4, not a raw wait status.
    ASSERT_TRUE(child.Reap(&status));
    EXPECT_EQ(status, 4);
    EXPECT_FALSE(child.IsRunning());
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "two words|x y");
    ::close(leaked);
    std::filesystem::remove_all(folder);
}

TEST(ChildProcessTest, TerminateEndsAndReapsAndAMissingProgramFails) {
    ChildProcess child;
    ASSERT_TRUE(child.Start("/bin/sleep", {"sleep", "600"}, {}));
    int status = 0;
    // Reap returns false and leaves the child alone while it is still running.
    EXPECT_FALSE(child.Reap(&status));  // still running
    child.Terminate(&status);
    // A killed child reports 128 plus the signal number, as shells do.
    EXPECT_EQ(status, 128 + SIGKILL);  // ended by the kill
    EXPECT_FALSE(child.IsRunning());
    // waitpid answering -1 means no child of this process is left unreaped, not even a zombie.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // nothing left to reap
    // A process that had ended before the kill reports how it ended.
    ASSERT_TRUE(child.Start("/bin/sh", {"sh", "-c", "exit 3"}, {}));
    pollfd ended{child.GetDescriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&ended, 1, 20000), 1);
    // The child has already exited, so Terminate reports its exit code 3 rather than a kill.
    child.Terminate(&status);
    EXPECT_EQ(status, 3);
    std::string error;
    // A program that does not exist makes Start fail, and the error names the path it tried.
    EXPECT_FALSE(child.Start("/nonexistent/KorvanteExtension", {"KorvanteExtension"}, {}, &error));
    EXPECT_NE(error.find("KorvanteExtension"), std::string::npos);
}

}  // namespace
