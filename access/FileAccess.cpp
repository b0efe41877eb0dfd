#include "access/FileAccess.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include "access/FileReplay.h"
#include "core/Observer.h"
#include "core/RetiredThreads.h"
#include "core/SocketAddress.h"
#include "platform/ThreadName.h"
#include "public/Levels.h"
#include "public/Notifier.h"
#include "public/ServerReasonText.h"
#include "public/VisualizationData.h"
#include "recording/HdfManager.h"
#include "recording/HdfPropertyReader.h"
#include "recording/HdfReader.h"

namespace {

constexpr uint32_t kMaxLevelParameters = 100;

// The recording a replay is about to read, held open while the replay takes its ports and its
// reader opens it (sharing this open): a first open walks and checks the file, which may take
// long, and no port is held meanwhile. A name the reader refuses anyway, or a recording being
// written or edited, is left to the reader, which says why.
class HeldRecording {
public:
    HeldRecording(HdfManager& manager, const std::string& fileName) : m_manager(manager) {
        const std::string base = manager.MakeFilePath(fileName);
        if (base.empty() ||
            !manager.ClaimRecordingToRead(base + ".h5", HdfManager::Holder::kReplay)) {
            return;
        }
        m_path = base + ".h5";
        m_file = manager.OpenToRead(m_path, &m_refusal);
    }
    ~HeldRecording() {
        if (m_file >= 0) {
            HdfLock lock(m_manager);
            m_manager.CloseRead(m_file);
        }
        if (!m_path.empty()) {
            m_manager.ReleaseRecording(m_path, false, HdfManager::Holder::kReplay);
        }
    }
    HeldRecording(const HeldRecording&) = delete;
    HeldRecording& operator=(const HeldRecording&) = delete;

    // What a client is told of a recording that could not be opened; empty for one that is.
    std::string Refusal() const {
        return !m_path.empty() && m_file < 0 ? ServerReasonText::CouldNotOpen(m_path, m_refusal)
                                             : std::string();
    }

private:
    HdfManager& m_manager;
    std::string m_path;
    int64_t m_file = -1;
    Reason m_refusal;
};

// Kind names of the stored results by source level.
const char* StoredKindName(uint32_t level) {
    return Levels::IsComputed(level) ? Levels::DataSetName(level) : Levels::kExtensionName;
}

const char* LevelName(uint32_t level) {
    return Levels::IsComputed(level) ? Levels::Name(level) : Levels::kExtensionName;
}

const char* LevelParameterName(uint32_t level) {
    switch (level) {
        case 2:
            return "CfgRP";
        case 3:
            return "CfgRD";
        case 4:
            return "CfgDL";
        default:
            return "CfgTT";
    }
}

}  // namespace

FileAccess::FileAccess(Observer* registry, uint64_t clientKey)
    : Access(registry), m_clientKey(clientKey) {
    m_extension.AttachFile(&m_readerSource);
    m_extension.SetProcessEndHandler([this](int /*status*/) { EndReplayOfExtension(); });
}

FileAccess::~FileAccess() {
    // No end of a process reaches this object any more; then the processes go before the
    // replay they read.
    m_extension.SetProcessEndHandler(nullptr);
    m_extension.StopExtension();
    std::shared_ptr<FileReplay> replay = LockReplay();
    if (replay) {
        replay->ClearAccess();
        replay->Stop();
    }
    replay.reset();
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        thread = std::move(m_replayThread);
    }
    RetiredThreads::JoinOrRetire(
        thread, GetRegistry() != nullptr ? &GetRegistry()->GetRetiredThreads() : nullptr);
}

void FileAccess::SetOwner(uint64_t ownerKey) {
    m_ownerKey = ownerKey;
}

void FileAccess::SetClientHost(const std::string& host) {
    m_clientHost = host;
}

std::shared_ptr<KorvantePublic::HdfReader> FileAccess::ReaderSource::GetHdfReader() {
    return m_access.GetHdfReader();
}

