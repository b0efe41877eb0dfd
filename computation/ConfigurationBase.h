#pragma once
// Computation settings of one pipeline (a computation port, a per-level file writer or a
// recomputing reader): parses the level configurations from a ConfigReader, computes the range
// and velocity axes, keeps the last error code with its reason and creates the pipeline's result
// holders.
// Used by the one thread of its owner; it takes no lock.
#include "computation/LevelConfigs.h"
#include "computation/ParameterTable.h"
#include "public/ConfigData.h"
#include "public/ConfigReader.h"
#include "public/Reason.h"

#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Observer;
class RawData;
class RangeProfileData;
class RangeDopplerData;
class DetectionListData;
class TargetTrackerData;

// An owner's input ring: frameCount frames of frameSize bytes, handed over multiple at a time.
struct FrameRing {
    std::unique_ptr<uint8_t[]> data;
    uint32_t frameSize = 0;  // given by the owner
    uint32_t frameCount = 0;
    uint32_t multiple = 0;
};

// One owned block of bytes (consumer input, output frame or extra area).
struct FrameBuffer {
    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 0;
};

class ConfigurationBase {
public:
    // Error codes; GetErrorReason says each as a reason.
    static constexpr int32_t kErrorNoCalData = -1;
    static constexpr int32_t kErrorRangeProfileParameters = -2;
    static constexpr int32_t kErrorMultMismatch = -3;
    static constexpr int32_t kErrorAllocation = -4;
    static constexpr int32_t kErrorNpNotMultiple = -5;
    static constexpr int32_t kErrorRangeDopplerParameters = -6;
    static constexpr int32_t kErrorDetectionListParse = -7;
    static constexpr int32_t kErrorDetectionListInit = -8;
    static constexpr int32_t kErrorDatasetCreation = -9;
    static constexpr int32_t kErrorNpNotMultipleAlt = -10;
    static constexpr int32_t kErrorTargetTrackerParse = -11;
    static constexpr int32_t kErrorFileRead = -12;
    // A parameter value that would break a computation (GetErrorReason names it).
    static constexpr int32_t kErrorInvalidParameter = -14;

    // Speed of light used by every axis.
    static constexpr double kSpeedOfLight = 299863380.46612763;

    ConfigurationBase();
    virtual ~ConfigurationBase();
    ConfigurationBase(const ConfigurationBase&) = delete;
    ConfigurationBase& operator=(const ConfigurationBase&) = delete;

    // Level parsers, called in level order; each needs the level before it parsed.
    bool ParseRangeProfileConfig(ConfigReader& reader, int32_t N, int32_t NrChn, int32_t Mult);
    bool ParseRangeDopplerConfig(ConfigReader& reader);
    bool ParseDetectionListConfig(ConfigReader& reader);
    bool ParseTargetTrackerConfig(ConfigReader& reader);
    // The level parsers in their order, from range profile down to `deepest` (a level as
    // public/Levels.h counts them); the first that refuses ends the chain and leaves its error.
    // Returns the deepest level parsed: `deepest` when every level took its values,
    // Levels::kRawData when none did or none was asked for.
    uint32_t ParseLevels(ConfigReader& reader, uint32_t deepest, int32_t N, int32_t NrChn,
                         int32_t Mult);

    // Why the last parse refused, or what the owner set: the levels' words (public/Reasons.inc),
    // filled in English by the server (ServerReasonText::Fill) and in its language by the window.
    // Empty without an error.
    Reason GetErrorReason() const;
    int32_t GetError() const { return m_error; }
    // The owner's own failures (-4, -8, -9, -11, -12, ...).
    void SetError(int32_t code) { m_error = code; }

    const RangeProfileConfig& GetRangeProfileConfig() const { return m_rangeProfile; }
    const RangeDopplerConfig& GetRangeDopplerConfig() const { return m_rangeDoppler; }
    const DetectionListConfig& GetDetectionListConfig() const { return m_detectionList; }
    const TargetTrackerConfig& GetTargetTrackerConfig() const { return m_targetTracker; }

    // Range-profile axis: first and last range (m), bin count.
    void GetRangeAxis(double& first, double& last, uint32_t& count) const;
    // Range-Doppler axes: range first and last (m), velocity first and last (m/s) and bin count.
    void GetRangeDopplerAxes(double& rangeFirst, double& rangeLast, double& velFirst,
                             double& velLast, uint32_t& velCount) const;
    // Names of the missing parameters, in the order the parsers found them.
    const std::vector<std::string>& GetMissingParameters() const { return m_missing; }

    // Result holders of the pipeline; each replaces the stored one.
    std::shared_ptr<RawData> CreateRawData(Observer* owner1, const void* owner2, uint32_t N,
                                           uint32_t NrChn, uint32_t Mult, uint32_t frameBytes);
    std::shared_ptr<RangeProfileData> CreateRangeProfileData(Observer* owner1, const void* owner2,
                                                             uint32_t N, uint32_t NrChn,
                                                             uint32_t Mult, uint32_t frameBytes);
    std::shared_ptr<RangeDopplerData> CreateRangeDopplerData(Observer* owner1, const void* owner2,
                                                             uint32_t N, uint32_t NrChn,
                                                             uint32_t Mult, uint32_t frameBytes);
    std::shared_ptr<DetectionListData> CreateDetectionListData(Observer* owner1, const void* owner2,
                                                               uint32_t N, uint32_t NrChn,
                                                               uint32_t Mult, uint32_t frameBytes);
    std::shared_ptr<TargetTrackerData> CreateTargetTrackerData(Observer* owner1, const void* owner2,
                                                               uint32_t N, uint32_t NrChn,
                                                               uint32_t Mult, uint32_t frameBytes);
    std::shared_ptr<RawData> GetRawData() const { return m_rawData; }
    std::shared_ptr<RangeProfileData> GetRangeProfileData() const { return m_rangeProfileData; }
    std::shared_ptr<RangeDopplerData> GetRangeDopplerData() const { return m_rangeDopplerData; }
    std::shared_ptr<DetectionListData> GetDetectionListData() const { return m_detectionListData; }
    std::shared_ptr<TargetTrackerData> GetTargetTrackerData() const { return m_targetTrackerData; }

