#pragma once
// The raw data port of a live device: takes every frame of the device's buffer once, taking its
// turn through the StateManager, and sends it unchanged to its client (with the frame's
// millisecond timestamp in the last 8 bytes when asked for and N > 4). It announces itself in the
// buffer's property set. The computation ports build on it.
// Threading: Run on the port's thread ("DataPort", or "InternalPort" when an extension reads
// it); the frame buffer and counters are that thread's. Stop and the extension flag come from
// client threads (the flag under m_mutex). The loop sleeps on the buffer until a frame is there
// or the port or the buffer is stopped; it never polls.
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "access/DataPortBase.h"

class BufferHandler;

class DataPort : public DataPortBase {
public:
    static constexpr const char* kThreadName = "DataPort";
    static constexpr const char* kInternalThreadName = "InternalPort";
    static constexpr const char* kNamePrefix = "Data-Port ";

    DataPort(const SocketAddressList& ownAddresses, const SocketAddressList& videoAddresses,
             Observer* registry, std::shared_ptr<BufferHandler> buffer, int32_t n, uint32_t nrChn,
             uint32_t mult, uint32_t packetLimit, DeviceHandler* owner, bool keepAlive,
             bool appendTimestamp, bool addVideo);
    ~DataPort() override;

    void Run() override;
    // Stops the port and wakes its wait on the buffer.
    void Stop() override;

    bool IsExtensionPort();
    void SetExtensionPort();
    int GetVideoCount();
    bool GetVideoInfo(uint32_t index, uint32_t& port, uint32_t& cols, uint32_t& rows,
                      uint32_t& channels, uint32_t& type, uint32_t& rate, char* name,
                      uint32_t nameSize);

    uint32_t GetFrameSize() const { return m_frameSize; }

protected:
    // Takes the buffer's next frame into the frame buffer within one StateManager turn: 1 a
    // frame, 0 none was queued, -1 the buffer is closing or stopped (the loop ends).
    int TakeFrame();

    std::unique_ptr<uint8_t[]> m_frame;
    uint32_t m_frameSize = 0;
    bool m_timestampAtEnd = false;
    std::shared_ptr<BufferHandler> m_buffer;

private:
    void AddVideoPorts(const SocketAddressList& videoAddresses);

    std::mutex m_mutex;
    bool m_extensionPort = false;  // guarded by m_mutex
    bool m_addVideo;
    int32_t m_videoCount = 0;
    // UNBUILT: one video port per camera of the buffer (weak pointers and their threads) comes
    // with the camera step; the lists stay empty until then.
    std::vector<std::thread> m_videoThreads;
};
