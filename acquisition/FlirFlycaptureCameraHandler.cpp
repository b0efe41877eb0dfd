/*
 * Wraps one FLIR camera. The constructor makes the handler's own library context, takes the camera
 * at the given bus index, connects and reads its info, then sets serial, model name and dotted IP
 * address as identity and marks the camera available. Any failed step returns early and leaves the
 * camera unavailable, and the flags already set tell the destructor which of capture, connection
 * and context to undo. GrabFrame starts capture on first use and copies each 8-bit mono frame into
 * a contiguous image.
 */
#include "acquisition/FlirFlycaptureCameraHandler.h"

#include <cstring>
#include <string>
#include <utility>

FlirFlycaptureCameraHandler::FlirFlycaptureCameraHandler(std::shared_ptr<FlirLibrary> library,
                                                         uint32_t index)
    : CameraHandler("", kTypeName), m_library(std::move(library)) {
    std::lock_guard<std::mutex> lock(m_contextMutex);
    if (!m_library || m_library->CreateContext(&m_context) != 0) {
        return;
    }
    m_contextCreated = true;
    if (m_library->GetCameraFromIndex(m_context, index, &m_guid) != 0 ||
        m_library->Connect(m_context, &m_guid) != 0) {
        return;
    }
    m_connected = true;
    if (m_library->GetCameraInfo(m_context, &m_info) != 0) {
        return;
    }
    m_serial = m_info.serialNumber;
    const std::string address =
        std::to_string(m_info.ipAddress[0]) + "." + std::to_string(m_info.ipAddress[1]) + "." +
        std::to_string(m_info.ipAddress[2]) + "." + std::to_string(m_info.ipAddress[3]);
    // The model name need not end in a zero byte, so its length is bounded by the array.
    const size_t nameLength = ::strnlen(m_info.modelName, sizeof m_info.modelName);
    SetIdentity(static_cast<int32_t>(m_serial), std::string(m_info.modelName, nameLength), address);
    SetAvailable(true);
}

FlirFlycaptureCameraHandler::~FlirFlycaptureCameraHandler() {
    std::lock_guard<std::mutex> lock(m_contextMutex);
    if (m_capturing) {
        m_library->StopCapture(m_context);
    }
    if (m_connected) {
        m_library->Disconnect(m_context);
    }
    if (m_contextCreated) {
        m_library->DestroyContext(m_context);
    }
}

bool FlirFlycaptureCameraHandler::GrabFrame(cv::Mat& frame) {
    std::lock_guard<std::mutex> lock(m_contextMutex);
    if (!m_connected) {
        return false;
    }
    if (!m_capturing) {
        if (m_library->StartCapture(m_context) != 0 || m_library->CreateImage(&m_image) != 0) {
            return false;
        }
        m_capturing = true;
    }
    if (m_library->RetrieveBuffer(m_context, &m_image) != 0) {
        return false;
    }
    if (m_image.format != FC2_PIXEL_FORMAT_MONO8) {
        return true;
    }
    // The rows lie stride bytes apart; only cols bytes of each are pixels. The library's sizes
    // are checked against its data size before anything is read.
    const uint64_t rows = m_image.rows;
    const uint64_t cols = m_image.cols;
    const uint64_t stride = m_image.stride;
    // The 0x7FFFFFFF limits keep the int casts in range. For 480 rows of 640 pixels at stride 640,
    // the last row ends at 479*640+640 = 307200 bytes, which dataSize must reach.
    if (rows == 0 || cols == 0 || m_image.pData == nullptr || stride < cols || rows > 0x7FFFFFFFu ||
        cols > 0x7FFFFFFFu || (rows - 1) * stride + cols > m_image.dataSize) {
        return false;
    }
    frame.create(static_cast<int>(rows), static_cast<int>(cols), CV_8UC1);
    // Copying row by row drops the stride padding, since the new Mat rows are packed cols bytes
    // wide.
    for (uint64_t row = 0; row < rows; ++row) {
        std::memcpy(frame.ptr(static_cast<int>(row)), m_image.pData + row * stride,
                    static_cast<size_t>(cols));
    }
    return true;
}