void FileAccess::EndReplayOfExtension() {
    if (std::shared_ptr<FileReplay> replay = LockReplay()) {
        replay->Stop();
    }
}

std::shared_ptr<FileReplay> FileAccess::LockReplay() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_replay.lock();
}

std::string FileAccess::ReplayFile(const std::string& fileName, uint32_t startPosition,
                                   uint32_t& port, uint32_t& cameraCount, uint32_t& mult,
                                   uint32_t& frameSize, bool activity) {
    SocketAddress firstData;
    SocketAddress firstCamera;
    const std::string text =
        StartReplay(false, fileName, startPosition, firstData, firstCamera, cameraCount, mult,
                    frameSize, FileReplay::kLevelRaw, FileReplay::kLevelRaw, activity);
    port = static_cast<uint32_t>(firstData.port);
    return text;
}

std::string FileAccess::ReplayExtensionFile(const std::string& fileName, uint32_t startPosition,
                                            uint32_t& port, uint32_t& cameraCount, uint32_t& mult,
                                            uint32_t& frameSize, uint32_t& level, bool extension,
                                            bool activity) {
    Observer* registry = GetRegistry();
    if (registry == nullptr) {
        return kNoData;
    }
    const std::string path = registry->GetHdfManager().MakeFilePath(fileName);
    if (path.empty()) {
        return kNoData;
    }
    std::vector<VisualizationData::DataType> kinds;
    {
        HdfPropertyReader properties(true, path + ".h5", registry->GetHdfManager(),
                                     HdfPropertyReader::Scope::kNames);
        if (!properties.IsOpened()) {
            // A file that is there and refused says why, as its plain replay does.
            return properties.GetOpenRefusal().Empty()
                       ? kNoData
                       : std::string(kPrefix) + properties.GetOpenError();
        }
        properties.GetAvailableData(kinds);
    }
    uint32_t source = FileReplay::kLevelExtension;
    for (VisualizationData::DataType kind : kinds) {
        if (kind == VisualizationData::kRawData) {
            if (level != 0) {
                source = FileReplay::kLevelRaw;
                break;
            }
        } else if (kind >= VisualizationData::kRangeProfile &&
                   kind <= VisualizationData::kTargetTracker) {
            source = static_cast<uint32_t>(kind) + 1;
            break;
        }
    }
    const uint32_t target = std::max(source, level);
    SocketAddress firstData;
    SocketAddress firstCamera;
    const std::string text = StartReplay(extension, fileName, startPosition, firstData, firstCamera,
                                         cameraCount, mult, frameSize, source, target, activity);
    port = static_cast<uint32_t>(firstData.port);
    level = target;
    return text;
}

std::string FileAccess::MakeReplay(bool extension, const std::string& fileName,
                                   uint32_t startPosition, uint32_t sourceLevel,
                                   uint32_t targetLevel, std::shared_ptr<FileReplay>& replay,
                                   SocketAddressList& list1, SocketAddressList& list2) {
    const HeldRecording held(GetRegistry()->GetHdfManager(), fileName);
    const std::string refused = held.Refusal();
    if (!refused.empty()) {
        return std::string(kPrefix) + refused;
    }
    if (!AllocPorts(extension, false, true, list1, list2, false) || list1.empty()) {
        ReleasePorts();
        return std::string(kPrefix) + kNoPort;
    }
    // No reader computes the extension level: a replay to it sends the source level as a
    // same-level replay does, and the extension processes compute the rest.
    if (targetLevel == FileReplay::kLevelExtension) {
        targetLevel = sourceLevel;
    }
    replay = std::make_shared<FileReplay>(list1, list2, GetRegistry(), fileName, startPosition,
                                          GetAppendTimestamp(), sourceLevel, targetLevel);
    const bool raw = sourceLevel < FileReplay::kLevelRangeProfile &&
                     targetLevel < FileReplay::kLevelRangeProfile;
    const bool recompute = !raw && targetLevel != sourceLevel;
    bool opened = replay->IsValid();
    if (opened) {
        if (raw) {
            opened = replay->OpenChannels(true);
        } else if (recompute) {
            opened = replay->OpenChannels(false);
        } else {
            opened = replay->OpenChannels(false) &&
                     replay->OpenExtension(StoredKindName(sourceLevel), startPosition);
        }
    }
    // Parameters the file holds in a form the levels do not take are said, not passed over,
    // also where the level then lacks them.
    KorvantePublic::Notifier* notifier = GetRegistry()->GetNotifier();
    if (notifier != nullptr && replay->GetReader()) {
        for (const std::string& line : replay->GetReader()->ParameterNotes()) {
            notifier->AddLogMessage(line);
        }
        // Streams the reply does not count are said, with why.
        for (const std::string& line : replay->GetReader()->CameraNotes()) {
            notifier->AddLogError(line);
        }
    }
    if (!opened) {
        const std::string error = replay->IsListening() ? replay->GetError() : kNoPort;
        replay.reset();
        ReleasePorts();
        return std::string(kPrefix) + error;
    }
    return std::string();
}

