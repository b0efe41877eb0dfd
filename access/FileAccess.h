#pragma once
// The access object of a client's replayed recording: every client session owns one. It starts
// at most one replay at a time (raw channels, a stored result, or a level recomputed from the
// recording), answers the replayed recording's attributes, and hands the replay's reader and
// result holders to the viewers.
// Threading: replays are started and stopped on the client's thread; the getters are also
// called from the GUI thread. m_mutex guards the weak replay pointer (each getter takes a strong
// reference for its call) and the replay thread. The replay's thread tells this object of its
// end through ReplayEnded under the replay's attach mutex; nothing here holds m_mutex while it
// calls into a replay.
// The replay's extension processes (levels computed by the data-port library, the user's
// extension) belong to the embedded extension link; a process that ends by itself ends the
// replay, whose end stops the others.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "access/Access.h"
#include "core/HdfReaderGetter.h"
#include "public/ConfigData.h"

class FileReplay;
class HdfReader;

class FileAccess : public Access {
public:
    static constexpr const char* kPrefix = "File-Replay failed. ";
    static constexpr const char* kFailed = "File-Replay failed.";
    static constexpr const char* kAlreadyActive = "File Replay is already active.";
    static constexpr const char* kNoPort = "No Port available.";
    static constexpr const char* kThreadFailed = "Thread Creation failed.";
    static constexpr const char* kNoParameters = "Not enough parameters available.";
    static constexpr const char* kNoData = "Replay failed. No data available.";
    static constexpr const char* kRawDebugName = "Raw File Replay";
    static constexpr const char* kVideoDebugName = "Video Replay";

    FileAccess(Observer* registry, uint64_t clientKey);
    ~FileAccess() override;

    // The owning session's key (activity entries go below it) and its peer's address (the only
    // host the replay's data port accepts).
    void SetOwner(uint64_t ownerKey);
    void SetClientHost(const std::string& host);

    // Replays the raw channels; the empty text means success.
    std::string ReplayFile(const std::string& fileName, uint32_t startPosition, uint32_t& port,
                           uint32_t& cameraCount, uint32_t& mult, uint32_t& frameSize,
                           bool activity);
    // Replays the recording at a level (0: what it stores); level becomes the level replayed.
    std::string ReplayExtensionFile(const std::string& fileName, uint32_t startPosition,
                                    uint32_t& port, uint32_t& cameraCount, uint32_t& mult,
                                    uint32_t& frameSize, uint32_t& level, bool extension,
                                    bool activity);
    std::string StartReplay(bool extension, const std::string& fileName, uint32_t startPosition,
                            SocketAddress& firstData, SocketAddress& firstCamera,
                            uint32_t& cameraCount, uint32_t& mult, uint32_t& frameSize,
                            uint32_t sourceLevel, uint32_t targetLevel, bool activity);
    void StopReplay();
    bool IsReplayFinished();
    // Called by the replay's thread at its end (under the replay's attach mutex). With drain
    // (the recording's end) the extension processes pass on the blocks they hold before they
    // are stopped, until drainUntil at the latest; a stop of the replay ends the wait at once.
    void ReplayEnded(FileReplay* replay, bool drain = false,
                     std::chrono::steady_clock::time_point drainUntil = {});

    std::shared_ptr<HdfReader> GetHdfReader();
    bool GetN(uint32_t& value);
    bool GetNrChn(uint32_t& value);
    bool GetFileSize(uint64_t& value);
    bool GetMeasurementStart(uint64_t& value);
    bool GetExtensionSize(uint32_t& value);
    bool GetExtensionParam(ConfigData& value);
    bool GetFileAttribute(const std::string& name, ConfigData& value);
    // "CfgRP", "CfgRD", "CfgDL", "CfgTT": count in is the room in values, out the elements.
    bool GetConfigRP(uint32_t& count, double* values);
    bool GetConfigRD(uint32_t& count, double* values);
    bool GetConfigDL(uint32_t& count, double* values);
    bool GetConfigTT(uint32_t& count, double* values);

    bool GetVideoInfo(uint32_t index, uint32_t& port, uint32_t& cols, uint32_t& rows,
                      uint32_t& channels, uint32_t& type, uint32_t& rate, char* name,
                      uint32_t nameSize) override;
    // The same with the stream's frame count.
    bool GetVideoInfo(uint32_t index, uint32_t& port, uint32_t& cols, uint32_t& rows,
                      uint32_t& channels, uint32_t& type, uint32_t& rate, char* name,
                      uint32_t nameSize, uint32_t& frameCount);
    bool StartExtension(const SocketAddress& input, const SocketAddress& inputCameraBase,
                        bool internal, bool extra, uint32_t cameraCount,
                        SocketAddressList& dataPorts, SocketAddressList& cameraPorts,
                        uint32_t& chirpsPerFrame, uint32_t& frameSize) override;

    std::shared_ptr<RangeProfileData> GetRangeProfileData() override;
    std::shared_ptr<RangeDopplerData> GetRangeDopplerData() override;
    std::shared_ptr<DetectionListData> GetDetectionListData() override;
    std::shared_ptr<TargetTrackerData> GetTargetTrackerData() override;
    std::shared_ptr<VisualizationData> GetRawData() override;

private:
    // The replay's reader as the extension link asks for it: the properties of the holders a
    // level extension fills come from the replayed recording.
    class ReaderSource : public HdfReaderGetter {
    public:
        explicit ReaderSource(FileAccess& access) : m_access(access) {}
        std::shared_ptr<KorvantePublic::HdfReader> GetHdfReader() override;

    private:
        FileAccess& m_access;
    };

    std::shared_ptr<FileReplay> LockReplay();
    // Joins the thread of a replay that is over (its port numbers and recording go with it);
    // not when called on that thread.
    void JoinEndedReplay();
    // Runs on the "WindowHandler" thread when an extension process of the replay ended by
    // itself: it only asks the replay to end.
    void EndReplayOfExtension();
    bool GetConfigArray(const char* name, uint32_t& count, double* values);
    // Makes the replay of one starter and opens its data; the empty text means success. The
    // recording is opened (vetted first, which may take long) before the ports are taken.
    std::string MakeReplay(bool extension, const std::string& fileName, uint32_t startPosition,
                           uint32_t sourceLevel, uint32_t targetLevel,
                           std::shared_ptr<FileReplay>& replay, SocketAddressList& list1,
                           SocketAddressList& list2);
    // Starts the extension processes above the replayed level; the empty text means success.
    std::string StartExtensionLevels(uint32_t replayedLevel, uint32_t targetLevel,
                                     const std::shared_ptr<FileReplay>& replay,
                                     SocketAddressList& list1, SocketAddressList& list2,
                                     uint32_t& mult, uint32_t& frameSize);
    // The camera records handed to the user's extension: camera i is prepared on the camera
    // base + i, up to the first stream that cannot be; returns how many were.
    uint32_t FillCameraRecords(uint32_t count, std::vector<ExtensionCameraRecord>& records);

    ReaderSource m_readerSource{*this};
    uint64_t m_clientKey;
    uint64_t m_ownerKey = 0;
    std::string m_clientHost;  // the session's thread only

    std::mutex m_mutex;
    std::weak_ptr<FileReplay> m_replay;  // guarded by m_mutex
    std::thread m_replayThread;          // guarded by m_mutex
};
