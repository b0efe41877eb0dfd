#pragma once
// Streams one recording to one measurement client as if it were a live source: the raw chirps,
// a stored computed result, or a level a recomputing reader computes from the recording on the
// fly. It listens on the replay's data port and sends one block at most every 5 ms until the
// recording ends, a read or send fails, or it is stopped; at its end it tells the file access
// that made it, which stops it and gives its ports back. The camera streams a client prepared
// (GetVideoInfo) go out on their own video ports (VideoReplay), one image per rate chirps sent.
// Threading: Run on the replay's thread ("FileReplay_" + file name). The reader serialises
// itself and is shared with viewers and the client thread. Stop may come from any thread and
// ends the pacing wait at once (m_paceMutex, m_paceWake). m_attachMutex guards m_access.
// m_cameraMutex guards the camera replays: the client thread prepares them until Run starts
// them, after which only Run paces them and Stop stops them.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "access/DataPortBase.h"
#include "public/ConfigData.h"
#include "public/Levels.h"

class DetectionListData;
class FileAccess;
class HdfReader;
class RangeDopplerData;
class RangeProfileData;
class RawData;
class TargetTrackerData;
class VideoReplay;
class VisualizationData;

class FileReplay : public DataPortBase {
public:
    static constexpr const char* kThreadPrefix = "FileReplay_";
    // Pause between two blocks: a replay sends at most about 200 blocks per second.
    static constexpr int kBlockPauseNs = 5000000;
    // Levels as the file access passes them.
    static constexpr uint32_t kLevelRaw = Levels::kRawData;
    static constexpr uint32_t kLevelRangeProfile = Levels::kRangeProfile;
    static constexpr uint32_t kLevelTargetTracker = Levels::kTargetTracker;
    static constexpr uint32_t kLevelExtension = Levels::kExtension;
    // Longest wait at the end of the recording for what is still on its way to the client:
    // camera images due, blocks inside the extension processes that read the replay.
    static constexpr int kDrainMs = 2000;

    FileReplay(const SocketAddressList& dataPorts, const SocketAddressList& videoPorts,
               Observer* registry, const std::string& fileName, uint32_t startPosition,
               bool appendTimestamp, uint32_t sourceLevel, uint32_t targetLevel);
    ~FileReplay() override;

    void Run() override;
    // Stops the replay, ends its pause at once and gives up a frame being computed.
    void Stop() override;

    bool OpenChannels(bool allocate);
    bool OpenExtension(const std::string& kindName, uint32_t startRow);
    // Camera streams of the recording.
    int GetCameraCount();
    // Prepares the replay of camera stream `index` on `port` and describes it (rate: chirps per
    // image); false once the replay sends, for a stream prepared before or one without images.
    bool GetVideoInfo(uint32_t index, uint32_t port, uint32_t& cols, uint32_t& rows,
                      uint32_t& channels, uint32_t& type, uint32_t& rate, uint32_t& frameCount,
                      char* name, uint32_t nameSize);
    // The next video port number; 0 without one.
    uint32_t NextVideoPort();

    void SetAccess(FileAccess* access);
    void ClearAccess();

    uint32_t GetN() const { return m_n; }
    uint32_t GetNrChn() const { return m_nrChn; }
    uint32_t GetMult() const { return m_mult; }
    uint32_t GetFrameSize() const { return m_frameSize; }
    bool GetFileSize(uint64_t& value);
    uint64_t GetMeasurementStart();
    // Samples per stored frame; returns whether stored results are sent.
    bool GetExtensionSize(uint32_t& samples) const;
    bool GetExtensionParam(ConfigData& value);
    bool GetParameter(const std::string& name, ConfigData& value, bool needOpen);
    std::string GetError();
    // False when one of the replay's own ports could not listen (another program holds it).
    bool IsListening() const { return m_listening; }
    std::shared_ptr<HdfReader> GetReader() const { return m_reader; }

    std::shared_ptr<VisualizationData> GetRawData();
    std::shared_ptr<RangeProfileData> GetRangeProfileData();
    std::shared_ptr<RangeDopplerData> GetRangeDopplerData();
    std::shared_ptr<DetectionListData> GetDetectionListData();
    std::shared_ptr<TargetTrackerData> GetTargetTrackerData();

private:
    bool MakeRecomputingReader(const std::string& fileName, uint32_t startPosition,
                               uint32_t sourceLevel, uint32_t targetLevel);
    bool PrepareSendBuffer();
    // Waits until 5 ms after the previous block began; false when the replay was stopped.
    bool Pause();
    // Tells the attached file access that the replay ended (once); with drain, at the end of
    // the recording, the access lets its extension processes pass on what they hold first,
    // until drainUntil at the latest.
    void EndOfReplay(bool drain = false, std::chrono::steady_clock::time_point drainUntil = {});
    void StartCameraReplays();
    // One more block of m_mult chirps went out: ticks for the images now due.
    void PaceCameraReplays();
    // With drain, images still due to a connected client go out first, until drainUntil.
    void StopCameraReplays(bool drain, std::chrono::steady_clock::time_point drainUntil = {});

    // One camera stream of the recording as it is replayed.
    struct CameraReplay {
        bool enabled = false;
        std::shared_ptr<VideoReplay> replay;
        uint32_t rate = 0;  // chirps per image
        std::thread thread;
        bool running = false;
        uint64_t sent = 0;  // ticks given
    };

    std::shared_ptr<HdfReader> m_reader;
    bool m_listening = true;
    std::vector<uint8_t> m_sendBuffer;
    uint32_t m_sendSize = 0;
    uint32_t m_mult = 1;
    bool m_stored = false;
    uint32_t m_storedSamples = 0;
    uint32_t m_n = 0;
    uint32_t m_nrChn = 0;
    uint32_t m_frameSize = 0;
    uint64_t m_frameCount = 0;
    bool m_recompute = false;
    bool m_timestampAtEnd = false;
    SocketAddressList m_videoPorts;  // guarded by m_cameraMutex

    std::mutex m_paceMutex;
    std::condition_variable m_paceWake;
    std::chrono::steady_clock::time_point m_nextBlock;  // the replay's thread only

    std::mutex m_attachMutex;
    FileAccess* m_access = nullptr;  // guarded by m_attachMutex; not owned

    std::mutex m_cameraMutex;
    std::vector<CameraReplay> m_cameras;  // guarded by m_cameraMutex; sized at construction
    bool m_camerasStarted = false;        // guarded by m_cameraMutex
    int64_t m_pacing = -1;                // chirps sent before the latest block; Run only

    std::shared_ptr<RawData> m_rawData;
    std::shared_ptr<RangeProfileData> m_rangeProfileData;
    std::shared_ptr<RangeDopplerData> m_rangeDopplerData;
    std::shared_ptr<DetectionListData> m_detectionListData;
    std::shared_ptr<TargetTrackerData> m_targetTrackerData;
};
