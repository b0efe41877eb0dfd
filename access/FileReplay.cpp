/*
 * Replays one recording to a data-port client on the replay's thread. The constructor picks a
 * plain reader when the source and target levels match. Otherwise MakeRecomputingReader makes a
 * reader that computes the target level and fills typed holders that viewers read, and
 * OpenExtension may later switch the blocks to stored results. Run sizes the send buffer, waits
 * for clients and starts the camera replays. It then repeats Pause, ReadFrame, an optional
 * timestamp, Send and camera pacing until the data ends, a step fails or Stop is called. At the
 * end the camera replays stop and the attached file access is told once through EndOfReplay.
 */
#include "access/FileReplay.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>
#include <system_error>

#include "access/FileAccess.h"
#include "access/VideoReplay.h"
#include "computation/DetectionListData.h"
#include "computation/RangeDopplerData.h"
#include "computation/RangeProfileData.h"
#include "computation/RawData.h"
#include "computation/TargetTrackerData.h"
#include "core/CommandCodec.h"
#include "core/Observer.h"
#include "platform/ThreadName.h"
#include "recording/DetectionListReader.h"
#include "recording/HdfReader.h"
#include "recording/RangeDopplerReader.h"
#include "recording/RangeProfileReader.h"
#include "recording/TargetTrackerReader.h"

namespace {

// Where a recomputing reader takes its lowest level from, by the source level.
uint32_t ReaderSource(uint32_t sourceLevel) {
    // At or above the range-profile level the reader is given the source level minus one; any
    // lower source level maps to the raw source.
    return sourceLevel < FileReplay::kLevelRangeProfile ? RangeProfileReader::kSourceRaw
                                                        : sourceLevel - 1;
}

}  // namespace

FileReplay::FileReplay(const SocketAddressList& dataPorts, const SocketAddressList& videoPorts,
                       Observer* registry, const std::string& fileName, uint32_t startPosition,
                       bool appendTimestamp, uint32_t sourceLevel, uint32_t targetLevel)
    : DataPortBase(dataPorts, registry, 0, nullptr, false, appendTimestamp),
      m_videoPorts(videoPorts) {
    // At this point only the base constructor can have cleared m_valid; copying it keeps
    // IsListening apart from the later reader and size failures, which clear m_valid alone.
    m_listening = m_valid;
    if (!m_listening) {
        return;
    }
    // Equal levels send the recording as stored, through a plain reader; different levels need a
    // reader that computes the target.
    if (sourceLevel == targetLevel) {
        m_reader =
            std::make_shared<HdfReader>(registry->GetHdfManager(), fileName, startPosition, 0);
        if (!m_reader->IsValid()) {
            m_valid = false;
            return;
        }
        m_n = m_reader->GetN();
        m_nrChn = m_reader->GetNrChn();
        // A raw replay sends one chirp per block.
        m_mult = 1;
        // Two bytes per sample: n 256 and 4 channels give 256 * 4 * 2 = 2048 bytes per block. The
        // product is taken in 64 bits and capped at INT32_MAX because Send takes the size as an
        // int.
        const uint64_t bytes = static_cast<uint64_t>(m_mult) * m_n * m_nrChn * 2;
        if (bytes == 0 || bytes > static_cast<uint64_t>(INT32_MAX)) {
            m_valid = false;
            return;
        }
        m_frameSize = m_sendSize = static_cast<uint32_t>(bytes);
        m_frameCount = m_reader->GetFrameCount();
    } else if (!MakeRecomputingReader(fileName, startPosition, sourceLevel, targetLevel)) {
        m_valid = false;
        return;
    }
    m_reader->SetHolder(HdfManager::Holder::kReplay);
    // A negative camera count gives no camera slots; the vector keeps this size until the
    // destructor clears it, so indices checked against it stay valid.
    m_cameras.resize(static_cast<size_t>(std::max(m_reader->GetCameraCount(), 0)));
}

