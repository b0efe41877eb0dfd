#pragma once
// A webcam played by an image sequence (folder/0000.ppm, 0001.ppm, ... or 0000.png, ...), read
// through the capture plug-in as the server reads a camera. A camera never runs out of images:
// after the last image the sequence starts again with the first, so a camera thread that reads
// while nobody takes its images (the server's reads at once, every 10 ms) never reaches an end.
// Used by one camera thread at a time; header-only, for the test host and the tests.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "acquisition/Capture.h"

class SequenceCamera : public Capture {
public:
    // extension: ".ppm" or ".png", with its dot.
    SequenceCamera(std::string folder, std::string extension)
        : m_folder(std::move(folder)),
          m_extension(std::move(extension)),
          m_sequence(Capture::OpenSequence(m_folder + "/%04d" + m_extension)),
          m_count(CountImages()) {}

    // The sequence of a folder: PPM images when 0000.ppm is there, else PNG images.
    static std::unique_ptr<Capture> Open(const std::string& folder) {
        const bool ppm = std::filesystem::exists(folder + "/0000.ppm");
        return std::make_unique<SequenceCamera>(folder, ppm ? ".ppm" : ".png");
    }

    bool IsOpened() const override { return m_sequence != nullptr && m_sequence->IsOpened(); }
    void RequestSize(int32_t width, int32_t height) override {
        if (m_sequence != nullptr) {
            m_sequence->RequestSize(width, height);
        }
    }
    int32_t Width() const override { return m_sequence != nullptr ? m_sequence->Width() : 0; }
    int32_t Height() const override { return m_sequence != nullptr ? m_sequence->Height() : 0; }

    bool Read(cv::Mat& image) override {
        if (!IsOpened()) {
            return false;
        }
        // After the last image the first one again (asking the sequence for the image past
        // its last would only make the library complain about a missing file).
        if (m_read < m_count && m_sequence->Read(image)) {
            ++m_read;
            return true;
        }
        std::unique_ptr<Capture> again = Capture::OpenSequence(m_folder + "/%04d" + m_extension);
        if (again == nullptr || !again->IsOpened() || !again->Read(image)) {
            return false;  // a sequence without a readable first image stays at its end
        }
        m_sequence = std::move(again);
        m_read = 1;
        return true;
    }

private:
    static constexpr unsigned kMostImages = 10000;  // what four digits number

    // The images 0, 1, ... that are there, up to the first one missing.
    unsigned CountImages() const {
        unsigned count = 0;
        char number[8];
        while (count < kMostImages) {
            std::snprintf(number, sizeof number, "/%04u", count);
            if (!std::filesystem::exists(m_folder + number + m_extension)) {
                break;
            }
            ++count;
        }
        return count;
    }

    std::string m_folder;
    std::string m_extension;
    std::unique_ptr<Capture> m_sequence;
    unsigned m_count;
    unsigned m_read = 0;  // images read since the sequence (re)started
};
