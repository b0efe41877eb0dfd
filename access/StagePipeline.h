#pragma once
// The computation levels past range profiles as one chain, shared by the computation ports and
// the level file writers: the owner's thread computes range profiles into the range-profile ring
// (ProduceRangeProfile); range-Doppler, detection-list and target-tracker levels run on worker
// threads of their own, each fed through a StageRing by the level before it. The deepest level
// added is the owner's own: its frames go to the owner's final hook; the levels before it only
// fill their result holders (and the owner's stage hook) and feed the next ring.
// A slow level makes the levels before it wait, so frames stay in the device's buffer.
// Threading: Add* at the owner's construction; Start, Finish and Join from the owner's thread;
// Stop from any thread. Each ring has one producer and one consumer thread (StageRing). The
// worker threads are recorded in m_workers, which only the owner's thread touches after Start.
#include <atomic>
#include <complex>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "access/StageRing.h"
#include "computation/DetectionList.h"
#include "computation/RangeDoppler.h"
#include "computation/TargetTracker.h"
#include "public/Levels.h"

class BufferHandler;
class ConfigurationBase;
class DeviceHandler;
class Observer;
class RangeProfile;

class StagePipeline {
public:
    // Level numbers as data ports and recordings count them.
    static constexpr int32_t kRangeProfileLevel = Levels::kRangeProfile;
    static constexpr int32_t kRangeDopplerLevel = Levels::kRangeDoppler;
    static constexpr int32_t kDetectionListLevel = Levels::kDetectionList;
    static constexpr int32_t kTargetTrackerLevel = Levels::kTargetTracker;
    // Level names in the texts of a failed stage.
    static constexpr const char* kRangeProfileName = Levels::Name(Levels::kRangeProfile);
    static constexpr const char* kRangeDopplerName = Levels::Name(Levels::kRangeDoppler);
    static constexpr const char* kDetectionListName = Levels::Name(Levels::kDetectionList);

    // What the owner (a port or a file writer) does with the frames of the chain.
    class Owner {
    public:
        // The owner's stop flag; every loop ends on it.
        virtual bool IsPipelineStopped() = 0;
        // Each computed frame of every level, after its holder was filled.
        virtual void OnStageFrame(int32_t /*level*/, const uint8_t* /*frame*/, uint32_t /*bytes*/) {
        }
        // The deepest level's frame; false ends the final loop.
        virtual bool OnFinalFrame(const uint8_t* frame, uint32_t bytes) = 0;
        // A level that feeds a further ring failed: its worker ends.
        virtual void OnStageFailed(const char* levelName) = 0;

    protected:
        ~Owner() = default;
    };

    // What the result holders of the levels are made with.
    struct HolderSource {
        Observer* registry = nullptr;
        DeviceHandler* device = nullptr;
        uint32_t n = 0;
        uint32_t nrChn = 0;
        uint32_t mult = 0;
        std::shared_ptr<BufferHandler> buffer;
    };

    // Thread names of the range-Doppler, detection-list and target-tracker workers.
    struct WorkerNames {
        const char* rangeDoppler;
        const char* detectionList;
        const char* targetTracker;
    };

    StagePipeline(Owner& owner, ConfigurationBase& settings);
    ~StagePipeline();
    StagePipeline(const StagePipeline&) = delete;
    StagePipeline& operator=(const StagePipeline&) = delete;

    // Adds a level below the ones added so far (range-Doppler first). Each parses its settings,
    // sizes its frame, allocates its ring (and its output when allocateOutput: only the deepest
    // level needs one) and makes its result holder. False leaves the error code in the settings.
    bool AddRangeDoppler(DeviceHandler& device, const HolderSource& holders, uint32_t rpSize,
                         bool allocateOutput);
    bool AddDetectionList(DeviceHandler& device, const HolderSource& holders, bool allocateOutput);
    // zeroSizeError: the owner's error code for a tracker that sizes its frame to 0.
    bool AddTargetTracker(DeviceHandler& device, const HolderSource& holders, bool allocateOutput,
                          int32_t zeroSizeError);

    // Producer step of the range-profile level: the range profile of one raw frame into the
    // next free slot of the range-profile ring. False when the chain is stopped or the
    // computation failed.
    bool ProduceRangeProfile(RangeProfile& rangeProfile, const int16_t* frame);

    // Starts the workers in chain order, each holding `keep` (the owner); false when one
    // cannot start (the ones started run until Stop).
    bool Start(const std::shared_ptr<void>& keep, const WorkerNames& names);
    // Ends every wait of the chain at once and gives up a map being computed.
    void Stop();
    // No more range profiles come: each level finishes the blocks queued to it, then hands on
    // the end; Join then returns once every row of the frames taken has reached the owner.
    void Finish();
    // Joins every started worker in start order.
    void Join();

    uint32_t GetRangeDopplerBytes() const { return m_rdSize; }
    uint32_t GetDetectionListBytes() const { return m_dlSize; }
    uint32_t GetTargetTrackerBytes() const { return m_ttSize; }
    // Range profiles per range-Doppler map.
    uint32_t GetBlockLength() const { return m_rpRing.GetBlockLength(); }
    // Bytes of one frame of the deepest level added.
    uint32_t GetOutputBytes() const;
    // Bytes of one frame of a level of the chain (range profile ... the deepest added); 0 for
    // any other.
    uint32_t GetLevelBytes(int32_t level) const;

private:
    void RangeDopplerLoop();
    void DetectionListLoop();
    void TargetTrackerLoop();
    bool StartWorker(const std::shared_ptr<void>& keep, void (StagePipeline::*loop)(),
                     const char* name);

    Owner& m_owner;
    ConfigurationBase& m_settings;
    int32_t m_deepest = kRangeProfileLevel;

    RangeDoppler m_rangeDoppler;
    DetectionList m_detectionList;
    TargetTracker m_tracker;
    StageRing m_rpRing;  // range-profile frames, one block per map
    StageRing m_rdRing;  // range-Doppler maps, one per block
    StageRing m_dlRing;  // detection-list frames with their records, one per block
    FrameBuffer m_ttOutput;
    uint32_t m_rpSize = 0;
    uint32_t m_rdSize = 0;
    uint32_t m_dlSize = 0;
    uint32_t m_ttSize = 0;
    std::vector<Detection> m_detections;  // the detection-list worker's records of one frame
    std::vector<Detection> m_ttInput;     // the tracker worker's records of one frame
    std::vector<std::thread> m_workers;
    std::atomic<bool> m_stopped{false};  // set by Stop, from any thread
};
