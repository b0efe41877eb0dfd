#pragma once
// A fresh working folder per test (settings files and recordings land there), a core registry
// for the recording classes (vetting recordings as the program does, or through a vetter of the
// fixture's own), the deterministic frame contents the h5py checker recomputes, and
// a runner for that checker.
#include "core/Observer.h"
#include "support/QuietNotifier.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// True when text has the shape of pattern: '#' stands for one decimal digit, '+' for one or
// more digits, any other character for itself.
inline bool HasShape(const std::string& text, const std::string& pattern) {
    size_t t = 0;
    for (char p : pattern) {
        if (p == '#' || p == '+') {
            if (t >= text.size() || !std::isdigit(static_cast<unsigned char>(text[t]))) {
                return false;
            }
            ++t;
            while (p == '+' && t < text.size() &&
                   std::isdigit(static_cast<unsigned char>(text[t]))) {
                ++t;
            }
        } else if (t >= text.size() || text[t++] != p) {
            return false;
        }
    }
    return t == text.size();
}

namespace RecordingPattern {

// Sample s of channel c in chirp m of frame f; the checker computes the same.
inline int16_t Sample(uint64_t f, uint64_t m, uint64_t c, uint64_t s) {
    return static_cast<int16_t>(static_cast<uint16_t>((f * 7919 + m * 131 + c * 1009 + s * 3)));
}

inline uint64_t Timestamp(uint64_t f) {
    return 1600000000000ull + f * 3;
}

// Value i of computed frame f.
inline int16_t Computed(uint64_t f, uint64_t i) {
    return static_cast<int16_t>(static_cast<uint16_t>(f * 31 + i * 7));
}

// One raw frame in the writer's input layout: chirp, then channel, then sample.
inline void FillFrame(std::vector<uint8_t>& frame, uint64_t f, uint32_t n, uint32_t nrChn,
                      uint32_t mult) {
    frame.resize(static_cast<size_t>(n) * 2 * nrChn * mult);
    auto* samples = reinterpret_cast<int16_t*>(frame.data());
    size_t i = 0;
    for (uint32_t m = 0; m < mult; ++m) {
        for (uint32_t c = 0; c < nrChn; ++c) {
            for (uint32_t s = 0; s < n; ++s) {
                samples[i++] = Sample(f, m, c, s);
            }
        }
    }
}

inline void FillComputed(std::vector<int16_t>& values, uint64_t f, uint32_t samples) {
    values.resize(samples);
    for (uint32_t i = 0; i < samples; ++i) {
        values[i] = Computed(f, i);
    }
}

}  // namespace RecordingPattern

class RecordingFolder : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldFolder = std::filesystem::current_path();
        m_folder = TestPaths::MakeTempDir("korvante-recording");
        std::filesystem::current_path(m_folder);
        m_observer = std::make_unique<Observer>(&m_notifier, m_vetting);
    }
    void TearDown() override {
        m_observer.reset();
        std::filesystem::current_path(m_oldFolder);
        std::filesystem::remove_all(m_folder);
    }

    HdfManager& Manager() { return m_observer->GetHdfManager(); }

    // Runs the h5py checker on a recording with the expectations as JSON; its output on failure.
    static std::string Check(const std::string& file, const std::string& json, bool* passed) {
        return TestPaths::CheckRecording("check_recording.py", file, json, passed);
    }

    static std::string ReadFile(const std::string& path) { return TestPaths::ReadWhole(path); }

    std::filesystem::path m_oldFolder;
    std::string m_folder;
    QuietNotifier m_notifier;
    std::unique_ptr<Observer> m_observer;
    // What vets the recordings the observer opens: a fixture's own (set before SetUp, outliving
    // TearDown), else the program's.
    HdfVetting::Vetter* m_vetting = nullptr;
};