std::string FileAccess::StartReplay(bool extension, const std::string& fileName,
                                    uint32_t startPosition, SocketAddress& firstData,
                                    SocketAddress& firstCamera, uint32_t& cameraCount,
                                    uint32_t& mult, uint32_t& frameSize, uint32_t sourceLevel,
                                    uint32_t targetLevel, bool activity) {
    if (LockReplay()) {
        return std::string(kPrefix) + kAlreadyActive;
    }
    Observer* registry = GetRegistry();
    if (registry == nullptr) {
        return kFailed;
    }
    // A replay that ended by itself may still be finishing on its thread, holding its port
    // numbers and its recording: it is gone before the new one takes numbers.
    JoinEndedReplay();
    SocketAddressList list1;
    SocketAddressList list2;
    std::shared_ptr<FileReplay> replay;
    std::string text = MakeReplay(extension, fileName, startPosition, sourceLevel, targetLevel,
                                  replay, list1, list2);
    if (!text.empty()) {
        return text;
    }
    SetN(replay->GetN());
    SetNrChn(replay->GetNrChn());
    SetMult(replay->GetMult());
    replay->SetClientHost(extension ? std::string() : m_clientHost);
    replay->AdoptPorts(TakePorts());
    replay->SetSelf(replay);
    replay->SetAccess(this);

    std::thread thread;
    try {
        thread = std::thread(ThreadEntry, std::static_pointer_cast<ThreadBase>(replay));
    } catch (const std::system_error&) {
        replay->ClearAccess();
        return std::string(kPrefix) + kThreadFailed;
    }
    ThreadName::Set(thread, FileReplay::kThreadPrefix + fileName);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replayThread = std::move(thread);
        m_replay = replay;
    }
    // The level the replay itself sends: the target, or the source below the extension level.
    const uint32_t replayedLevel = targetLevel == FileReplay::kLevelExtension
                                       ? std::max(sourceLevel, FileReplay::kLevelRaw)
                                       : std::max(targetLevel, FileReplay::kLevelRaw);
    const bool stored =
        sourceLevel == replayedLevel && sourceLevel >= FileReplay::kLevelRangeProfile;
    if (KorvantePublic::Notifier* notifier = registry->GetNotifier()) {
        const std::string name =
            stored ? std::string(StoredKindName(sourceLevel)) + " File Replay" : kRawDebugName;
        notifier->AddDebugNode(m_clientKey, replay->GetKey(), name, ToDebugValues(list1));
        for (int i = 0; i < replay->GetCameraCount(); ++i) {
            notifier->AddDebugNode(m_clientKey, replay->GetKey(), kVideoDebugName,
                                   ToDebugValues(list2, i));
        }
    }
    cameraCount = static_cast<uint32_t>(replay->GetCameraCount());
    if (extension || replayedLevel != targetLevel) {
        m_extension.SetReplayMode(true);
        text =
            StartExtensionLevels(replayedLevel, targetLevel, replay, list1, list2, mult, frameSize);
        m_extension.SetReplayMode(false);
        if (!text.empty()) {
            // A start that fails part-way stops what it started: the client gets no port to
            // read, so a replay left waiting would only hold the session's one replay.
            StopReplay();
            return text;
        }
        if (LockReplay() != replay) {
            // The replay ended while its extensions started (one of them died): nothing may
            // outlive it.
            m_extension.StopExtension();
            return kFailed;
        }
    } else {
        mult = replay->GetMult();
        // The client sizes its reads by this: bytes, also where the replay counts samples.
        uint32_t samples = 0;
        frameSize = replay->GetExtensionSize(samples) ? samples * 2 : replay->GetFrameSize();
    }
    if (!list1.empty()) {
        firstData = list1[0];
    }
    if (!list2.empty()) {
        firstCamera = list2[0];
    }
    if (activity) {
        registry->AddReplayActivity(m_ownerKey != 0 ? m_ownerKey : m_clientKey, replay->GetKey(),
                                    fileName, static_cast<int>(targetLevel),
                                    static_cast<int>(sourceLevel), extension);
    }
    return std::string();
}

