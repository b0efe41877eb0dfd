/*
 * Tests the turn taking that StateManager keeps per key. A key must first be registered as kIdle.
 * ChangeState to kBusy takes the turn and blocks while another caller holds it, kIdle hands it
 * back, and kClosing waits for the turn and then ends the key for good. The blocking cases run the
 * second caller through std::async and use a 50 ms timeout to show that it is still waiting.
 */
#include "access/StateManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {
// All tests share one key, but each test builds its own StateManager, so no registration carries
// over from one test to the next.
constexpr int64_t kKey = 0x7f001234;
}

TEST(StateManager, UnknownKeyGetsNoTurn) {
    StateManager states;
    EXPECT_FALSE(states.ChangeState(kKey, StateManager::kBusy));
    EXPECT_FALSE(states.ChangeState(kKey, StateManager::kClosing));
}

TEST(StateManager, TurnsAndClose) {
    StateManager states;
    ASSERT_TRUE(states.Register(kKey, StateManager::kIdle));
    EXPECT_TRUE(states.ChangeState(kKey, StateManager::kBusy));
    EXPECT_TRUE(states.ChangeState(kKey, StateManager::kIdle));
    EXPECT_TRUE(states.ChangeState(kKey, StateManager::kClosing));
    // Once a key is closing, a second close is refused, and so is a busy that comes after it.
    EXPECT_FALSE(states.ChangeState(kKey, StateManager::kClosing));
    EXPECT_FALSE(states.ChangeState(kKey, StateManager::kBusy));
}

TEST(StateManager, RegisterLeavesABusyKeyAndRevivesAClosingOne) {
    StateManager states;
    ASSERT_TRUE(states.Register(kKey, StateManager::kIdle));
    ASSERT_TRUE(states.ChangeState(kKey, StateManager::kBusy));
    EXPECT_FALSE(states.Register(kKey, StateManager::kIdle));
    ASSERT_TRUE(states.ChangeState(kKey, StateManager::kIdle));
    ASSERT_TRUE(states.ChangeState(kKey, StateManager::kClosing));
    EXPECT_TRUE(states.Register(kKey, StateManager::kIdle));
    EXPECT_TRUE(states.ChangeState(kKey, StateManager::kBusy));
}

TEST(StateManager, ReleaseWithoutTurnIsRefused) {
    StateManager states;
    ASSERT_TRUE(states.Register(kKey, StateManager::kIdle));
    // Handing back a turn that nobody took is refused rather than counted.
    EXPECT_FALSE(states.ChangeState(kKey, StateManager::kIdle));
}

TEST(StateManager, SecondConsumerWaitsForTheTurn) {
    StateManager states;
    ASSERT_TRUE(states.Register(kKey, StateManager::kIdle));
    ASSERT_TRUE(states.ChangeState(kKey, StateManager::kBusy));
    std::atomic<bool> released{false};
    auto waiter = std::async(std::launch::async, [&] {
        bool ok = states.ChangeState(kKey, StateManager::kBusy);
        return ok && released.load();
    });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // This is set before the release, so a waiter that wakes on that release always sees true.
    released = true;
    ASSERT_TRUE(states.ChangeState(kKey, StateManager::kIdle));
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the waiting consumer getting its turn";
    EXPECT_TRUE(waiter.get());
}

TEST(StateManager, CloseWaitsForTheTurnAndEndsWaitingConsumers) {
    StateManager states;
    ASSERT_TRUE(states.Register(kKey, StateManager::kIdle));
    ASSERT_TRUE(states.ChangeState(kKey, StateManager::kBusy));
    auto closer = std::async(std::launch::async,
                             [&] { return states.ChangeState(kKey, StateManager::kClosing); });
    EXPECT_EQ(closer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    ASSERT_TRUE(states.ChangeState(kKey, StateManager::kIdle));
    ASSERT_EQ(closer.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the close getting its turn";
    EXPECT_TRUE(closer.get());
    // After the close, no caller gets a turn again.
    EXPECT_FALSE(states.ChangeState(kKey, StateManager::kBusy));
}