bool FileReplay::MakeRecomputingReader(const std::string& fileName, uint32_t startPosition,
                                       uint32_t sourceLevel, uint32_t targetLevel) {
    // A level above the stored one is computed here; the extension level has no reader.
    if (targetLevel < kLevelRangeProfile || targetLevel > kLevelTargetTracker ||
        (sourceLevel >= kLevelRangeProfile && sourceLevel >= targetLevel)) {
        // Rejected: a target outside range profile to target tracker, or a source at or above the
        // range-profile level that is not below the target; a source below the range-profile level
        // is accepted for every allowed target.
        return false;
    }
    HdfManager& manager = m_registry->GetHdfManager();
    const uint32_t source = ReaderSource(sourceLevel);
    std::shared_ptr<RangeProfileReader> reader;
    // The cases use the literal level numbers 2 to 4; every other accepted target gets the
    // target-tracker reader.
    switch (targetLevel) {
        case 2:
            reader = std::make_shared<RangeProfileReader>(manager, fileName, startPosition, true,
                                                          source);
            break;
        case 3:
            reader = std::make_shared<RangeDopplerReader>(manager, fileName, startPosition, source);
            break;
        case 4:
            reader =
                std::make_shared<DetectionListReader>(manager, fileName, startPosition, source);
            break;
        default:
            reader =
                std::make_shared<TargetTrackerReader>(manager, fileName, startPosition, source);
            break;
    }
    // m_reader is kept even when the reader is not valid, so GetError can still report why and the
    // destructor releases it.
    m_reader = reader;
    if (!reader->IsValid()) {
        return false;
    }
    // The holders of every level from the target down to the source, fed by this reader.
    const uint32_t lowest = sourceLevel < kLevelRangeProfile ? kLevelRaw : sourceLevel;
    if (lowest <= kLevelRaw) {
        m_rawData = reader->GetRawData();
    }
    if (lowest <= 2) {
        m_rangeProfileData = reader->GetRangeProfileData();
    }
    if (targetLevel >= 3 && lowest <= 3) {
        // These casts hold only while the switch above makes, for each target from 3 up, a reader
        // of the cast type; the same applies to the casts below at their levels.
        m_rangeDopplerData =
            std::static_pointer_cast<RangeDopplerReader>(reader)->GetRangeDopplerData();
    }
    if (targetLevel >= 4 && lowest <= 4) {
        m_detectionListData =
            std::static_pointer_cast<DetectionListReader>(reader)->GetDetectionListData();
    }
    if (targetLevel >= 5) {
        m_targetTrackerData =
            std::static_pointer_cast<TargetTrackerReader>(reader)->GetTargetTrackerData();
    }
    // The typed holders are converted to RawData only to share one loop; each holder taken gets
    // this reader as its data source.
    for (const std::shared_ptr<RawData>& holder :
         {m_rawData, std::shared_ptr<RawData>(m_rangeProfileData),
          std::shared_ptr<RawData>(m_rangeDopplerData),
          std::shared_ptr<RawData>(m_detectionListData),
          std::shared_ptr<RawData>(m_targetTrackerData)}) {
        if (holder) {
            holder->SetDataSource(reader);
        }
    }
    m_recompute = true;
    uint32_t entries = 0;
    // GetFormat fills n, channels, block multiple, entry count and frame size through its
    // references; the frame size must pass the same int limit as the raw case.
    reader->GetFormat(m_n, m_nrChn, m_mult, entries, m_frameSize);
    m_frameCount = entries;
    m_sendSize = m_frameSize;
    return m_frameSize != 0 && m_frameSize <= static_cast<uint32_t>(INT32_MAX);
}

FileReplay::~FileReplay() {
    // Detaches from the file access without drain; if Run already did this, it does nothing,
    // because EndOfReplay clears m_access.
    EndOfReplay();
    m_sendBuffer.clear();
    // Stopping the camera replays first lets their threads return, so the joins below can finish.
    StopCameraReplays(false);
    // Each thread is joined before m_cameras is cleared, because destroying a joinable std::thread
    // calls std::terminate.
    for (CameraReplay& camera : m_cameras) {
        if (camera.thread.joinable()) {
            camera.thread.join();
        }
    }
    if (m_registry != nullptr) {
        m_registry->RemoveReplayActivity(GetKey());
    }
    CloseAndRelease();
    // The holders are released before the reader, which they hold as their data source.
    m_rawData.reset();
    m_rangeProfileData.reset();
    m_rangeDopplerData.reset();
    m_detectionListData.reset();
    m_targetTrackerData.reset();
    m_cameras.clear();
    m_reader.reset();
}

