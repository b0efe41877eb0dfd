#include "access/DataPort.h"

#include <new>
#include <string>
#include <system_error>

#include "access/StateManager.h"
#include "access/VideoPort.h"
#include "acquisition/BufferHandler.h"
#include "acquisition/DeviceHandler.h"
#include "acquisition/VideoBufferHandler.h"
#include "core/CommandCodec.h"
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
      m_addVideo(addVideo) {
    uint64_t bytes = 0;
    // The opener checked the sizes; a frame that cannot be sent in one block is refused here too.
    if (registry == nullptr || ownAddresses.empty() || !m_buffer ||
        !BufferHandler::RingFrameBytes(n, nrChn, mult, bytes)) {
        m_valid = false;
        return;
    }
    m_frame.reset(new (std::nothrow) uint8_t[bytes]);
    if (!m_frame) {
        m_valid = false;
        return;
    }
    m_frameSize = static_cast<uint32_t>(bytes);
    m_timestampAtEnd = appendTimestamp && n > 4;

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
    m_frame.reset();
    m_buffer.reset();
}

void DataPort::AddVideoPorts(const SocketAddressList& videoAddresses,
                             const std::string& videoClientHost) {
    KorvantePublic::Notifier* notifier =
        m_registry != nullptr ? m_registry->GetNotifier() : nullptr;
    if (!m_addVideo) {
        if (notifier == nullptr || !notifier->GetVisualizeVideo()) {
            m_buffer->StopVideoBuffers();
        }
        return;
    }
    std::vector<std::shared_ptr<VideoBufferHandler>> cameras;
    int32_t count = 0;
    if (!m_buffer->GetVideoBuffers(cameras, count) || count <= 0 || videoAddresses.empty()) {
        m_addVideo = false;
        return;
    }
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
            std::thread thread(ThreadEntry, std::static_pointer_cast<ThreadBase>(video));
            ThreadName::Set(thread, VideoPort::kThreadPrefix + info.name);
            m_videoPorts.push_back(video);
            m_videoThreads.push_back(std::move(thread));
        } catch (const std::system_error&) {
            // No thread: the camera is left out.
        }
    }
    m_videoCount = static_cast<int32_t>(m_videoPorts.size());
    if (m_videoCount == 0) {
        m_addVideo = false;
    }
}

void DataPort::Stop() {
    SocketBase::Stop();
    if (m_buffer) {
        m_buffer->WakeFrameWaiters();
    }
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
    if (index >= m_videoPorts.size()) {
        return false;
    }
    std::shared_ptr<VideoPort> video = m_videoPorts[index].lock();
    return video && video->GetVideoInfo(port, cols, rows, channels, type, rate, name, nameSize);
}

int DataPort::TakeFrame() {
    if (!m_buffer->WaitForFrame(m_idleWaitMs, this)) {
        // Stopped with nothing queued: no frame can come any more.
        return m_buffer->IsStopped() ? -1 : 0;
    }
    StateManager& turns = m_registry->GetStateManager();
    const auto key = static_cast<int64_t>(m_buffer->GetKey());
    if (!turns.ChangeState(key, StateManager::kBusy)) {
        return -1;
    }
    uint64_t timestamp = 0;
    const bool got =
        m_buffer->GetFrame(m_frame.get(), m_frameSize, m_timestampAtEnd ? &timestamp : nullptr);
    turns.ChangeState(key, StateManager::kIdle);
    if (!got) {
        return 0;
    }
    if (m_timestampAtEnd) {
        CommandCodec::PutValue64(m_frame.get() + m_frameSize - 8, timestamp);
    }
    return 1;
}

void DataPort::Run() {
    if (WaitForClients()) {
        uint32_t sent = 0;
        while (!IsStopped()) {
            if (m_packetLimit != 0 && sent >= m_packetLimit) {
                if (!m_keepAlive) {
                    break;
                }
                sent = 0;
                if (IsStopped()) {
                    break;
                }
            }
            const int taken = TakeFrame();
            if (taken < 0) {
                break;
            }
            if (taken == 0) {
                continue;
            }
            if (!Send(m_frame.get(), static_cast<int>(m_frameSize))) {
                break;
            }
            ++sent;
        }
    }
    if (m_owner != nullptr) {
        m_owner->EndOfDataPort([this] { return IsStopped(); });
    }
}
