#include "core/ThreadBase.h"
#include "public/Notifier.h"
#include "support/RecordingNotifier.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A front end that supplies only the operations without defaults.
class MinimalNotifier : public KorvantePublic::Notifier {
public:
    void AddActivity(uint64_t, uint64_t, const std::string&, uint32_t, uint32_t,
                     uint32_t) override {}
    void RemoveActivity(uint64_t) override {}
    void AddLogMessage(const std::string&) override {}
    void AddLogHighlight(const std::string&) override {}
    void AddLogError(const std::string&) override {}
    void UpdateFlashProgress(std::thread::id, const std::string&, int) override {}
    void UpdateFlashInfo(std::thread::id, const std::string&) override {}
    void EndProgress(std::thread::id, bool, int, int, UpdaterBase::State) override {}
    void AddBuffer(uint64_t, const std::string&, uint32_t, uint32_t, uint32_t, uint32_t,
                   uint32_t) override {}
    void SetBufferDataAvailable(uint64_t, uint32_t) override {}
    void SetBufferActivity(uint64_t, uint32_t) override {}
    void RemoveBuffer(uint64_t) override {}
    void SetBufferFrameError(uint64_t, const std::string&) override {}
};

class IdleWorker : public ThreadBase {
public:
    void Run() override {}
};

}  // namespace

TEST(Notifier, DefaultsLookUpNothingAndShowNoVideo) {
    MinimalNotifier notifier;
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
    const auto key = reinterpret_cast<uint64_t>(worker.get());
    notifier.AddClient(key, worker);
    EXPECT_EQ(notifier.GetClientThread(key), worker);
    worker.reset();
    EXPECT_EQ(notifier.GetClientThread(key), nullptr);
}

TEST(RecordingNotifier, WaitForSeesCallsFromOtherThreads) {
    RecordingNotifier notifier;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&notifier, i] {
            for (int n = 0; n < 50; ++n) {
                notifier.AddLogError("line " + std::to_string(i));
            }
            notifier.AddActivity(0, static_cast<uint64_t>(i + 1), "Client 127.0.0.1", 1, 0, 0);
        });
    }
    EXPECT_TRUE(notifier.WaitForCount("AddLogError", 200));
    EXPECT_TRUE(notifier.WaitForText("AddActivity", "Client 127.0.0.1", 2));
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(notifier.Count("AddActivity"), 4u);
    EXPECT_EQ(notifier.Texts("AddActivity").front(), "Client 127.0.0.1");
    EXPECT_EQ(notifier.CallsOf("AddActivity").front().Number(3), 1u);
    EXPECT_FALSE(notifier.WaitForCount("RemoveActivity", 1, std::chrono::milliseconds(1)));
}
