#include "acquisition/UsbCameraHandler.h"

#include <opencv2/videoio.hpp>

#include <utility>

UsbCameraHandler::UsbCameraHandler(std::string name, int32_t index, CaptureOpener opener)
    : CameraHandler(std::move(name), kTypeName), m_index(index), m_opener(std::move(opener)) {
    SetIdentity(index, GetName(), "");
    SetAvailable(true);
}

UsbCameraHandler::~UsbCameraHandler() {
    std::lock_guard<std::mutex> lock(m_captureMutex);
    m_capture.reset();
}

bool UsbCameraHandler::GrabFrame(cv::Mat& frame) {
    std::lock_guard<std::mutex> lock(m_captureMutex);
    if (!m_capture) {
        m_capture = m_opener ? m_opener(m_index)
                             : std::make_unique<cv::VideoCapture>(m_index, cv::CAP_V4L2);
        if (!m_capture) {
            SetAvailable(false);
            return false;
        }
        int32_t width = 0;
        int32_t height = 0;
        GetRequestedSize(width, height);
        m_capture->set(cv::CAP_PROP_FRAME_WIDTH, width);
        m_capture->set(cv::CAP_PROP_FRAME_HEIGHT, height);
        const int32_t gotWidth = static_cast<int32_t>(m_capture->get(cv::CAP_PROP_FRAME_WIDTH));
        const int32_t gotHeight = static_cast<int32_t>(m_capture->get(cv::CAP_PROP_FRAME_HEIGHT));
        if (gotWidth != width || gotHeight != height) {
            SetMessage(kFormatSetText + std::to_string(gotWidth) + "x" + std::to_string(gotHeight));
        } else {
            SetMessage("");
        }
    }
    if (m_capture->isOpened()) {
        return m_capture->read(frame);
    }
    SetAvailable(false);
    return false;
}

bool UsbCameraHandler::Close() {
    CameraHandler::Close();
    std::lock_guard<std::mutex> lock(m_captureMutex);
    m_capture.reset();
    return true;
}