std::string FileAccess::StartExtensionLevels(uint32_t replayedLevel, uint32_t targetLevel,
                                             const std::shared_ptr<FileReplay>& replay,
                                             SocketAddressList& list1, SocketAddressList& list2,
                                             uint32_t& mult, uint32_t& frameSize) {
    // From the level above the replayed one to the first that reaches the target; with the
    // extension flag at least one. Only the last faces the client (a data port on the bind
    // address); the stages before it are read by the next process on a loopback port.
    const uint32_t last = std::max(targetLevel, replayedLevel + 1);
    for (uint32_t level = replayedLevel + 1; level <= last; ++level) {
        const bool internal = level != last;
        SocketAddressList next;
        SocketAddressList nextCameras;
        const SocketAddress input = list1.empty() ? SocketAddress{} : list1[0];
        bool started = false;
        if (level <= FileReplay::kLevelTargetTracker) {
            double parameters[kMaxLevelParameters] = {};
            uint32_t count = kMaxLevelParameters;
            if (!GetConfigArray(LevelParameterName(level), count, parameters)) {
                return std::string(kPrefix) + kNoParameters;
            }
            started = OpenLevelExtension(level, input, internal, false, next, mult, frameSize,
                                         count, parameters);
        } else {
            const SocketAddress cameraBase = list2.empty() ? SocketAddress{} : list2[0];
            started = StartExtension(input, cameraBase, internal, false,
                                     static_cast<uint32_t>(replay->GetCameraCount()), next,
                                     nextCameras, mult, frameSize);
        }
        if (!started) {
            return std::string(kPrefix) + "Creation of " + LevelName(level) + " failed. " +
                   GetExtensionStatusText();
        }
        list1 = next;
        if (!nextCameras.empty()) {
            list2 = nextCameras;
        }
    }
    return std::string();
}

void FileAccess::StopReplay() {
    std::shared_ptr<FileReplay> replay;
    {
        // The pointer goes first: once the client sees the port close, the replay reads as
        // finished.
        std::lock_guard<std::mutex> lock(m_mutex);
        replay = m_replay.lock();
        m_replay.reset();
    }
    if (!replay) {
        // Ended by itself: stopped once its thread is done with the recording and the numbers.
        JoinEndedReplay();
        return;
    }
    // The processes go first: they read the replay and would take its end for their own. The
    // port numbers still recorded here are theirs (the replay holds its own).
    m_extension.StopExtension();
    ReleasePorts();
    replay->Stop();
    if (Observer* registry = GetRegistry()) {
        if (KorvantePublic::Notifier* notifier = registry->GetNotifier()) {
            notifier->RemoveActivity(replay->GetKey());
            notifier->RemoveDebugNode(replay->GetKey());
        }
    }
    // The replay's thread holds the recording until it ends: once the client is told the replay
    // stopped, a recording of that name may be created at once.
    JoinEndedReplay();
}

