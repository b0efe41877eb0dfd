#pragma once
// Stand-in for a USB webcam: an image sequence (binary PPM files) read back through OpenCV's
// video input as the server reads a camera, each image showing its frame number (drawn in, and
// stored in the first pixel: blue = low byte, green = high byte). A gated capture lets a test
// decide when the camera delivers its next image, so camera and radar timing never depend on luck.
#include <opencv2/core.hpp>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/CameraPlatform.h"
#include "acquisition/Capture.h"

namespace PatternCamera {

// The size of the sequences the tests write: small, and wider than high so that a swap of rows
// and columns shows.
constexpr uint32_t kCols = 32;
constexpr uint32_t kRows = 24;
// An image's bytes: 8-bit, three channels.
constexpr uint32_t kImageBytes = kCols * kRows * 3;

// Writes `count` images folder/0000.ppm ... of cols x rows, 8-bit, three channels.
void WriteSequence(const std::string& folder, int count, int cols, int rows);
// The pattern path of a sequence folder, as a capture opens it.
std::string SequencePath(const std::string& folder);
// Image `number` of a sequence folder as the capture delivers it (blue, green, red); empty when
// it cannot be read.
cv::Mat ReadImage(const std::string& folder, uint32_t number);
// The frame number in an image's first pixel.
uint32_t FrameNumber(const uint8_t* image);
// Opens camera N as the sequence in base/videoN, read in a loop as a camera keeps streaming.
CaptureOpener SequenceOpener(const std::string& base);
// A fake video4linux tree: classRoot/videoN/name and index for each name given.
void WriteVideoClass(const std::string& classRoot, const std::vector<std::string>& names,
                     const std::vector<int>& indexes = {});

// A capture on an image sequence whose reads wait until the test releases them.
class GatedCapture : public Capture {
public:
    explicit GatedCapture(const std::string& folder);
    ~GatedCapture() override;

    bool IsOpened() const override;
    void RequestSize(int32_t width, int32_t height) override;
    int32_t Width() const override;
    int32_t Height() const override;
    bool Read(cv::Mat& image) override;

    // Lets `count` more reads through.
    void Release(int count);
    // Waits until `reads` reads have returned and the next one waits at the gate; false on
    // timeout.
    bool WaitUntilWaiting(int reads);
    // Every read passes from now on.
    void Open();

private:
    std::unique_ptr<Capture> m_sequence;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_permits = 0;  // guarded by m_mutex
    int m_reads = 0;    // guarded by m_mutex
    bool m_waiting = false;
    bool m_open = false;
};

}  // namespace PatternCamera
