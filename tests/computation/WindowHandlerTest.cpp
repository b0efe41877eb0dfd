// The "WindowHandler" thread: message windows, request slots, shared-memory channels and the
// watch on extension processes. The test plays the extension side itself.
#include "computation/WindowHandler.h"
#include "core/ThreadBase.h"
#include "platform/ChildProcess.h"
#include "platform/MessageLink.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Ids in this process's own range, as the server makes them.
uint64_t Id(uint32_t n) {
    // Shift binds tighter than |, so the process id fills the upper 32 bits and n the lower; with
    // pid 1234 and n = 1 the id is 1234·2^32 + 1.
    return static_cast<uint64_t>(::getpid()) << 32 | n;
}

// Waits for a condition that only polling can see (shared memory, files); bounded.
bool Eventually(const std::function<bool()>& condition) {
    // Up to 10000 polls 1 ms apart, so about 10 s before giving up.
    for (int i = 0; i < 10000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    // A last check after the loop, so a condition that turns true during the final sleep still
    // counts.
    return condition();
}

// Records every call of the three receiver interfaces under one mutex and wakes any waiter, so a
// test can block until the handler thread has delivered something.
class Receiver : public CopyDataReceiver,
                 public VisualizationDataReceiver,
                 public ProcessEndReceiver {
public:
    // Copies cbData bytes into a std::string, which keeps embedded zero bytes such as those of the
    // four-byte message.
    void ReceiveCopyData(const CopyData& data) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(
            {data.dwData, std::string(static_cast<const char*>(data.lpData), data.cbData)});
        m_changed.notify_all();
    }
    void ReceiveData(uint8_t kind, const void* block, uint32_t size) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.push_back({kind, std::string(static_cast<const char*>(block), size)});
        m_changed.notify_all();
    }
    void ProcessEnded(int descriptor) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended.push_back(descriptor);
        m_changed.notify_all();
    }
    // The condition runs with m_mutex held, so it may read the vectors directly; it returns false
    // if the condition still fails after 10 s.
    bool WaitFor(const std::function<bool()>& condition) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 10s, condition);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<uint64_t, std::string>> m_messages;  // guarded by m_mutex
    std::vector<std::pair<uint8_t, std::string>> m_blocks;     // guarded by m_mutex
    std::vector<int> m_ended;                                  // guarded by m_mutex
};

// The extension side of one channel: it creates the semaphore and memory and puts blocks.
class ExtensionChannel {
public:
    // The channel's names come from the same WindowHandler helpers the handler uses, so both sides
    // meet on one semaphore and one mapping per id and kind.
    ExtensionChannel(uint64_t id, uint8_t kind, size_t memoryBytes)
        : m_sem(WindowHandler::SemaphoreName(id, kind)),
          m_mem(WindowHandler::MappingName(id, kind)),
          m_size(memoryBytes) {
        // Created with a count of 1, the semaphore acts as a lock around the shared bytes.
        m_semaphore = ::sem_open(m_sem.c_str(), O_CREAT, 0600, 1);
        int fd = ::shm_open(m_mem.c_str(), O_CREAT | O_RDWR, 0600);
        // The mapping's size is set before mapping it; the refused-channel cases make it one byte
        // shorter than the view the handler expects.
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(memoryBytes)), 0);
        m_view = static_cast<uint8_t*>(
            ::mmap(nullptr, memoryBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        ::close(fd);
    }
    // Unlinking the names removes the semaphore and mapping from the system, so a later test with
    // the same id and kind starts from fresh objects.
    ~ExtensionChannel() {
        ::munmap(m_view, m_size);
        ::sem_close(m_semaphore);
        ::sem_unlink(m_sem.c_str());
        ::shm_unlink(m_mem.c_str());
    }
    // Layout: byte 0 holds the kind, byte 1 the ready flag, and the block starts at byte 2.
    void Put(uint8_t kind, const std::string& block) {
        ::sem_wait(m_semaphore);
        m_view[0] = kind;
        std::memcpy(m_view + 2, block.data(), block.size());
        // The flag is set after the kind and the data, all inside the semaphore, so whoever takes
        // the semaphore and sees 1 also sees the whole block.
        m_view[1] = 1;
        ::sem_post(m_semaphore);
    }
    // The handler shows it has taken a block by clearing the ready flag, which only polling of
    // shared memory can see.
    bool Taken() {
        return Eventually([this] { return ReadyFlag() == 0; });
    }
    // The flag is read under the semaphore, like every access from both sides.
    uint8_t ReadyFlag() {
        ::sem_wait(m_semaphore);
        uint8_t flag = m_view[1];
        ::sem_post(m_semaphore);
        return flag;
    }

private:
    std::string m_sem;
    std::string m_mem;
    size_t m_size;
    sem_t* m_semaphore;
    uint8_t* m_view;
};

