/*
 * Checks RetiredThreads::JoinOrRetire both ways. Called on the worker's own thread, it cannot
 * join, so it hands the thread to the retired list, leaving the std::thread unjoinable and the
 * count at one until JoinAll joins it. Called from another thread, it joins at once. The promises
 * keep the checks running while the worker is still alive.
 */
#include "core/RetiredThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

TEST(RetiredThreads, AThreadThatHandsItselfOverIsJoinedLater) {
    RetiredThreads retired;
    std::promise<void> start;
    std::promise<void> handedOver;
    std::promise<void> finish;
    std::atomic<bool> finished{false};
    std::thread worker([&, go = start.get_future(), tail = finish.get_future()]() mutable {
        go.wait();
        // The owner lets go of the thread on the thread itself: it cannot join it here.
        RetiredThreads::JoinOrRetire(worker, &retired);
        handedOver.set_value();
        tail.wait();
        finished = true;
    });
    start.set_value();
    handedOver.get_future().wait();
    EXPECT_FALSE(worker.joinable());
    EXPECT_EQ(retired.GetCount(), 1u);
    finish.set_value();
    retired.JoinAll();
    EXPECT_TRUE(finished);
    EXPECT_EQ(retired.GetCount(), 0u);
}

TEST(RetiredThreads, AnotherThreadIsJoinedAtOnce) {
    RetiredThreads retired;
    std::atomic<bool> ran{false};
    std::thread worker([&] { ran = true; });
    RetiredThreads::JoinOrRetire(worker, &retired);
    EXPECT_FALSE(worker.joinable());
    EXPECT_TRUE(ran);
    EXPECT_EQ(retired.GetCount(), 0u);
}
