#pragma once
// The raw data port of a live device: its frame consumer takes every frame of the device's
// buffer once and its socket sink sends it unchanged to the client (with the frame's millisecond
// timestamp in the last 8 bytes when asked for and N > 4). It announces itself in the buffer's
// property set. The computation ports build on it.
// Threading: Run on the port's thread ("DataPort", or "InternalPort" when an extension reads
// it); the consumer and the sink are that thread's. Stop and the extension flag come from
// client threads (the flag under m_mutex). Video ports run on threads of their own, made and
// started by the constructor, stopped and joined by the destructor.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "access/DataPortBase.h"
#include "access/FrameConsumer.h"
#include "access/FrameSink.h"

class BufferHandler;
class HdfWriter;
class VideoPort;

class DataPort : public DataPortBase {
public:
    static constexpr const char* kThreadName = "DataPort";
    static constexpr const char* kInternalThreadName = "InternalPort";
    static constexpr const char* kNamePrefix = "Data-Port ";

    DataPort(const SocketAddressList& ownAddresses, const SocketAddressList& videoAddresses,
             Observer* registry, std::shared_ptr<BufferHandler> buffer, int32_t n, uint32_t nrChn,
             uint32_t mult, uint32_t packetLimit, DeviceHandler* owner, bool keepAlive,
             bool appendTimestamp, bool addVideo,
             const std::string& videoClientHost = std::string());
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

    uint32_t GetFrameSize() const { return m_consumer.GetFrameSize(); }
    // Before the thread starts: every raw frame the port takes also goes into this recording.
    void SetRawLog(std::shared_ptr<HdfWriter> writer) { m_consumer.SetRawLog(std::move(writer)); }

protected:
    std::shared_ptr<BufferHandler> m_buffer;
    FrameConsumer m_consumer;

private:
    // One video port per camera of the buffer, on the video addresses + camera index; the
    // first video address faces the client at videoClientHost (empty: loopback peers only).
    void AddVideoPorts(const SocketAddressList& videoAddresses, const std::string& videoClientHost);

    std::mutex m_mutex;
    bool m_extensionPort = false;  // guarded by m_mutex
    bool m_addVideo;
    int32_t m_videoCount = 0;
    // Filled by the constructor, fixed after: one entry per started camera port, camera order.
    std::vector<std::weak_ptr<VideoPort>> m_videoPorts;
    std::vector<std::thread> m_videoThreads;
    SocketFrameSink m_client;
};
