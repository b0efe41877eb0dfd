#pragma once
// Streams the images of one camera of a device buffer to one client, beside the device's data
// port: one block of frame bytes per image, row after row as the camera buffer holds it; with
// append timestamp the image's millisecond timestamp (little-endian) replaces its last 8 bytes.
// Threading: Run on the port's thread ("VideoPort_" + the camera's format text); Stop and
// GetVideoInfo come from other threads. The format is set once by the data port before the
// thread starts and is fixed after; the image buffer belongs to the port's thread.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "access/DataPortBase.h"
#include "access/VideoFormat.h"

class VideoBufferHandler;

class VideoPort : public DataPortBase {
public:
    static constexpr const char* kThreadPrefix = "VideoPort_";
    // Pause when the camera buffer has no image.
    static constexpr int kIdleSleepMs = 150;

    VideoPort(const SocketAddressList& addresses, Observer* registry,
              std::shared_ptr<VideoBufferHandler> camera, bool appendTimestamp,
              DeviceHandler* owner);
    ~VideoPort() override;

    // Only the first call stores the format: frame bytes = cols * rows * channels * element
    // size of the type. False when it was set before, the size does not fit one send, or the
    // socket is not valid.
    bool SetFormat(uint32_t cols, uint32_t rows, uint32_t channels, uint32_t type);
    // The camera's current format, its port number and rate; false when the camera gives none,
    // or the port number or the rate is not positive. The format text is copied without a
    // terminating zero, at most nameSize bytes.
    bool GetVideoInfo(uint32_t& port, uint32_t& cols, uint32_t& rows, uint32_t& channels,
                      uint32_t& type, uint32_t& rate, char* name, uint32_t nameSize);

    uint32_t GetFrameBytes() const { return m_format.GetFrameBytes(); }

    void Run() override;
    void Stop() override;

private:
    // Waits the idle pause, or less when the port is stopped.
    void IdleSleep();

    std::shared_ptr<VideoBufferHandler> m_camera;
    VideoFormat m_format;
    uint32_t m_port = 0;

    std::mutex m_sleepMutex;
    std::condition_variable m_wake;  // with m_sleepMutex: Stop ends the idle pause
};
