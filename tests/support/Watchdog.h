#pragma once
// Ends a test program that hangs, well before the test runner's own limit, and says where: once
// the program has run longer than KORVANTE_TEST_WATCHDOG seconds (default kDefaultSeconds, 0
// switches it off) it prints the running test, the waits in progress and, where gdb is
// installed, the stack of every thread; then it kills the program's child processes and aborts.
// Threading: the listener runs on the test thread; Wait guards may live on any thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Watchdog {

// Above the longest suite under the sanitizers on two loaded cores, well below the 600 s after
// which the test runner kills a test without a word.
constexpr int kDefaultSeconds = 300;
constexpr const char* kVariable = "KORVANTE_TEST_WATCHDOG";

// Starts the watchdog (unless the program only lists its tests) and appends the listener that
// tells it the running test. Once per program, before RUN_ALL_TESTS.
void Start(::testing::TestEventListeners& listeners);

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
