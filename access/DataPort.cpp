/*
 * Runs a live device's raw stream: the constructor sizes the frame consumer and, on failure, marks
 * the port invalid. It then writes Name, Path and Version into the buffer's properties and starts
 * one VideoPort thread per usable camera. Run waits for clients, lets the consumer feed frames
 * into the socket sink, and then reports the end to the owning device. The destructor tears down
 * in a fixed order. Video threads are joined before the sockets close, the port numbers go back
 * before the buffer is released, and the raw log is detached last.
 */
#include "access/DataPort.h"

#include <string>
#include <system_error>

#include "access/VideoPort.h"
#include "acquisition/BufferHandler.h"
#include "acquisition/DeviceHandler.h"
#include "acquisition/VideoBufferHandler.h"
#include "core/Observer.h"
#include "platform/ThreadName.h"
#include "public/Notifier.h"
#include "public/VisualizationProperties.h"

namespace {

const char* const kPathName = "Path";
const char* const kVersionName = "Version";
const char* const kNameName = "Name";
const char* const kNoValue = "-";

}  // namespace

DataPort::DataPort(const SocketAddressList& ownAddresses, const SocketAddressList& videoAddresses,
                   Observer* registry, std::shared_ptr<BufferHandler> buffer, int32_t n,
                   uint32_t nrChn, uint32_t mult, uint32_t packetLimit, DeviceHandler* owner,
                   bool keepAlive, bool appendTimestamp, bool addVideo,
                   const std::string& videoClientHost)
    : DataPortBase(ownAddresses, registry, packetLimit, owner, keepAlive, appendTimestamp),
      m_buffer(std::move(buffer)),
      m_consumer(*this, registry, m_buffer.get(), m_idleWaitMs),
      m_addVideo(addVideo),
      m_client(*this, packetLimit, keepAlive) {
    // The opener checked the sizes; a frame that cannot be sent in one block is refused here too.
    if (ownAddresses.empty() || !m_consumer.Allocate(n, nrChn, mult) ||
        !m_consumer.SetTimestampAtEnd(appendTimestamp && n > 4)) {
        m_valid = false;
        return;
    }

    // The properties stay locked across all three entries. For port 5000 the name is "Data-Port
    // 5000".
    if (VisualizationProperties* properties = m_buffer->GetProperties()) {
        properties->Lock();
        properties->general.emplace(
            kNameName, ConfigData::Text(kNamePrefix + std::to_string(ownAddresses[0].port)));
        properties->general.emplace(kPathName, ConfigData::Text(kNoValue));
        properties->general.emplace(kVersionName, ConfigData::Text(kNoValue));
        properties->Unlock();
    }
    AddVideoPorts(videoAddresses, videoClientHost);
}

DataPort::~DataPort() {
    if (m_buffer) {
        m_buffer->Stop();
    }
    // Each video port is stopped before its thread is joined, because join waits for the thread to
    // return. Ports that have already gone fail lock() and are skipped.
    for (const auto& weak : m_videoPorts) {
        if (std::shared_ptr<VideoPort> video = weak.lock()) {
            video->Stop();
        }
    }
    for (auto& thread : m_videoThreads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    KorvantePublic::Notifier* notifier =
        m_registry != nullptr ? m_registry->GetNotifier() : nullptr;
    if (notifier != nullptr) {
        notifier->RemoveActivity(GetKey());
        notifier->RemoveDebugNode(GetKey());
    }
    // Sockets closed and numbers back before the buffer is let go: a client that sees the buffer
    // gone can open its next port at once.
    CloseAndRelease();
    // The raw log is complete before the buffer goes, as it was while the buffer held it alone.
    m_consumer.SetRawLog(nullptr);
    m_buffer.reset();
}

void DataPort::AddVideoPorts(const SocketAddressList& videoAddresses,
                             const std::string& videoClientHost) {
    KorvantePublic::Notifier* notifier =
        m_registry != nullptr ? m_registry->GetNotifier() : nullptr;
    // Without video, the camera buffers are stopped unless the notifier is visualizing video.
    if (!m_addVideo) {
        if (notifier == nullptr || !notifier->GetVisualizeVideo()) {
            m_buffer->StopVideoBuffers();
        }
        return;
    }
    std::vector<std::shared_ptr<VideoBufferHandler>> cameras;
    int32_t count = 0;
    // With no cameras or no video addresses, m_addVideo is cleared and no thread starts.
    if (!m_buffer->GetVideoBuffers(cameras, count) || count <= 0 || videoAddresses.empty()) {
        m_addVideo = false;
        return;
    }
    // Bounded by both count and the vector size. Camera i listens on every video address + i, so
    // with {6000} camera 2 uses 6002. A skipped camera still uses its offset.
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < cameras.size(); ++i) {
        HdfVideoInfo info;
        if (!cameras[static_cast<size_t>(i)]->GetVideoInfo(info)) {
            continue;
        }
        SocketAddressList addresses = videoAddresses;
        for (auto& address : addresses) {
            address.port += i;
        }
        auto video = std::make_shared<VideoPort>(
            addresses, m_registry, cameras[static_cast<size_t>(i)], m_appendTimestamp, m_owner);
        if (!video->SetFormat(static_cast<uint32_t>(info.cols), static_cast<uint32_t>(info.rows),
                              static_cast<uint32_t>(info.channels),
                              static_cast<uint32_t>(info.type))) {
            continue;
        }
        video->SetClientHost(videoClientHost);
        video->SetSelf(video);
        try {
            // A failed thread start throws system_error. That camera is then neither listed nor
            // counted.
            std::thread thread(ThreadEntry, std::static_pointer_cast<ThreadBase>(video));
            ThreadName::Set(thread, VideoPort::kThreadPrefix + info.name);
            m_videoPorts.push_back(video);
            m_videoThreads.push_back(std::move(thread));
        } catch (const std::system_error&) {
            // No thread: the camera is left out.
        }
    }
    // The count and GetVideoInfo's index cover started ports only, in camera order. After a
    // skipped camera, index 1 can therefore be camera 2.
    m_videoCount = static_cast<int32_t>(m_videoPorts.size());
    if (m_videoCount == 0) {
        m_addVideo = false;
    }
}

void DataPort::Stop() {
    SocketBase::Stop();
    // Waking the consumer lets it see the stop at once rather than after m_idleWaitMs.
    m_consumer.Wake();
}

bool DataPort::IsExtensionPort() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_extensionPort;
}

void DataPort::SetExtensionPort() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_extensionPort = true;
}

int DataPort::GetVideoCount() {
    return m_videoCount;
}

bool DataPort::GetVideoInfo(uint32_t index, uint32_t& port, uint32_t& cols, uint32_t& rows,
                            uint32_t& channels, uint32_t& type, uint32_t& rate, char* name,
                            uint32_t nameSize) {
    // An index past the started ports, or a port that has already gone, gives false.
    if (index >= m_videoPorts.size()) {
        return false;
    }
    std::shared_ptr<VideoPort> video = m_videoPorts[index].lock();
    return video && video->GetVideoInfo(port, cols, rows, channels, type, rate, name, nameSize);
}

void DataPort::Run() {
    // The owner is told of the end whether or not a client came. The callback lets it ask whether
    // the port was stopped.
    if (WaitForClients()) {
        m_consumer.Run(m_client);
    }
    if (m_owner != nullptr) {
        m_owner->EndOfDataPort([this] { return IsStopped(); });
    }
}
