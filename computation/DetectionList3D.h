#pragma once
// Point detections straight from one raw frame: the samples of a chirp (range), the chirps of
// the frame (velocity) and the channels (angle) are transformed in three dimensions, and the
// cells that are strict local maxima of the cube's magnitude along all three become detections,
// written as records of four values (8 * NrChn + 16 bytes). No clutter map, no threshold. One
// channel carries no angle: its detections are the maxima along range and velocity, at angle 0.
//
// The transform skips what is known to be zero: each channel's (chirp x sample) plane gets a
// two-dimensional real FFT, only the range bins of the cut are kept, and the angle planes are
// formed one at a time from the NrChn channels in scan order, so that the scan can stop as soon
// as the list is full. Memory stays about the size of one map instead of the zero-padded cube.
// One instance per owner, used by one thread at a time; a frame allocates nothing.
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "computation/Detection.h"
#include "computation/FFTWHandler.h"
#include "computation/LevelConfigs.h"

class DetectionList3D {
public:
    DetectionList3D();
    DetectionList3D(const RangeProfileConfig& rangeProfile, const RangeDopplerConfig& rangeDoppler,
                    const DetectionListConfig& detectionList);
    virtual ~DetectionList3D();

    DetectionList3D(const DetectionList3D&) = delete;
    DetectionList3D& operator=(const DetectionList3D&) = delete;

    void SetConfig(const RangeProfileConfig& rangeProfile, const RangeDopplerConfig& rangeDoppler,
                   const DetectionListConfig& detectionList);
    // Size in bytes of one frame (DL_NumDetections records), 0 on failure.
    uint32_t Init();
    // One raw frame (Mult * NrChn * N samples, chirp-major) into one frame of the size Init
    // returned. False only when not initialised.
    bool Compute(const int16_t* input, void* output);
    // Appends the frame's detections in scan order (angle plane from the most negative angle,
    // then velocity bin, then range bin), at most DL_NumDetections.
    bool ComputeDetections(const int16_t* input, std::vector<Detection>& detections);
    // The whole magnitude cube of one frame, for diagnostics: Ang_NFFT planes (most negative
    // angle first) of Vel_NFFT velocity columns of binCount range rows, the values the scan
    // compares. cube holds Ang_NFFT * Vel_NFFT * binCount floats.
    bool ComputeMagnitudes(const int16_t* input, float* cube);

    uint32_t GetFrameSize() const { return m_frameSize; }
    static uint32_t GetRecordSize(uint32_t nrChn) { return 8 * nrChn + 16; }
    // Angle of plane a in radians (the most negative first).
    const std::vector<float>& GetAngles() const { return m_angles; }
    // Why the last Init returned 0; empty after a successful one.
    const std::string& GetInitError() const { return m_initError; }

private:
    uint32_t Refuse(const char* reason);
    const char* CheckSettings() const;
    // Transforms every channel's plane and keeps the cut, corrected, in m_channelRe/Im.
    void TransformChannels(const int16_t* input);
    // Magnitudes of angle plane a (V x R, velocity column then range row) into plane.
    void MagnitudePlane(int32_t a, float* plane) const;
    // Appends the peaks of the current plane (greater than its neighbours in range, velocity and
    // the planes below and above) at this angle; true once DL_NumDetections are appended.
    bool ScanPlane(const float* below, const float* current, const float* above, float angle,
                   std::vector<Detection>& detections, int32_t& appended) const;

    RangeProfileConfig m_rangeProfile{};
    RangeDopplerConfig m_rangeDoppler{};
    DetectionListConfig m_detectionList{};
    bool m_configured = false;
    bool m_initialised = false;
    std::string m_initError;
    FFTWHandler m_fft;                              // one (velocity x range) plane, real to complex
    std::vector<float> m_window;                    // Mult rows of K weights w_r(k) * w_v(j)
    std::vector<std::complex<float>> m_correction;  // C(minBin + r, v) at v * R + r
    std::vector<std::complex<float>> m_twiddles;    // per plane a, NrChn values cal_c * w^(b c)
    std::vector<float> m_angles;                    // per plane a
    std::vector<float> m_channelRe;   // NrChn x V x R transformed, corrected cut (real parts)
    std::vector<float> m_channelIm;   // and imaginary parts
    std::vector<float> m_planes;      // three consecutive magnitude planes of V x R
    std::vector<uint8_t> m_searched;  // per velocity bin: searched for peaks
    std::vector<Detection> m_frameDetections;  // Compute's detections, reused frame to frame
    uint32_t m_recordSize = 0;
    uint32_t m_frameSize = 0;
};
