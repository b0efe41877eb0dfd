/*
 * Tests the Notifier interface as QuietNotifier answers it, the weak-reference registries of
 * RecordingNotifier and NotifierRegistry, and RecordingNotifier's waits across threads. Objects
 * are registered from shared pointers, but a lookup finds one only while some owner still holds it
 * and its key is still registered. In the last test four threads record calls at the same time,
 * and the waits must see those calls before the threads are joined.
 */
#include "core/ThreadBase.h"
#include "public/Notifier.h"
#include "public/NotifierRegistry.h"
#include "support/CloseCountingDevice.h"
#include "support/QuietNotifier.h"
#include "support/RecordingNotifier.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Gives the tests a ThreadBase object to register; it is never started here.
class IdleWorker : public ThreadBase {
public:
    void Run() override {}
};

}  // namespace

TEST(Notifier, DefaultsLookUpNothingAndShowNoVideo) {
    QuietNotifier notifier;
    // Calls go through the interface, as a caller holding only a Notifier makes them.
    KorvantePublic::Notifier& core = notifier;
    auto worker = std::make_shared<IdleWorker>();
    core.AddClient(1, worker);
    core.AddDebugNode(0, 2, "Extension", {{"Port", 6000}});
    EXPECT_EQ(core.GetClient(1), nullptr);
    EXPECT_EQ(core.GetDevice(1), nullptr);
    EXPECT_FALSE(core.GetVisualizeVideo());
}

TEST(RecordingNotifier, ClientRegistryHoldsOnlyWeakReferences) {
    RecordingNotifier notifier;
    auto worker = std::make_shared<IdleWorker>();
    // The worker's address serves as its key.
    const auto key = reinterpret_cast<uint64_t>(worker.get());
    notifier.AddClient(key, worker);
    EXPECT_EQ(notifier.GetClientThread(key), worker);
    // This drops the only strong reference, so the stored weak reference expires and the lookup
    // yields null.
    worker.reset();
    EXPECT_EQ(notifier.GetClientThread(key), nullptr);
}

TEST(NotifierRegistry, FindsAnObjectOnlyWhileItLivesAndIsRegistered) {
    KorvantePublic::NotifierRegistry registry;
    auto device = std::make_shared<CloseCountingDevice>();
    const uint64_t key = KorvantePublic::NotifierRegistry::KeyOf(device.get());
    registry.AddDevice(device);
    EXPECT_EQ(registry.GetDevice(key), device);
    // A key off by one finds nothing, because lookup is by the exact key.
    EXPECT_EQ(registry.GetDevice(key + 1), nullptr);
    registry.RemoveDevice(key);
    EXPECT_EQ(registry.GetDevice(key), nullptr);
    registry.AddDevice(device);
    // The entry is still registered, but once its last owner is gone it reads as absent.
    device.reset();
    EXPECT_EQ(registry.GetDevice(key), nullptr);

    // A key registered again names the later client.
    auto first = std::make_shared<IdleWorker>();
    auto second = std::make_shared<IdleWorker>();
    registry.AddClient(7, first);
    registry.AddClient(7, second);
    EXPECT_EQ(registry.GetClient(7), second);
    registry.RemoveClient(7);
    EXPECT_EQ(registry.GetClient(7), nullptr);
}

TEST(RecordingNotifier, WaitForSeesCallsFromOtherThreads) {
    RecordingNotifier notifier;
    std::vector<std::thread> threads;
    // Four threads log 50 errors each, 200 in all, and then add one activity each.
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&notifier, i] {
            for (int n = 0; n < 50; ++n) {
                notifier.AddLogError("line " + std::to_string(i));
            }
            notifier.AddActivity(0, static_cast<uint64_t>(i + 1), "Client 127.0.0.1", 1, 0, 0);
        });
    }
    // The waits run before the joins, so they must see calls made on other threads.
    EXPECT_TRUE(notifier.WaitForCount("AddLogError", 200));
    EXPECT_TRUE(notifier.WaitForText("AddActivity", "Client 127.0.0.1", 2));
    for (auto& thread : threads) {
        thread.join();
    }
    // After the joins all four activities are recorded.
    EXPECT_EQ(notifier.Count("AddActivity"), 4u);
    EXPECT_EQ(notifier.Texts("AddActivity").front(), "Client 127.0.0.1");
    // The fourth argument of every AddActivity call is 1.
    EXPECT_EQ(notifier.CallsOf("AddActivity").front().Number(3), 1u);
    // No RemoveActivity call is ever made, so a 1 ms wait times out and answers false.
    EXPECT_FALSE(notifier.WaitForCount("RemoveActivity", 1, std::chrono::milliseconds(1)));
}