// Start builds the handler without running it, so a test can fill its queue before the loop
// serves; RunLoop then runs it on m_thread with shared ownership.
class WindowHandlerTest : public ::testing::Test {
protected:
    // The wait is how long AddWindow blocks for the loop to serve its request before withdrawing
    // it.
    void Start(std::chrono::milliseconds wait = WindowHandler::kAddWindowWait) {
        m_handler = std::make_shared<WindowHandler>(wait);
    }
    void RunLoop() { m_thread = std::thread(ThreadEntry, std::shared_ptr<ThreadBase>(m_handler)); }
    // Stop comes before join, since the loop keeps running until stopped and the join would
    // otherwise block.
    void TearDown() override {
        if (m_handler) {
            m_handler->Stop();
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
        // The run folder's path is read while the handler lives, then the handler is destroyed,
        // and the folder must be gone afterwards.
        if (m_handler) {
            const std::string folder = m_handler->GetRunFolder();
            m_handler.reset();
            EXPECT_FALSE(std::filesystem::exists(folder));
        }
    }
    std::string WindowPath(uint64_t id) {
        return m_handler->GetRunFolder() + "/" + WindowHandler::WindowName(id);
    }
    // The socket Send opens is kept in m_sockets rather than closed at once; the test that sends
    // closes them at its end.
    bool Send(uint64_t id, uint64_t dwData, const std::string& data) {
        int fd = -1;
        bool sent = MessageLink::Send(WindowPath(id), dwData, data.data(),
                                      static_cast<uint32_t>(data.size()), &fd);
        m_sockets.push_back(fd);
        return sent;
    }

    std::shared_ptr<WindowHandler> m_handler;
    std::thread m_thread;
    Receiver m_receiver;
    std::vector<int> m_sockets;
};

// Ids are printed as signed 64-bit numbers, so all ones becomes -1; semaphore and mapping names
// start with '/', as POSIX named objects need, while the window name is a file inside the run
// folder.
TEST_F(WindowHandlerTest, NamesCarryTheSignedIdAndTheKind) {
    EXPECT_EQ(WindowHandler::WindowName(42), "TALVO_KORVANTE_MSG_42");
    EXPECT_EQ(WindowHandler::SemaphoreName(42, 3), "/TALVO_KORVANTE_SEM_42_3");
    EXPECT_EQ(WindowHandler::MappingName(0xFFFFFFFFFFFFFFFFull, 5), "/TALVO_KORVANTE_FILE_-1_5");
}

TEST_F(WindowHandlerTest, MessagesReachTheReceiverOnlyWhileTheWindowListens) {
    Start();
    RunLoop();
    const uint64_t id = Id(1);
    ASSERT_TRUE(m_handler->AddWindow(id, &m_receiver));
    struct stat info {};
    ASSERT_EQ(::stat(m_handler->GetRunFolder().c_str(), &info), 0);
    // Only the owner may read, write or enter the run folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_TRUE(std::filesystem::exists(WindowPath(id)));

    // Sent before anyone waits: dropped when listening starts (it answers an earlier start).
    ASSERT_TRUE(Send(id, 0, "stale"));
    // The stale message is already waiting, and listening drops it, so the receiver ends up with
    // exactly one message.
    ASSERT_TRUE(m_handler->StartListening(id));
    // Four bytes, three of them zero, with dwData 1.
    ASSERT_TRUE(Send(id, 1, std::string("\x04\0\0\0", 4)));
    ASSERT_TRUE(m_receiver.WaitFor([&] { return !m_receiver.m_messages.empty(); }));
    m_handler->StopListening(id);
    {
        std::lock_guard<std::mutex> lock(m_receiver.m_mutex);
        ASSERT_EQ(m_receiver.m_messages.size(), 1u);
        EXPECT_EQ(m_receiver.m_messages[0].first, 1u);
        EXPECT_EQ(m_receiver.m_messages[0].second, std::string("\x04\0\0\0", 4));
    }
    // Listening on an id that has no window fails instead of creating one.
    EXPECT_FALSE(m_handler->StartListening(Id(99)));  // no such window
    m_handler->RemoveWindow(id);
    EXPECT_FALSE(std::filesystem::exists(WindowPath(id)));
    for (int fd : m_sockets) {
        ::close(fd);
    }
}

// The ten requests take every slot while nothing serves them, and the next request fails at once
// instead of waiting.
TEST_F(WindowHandlerTest, EleventhPendingRequestFailsAtOnce) {
    // The 30 s wait keeps the ten requests queued until the loop starts, well before any of them
    // could time out.
    Start(30s);  // the loop is not running yet: requests stay queued
    std::vector<std::thread> requesters;
    // Results are ints, not a vector<bool>, whose packed bits would make writes from different
    // threads to neighbouring entries race.
    std::vector<int> results(10, -1);
    for (uint32_t i = 0; i < 10; ++i) {
        requesters.emplace_back(
            [this, i, &results] { results[i] = m_handler->AddWindow(Id(10 + i), &m_receiver); });
    }
    // The slots are taken on the requester threads, so the test polls for all of them to be in
    // use.
    ASSERT_TRUE(Eventually([this] { return m_handler->GetFreeSlotCount() == 0; }));
    EXPECT_FALSE(m_handler->AddWindow(Id(20), &m_receiver));
    RunLoop();
    for (std::thread& requester : requesters) {
        requester.join();
    }
    for (int result : results) {
        EXPECT_EQ(result, 1);
    }
    // Once served, every slot is free again, and the refused request never made a window.
    EXPECT_EQ(m_handler->GetFreeSlotCount(), WindowHandler::kSlotCount);
    EXPECT_FALSE(std::filesystem::exists(WindowPath(Id(20))));
}

// Twelve requests in a row, more than there are slots, each time out after 50 ms; since each gives
// its slot back, none of them fails for lack of a slot.
TEST_F(WindowHandlerTest, TimedOutRequestIsWithdrawnAndItsSlotReturned) {
    Start(50ms);  // no loop: every request times out
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_FALSE(m_handler->AddWindow(Id(30), &m_receiver));
    }
    EXPECT_EQ(m_handler->GetPendingRequestCount(), 0u);
    EXPECT_EQ(m_handler->GetFreeSlotCount(), WindowHandler::kSlotCount);
    RunLoop();
    // Served once the loop runs, which shows the withdrawn requests left nothing behind in the
    // queue.
    ASSERT_TRUE(m_handler->AddWindow(Id(31), &m_receiver));  // the loop serves again
    // The withdrawn request never makes a window for a receiver that was told it failed.
    EXPECT_FALSE(std::filesystem::exists(WindowPath(Id(30))));
}

