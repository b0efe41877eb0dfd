#pragma once
// Every test runs in a fresh working folder of its own: the server keeps its settings files
// ("Korvante.conf", "KorvanteHdf.conf") in the working folder, and a setting one test stores
// must not reach the tests that run after it or beside it. The tests of one suite share a
// process, so the folder changes after each test.
#include <gtest/gtest.h>

#include <string>

namespace WorkingFolder {

// Creates the folder and makes it the working folder; "" when that failed.
std::string Enter();

// Leaves the folder and removes it with everything in it.
void Remove(const std::string& folder);

// Keeps the process in a fresh folder from its start, and after each test in a new one.
class PerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override { m_folder = Enter(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        Remove(m_folder);
        m_folder = Enter();
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        Remove(m_folder);
        m_folder.clear();
    }

private:
    std::string m_folder;
};

}  // namespace WorkingFolder
