/*
 * Writes and reads test image sequences as binary PPM files named by four-digit number, each with
 * its index stored in the first pixel. Also builds camera openers and fake video device folders
 * for tests. GatedCapture wraps a sequence capture: each Read waits on a condition variable until
 * the test grants permits with Release or opens the gate for good. WaitUntilWaiting lets a test
 * sync on a reader parked at the gate.
 */
#include "support/PatternCamera.h"

#include "sim/SequenceCamera.h"

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace PatternCamera {

namespace {

const char* const kImageName = "/%04u.ppm";

// Number 7 gives folder + "/0007.ppm", the same file that SequencePath's pattern names.
std::string ImagePath(const std::string& folder, uint32_t number) {
    char name[32];
    std::snprintf(name, sizeof name, kImageName, number);
    return folder + name;
}

// Binary PPM: red, green, blue per pixel (the image is blue, green, red in memory).
void WritePpm(const std::string& path, const cv::Mat& image) {
    // Writes the header, then rows from the top, with channels reversed into file order.
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.cols << " " << image.rows << "\n255\n";
    for (int r = 0; r < image.rows; ++r) {
        for (int c = 0; c < image.cols; ++c) {
            const cv::Vec3b& pixel = image.at<cv::Vec3b>(r, c);
            const char rgb[3] = {static_cast<char>(pixel[2]), static_cast<char>(pixel[1]),
                                 static_cast<char>(pixel[0])};
            out.write(rgb, 3);
        }
    }
}

}  // namespace

void WriteSequence(const std::string& folder, int count, int cols, int rows) {
    std::filesystem::create_directories(folder);
    for (int k = 0; k < count; ++k) {
        cv::Mat image(rows, cols, CV_8UC3, cv::Scalar(40, 80, 120));
        cv::putText(image, std::to_string(k), cv::Point(4, rows - 6), cv::FONT_HERSHEY_SIMPLEX, 0.5,
                    cv::Scalar(255, 255, 255), 1);
        // Set after putText so the drawn text cannot overwrite it. Frame 300 stores blue 44 (the
        // low byte) and green 1.
        image.at<cv::Vec3b>(0, 0) =
            cv::Vec3b(static_cast<uint8_t>(k & 0xFF), static_cast<uint8_t>((k >> 8) & 0xFF), 0x5A);
        WritePpm(ImagePath(folder, static_cast<uint32_t>(k)), image);
    }
}

std::string SequencePath(const std::string& folder) {
    return folder + "/%04d.ppm";
}

cv::Mat ReadImage(const std::string& folder, uint32_t number) {
    std::ifstream in(ImagePath(folder, number), std::ios::binary);
    std::string magic;
    int cols = 0;
    int rows = 0;
    int maximum = 0;
    in >> magic >> cols >> rows >> maximum;
    // Consumes the single whitespace after the header, so the binary pixels start at the next
    // byte.
    in.get();
    if (!in || magic != "P6" || cols <= 0 || rows <= 0 || maximum != 255) {
        return cv::Mat();
    }
    cv::Mat image(rows, cols, CV_8UC3);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            char rgb[3];
            in.read(rgb, 3);
            // Reverses file order back to blue, green, red, matching what the capture delivers. A
            // short file fails the stream, and the result is then empty.
            image.at<cv::Vec3b>(r, c) =
                cv::Vec3b(static_cast<uint8_t>(rgb[2]), static_cast<uint8_t>(rgb[1]),
                          static_cast<uint8_t>(rgb[0]));
        }
    }
    return in ? image : cv::Mat();
}

uint32_t FrameNumber(const uint8_t* image) {
    // Inverse of the first-pixel stamp: blue 44 and green 1 give 300.
    return static_cast<uint32_t>(image[0]) | static_cast<uint32_t>(image[1]) << 8;
}

CaptureOpener SequenceOpener(const std::string& base) {
    // base is captured by value, so the opener outlives its argument; index N opens base/videoN.
    return [base](int32_t index) -> std::unique_ptr<Capture> {
        return std::make_unique<SequenceCamera>(base + "/video" + std::to_string(index), ".ppm");
    };
}

void WriteVideoClass(const std::string& classRoot, const std::vector<std::string>& names,
                     const std::vector<int>& indexes) {
    for (size_t i = 0; i < names.size(); ++i) {
        // Positions stand in for missing indexes: names {a, b, c} with indexes {5} give video5,
        // video1 and video2.
        const int number = i < indexes.size() ? indexes[i] : static_cast<int>(i);
        const std::string entry = classRoot + "/video" + std::to_string(number);
        std::filesystem::create_directories(entry);
        // An empty name writes no name file; the index file is always written.
        if (!names[i].empty()) {
            std::ofstream(entry + "/name") << names[i] << "\n";
        }
        std::ofstream(entry + "/index") << "0\n";
    }
}

GatedCapture::GatedCapture(const std::string& folder)
    : m_sequence(Capture::OpenSequence(SequencePath(folder))) {}

GatedCapture::~GatedCapture() = default;

bool GatedCapture::IsOpened() const {
    return m_sequence != nullptr && m_sequence->IsOpened();
}

void GatedCapture::RequestSize(int32_t width, int32_t height) {
    if (m_sequence != nullptr) {
        m_sequence->RequestSize(width, height);
    }
}

int32_t GatedCapture::Width() const {
    return m_sequence != nullptr ? m_sequence->Width() : 0;
}

int32_t GatedCapture::Height() const {
    return m_sequence != nullptr ? m_sequence->Height() : 0;
}

// m_waiting is set and announced before parking, so WaitUntilWaiting sees the reader at the gate.
// A permit is spent only while the gate is shut. The read itself runs unlocked, so Release or Open
// can proceed during a slow read.
bool GatedCapture::Read(cv::Mat& image) {
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waiting = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open || m_permits > 0; });
        m_waiting = false;
        if (!m_open) {
            --m_permits;
        }
    }
    const bool got = m_sequence != nullptr && m_sequence->Read(image);
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_reads;
    m_changed.notify_all();
    return got;
}

void GatedCapture::Release(int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_permits += count;
    m_changed.notify_all();
}

bool GatedCapture::WaitUntilWaiting(int reads) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns false if the condition is still unmet after 20 seconds. WaitUntilWaiting(3) returns
    // once three reads have returned and a fourth is parked.
    return m_changed.wait_for(lock, std::chrono::seconds(20),
                              [&] { return m_reads >= reads && m_waiting; });
}

void GatedCapture::Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
}

}  // namespace PatternCamera
