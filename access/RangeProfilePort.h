#pragma once
// A data port that sends range profiles of a live device's frames instead of the raw frames:
// its frame consumer hands each raw frame to the port (a FrameSink), which computes it, fills the
// holder, logs it and sends one block of exactly the range-profile frame size, no header, no
// timestamp. Base of the deeper computation ports, which turn its computation into the producer
// step of their range-profile ring (StageRing) and run their deeper levels on worker threads.
// Threading: Run on the port's thread (computes, fills the holder, sends); Stop from any thread
// ends every wait of the port and its stage rings and gives up the frame being computed.
#include <cstdint>
#include <memory>
#include <string>

#include "access/DataPort.h"
#include "computation/ConfigurationBase.h"
#include "computation/RangeProfile.h"

class HdfWriter;
class RangeProfileData;
class RangeDopplerData;
class DetectionListData;
class TargetTrackerData;

class RangeProfilePort : public DataPort, protected FrameSink {
public:
    static constexpr const char* kComputationFailed = " computation failed; the port ends.";

    RangeProfilePort(const SocketAddressList& ownAddresses, const SocketAddressList& videoAddresses,
                     Observer* registry, std::shared_ptr<BufferHandler> buffer, int32_t n,
                     uint32_t nrChn, uint32_t mult, uint32_t packetLimit, DeviceHandler* owner,
                     bool keepAlive, bool appendTimestamp, bool addVideo, bool allocateOutput);
    ~RangeProfilePort() override;

    void Run() override;
    void Stop() override;

    // The stored computation error in the server's words.
    std::string GetErrorMessage() const;
    uint32_t GetRangeProfileMult() const;
    uint32_t GetRangeProfileSamples() const { return m_rpSize / 2; }
    // Bytes of one block of the port's own level, and the chirps one block stands for.
    virtual uint32_t GetOutputBytes() const { return m_rpSize; }
    virtual uint32_t GetChirpsPerBlock() const { return GetRangeProfileMult(); }
    // Bytes of one frame of a level this port computes (2 range profile ... 5 target tracker);
    // 0 for a level it does not compute.
    virtual uint32_t GetLevelBytes(uint32_t level) const { return level == 2 ? m_rpSize : 0; }
    // Before the thread starts: the frames of that level also go into the recording, whose
    // datasets for them exist already.
    void SetLogTarget(std::shared_ptr<HdfWriter> writer, int32_t level);

    std::shared_ptr<RangeProfileData> GetRangeProfileData() const;
    std::shared_ptr<RangeDopplerData> GetRangeDopplerData() const;
    std::shared_ptr<DetectionListData> GetDetectionListData() const;
    std::shared_ptr<TargetTrackerData> GetTargetTrackerData() const;

protected:
    // deeperLevels: the range profiles feed range-Doppler maps (frame order kept).
    RangeProfilePort(const SocketAddressList& ownAddresses, const SocketAddressList& videoAddresses,
                     Observer* registry, std::shared_ptr<BufferHandler> buffer, int32_t n,
                     uint32_t nrChn, uint32_t mult, uint32_t packetLimit, DeviceHandler* owner,
                     bool keepAlive, bool appendTimestamp, bool addVideo, bool allocateOutput,
                     bool deeperLevels);

    // FrameSink: one raw frame of the consumer goes through the computation.
    bool Put(const uint8_t* frame, uint32_t bytes, uint64_t timestamp) override;
    // The range profile of a raw frame into the output frame; the deeper ports make it the
    // producer step into their range-profile ring.
    virtual bool ComputeRangeProfile(const uint8_t* frame);
    // Wakes the waits of the stage rings (none here).
    virtual void StopStages() {}
    // Puts a computed frame into its holder when a viewer watches it.
    template <typename Holder>
    static void Show(const std::shared_ptr<Holder>& holder, const void* frame, uint32_t bytes);
    // Writes a frame of that level to the log recording when it is the logged level; only the
    // thread that computes the level calls it.
    void LogFrame(int32_t level, const void* frame, uint32_t bytes);
    // A failed stage ends the port with an error in the log; the stream ends with it.
    void FailStage(const char* levelName);
    // Sends one block of the port's own level; a failed send stops the port.
    bool SendBlock(const void* frame, uint32_t bytes);

    ConfigurationBase m_settings;
    RangeProfile m_rangeProfile;
    uint32_t m_rpSize = 0;  // bytes of one range-profile frame

private:
    std::unique_ptr<HdfFrameSink> m_log;  // set before the thread starts
    int32_t m_logLevel = 0;               // 0: no log
    SocketFrameSink m_blocks{*this};      // the port's own level, no packet limit
    FrameBuffer m_rpOutput;               // only in a range-profile port
};

template <typename Holder>
void RangeProfilePort::Show(const std::shared_ptr<Holder>& holder, const void* frame,
                            uint32_t bytes) {
    if (holder && holder->HasNotifier()) {
        holder->PutFrame(frame, static_cast<int>(bytes));
    }
}
