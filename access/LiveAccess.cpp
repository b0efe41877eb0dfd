#include "access/LiveAccess.h"

#include <system_error>

#include "acquisition/BufferHandler.h"
#include "acquisition/DeviceHandler.h"
#include "core/Observer.h"
#include "platform/ThreadName.h"

LiveAccess::LiveAccess(Observer* registry, DeviceHandler* owner)
    : m_registry(registry), m_owner(owner) {}

LiveAccess::~LiveAccess() {
    StopAll();
}

namespace {

void JoinOrLetGo(std::thread& thread) {
    if (!thread.joinable()) {
        return;
    }
    // The last reference to the device can go on the buffer's own thread; it never joins
    // itself, it is already on its way out.
    try {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    } catch (const std::system_error&) {
    }
}

}  // namespace

void LiveAccess::JoinBufferThread() {
    JoinOrLetGo(m_bufferThread);
}

// UNBUILT: the data-port log and the extra video stream come with recording and video.
std::shared_ptr<BufferHandler> LiveAccess::CreateBuffer(bool addVideo, bool /*logAllowed*/,
                                                        bool /*extraVideo*/) {
    std::shared_ptr<BufferHandler> buffer;
    {
        std::lock_guard<std::mutex> lock(m_bufferMutex);
        if (!m_buffer.expired()) {
            return nullptr;
        }
        {
            std::lock_guard<std::mutex> requestLock(m_requestMutex);
            m_requests.clear();
        }
        BufferSettings settings;
        settings.n = m_n;
        settings.nrChn = m_nrChn;
        settings.mult = m_mult;
        settings.slotCount = m_bufferSize;
        settings.keepAlive = m_keepDataPortAlive;
        settings.addVideo = addVideo;
        settings.transferCount = m_usbNrTx;
        settings.strtIdx = m_strtIdx;
        settings.stopIdx = m_stopIdx;
        buffer = m_owner->CreateBufferHandler(settings);
        if (!buffer || buffer->GetState() == BufferHandler::kNotStarted) {
            return nullptr;
        }
        JoinBufferThread();
        buffer->SetSelf(buffer);
        m_bufferThread = std::thread(ThreadEntry, std::static_pointer_cast<ThreadBase>(buffer));
        ThreadName::Set(m_bufferThread, kBufferThreadName);
        m_buffer = buffer;
    }
    if (m_registry != nullptr && !m_registry->GetStateManager().Register(
                                     static_cast<int64_t>(buffer->GetKey()), StateManager::kIdle)) {
        StopBuffer();
        return nullptr;
    }
    return buffer;
}

std::string LiveAccess::StartBuffer(uint32_t packets) {
    std::shared_ptr<BufferHandler> buffer = GetBuffer().lock();
    if (!buffer) {
        return kBufferNotCreated;
    }
    if (buffer->GetState() == BufferHandler::kAcquiring) {
        return kBufferRunning;
    }
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_requests.emplace_back(kStartRequest, packets);
    }
    buffer->WakeAcquisition();
    return std::string();
}

std::string LiveAccess::RestartTransfers(uint32_t /*packets*/) {
    // UNBUILT: only a live data port or file writer may restart a run; neither exists yet.
    return kNotActive;
}

std::string LiveAccess::StopBuffer() {
    std::shared_ptr<BufferHandler> buffer = GetBuffer().lock();
    if (!buffer) {
        return kBufferNotCreated;
    }
    buffer->Stop();
    return std::string();
}

void LiveAccess::StopAll() {
    StopBuffer();
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_bufferMutex);
        thread = std::move(m_bufferThread);
    }
    JoinOrLetGo(thread);
}

// UNBUILT: data ports and recording files come with their subsystems.
void LiveAccess::CloseDataPort() {}

std::string LiveAccess::CloseFile() {
    return kNoFile;
}

std::pair<uint32_t, uint32_t> LiveAccess::PopStartRequest() {
    std::lock_guard<std::mutex> lock(m_requestMutex);
    if (m_requests.empty()) {
        return {kEndRequest + 1, 0};  // an unknown kind, which the loop drops
    }
    auto request = m_requests.front();
    m_requests.pop_front();
    return request;
}

size_t LiveAccess::GetStartRequestCount() {
    std::lock_guard<std::mutex> lock(m_requestMutex);
    return m_requests.size();
}

std::weak_ptr<BufferHandler> LiveAccess::GetBuffer() {
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    return m_buffer;
}

bool LiveAccess::IsBufferGone() {
    return GetBuffer().expired();
}

bool LiveAccess::IsBufferActiveOn(uint8_t endpoint) {
    std::shared_ptr<BufferHandler> buffer = GetBuffer().lock();
    return buffer && buffer->IsRunning(endpoint);
}

bool LiveAccess::IsDataPortFinished() {
    return IsBufferGone();
}

bool LiveAccess::IsFileFinished() {
    return IsBufferGone();
}

// UNBUILT: the result holders come with the data ports that fill them.
std::shared_ptr<RangeProfileData> LiveAccess::GetRangeProfileData() {
    return nullptr;
}

std::shared_ptr<RangeDopplerData> LiveAccess::GetRangeDopplerData() {
    return nullptr;
}

std::shared_ptr<DetectionListData> LiveAccess::GetDetectionListData() {
    return nullptr;
}

std::shared_ptr<TargetTrackerData> LiveAccess::GetTargetTrackerData() {
    return nullptr;
}
