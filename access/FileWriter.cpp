/*
 * Records one device's ring frames into an HDF5 recording on the writer's own thread. The
 * constructor sizes the frame consumer, makes the file name, picks the cameras, creates the file
 * and publishes its name, folder and format version to the buffer's properties. Any failing step
 * clears m_valid, and Run then does nothing. Run lets the consumer hand each frame to Put, which
 * writes the raw row, reads the cameras and counts the frame against a limit that client threads
 * set under m_limitMutex. Put leaves its reason for refusing a frame in m_refusal, and
 * EndRecording turns that reason into stopping either the owner's buffer or the ring.
 */
#include "access/FileWriter.h"

#include <new>
#include <vector>

#include "acquisition/BufferHandler.h"
#include "acquisition/DeviceHandler.h"
#include "acquisition/VideoBufferHandler.h"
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

// Members initialise in declaration order, so m_buffer is already moved in when m_consumer takes
// its raw pointer, and m_rawRows binds to the m_writer built just before it.
FileWriter::FileWriter(const std::string& name, int32_t n, uint32_t nrChn, uint32_t mult,
                       DeviceHandler* owner, Observer* registry,
                       std::shared_ptr<BufferHandler> buffer, bool raw, int32_t /*unused*/)
    : m_registry(registry),
      m_owner(owner),
      m_buffer(std::move(buffer)),
      m_consumer(*this, registry, m_buffer.get(), kIdleWaitMs),
      m_writer(registry->GetHdfManager()),
      m_rawRows(m_writer, HdfFrameSink::Rows::kRaw) {
    // Only frames the ring can hold ever reach the writer.
    if (!m_consumer.Allocate(n, nrChn, mult)) {
        // No reason is known here, so m_createError stays empty.
        m_valid = false;
        return;
    }
    HdfManager& manager = registry->GetHdfManager();
    std::string folder;
    m_fileName = manager.MakeFileName(name, &folder);
    // An empty name means no file name could be made, and CheckRecordingName supplies the text
    // that says why.
    if (m_fileName.empty()) {
        m_createError = manager.CheckRecordingName(name);
        m_valid = false;
        return;
    }
    // The cameras are taken before Create because their stream descriptions, and whether there are
    // any, are passed to it.
    std::vector<HdfVideoInfo> streams;
    TakeCameras(streams);
    // Without an owner the recording gets an empty parameter map.
    ParameterMap properties = owner != nullptr ? owner->GetConfigMap() : ParameterMap();
    if (!m_writer.Create(m_fileName, static_cast<int32_t>(nrChn), n, static_cast<int32_t>(mult),
                         properties, !m_cameras.empty(), streams, raw, true)) {
        m_createError = m_writer.GetError();
        m_valid = false;
        return;
    }
    // Videos that Create could not add are only logged; the recording itself goes on without them.
    const std::string failed = m_writer.GetFailedVideos();
    KorvantePublic::Notifier* notifier = registry->GetNotifier();
    if (!failed.empty() && notifier != nullptr) {
        notifier->AddLogError(kVideosPrefix + failed + kVideosNotAdded);
    }
    // The three entries are added between Lock and Unlock, so a reader of the set sees either none
    // of them or all of them.
    if (VisualizationProperties* set = m_buffer->GetProperties()) {
        set->Lock();
        set->general.emplace(kNameName, ConfigData::Text(kBufferNamePrefix + name + kFileSuffix));
        set->general.emplace(kPathName, ConfigData::Text(folder));
        set->general.emplace(kVersionName, ConfigData::Text(HdfWriter::kFormatVersion));
        set->Unlock();
    }
}

// Fills m_cameras and streams in step, one entry each per usable camera buffer, or stops the video
// buffers when the recording takes no cameras.
void FileWriter::TakeCameras(std::vector<HdfVideoInfo>& streams) {
    KorvantePublic::Notifier* notifier = m_registry->GetNotifier();
    if (!m_registry->GetHdfManager().GetHdfVideo()) {
        // No cameras in the recording; they run on only for a viewer that shows them.
        if (notifier == nullptr || !notifier->GetVisualizeVideo()) {
            m_buffer->StopVideoBuffers();
        }
        return;
    }
    std::vector<std::shared_ptr<VideoBufferHandler>> buffers;
    int32_t count = 0;
    if (m_buffer->GetVideoBuffers(buffers, count)) {
        for (const auto& buffer : buffers) {
            HdfVideoInfo info;
            // A camera without geometry, or whose image area cannot be had, is left out, so the
            // camera index and the stream index of the recording stay the same.
            if (!buffer || !buffer->GetVideoInfo(info) || info.rate < 1 || info.rows < 1 ||
                info.cols < 1 || info.channels < 1) {
                continue;
            }
            // The size is computed in 64 bits so that it cannot wrap. For example, 1080 x 1920 x 3
            // channels x 1 byte is 6,220,800 bytes, which is kept; a size above UINT32_MAX is
            // skipped because GetFrame takes a 32-bit size.
            const uint64_t bytes = static_cast<uint64_t>(info.rows) *
                                   static_cast<uint64_t>(info.cols) *
                                   static_cast<uint64_t>(info.channels) * info.elementSize;
            if (bytes == 0 || bytes > UINT32_MAX) {
                continue;
            }
            Camera camera;
            // A failed resize drops only this camera; it is pushed only once its image area
            // exists.
            try {
                camera.image.resize(static_cast<size_t>(bytes));
                camera.buffer = buffer;
                camera.rate = static_cast<uint32_t>(info.rate);
                m_cameras.push_back(std::move(camera));
                streams.push_back(info);
            } catch (const std::bad_alloc&) {
                continue;
            }
        }
    }
    // If no camera survived the checks, its video buffers would feed nothing, so they are stopped.
    if (m_cameras.empty()) {
        m_buffer->StopVideoBuffers();
    }
}