    // Sizes and allocates an owner's frame memory: the ring holds multiple * bufferCount frames
    // of ring.frameSize bytes, output becomes frameSize * multiple bytes, extra (when withExtra)
    // keeps its given size. False when a size is zero or too large or an allocation fails.
    static bool AllocateFrameBuffers(uint32_t multiple, uint32_t bufferCount, FrameRing& ring,
                                     FrameBuffer& output, FrameBuffer& extra, bool withExtra);

    // File-parameter listings: every row of a level, with the given value when it has the
    // row's type, else the row default. Always true.
    static bool FillParams(const ConfigParameter* const* list, uint32_t count,
                           const ParameterMap& given, ParameterMap& out);
    static bool GetFileParamsRP(const ParameterMap& given, ParameterMap& out, int32_t N,
                                int32_t Mult);
    static bool GetFileParamsRD(const ParameterMap& given, ParameterMap& out);
    static bool GetFileParamsDL(const ParameterMap& given, ParameterMap& out);
    static bool GetFileParamsTT(const ParameterMap& given, ParameterMap& out);

    // Readers for client commands; they never fail (absent inputs give zero outputs).
    static void ReadRangeAxis(ConfigReader& reader, uint32_t N, double& first, double& last,
                              uint32_t& count, uint32_t& mult, bool& sortOutput);
    static void ReadVelocityAxis(ConfigReader& reader, double& first, double& last,
                                 uint32_t& count);
    static void ReadNumDetections(ConfigReader& reader, uint32_t& count);
    static void ReadTrackerSizes(ConfigReader& reader, uint32_t NrChn, uint32_t& numDetections,
                                 uint32_t& wordsPerSlot, uint32_t& numTracks, uint32_t& histLen);
    // Why a port of the level (2 range profile to 5 target tracker) would refuse the values the
    // reader holds, in the port's words; empty when the levels take them, and when only
    // parameters not set yet keep a level from them. Reports no defaults to the reader.
    static Reason RefusalOfValues(ConfigReader& reader, uint32_t level, int32_t N, int32_t NrChn,
                                  int32_t Mult);

    // Axis rules shared by the parsers and the client readers.
    static void ComputeRangeAxis(RangeProfileConfig& config, double& first, double& last,
                                 uint32_t& count);
    static void ComputeVelocityAxis(RangeDopplerConfig& config, double& rangeFirst,
                                    double& rangeLast, uint32_t& rangeCount, double& velFirst,
                                    double& velLast, uint32_t& velCount);
    // Velocity window, search segments and range thresholds; false (block unchanged beyond the
    // window clamps) when the window cannot be placed on the velocity axis.
    static bool ComputeDetectionWindows(DetectionListConfig& config);
    // Per velocity bin of a map `bins` wide (at least 1): 1 where the placed window's search
    // segments and edge bins are searched for peaks, else 0.
    static void MarkSearchedBins(const DetectionListConfig& config, int64_t bins,
                                 std::vector<uint8_t>& searched);
    // Angle axis of the detection lists (radians): the columns of an nfft-point angle transform
    // in the centred order (CentredAxis.h), column k at asin(2 (k - nfft / 2) / nfft), straight
    // ahead at nfft / 2. In single precision for an axis's table; AngleBelowColumn places a peak
    // `below` columns below column k (an interpolated peak) in double precision.
    static float AngleOfColumn(int32_t column, int32_t nfft);
    static float AngleBelowColumn(int32_t column, double below, int32_t nfft);

private:
    // Refuses the level's values: `reason` names the value and the rule it breaks.
    bool Refuse(const Reason& reason);
    // The names the last parse missed, joined by ", ".
    std::string MissingNames() const;

    int32_t m_error = 0;
    std::shared_ptr<RawData> m_rawData;
    std::shared_ptr<RangeProfileData> m_rangeProfileData;
    std::shared_ptr<RangeDopplerData> m_rangeDopplerData;
    std::shared_ptr<DetectionListData> m_detectionListData;
    std::shared_ptr<TargetTrackerData> m_targetTrackerData;
    RangeProfileConfig m_rangeProfile;
    RangeDopplerConfig m_rangeDoppler;
    DetectionListConfig m_detectionList;
    TargetTrackerConfig m_targetTracker;
    double m_rangeFirst = 0.0;
    double m_rangeLast = 0.0;
    uint32_t m_rangeCount = 0;
    double m_rdRangeFirst = 0.0;
    double m_rdRangeLast = 0.0;
    double m_rdVelFirst = 0.0;
    double m_rdVelLast = 0.0;
    uint32_t m_rdVelCount = 0;
    std::vector<std::string> m_missing;
    // Why the last parse refused a value (the reason of kErrorInvalidParameter).
    Reason m_invalid;
    std::unique_ptr<std::complex<float>[]> m_calStorage;
    std::unique_ptr<float[]> m_areaStorage;
};
