/*
 * Checks that names longer than 15 characters keep only their first 15, and that a name set on
 * another thread from outside is the name that thread then reads as its own.
 */
#include "platform/ThreadName.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

TEST(ThreadName, LongNamesAreCutTo15Characters) {
    EXPECT_EQ(ThreadName::Cut("UsbBufferHandlerQueue"), "UsbBufferHandle");
    EXPECT_EQ(ThreadName::Cut("ClientHandler"), "ClientHandler");
    EXPECT_EQ(ThreadName::Cut(""), "");
}

TEST(ThreadName, NamesAStartedThread) {
    std::mutex mutex;
    std::condition_variable changed;
    bool named = false;
    std::string seen;
    std::thread thread([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The worker reads its name only once Set has returned and the flag is raised, so Current
        // never runs before the name is applied.
        changed.wait(lock, [&] { return named; });
        seen = ThreadName::Current();
    });
    ThreadName::Set(thread, "UsbBufferHandlerQueue");
    {
        std::lock_guard<std::mutex> lock(mutex);
        named = true;
    }
    changed.notify_all();
    thread.join();
    EXPECT_EQ(seen, "UsbBufferHandle");
}
