#pragma once
// Replays one camera stream of a recording to one client beside the data replay: it listens on
// its video port and sends one image per tick (no header, no timestamp), the data replay adding
// the ticks as its blocks go out, so images keep their place among the radar blocks.
// Threading: Run on the thread "VideoReplay"; AddTick, WaitUntilSent and Stop from the data
// replay's thread. m_tickMutex guards the pending ticks and the streaming state; m_tickWake
// wakes the replay for a tick or a stop and the data replay once the ticks are sent.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "access/DataPortBase.h"
#include "access/VideoFormat.h"

class HdfReader;

class VideoReplay : public DataPortBase {
public:
    static constexpr const char* kThreadName = "VideoReplay";

    // Opens the stream `camera` of the reader at once (GetCameraCount was asked before).
    VideoReplay(uint32_t camera, const SocketAddress& address, Observer* registry,
                std::shared_ptr<HdfReader> reader);
    ~VideoReplay() override;

    // Whether the stream and the listening socket are usable.
    bool IsUsable() const { return m_opened && IsValid(); }
    // Only the first call counts; false when the image size does not fit one send.
    bool SetFormat(uint32_t cols, uint32_t rows, uint32_t channels, uint32_t type);
    // One more image to send; ignored until the format is set.
    void AddTick();
    // Waits until every tick was sent, the replay ended or was stopped, or the time passed; a
    // replay whose client never came has nothing to wait for.
    void WaitUntilSent(std::chrono::milliseconds limit);

    void Run() override;
    void Stop() override;

private:
    // Takes one tick; false when the replay was stopped.
    bool WaitForTick();
    void SetStreaming(bool streaming);
    // A client connected to the video port and was not taken in yet.
    bool IsClientWaiting();

    std::shared_ptr<HdfReader> m_reader;
    uint32_t m_camera;
    bool m_opened = false;
    VideoFormat m_format;

    std::mutex m_tickMutex;
    std::condition_variable m_tickWake;
    uint64_t m_ticks = 0;      // guarded by m_tickMutex
    bool m_streaming = false;  // guarded by m_tickMutex: a client is connected and served
    bool m_ended = false;      // guarded by m_tickMutex: the thread is done
};
