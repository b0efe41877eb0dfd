#include "support/PatternCamera.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace PatternCamera {

void WriteSequence(const std::string& folder, int count, int cols, int rows) {
    std::filesystem::create_directories(folder);
    for (int k = 0; k < count; ++k) {
        cv::Mat image(rows, cols, CV_8UC3, cv::Scalar(40, 80, 120));
        cv::putText(image, std::to_string(k), cv::Point(4, rows - 6), cv::FONT_HERSHEY_SIMPLEX, 0.5,
                    cv::Scalar(255, 255, 255), 1);
        image.at<cv::Vec3b>(0, 0) =
            cv::Vec3b(static_cast<uint8_t>(k & 0xFF), static_cast<uint8_t>((k >> 8) & 0xFF), 0x5A);
        char name[32];
        std::snprintf(name, sizeof name, "/%04d.png", k);
        cv::imwrite(folder + name, image);
    }
}

std::string SequencePath(const std::string& folder) {
    return folder + "/%04d.png";
}

uint32_t FrameNumber(const uint8_t* image) {
    return static_cast<uint32_t>(image[0]) | static_cast<uint32_t>(image[1]) << 8;
}

CaptureOpener SequenceOpener(const std::string& base) {
    return [base](int32_t index) {
        return std::make_unique<cv::VideoCapture>(
            SequencePath(base + "/video" + std::to_string(index)), cv::CAP_IMAGES);
    };
}

void WriteVideoClass(const std::string& classRoot, const std::vector<std::string>& names,
                     const std::vector<int>& indexes) {
    for (size_t i = 0; i < names.size(); ++i) {
        const int number = i < indexes.size() ? indexes[i] : static_cast<int>(i);
        const std::string entry = classRoot + "/video" + std::to_string(number);
        std::filesystem::create_directories(entry);
        if (!names[i].empty()) {
            std::ofstream(entry + "/name") << names[i] << "\n";
        }
        std::ofstream(entry + "/index") << "0\n";
    }
}

GatedCapture::GatedCapture(const std::string& folder)
    : cv::VideoCapture(SequencePath(folder), cv::CAP_IMAGES) {}

GatedCapture::~GatedCapture() = default;

bool GatedCapture::read(cv::OutputArray image) {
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
    const bool got = cv::VideoCapture::read(image);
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
    return m_changed.wait_for(lock, std::chrono::seconds(20),
                              [&] { return m_reads >= reads && m_waiting; });
}

void GatedCapture::Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
}

}  // namespace PatternCamera
