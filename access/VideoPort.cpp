/*
 * Streams camera images to clients. The constructor keeps the camera and the first address's port,
 * which is 0 when there is no address or its port is not positive. SetFormat fixes the image size
 * once, and Run fetches, stamps and sends one image per send until the port is stopped or a send
 * fails. When the camera has no image, Run sleeps on a condition variable that Stop signals.
 */
#include "access/VideoPort.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "acquisition/VideoBufferHandler.h"
#include "core/Observer.h"

namespace {

constexpr uint32_t kTimestampBytes = 8;

}  // namespace

VideoPort::VideoPort(const SocketAddressList& addresses, Observer* registry,
                     std::shared_ptr<VideoBufferHandler> camera, bool appendTimestamp,
                     DeviceHandler* owner)
    : DataPortBase(addresses, registry, 0, owner, false, appendTimestamp),
      m_camera(std::move(camera)),
      m_port(addresses.empty() || addresses[0].port <= 0
                 ? 0
                 : static_cast<uint32_t>(addresses[0].port)) {
    m_idleWaitMs = kIdleSleepMs;
}

VideoPort::~VideoPort() {
    CloseAndRelease();
    m_camera.reset();
}

bool VideoPort::SetFormat(uint32_t cols, uint32_t rows, uint32_t channels, uint32_t type) {
    // The format is stored before validity is checked, so a false caused by an invalid socket
    // still leaves the format set.
    return m_format.Set(cols, rows, channels, type) && IsValid();
}

bool VideoPort::GetVideoInfo(uint32_t& port, uint32_t& cols, uint32_t& rows, uint32_t& channels,
                             uint32_t& type, uint32_t& rate, char* name, uint32_t nameSize) {
    HdfVideoInfo info;
    if (!m_camera || !m_camera->GetVideoInfo(info) || m_port == 0 || info.rate <= 0) {
        return false;
    }
    port = m_port;
    cols = static_cast<uint32_t>(info.cols);
    rows = static_cast<uint32_t>(info.rows);
    channels = static_cast<uint32_t>(info.channels);
    type = static_cast<uint32_t>(info.type);
    rate = static_cast<uint32_t>(info.rate);
    if (name != nullptr) {
        std::memcpy(name, info.name.data(), std::min<size_t>(info.name.size(), nameSize));
    }
    return true;
}

void VideoPort::Stop() {
    SocketBase::Stop();
    // Because the notify happens under m_sleepMutex, a sleeper either sees the stop in its
    // predicate or is already waiting when it is woken.
    std::lock_guard<std::mutex> lock(m_sleepMutex);
    m_wake.notify_all();
}

void VideoPort::IdleSleep() {
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(m_idleWaitMs), [this] { return IsStopped(); });
}

void VideoPort::Run() {
    if (!m_format.IsSet() || !m_camera) {
        return;
    }
    const uint32_t frameBytes = m_format.GetFrameBytes();
    std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[frameBytes]);
    if (!image || !WaitForClients()) {
        return;  // the device buffer is not stopped when a video port ends
    }
    // The timestamp takes the image's last 8 bytes; an image smaller than that goes out as it
    // is, without one.
    uint64_t timestamp = 0;
    const bool stamped = m_appendTimestamp && frameBytes >= kTimestampBytes;
    // For a 921600-byte image the stamp starts at byte 921592. Without a stamp, stampAt points
    // past the end and is never written.
    uint8_t* stampAt = image.get() + frameBytes - (stamped ? kTimestampBytes : 0);
    while (!IsStopped()) {
        if (!m_camera->GetFrame(image.get(), frameBytes, stamped ? &timestamp : nullptr)) {
            IdleSleep();
            continue;
        }
        if (stamped) {
            for (uint32_t i = 0; i < kTimestampBytes; ++i) {
                // The bytes are written little-endian: byte i holds bits 8i to 8i+7, so timestamp
                // 0x0102 writes 02, 01 and six zero bytes.
                stampAt[i] = static_cast<uint8_t>(timestamp >> (8 * i));
            }
        }
        if (!Send(image.get(), static_cast<int>(frameBytes))) {
            break;
        }
    }
}