TEST_F(WindowHandlerTest, ChannelHandsOverBlocksOfItsOwnKindAndClearsTheFlag) {
    Start();
    RunLoop();
    const uint64_t id = Id(40);
    // The handler's view is 2·size + 2 bytes: a block of 2·size bytes after the kind and flag
    // bytes, here 2·4 + 2 = 10.
    const uint32_t size = 4;  // blocks of 8 bytes, view of 10
    ExtensionChannel extension(id, 2, 2 * size + 2);
    ASSERT_TRUE(m_handler->OpenChannel(id, size, &m_receiver, 2));

    // Kind 2 matches the kind the channel was opened with, so this block reaches the receiver.
    extension.Put(2, "ABCDEFGH");
    ASSERT_TRUE(m_receiver.WaitFor([&] { return m_receiver.m_blocks.size() == 1; }));
    ASSERT_TRUE(extension.Taken());
    // A block of another kind is dropped, not handed to the receiver of another level.
    extension.Put(3, "wrongkin");
    // The block of the wrong kind is still taken, its flag cleared, so it cannot stall the
    // channel.
    ASSERT_TRUE(extension.Taken());
    extension.Put(2, "12345678");
    ASSERT_TRUE(m_receiver.WaitFor([&] { return m_receiver.m_blocks.size() == 2; }));
    ASSERT_TRUE(extension.Taken());
    {
        std::lock_guard<std::mutex> lock(m_receiver.m_mutex);
        EXPECT_EQ(m_receiver.m_blocks[0], std::make_pair(uint8_t(2), std::string("ABCDEFGH")));
        EXPECT_EQ(m_receiver.m_blocks[1], std::make_pair(uint8_t(2), std::string("12345678")));
    }
    // After closing, the handler no longer polls this mapping.
    m_handler->CloseChannel(id, 2);
    extension.Put(2, "afterend");
    // Closed: nobody takes the block any more; the flag stays set.
    EXPECT_EQ(extension.ReadyFlag(), 1);
    std::lock_guard<std::mutex> lock(m_receiver.m_mutex);
    EXPECT_EQ(m_receiver.m_blocks.size(), 2u);
}

