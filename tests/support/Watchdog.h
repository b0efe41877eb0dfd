#pragma once
// Ends a test program that hangs, well before the test runner's own limit, and says where: once
// the program has run longer than KORVANTE_TEST_WATCHDOG seconds, or one test (or the time
// between two tests) longer than KORVANTE_TEST_WATCHDOG_PER_TEST seconds, it prints the running
// test, the waits in progress and, where gdb is installed, the stack of every thread; then it
// kills the program's child processes and aborts. A limit of 0 switches that check off.
// Threading: the listener runs on the test thread; Wait guards may live on any thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Watchdog {

// The test runner runs one suite per program and kills it after 600 s without a word: the
// program limit lies above the longest suite under the sanitizers on two loaded cores, well
// below that. Programs run whole (the shards of the thread-checking stage) take the per-test
// limit instead.
constexpr int kDefaultSeconds = 300;
constexpr const char* kVariable = "KORVANTE_TEST_WATCHDOG";
constexpr const char* kPerTestVariable = "KORVANTE_TEST_WATCHDOG_PER_TEST";

// Starts the watchdog (unless the program only lists its tests) and appends the listener that
// tells it the running test. Once per program, before RUN_ALL_TESTS.
void Start(::testing::TestEventListeners& listeners);
// For a program without tests: the program limit only, this one unless the variable says
// otherwise.
void Start(int defaultSeconds);

// A wait in progress, named in the report while the guard lives.
class Wait {
public:
    explicit Wait(std::string what);
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

private:
    uint64_t m_id;
};

// "file:line" of a source position, without the folders.
std::string Site(const char* file, int line);

}  // namespace Watchdog
