#pragma once
// Last computation level: associates each frame's detections with tracks, starts tracks from
// clusters of the rest, advances every track with the shared Kalman filter and writes one
// fixed-size output frame. Owned and driven by one port, file-writer or reader thread; no lock.
#include "computation/ConfigurationBase.h"
#include "computation/DetectionList.h"
#include "computation/KalmanFilter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One active track: the filter state and covariance it passes to the shared filter, this
// frame's associated detections and its position history (oldest first).
struct Track {
    uint32_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
    float radialVelocity = 0.0f;
    float vx = 0.0f;
    float vy = 0.0f;
    float xWeight = 0.0f;
    float yWeight = 0.0f;
    float velocityWeight = 0.0f;
    float predictedX = 0.0f;
    float predictedY = 0.0f;
    KalmanFilter::Covariance covariance = KalmanFilter::Covariance::Identity();
    std::vector<Detection> frameDetections;
    float strongestMagnitude = 0.0f;
    int32_t strongestIndex = -1;
    std::vector<float> xHistory;
    std::vector<float> yHistory;
    int32_t score = 0;
    int32_t bestScore = 0;
};

class TargetTracker {
public:
    static constexpr uint32_t kNoTrack = 0xFFFFFFFFu;
    static constexpr uint32_t kHeaderBytes = 12;
    static constexpr uint32_t kTrackRecordBaseBytes = 36;

    TargetTracker();
    explicit TargetTracker(const TargetTrackerConfig& config);
    virtual ~TargetTracker();

    void SetConfig(const TargetTrackerConfig& config);
    // Builds the weight tables; returns the output frame size in bytes, 0 when not configured
    // or when the configured counts give no valid frame.
    uint32_t Init();
    static uint32_t GetClusterSize(uint32_t nrChn, bool outputCluster);

    // One step on the frame's detections (filtered in place). The output holds Init()'s size.
    bool Track(std::vector<Detection>& detections, uint8_t* output);
    // Reads a detection-list frame of frameBytes bytes (never past them) and tracks it. The
    // detections refer to the frame's channel values, so the frame must stay valid meanwhile.
    bool Compute(const uint8_t* frame, size_t frameBytes, uint8_t* output);

    // What a frame leaves for the frames after it: the tracks and the next track id. A tracker
    // given back the state it had after frame k tracks the frames after k as it did the first
    // time; the default state is that of a tracker that has seen no frame.
    struct State {
        std::vector<::Track> tracks;
        uint32_t nextId = 1;
    };
    State SaveState() const;
    void RestoreState(const State& state);

    // The active tracks in list order, for the owner's diagnostics and tests.
    const std::vector<::Track>& GetTracks() const { return m_tracks; }

private:
    bool Keep(const Detection& detection) const;
    bool Gate(float refX, float refY, float refVelocity, const Detection& detection,
              float velocityWeight) const;
    float XWeight(int32_t rangeBin) const;
    float YWeight(int32_t rangeBin) const;
    void Associate(std::vector<Detection>& detections);
    void Cluster(const std::vector<Detection>& detections);
    void StartTracks();
    void Advance();
    void RemoveFaded();
    void WriteDetectionSlots(std::vector<Detection>& detections, uint8_t* output) const;
    void WriteTracks(uint8_t* output) const;
    ::Track& NewTrack();

    TargetTrackerConfig m_config;
    std::vector<float> m_areas;
    KalmanFilter m_filter;
    bool m_configured = false;

    uint32_t m_trackRecordBytes = 0;
    uint32_t m_frameBytes = 0;
    uint32_t m_wordsPerSlot = 2;
    uint32_t m_detectionSectionBytes = 0;
    size_t m_historyBound = 1;

    std::vector<float> m_xWeights;
    std::vector<float> m_yWeights;

    std::vector<::Track> m_tracks;
    std::vector<std::vector<Detection>> m_clusters;
    size_t m_clusterCount = 0;
    uint32_t m_nextId = 1;

    // Per-frame storage kept between frames so a frame allocates nothing once warmed up.
    std::vector<::Track> m_spareTracks;
    std::vector<Detection> m_frameDetections;
};