// Each id and kind pair has its own semaphore and mapping; with size 2 each view is 2·2 + 2 = 6
// bytes, and the blocks are put in reverse order of opening.
TEST_F(WindowHandlerTest, TwoSourcesKeepSeparateChannels) {
    Start();
    RunLoop();
    ExtensionChannel first(Id(1), 4, 6);
    ExtensionChannel second(Id(2), 2, 6);
    Receiver other;
    ASSERT_TRUE(m_handler->OpenChannel(Id(1), 2, &m_receiver, 4));
    ASSERT_TRUE(m_handler->OpenChannel(Id(2), 2, &other, 2));
    second.Put(2, "bbbb");
    first.Put(4, "aaaa");
    ASSERT_TRUE(m_receiver.WaitFor([&] { return m_receiver.m_blocks.size() == 1; }));
    ASSERT_TRUE(other.WaitFor([&] { return other.m_blocks.size() == 1; }));
    std::lock_guard<std::mutex> lock(m_receiver.m_mutex);
    EXPECT_EQ(m_receiver.m_blocks[0], std::make_pair(uint8_t(4), std::string("aaaa")));
    std::lock_guard<std::mutex> otherLock(other.m_mutex);
    EXPECT_EQ(other.m_blocks[0], std::make_pair(uint8_t(2), std::string("bbbb")));
}

// Sizes and memory the handler must turn down; with channelSize 64 the view needs 2·64 + 2 = 130
// bytes, one more than the 129 provided.
struct RefusedChannel {
    const char* name;
    uint32_t channelSize;
    size_t memoryBytes;  // 0: the extension made nothing
};

class RefusedChannelTest : public WindowHandlerTest,
                           public ::testing::WithParamInterface<RefusedChannel> {};

// After a refused open, a block put by the extension keeps its flag set, showing the handler polls
// nothing for that id and kind.
TEST_P(RefusedChannelTest, OpenFailsAndLeavesNothingOpen) {
    Start();
    RunLoop();
    const uint64_t id = Id(50);
    std::unique_ptr<ExtensionChannel> extension;
    if (GetParam().memoryBytes > 0) {
        extension = std::make_unique<ExtensionChannel>(id, 3, GetParam().memoryBytes);
    }
    EXPECT_FALSE(m_handler->OpenChannel(id, GetParam().channelSize, &m_receiver, 3));
    if (extension) {
        extension->Put(3, "x");
        EXPECT_EQ(extension->ReadyFlag(), 1);  // nobody polls it
    }
}

// Zero, 2^31 and a memory one byte too small are refused while the memory is present; the last
// case has neither semaphore nor mapping.
INSTANTIATE_TEST_SUITE_P(Channels, RefusedChannelTest,
                         ::testing::Values(RefusedChannel{"MemorySmallerThanTheView", 64, 129},
                                           RefusedChannel{"ZeroSize", 0, 64},
                                           RefusedChannel{"HugeSize", 0x80000000u, 64},
                                           RefusedChannel{"NothingCreated", 64, 0}),
                         [](const ::testing::TestParamInfo<RefusedChannel>& info) {
                             return std::string(info.param.name);
                         });

// The shell exits with status 5; the handler reports the end through the descriptor once, and the
// test can still reap the child afterwards and read that status.
TEST_F(WindowHandlerTest, EndOfAWatchedProcessIsReportedOnce) {
    Start();
    RunLoop();
    ChildProcess child;
    ASSERT_TRUE(child.Start("/bin/sh", {"sh", "-c", "exit 5"}, {}));
    m_handler->WatchProcess(child.GetDescriptor(), &m_receiver);
    ASSERT_TRUE(m_receiver.WaitFor([&] { return !m_receiver.m_ended.empty(); }));
    int status = 0;
    EXPECT_TRUE(child.Reap(&status));
    EXPECT_EQ(status, 5);
    std::lock_guard<std::mutex> lock(m_receiver.m_mutex);
    EXPECT_EQ(m_receiver.m_ended.size(), 1u);
}

// The promise is set only after ThreadEntry returns, so the future tells whether Stop ended the
// loop within 10 s.
TEST_F(WindowHandlerTest, StopWhileIdleEndsTheLoop) {
    Start();
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> loopEnded = ended->get_future();
    m_thread = std::thread([handler = std::shared_ptr<ThreadBase>(m_handler), ended] {
        ThreadEntry(handler);
        ended->set_value();
    });
    // The loop serves before it is stopped, so the stop meets it waiting.
    ASSERT_TRUE(m_handler->AddWindow(Id(60), &m_receiver));
    m_handler->Stop();
    if (loopEnded.wait_for(10s) != std::future_status::ready) {
        // Left running rather than joined: the test reports instead of hanging.
        m_thread.detach();
        FAIL() << "the loop did not end within 10 s of Stop";
    }
}

}  // namespace