// m_frames still counts only the frames before the current one, because CountFrame runs after
// this. With rate 3, a camera is read at counts 0, 3 and 6, that is after the 1st, 4th and 7th
// frame. TakeCameras keeps rate at 1 or more, so the modulo never divides by zero.
void FileWriter::RecordCameraFrames(bool everyFrame) {
    for (size_t i = 0; i < m_cameras.size(); ++i) {
        Camera& camera = m_cameras[i];
        if (!everyFrame && m_frames % camera.rate != 0) {
            continue;
        }
        uint64_t timestamp = 0;
        const auto size = static_cast<uint32_t>(camera.image.size());
        // A camera with no frame ready is skipped until its next turn. A frame that is delivered
        // is written with the camera's own timestamp.
        if (camera.buffer->GetFrame(camera.image.data(), size, &timestamp)) {
            m_writer.WriteVideoFrame(static_cast<int32_t>(i), camera.image.data(), size,
                                     &timestamp);
        }
    }
}

// Withdraws the activity entry keyed by this object's address. The file itself closes when
// m_writer is destroyed after this body.
FileWriter::~FileWriter() {
    if (m_registry != nullptr && m_registry->GetNotifier() != nullptr) {
        m_registry->GetNotifier()->RemoveActivity(GetKey());
    }
}

// Called from client threads; the writer thread sees the new limit at its next CountFrame.
void FileWriter::SetFrameLimit(uint32_t frames) {
    std::lock_guard<std::mutex> lock(m_limitMutex);
    m_frameLimit = frames;
}

// Wake ends a wait on the buffer at once, instead of letting the loop notice the stop flag only
// after up to kIdleWaitMs.
void FileWriter::Stop() {
    ThreadBase::Stop();
    m_consumer.Wake();
}

// m_frames is touched only by the writer thread, so it is incremented outside the lock. With a
// limit of 100, the 100th frame returns true. A limit lowered below the frames already counted
// ends the recording at the next frame.
bool FileWriter::CountFrame() {
    ++m_frames;
    std::lock_guard<std::mutex> lock(m_limitMutex);
    return m_frameLimit != 0 && m_frameLimit <= m_frames;
}

bool FileWriter::WriteTaken(const uint8_t* frame, uint32_t bytes, uint64_t timestamp) {
    return m_rawRows.Put(frame, bytes, timestamp);
}

// The frame that reaches the limit is still written, with its camera images, before the loop ends.
bool FileWriter::Put(const uint8_t* frame, uint32_t bytes, uint64_t timestamp) {
    if (!WriteTaken(frame, bytes, timestamp)) {
        // A frame given up because the writer was stopped ends the recording as the stop does.
        m_refusal = IsStopped() ? LoopEnd::kStopped : LoopEnd::kFailed;
        return false;
    }
    // CamerasInFrameLoop is false in writers whose final stage reads the cameras itself
    // (WriteCameraFrames).
    if (!m_cameras.empty() && CamerasInFrameLoop()) {
        RecordCameraFrames(CamerasEveryFrame());
    }
    if (CountFrame()) {
        m_refusal = LoopEnd::kLimit;
        return false;
    }
    return true;
}

// The consumer reports only stop, close or refusal; a refusal's actual reason is the one Put
// stored in m_refusal.
FileWriter::LoopEnd FileWriter::RecordFrames() {
    switch (m_consumer.Run(*this)) {
        case FrameConsumer::End::kStopped:
            return LoopEnd::kStopped;
        case FrameConsumer::End::kClosing:
            return LoopEnd::kClosing;
        case FrameConsumer::End::kRefused:
            break;
    }
    return m_refusal;
}

// A writer that failed in its constructor returns at once and stops no buffer.
void FileWriter::Run() {
    if (!m_valid) {
        return;
    }
    EndRecording(RecordFrames());
}

void FileWriter::EndRecording(LoopEnd end) {
    switch (end) {
        case LoopEnd::kClosing:
            return;  // the buffer is closing: its owner ends it
        case LoopEnd::kFailed:
            // A failed write stops the device's buffer through its owner rather than only this
            // ring.
            if (m_owner != nullptr) {
                m_owner->StopBuffer();
            }
            return;
        case LoopEnd::kStopped:
        case LoopEnd::kLimit:
            // A stop or a reached limit stops the ring this writer reads.
            m_buffer->Stop();
            return;
    }
}