void FileAccess::JoinEndedReplay() {
    // The replay's own thread ending itself is joined later, by the next replay, stop or the
    // destructor, as it still runs in here.
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_replayThread.get_id() != std::this_thread::get_id()) {
            thread = std::move(m_replayThread);
        }
    }
    if (thread.joinable()) {
        thread.join();
    }
}

void FileAccess::ReplayEnded(FileReplay* replay, bool drain,
                             std::chrono::steady_clock::time_point drainUntil) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<FileReplay> current = m_replay.lock();
        if (current.get() != replay) {
            return;
        }
    }
    if (drain && m_extension.GetProcessCount() > 0) {
        // Stopping the processes at once would drop the blocks still inside them: they see the
        // end of their input and pass on what they hold first. Their end is expected before
        // their input ends, as a process may end the moment it sees that.
        m_extension.DrainProcesses([replay] { replay->ShutdownAll(); }, drainUntil);
    }
    StopReplay();
    ReleasePorts();
}

bool FileAccess::IsReplayFinished() {
    return !LockReplay();
}

std::shared_ptr<HdfReader> FileAccess::GetHdfReader() {
    auto replay = LockReplay();
    return replay ? replay->GetReader() : nullptr;
}

bool FileAccess::GetN(uint32_t& value) {
    auto replay = LockReplay();
    if (!replay) {
        return false;
    }
    value = replay->GetN();
    return true;
}

bool FileAccess::GetNrChn(uint32_t& value) {
    auto replay = LockReplay();
    if (!replay) {
        return false;
    }
    value = replay->GetNrChn();
    return true;
}

bool FileAccess::GetFileSize(uint64_t& value) {
    auto replay = LockReplay();
    return replay && replay->GetFileSize(value);
}

bool FileAccess::GetMeasurementStart(uint64_t& value) {
    auto replay = LockReplay();
    if (!replay) {
        return false;
    }
    value = replay->GetMeasurementStart();
    return true;
}

bool FileAccess::GetExtensionSize(uint32_t& value) {
    auto replay = LockReplay();
    return replay && replay->GetExtensionSize(value);
}

bool FileAccess::GetExtensionParam(ConfigData& value) {
    auto replay = LockReplay();
    return replay && replay->GetExtensionParam(value);
}

bool FileAccess::GetFileAttribute(const std::string& name, ConfigData& value) {
    auto replay = LockReplay();
    return replay && replay->GetParameter(name, value, true);
}

bool FileAccess::GetConfigArray(const char* name, uint32_t& count, double* values) {
    auto replay = LockReplay();
    ConfigData value;
    if (!replay || values == nullptr || !replay->GetParameter(name, value, true) ||
        value.type != ConfigData::kTypeDoubleArray || !value.IsWellFormedArray() ||
        count < value.count) {
        return false;
    }
    count = value.count;
    if (count > 0) {
        std::memcpy(values, value.data.data(), static_cast<size_t>(count) * sizeof(double));
    }
    return true;
}

bool FileAccess::GetConfigRP(uint32_t& count, double* values) {
    return GetConfigArray("CfgRP", count, values);
}

bool FileAccess::GetConfigRD(uint32_t& count, double* values) {
    return GetConfigArray("CfgRD", count, values);
}

bool FileAccess::GetConfigDL(uint32_t& count, double* values) {
    return GetConfigArray("CfgDL", count, values);
}

bool FileAccess::GetConfigTT(uint32_t& count, double* values) {
    return GetConfigArray("CfgTT", count, values);
}

bool FileAccess::GetVideoInfo(uint32_t index, uint32_t& port, uint32_t& cols, uint32_t& rows,
                              uint32_t& channels, uint32_t& type, uint32_t& rate, char* name,
                              uint32_t nameSize) {
    uint32_t frameCount = 0;
    return GetVideoInfo(index, port, cols, rows, channels, type, rate, name, nameSize, frameCount);
}

