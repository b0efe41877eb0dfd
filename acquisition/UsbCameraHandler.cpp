/*
 * Opens the webcam's capture only when a grab needs it, through the given opener if one is set and
 * Capture::OpenDevice otherwise, then reads frames from it. Close and the destructor drop the
 * capture under the mutex a grab holds, so the next grab opens it anew.
 */
#include "acquisition/UsbCameraHandler.h"

#include "acquisition/Capture.h"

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
        // A failed open marks the camera unavailable and leaves m_capture empty, so the next grab
        // tries again.
        m_capture = m_opener ? m_opener(m_index) : Capture::OpenDevice(m_index);
        if (!m_capture) {
            SetAvailable(false);
            return false;
        }
        int32_t width = 0;
        int32_t height = 0;
        GetRequestedSize(width, height);
        m_capture->RequestSize(width, height);
        const int32_t gotWidth = m_capture->Width();
        const int32_t gotHeight = m_capture->Height();
        // The device may grant another size than asked, e.g. asked 1280x720 and given 640x480 sets
        // "Format set to 640x480"; a match clears an earlier message.
        if (gotWidth != width || gotHeight != height) {
            SetMessage(kFormatSetText + std::to_string(gotWidth) + "x" + std::to_string(gotHeight));
        } else {
            SetMessage("");
        }
    }
    // A capture that exists but is not open marks the camera unavailable and is kept.
    if (m_capture->IsOpened()) {
        return m_capture->Read(frame);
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