void FileReplay::Stop() {
    {
        // The flag is set under the pause mutex, so a pause that checks it cannot miss the wake.
        std::lock_guard<std::mutex> lock(m_paceMutex);
        DataPortBase::Stop();
    }
    m_paceWake.notify_all();
    // Set before the thread started and kept until the replay is destroyed.
    if (m_reader) {
        m_reader->StopComputing();
    }
    // Under m_cameraMutex, so this cannot overlap StartCameraReplays replacing a thread or
    // GetVideoInfo adding a replay.
    std::lock_guard<std::mutex> lock(m_cameraMutex);
    for (CameraReplay& camera : m_cameras) {
        if (camera.replay) {
            camera.replay->Stop();
        }
    }
}

bool FileReplay::Pause() {
    // The pause runs from the start of the block before, so reading and sending a block take
    // from it: blocks stay at least 5 ms apart without waiting 5 ms on top of the work.
    std::unique_lock<std::mutex> lock(m_paceMutex);
    m_paceWake.wait_until(lock, m_nextBlock, [this] { return IsStopped(); });
    // Example: a block whose read and send take 3 ms waits 2 ms at the next Pause; one that takes
    // 8 ms waits none, and the next deadline counts from now, so late blocks are not sent in a
    // burst to catch up.
    m_nextBlock = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kBlockPauseNs);
    return !IsStopped();
}

bool FileReplay::OpenChannels(bool allocate) {
    return m_reader && m_reader->OpenChannels(allocate);
}

bool FileReplay::OpenExtension(const std::string& kindName, uint32_t startRow) {
    uint32_t samples = 0;
    if (!m_reader || !m_reader->OpenExtension(kindName, startRow, samples)) {
        return false;
    }
    // Each sample goes out as 2 bytes; the doubled size must fit an int for Send, and zero samples
    // would give an empty block.
    const uint64_t bytes = static_cast<uint64_t>(samples) * 2;
    if (samples == 0 || bytes > static_cast<uint64_t>(INT32_MAX)) {
        return false;
    }
    m_stored = true;
    m_storedSamples = samples;
    // Stored results go one per block; set here, before the replay thread reads it.
    m_mult = 1;
    // Here m_frameSize counts samples, not bytes; PrepareSendBuffer sizes the block from
    // m_storedSamples.
    m_frameSize = samples;
    // GetFileSize reports this count unless the replay recomputes.
    m_frameCount = m_reader->GetResultCount();
    return true;
}

int FileReplay::GetCameraCount() {
    std::lock_guard<std::mutex> lock(m_cameraMutex);
    return static_cast<int>(m_cameras.size());
}

bool FileReplay::GetVideoInfo(uint32_t index, uint32_t port, uint32_t& cols, uint32_t& rows,
                              uint32_t& channels, uint32_t& type, uint32_t& rate,
                              uint32_t& frameCount, char* name, uint32_t nameSize) {
    std::lock_guard<std::mutex> lock(m_cameraMutex);
    // Cameras can only be prepared before Run starts them; after that, or for an index past the
    // slots, the call fails.
    if (index >= m_cameras.size() || m_camerasStarted || !m_reader) {
        return false;
    }
    CameraReplay& camera = m_cameras[index];
    // A camera already enabled is not prepared twice; a zero rate is refused because
    // PaceCameraReplays divides by it.
    if (camera.enabled ||
        !m_reader->GetCameraFormat(static_cast<int>(index), cols, rows, channels, type, rate,
                                   frameCount, name, nameSize) ||
        rate == 0 || m_videoPorts.empty()) {
        return false;
    }
    // The rate is stored before the replay is known to work; on failure the camera stays disabled,
    // so StartCameraReplays skips it and a later call may retry.
    camera.rate = rate;
    auto replay = std::make_shared<VideoReplay>(
        index, SocketAddress{m_videoPorts[0].host, static_cast<int>(port)}, m_registry, m_reader);
    // A port nobody can stream from is not handed out: the stream must open and its socket
    // listen.
    if (!replay->IsUsable() || !replay->SetFormat(cols, rows, channels, type)) {
        return false;
    }
    replay->SetClientHost(GetClientHost());
    replay->SetSelf(replay);
    camera.replay = std::move(replay);
    camera.enabled = true;
    return true;
}

uint32_t FileReplay::NextVideoPort() {
    std::lock_guard<std::mutex> lock(m_cameraMutex);
    if (m_videoPorts.empty()) {
        return 0;
    }
    // Post-increment: from the first video port's number p, successive calls return p, p+1, p+2;
    // the lock keeps two callers from getting the same number.
    return static_cast<uint32_t>(m_videoPorts[0].port++);
}