bool FileAccess::GetVideoInfo(uint32_t index, uint32_t& port, uint32_t& cols, uint32_t& rows,
                              uint32_t& channels, uint32_t& type, uint32_t& rate, char* name,
                              uint32_t nameSize, uint32_t& frameCount) {
    auto replay = LockReplay();
    if (!replay) {
        return false;
    }
    const uint32_t next = replay->NextVideoPort();
    if (!replay->GetVideoInfo(index, next, cols, rows, channels, type, rate, frameCount, name,
                              nameSize)) {
        return false;
    }
    port = next;
    return true;
}

uint32_t FileAccess::FillCameraRecords(uint32_t count,
                                       std::vector<ExtensionCameraRecord>& records) {
    std::shared_ptr<FileReplay> replay = LockReplay();
    if (!replay || count < 1) {
        return 0;
    }
    // The extension describes back at most as many outputs as its description holds.
    records.assign(std::min(count, DataExtension::kMaxOutputs), ExtensionCameraRecord{});
    uint32_t filled = 0;
    for (; filled < records.size(); ++filled) {
        ExtensionCameraRecord& record = records[filled];
        uint32_t frameCount = 0;
        // Camera i listens on the camera base + i, where the extension looks for it.
        if (!replay->GetVideoInfo(filled, replay->NextVideoPort(), record.cols, record.rows,
                                  record.channels, record.type, record.rate, frameCount,
                                  record.name, sizeof record.name - 1)) {
            break;
        }
    }
    // A stream that cannot be replayed is not offered: the extension would wait on it.
    records.resize(filled);
    return filled;
}

bool FileAccess::StartExtension(const SocketAddress& input, const SocketAddress& inputCameraBase,
                                bool internal, bool extra, uint32_t cameraCount,
                                SocketAddressList& dataPorts, SocketAddressList& cameraPorts,
                                uint32_t& chirpsPerFrame, uint32_t& frameSize) {
    std::shared_ptr<FileReplay> replay = LockReplay();
    if (!replay) {
        return false;
    }
    const bool allocated = cameraCount < 1
                               ? AllocPortList(internal, extra, dataPorts)
                               : AllocPorts(internal, extra, false, dataPorts, cameraPorts, false);
    if (!allocated) {
        return false;
    }
    std::vector<ExtensionCameraRecord> records;
    const uint32_t cameras = FillCameraRecords(cameraCount, records);
    return m_extension.StartExtension(
        0, input, inputCameraBase, dataPorts, cameraPorts, replay->GetN(), replay->GetNrChn(),
        static_cast<int32_t>(cameras), cameras > 0 ? records.data() : nullptr, chirpsPerFrame,
        frameSize);
}

// A level the replay does not compute itself may come from an extension process on it.
std::shared_ptr<RangeProfileData> FileAccess::GetRangeProfileData() {
    auto replay = LockReplay();
    std::shared_ptr<RangeProfileData> holder = replay ? replay->GetRangeProfileData() : nullptr;
    return holder ? holder : Access::GetRangeProfileData();
}

std::shared_ptr<RangeDopplerData> FileAccess::GetRangeDopplerData() {
    auto replay = LockReplay();
    std::shared_ptr<RangeDopplerData> holder = replay ? replay->GetRangeDopplerData() : nullptr;
    return holder ? holder : Access::GetRangeDopplerData();
}

std::shared_ptr<DetectionListData> FileAccess::GetDetectionListData() {
    auto replay = LockReplay();
    std::shared_ptr<DetectionListData> holder = replay ? replay->GetDetectionListData() : nullptr;
    return holder ? holder : Access::GetDetectionListData();
}

std::shared_ptr<TargetTrackerData> FileAccess::GetTargetTrackerData() {
    auto replay = LockReplay();
    std::shared_ptr<TargetTrackerData> holder = replay ? replay->GetTargetTrackerData() : nullptr;
    return holder ? holder : Access::GetTargetTrackerData();
}

std::shared_ptr<VisualizationData> FileAccess::GetRawData() {
    auto replay = LockReplay();
    return replay ? replay->GetRawData() : nullptr;
}
