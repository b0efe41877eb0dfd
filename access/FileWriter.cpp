#include "access/FileWriter.h"

#include <new>
#include <vector>

#include "access/StateManager.h"
#include "acquisition/BufferHandler.h"
#include "acquisition/DeviceHandler.h"
#include "core/Observer.h"
#include "public/Notifier.h"
#include "public/VisualizationProperties.h"
#include "recording/HdfManager.h"

namespace {

const char* const kNameName = "Name";
const char* const kPathName = "Path";
const char* const kVersionName = "Version";
const char* const kFileSuffix = ".h5";

}  // namespace

FileWriter::FileWriter(const std::string& name, int32_t n, uint32_t nrChn, uint32_t mult,
                       DeviceHandler* owner, Observer* registry,
                       std::shared_ptr<BufferHandler> buffer, bool raw, int32_t /*unused*/)
    : m_registry(registry), m_owner(owner), m_buffer(std::move(buffer)), m_writer(registry) {
    uint64_t bytes = 0;
    if (registry == nullptr || !m_buffer || n < 1 ||
        !BufferHandler::FrameBytes(static_cast<uint64_t>(n), nrChn, mult, bytes) || bytes == 0 ||
        bytes > UINT32_MAX) {
        m_valid = false;
        return;
    }
    m_frame.reset(new (std::nothrow) uint8_t[bytes]);
    if (!m_frame) {
        m_valid = false;
        return;
    }
    m_frameSize = static_cast<uint32_t>(bytes);
    HdfManager& manager = registry->GetHdfManager();
    std::string folder;
    m_fileName = manager.MakeFileName(name, &folder);
    if (m_fileName.empty()) {
        m_createError = manager.CheckRecordingName(name);
        m_valid = false;
        return;
    }
    // UNBUILT: camera streams in recordings come with the camera step; until then no camera is
    // recorded, and the device's cameras run on only for a viewer that shows them.
    KorvantePublic::Notifier* notifier = registry->GetNotifier();
    if (notifier == nullptr || !notifier->GetVisualizeVideo()) {
        m_buffer->StopVideoBuffers();
    }
    const std::vector<HdfVideoInfo> cameras;
    ParameterMap properties = owner != nullptr ? owner->GetConfigMap() : ParameterMap();
    if (!m_writer.Create(m_fileName, static_cast<int32_t>(nrChn), n, static_cast<int32_t>(mult),
                         properties, false, cameras, raw, true)) {
        m_createError = m_writer.GetError();
        m_valid = false;
        return;
    }
    if (VisualizationProperties* set = m_buffer->GetProperties()) {
        set->Lock();
        set->general.emplace(kNameName, ConfigData::Text(kBufferNamePrefix + name + kFileSuffix));
        set->general.emplace(kPathName, ConfigData::Text(folder));
        set->general.emplace(kVersionName, ConfigData::Text(HdfWriter::kFormatVersion));
        set->Unlock();
    }
}

FileWriter::~FileWriter() {
    if (m_registry != nullptr && m_registry->GetNotifier() != nullptr) {
        m_registry->GetNotifier()->RemoveActivity(GetKey());
    }
}

void FileWriter::SetFrameLimit(uint32_t frames) {
    std::lock_guard<std::mutex> lock(m_limitMutex);
    m_frameLimit = frames;
}

void FileWriter::Stop() {
    ThreadBase::Stop();
    if (m_buffer) {
        m_buffer->WakeFrameWaiters();
    }
}

int FileWriter::TakeFrame(uint64_t* timestamp) {
    if (!m_buffer->WaitForFrame(kIdleWaitMs, this)) {
        return m_buffer->IsStopped() ? -1 : 0;
    }
    StateManager& turns = m_registry->GetStateManager();
    const auto key = static_cast<int64_t>(m_buffer->GetKey());
    if (!turns.ChangeState(key, StateManager::kBusy)) {
        return -1;
    }
    const bool got = m_buffer->GetFrame(m_frame.get(), m_frameSize, timestamp);
    turns.ChangeState(key, StateManager::kIdle);
    return got ? 1 : 0;
}

bool FileWriter::CountFrame() {
    ++m_frames;
    std::lock_guard<std::mutex> lock(m_limitMutex);
    return m_frameLimit != 0 && m_frameLimit <= m_frames;
}

bool FileWriter::WriteTaken(uint64_t timestamp) {
    m_writer.WriteFrame(m_frame.get(), m_frameSize, &timestamp);
    return true;
}

FileWriter::LoopEnd FileWriter::RecordFrames() {
    while (!IsStopped()) {
        uint64_t timestamp = 0;
        const int taken = TakeFrame(&timestamp);
        if (taken < 0) {
            return LoopEnd::kClosing;
        }
        if (taken == 0) {
            m_writer.CheckpointIfDue();
            continue;
        }
        if (!WriteTaken(timestamp)) {
            return LoopEnd::kFailed;
        }
        if (CountFrame()) {
            return LoopEnd::kLimit;
        }
    }
    return LoopEnd::kStopped;
}

void FileWriter::Run() {
    if (!m_valid) {
        return;
    }
    switch (RecordFrames()) {
        case LoopEnd::kClosing:
            return;  // the buffer is closing: its owner ends it
        case LoopEnd::kFailed:
            if (m_owner != nullptr) {
                m_owner->StopBuffer();
            }
            return;
        case LoopEnd::kStopped:
        case LoopEnd::kLimit:
            m_buffer->Stop();
            return;
    }
}