void FileReplay::StartCameraReplays() {
    std::lock_guard<std::mutex> lock(m_cameraMutex);
    m_reader->DisableCameras();
    // From here GetVideoInfo fails, so the set of cameras is fixed while Run paces them.
    m_camerasStarted = true;
    for (CameraReplay& camera : m_cameras) {
        if (!camera.enabled || camera.rate == 0 || !camera.replay) {
            continue;
        }
        // Assigning to a joinable std::thread calls std::terminate, so a leftover thread is joined
        // first.
        if (camera.thread.joinable()) {
            camera.thread.join();
        }
        try {
            camera.thread =
                std::thread(ThreadEntry, std::static_pointer_cast<ThreadBase>(camera.replay));
            ThreadName::Set(camera.thread, VideoReplay::kThreadName);
            camera.running = true;
        } catch (const std::system_error&) {
            camera.running = false;
        }
    }
}

void FileReplay::PaceCameraReplays() {
    std::lock_guard<std::mutex> lock(m_cameraMutex);
    for (CameraReplay& camera : m_cameras) {
        if (!camera.running || m_pacing < 0) {
            continue;
        }
        // m_pacing is the zero-based index of the last chirp sent, so an image is ticked once
        // chirp k * rate has gone out. Example: rate 10 and one chirp per block: block 1 (m_pacing
        // 0) gives target 1, one tick; block 11 (m_pacing 10) gives target 2. With 32 chirps per
        // block, block 1 (m_pacing 31) gives four ticks at once.
        const uint64_t target = static_cast<uint64_t>(m_pacing) / camera.rate + 1;
        while (camera.sent < target) {
            camera.replay->AddTick();
            ++camera.sent;
        }
    }
}

void FileReplay::StopCameraReplays(bool drain, std::chrono::steady_clock::time_point drainUntil) {
    // The running replays are copied out under the lock, then waited on and stopped outside it, so
    // a Stop from another thread, which takes m_cameraMutex, is not held up by the drain.
    std::vector<std::shared_ptr<VideoReplay>> running;
    {
        std::lock_guard<std::mutex> lock(m_cameraMutex);
        for (CameraReplay& camera : m_cameras) {
            if (camera.running) {
                running.push_back(camera.replay);
            }
        }
    }
    if (drain) {
        // The last images are due with the last blocks: stopping at once would drop them. A
        // stop of the replay ends the wait at once.
        for (const auto& replay : running) {
            // The time left is measured again for each replay, so all cameras share one deadline
            // and the whole drain ends by drainUntil rather than lasting a full wait per camera.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                drainUntil - std::chrono::steady_clock::now());
            if (left.count() > 0) {
                replay->WaitUntilSent(left);
            }
        }
    }
    for (const auto& replay : running) {
        replay->Stop();
    }
}

void FileReplay::SetAccess(FileAccess* access) {
    std::lock_guard<std::mutex> lock(m_attachMutex);
    m_access = access;
}

void FileReplay::ClearAccess() {
    std::lock_guard<std::mutex> lock(m_attachMutex);
    m_access = nullptr;
}

void FileReplay::EndOfReplay(bool drain, std::chrono::steady_clock::time_point drainUntil) {
    // ReplayEnded runs with m_attachMutex held, so it must not call SetAccess or ClearAccess on
    // this replay; clearing m_access afterwards makes later calls, such as the one in the
    // destructor, do nothing.
    std::lock_guard<std::mutex> lock(m_attachMutex);
    if (m_access != nullptr) {
        m_access->ReplayEnded(this, drain, drainUntil);
        m_access = nullptr;
    }
}

bool FileReplay::PrepareSendBuffer() {
    if (m_stored) {
        // Stored results are 2 bytes per sample, a size OpenExtension already checked against
        // INT32_MAX.
        m_sendSize = m_storedSamples * 2;
    }
    if (m_sendSize == 0) {
        return false;
    }
    try {
        // The buffer is allocated once at full size before the loop, so the loop never allocates;
        // an allocation failure ends Run without sending.
        m_sendBuffer.assign(m_sendSize, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A stored result block never carries a timestamp.
    m_timestampAtEnd = !m_stored && m_appendTimestamp && m_n >= 5 && m_sendSize >= 8;
    return true;
}

void FileReplay::Run() {
    if (!m_reader || !m_reader->IsValid() || !PrepareSendBuffer()) {
        EndOfReplay();
        return;
    }
    if (!WaitForClients()) {
        EndOfReplay();
        return;
    }
    StartCameraReplays();
    m_pacing = -1;
    // Cameras start and the first deadline is set only after WaitForClients succeeds, so the first
    // block goes out 5 ms after that.
    m_nextBlock = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kBlockPauseNs);
    // Raw rows are the source of the block: its timestamp is that of the recorded frame that
    // holds them (one per frame, whatever the block size).
    const bool rawRows = !m_stored && (!m_recompute || m_rawData);
    uint8_t* block = m_sendBuffer.data();
    bool endOfData = false;
    while (!IsStopped()) {
        if (!Pause()) {
            break;
        }
        uint64_t row = 0;
        // ReadFrame returns 0 for a block read and -2 at the end of the data; any other value ends
        // the replay without drain.
        const int read = m_reader->ReadFrame(m_mult, block, m_sendSize, nullptr, &row);
        if (read != 0) {
            endOfData = read == -2;
            break;
        }
        if (m_timestampAtEnd) {
            const uint64_t stamp =
                rawRows ? m_reader->ReadTimestampOfRow(row) : m_reader->ReadTimestamp();
            CommandCodec::PutValue64(block + m_sendSize - 8, stamp);
        }
        if (!Send(block, static_cast<int>(m_sendSize))) {
            break;
        }
        m_reader->Notify();
        // The count advances only after a successful send, so cameras are ticked just for chirps
        // the client received.
        m_pacing += m_mult;
        PaceCameraReplays();
    }
    // Only a replay that reached the end of the recording drains; a stop, read error or failed
    // send ends cameras and extensions at once.
    const bool drain = endOfData && !IsStopped();
    // One deadline serves both the camera drain and the file access's drain, so together they wait
    // at most kDrainMs.
    const auto drainUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainMs);
    StopCameraReplays(drain, drainUntil);
    EndOfReplay(drain, drainUntil);
}

bool FileReplay::GetFileSize(uint64_t& value) {
    if (!m_reader) {
        return false;
    }
    // A recomputing reader counts results, not recorded frames; otherwise the count cached at
    // construction or by OpenExtension is used, and the reader is asked only when that count is 0.
    if (m_recompute) {
        value = m_reader->GetResultCount();
    } else if (m_frameCount != 0) {
        value = m_frameCount;
    } else {
        value = m_reader->GetFrameCount();
    }
    return true;
}

uint64_t FileReplay::GetMeasurementStart() {
    return m_reader ? m_reader->GetMeasurementStart() : 0;
}

bool FileReplay::GetExtensionSize(uint32_t& samples) const {
    // samples is 0 whenever the result is false, since only OpenExtension sets both values.
    samples = m_storedSamples;
    return m_stored;
}

bool FileReplay::GetExtensionParam(ConfigData& value) {
    return m_reader && m_reader->GetExtensionParams(value);
}

bool FileReplay::GetParameter(const std::string& name, ConfigData& value, bool needOpen) {
    return m_reader && m_reader->GetParameter(name, value, needOpen);
}

std::string FileReplay::GetError() {
    return m_reader ? m_reader->GetError() : std::string();
}

std::shared_ptr<VisualizationData> FileReplay::GetRawData() {
    // A replay recomputing from raw rows returns its raw holder, and a plain replay of a raw
    // recording returns the reader itself; stored results, or a source above raw, give no raw
    // view.
    if (m_rawData) {
        return m_rawData;
    }
    if (m_reader && m_reader->GetType() == RawData::kTypeRaw) {
        return m_reader;
    }
    return nullptr;
}

// The typed holders exist only where a recomputing reader fills them; a stored result is read
// through the reader itself (GetHdfReader), which is no holder type.
std::shared_ptr<RangeProfileData> FileReplay::GetRangeProfileData() {
    return m_rangeProfileData;
}

std::shared_ptr<RangeDopplerData> FileReplay::GetRangeDopplerData() {
    return m_rangeDopplerData;
}

std::shared_ptr<DetectionListData> FileReplay::GetDetectionListData() {
    return m_detectionListData;
}

std::shared_ptr<TargetTrackerData> FileReplay::GetTargetTrackerData() {
    return m_targetTrackerData;
}
