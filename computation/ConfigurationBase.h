#pragma once
// Computation settings of one pipeline (a computation port, a per-level file writer or a
// recomputing reader): parses the level configurations from a ConfigReader, computes the range
// and velocity axes, keeps the last error code and creates the pipeline's result holders.
// Used by the one thread of its owner; it takes no lock.
#include "computation/ParameterTable.h"
#include "public/ConfigData.h"
#include "public/ConfigReader.h"

#include <Eigen/Core>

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

struct RangeProfileConfig {
    bool isSet = false;
    int32_t N = 0;
    int32_t NrChn = 0;
    int32_t Mult = 0;
    double FuSca = 0.0;
    double fStrt = 0.0;
    double fStop = 0.0;
    double TRampUp = 0.0;
    double fs = 0.0;
    // NrChn calibration factors, owned by the ConfigurationBase that parsed the block.
    std::complex<float>* cal = nullptr;
    int32_t NFFT = 0;
    int32_t iniN = 0;
    int32_t winType = 0;
    // Requested range limits on input; first and last range of the cut once the axis is known.
    double RMin = 0.0;
    double RMax = 0.0;
    int32_t minBin = 0;
    int32_t maxBin = 0;
    int32_t binCount = 0;
    double rangeStep = 0.0;
    bool sortOutput = false;
};

struct RangeDopplerConfig {
    bool isSet = false;
    int32_t NrChn = 0;
    double rangeFirst = 0.0;
    double rangeLast = 0.0;
    int32_t minBin = 0;
    int32_t maxBin = 0;
    int32_t rangeCount = 0;
    double rangeStep = 0.0;
    double fStrt = 0.0;
    double fStop = 0.0;
    double Tp = 0.0;
    int32_t Np = 0;
    int32_t NFFT = 0;
    int32_t winType = 0;
    double velFirst = 0.0;
    double velLast = 0.0;
    int32_t velCount = 0;
    double velStep = 0.0;
    int32_t BufSiz = 10;
    bool subtractMean = false;
};

struct DetectionListConfig {
    int32_t NrChn = 0;
    double rangeFirst = 0.0;
    double rangeLast = 0.0;
    int32_t minBin = 0;
    int32_t maxBin = 0;
    int32_t rangeCount = 0;
    double rangeStep = 0.0;
    double velFirst = 0.0;
    double velLast = 0.0;
    int32_t velCount = 0;
    double velStep = 0.0;
    int32_t Np = 0;
    int32_t NFFT = 0;
    int32_t NumDetections = 100;
    bool sortAsc = false;
    double mult = 2.0;
    double oldMult = 0.95;
    double oneMinusOldMult = 0.05;
    double minVel = -10000.0;
    double maxVel = 10000.0;
    int32_t minVelBin = 0;
    int32_t maxVelBin = 10000;
    double mult2 = 0.0;
    double range1 = 10000.0;
    int32_t range1Bin = 0;
    double range2 = 10000.0;
    int32_t range2Bin = 0;
    bool useVel = true;
    bool singleSegment = true;
    bool touchesFirst = false;
    bool touchesLast = false;
    // Velocity segments searched for peaks: (first bin, number of bins) each.
    int32_t segment1Start = 0;
    int32_t segment1Length = 0;
    int32_t segment2Start = 0;
    int32_t segment2Length = 0;
    int32_t mode = 0;
    int32_t BufSiz = 2;
    bool interpolateAng = false;
    bool flipAng = false;
    bool isSet = false;
};

struct TargetTrackerConfig {
    int32_t NrChn = 0;
    int32_t detectionFrameSize = 0;  // bytes of one detection record: 8 * NrChn + 20
    int32_t numTargets = 0;
    bool active = true;  // set by no parameter
    float sigmaX = 0.05f;
    float sigmaY = 0.05f;
    float dT = 0.1f;
    double velFirst = 0.0;
    double velLast = 0.0;
    int32_t velCount = 0;
    double velStep = 0.0;
    bool excludeVel = false;
    bool useVel = true;
    float velMin = -100000.0f;
    float velMax = 100000.0f;
    float varX = 0.05f;
    float varY = 0.05f;
    float varVel = 0.02f;
    Eigen::Matrix4f transform = Eigen::Matrix4f::Zero();
    int32_t numTracks = 10;
    int32_t histLen = 100;
    int32_t maxHist = 100;
    int32_t numAreas = 0;
    bool useAreas = false;
    // numAreas x 6 floats (minX, maxX, minY, maxY, minVel, maxVel), owned by the
    // ConfigurationBase that parsed the block.
    float* areas = nullptr;
    int32_t BufSiz = 2;
    bool hasMinVar = false;
    float minVarX = 0.0f;
    float minVarY = 0.0f;
    int32_t remCnt = 15;
    double rangeFirst = 0.0;
    double rangeLast = 0.0;
    int32_t minBin = 0;
    int32_t maxBin = 0;
    int32_t rangeCount = 0;
    double rangeStep = 0.0;
    bool outputCluster = false;
    int32_t clusterSize = 0;
    int32_t wordsPerSlot = 2;
};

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
    // Error codes; GetErrorMessage turns them into texts.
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
    // A parameter value that would break a computation (see GetErrorMessage for the reason).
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

    std::string GetErrorMessage() const;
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

    // Axis rules shared by the parsers and the client readers.
    static void ComputeRangeAxis(RangeProfileConfig& config, double& first, double& last,
                                 uint32_t& count);
    static void ComputeVelocityAxis(RangeDopplerConfig& config, double& rangeFirst,
                                    double& rangeLast, uint32_t& rangeCount, double& velFirst,
                                    double& velLast, uint32_t& velCount);
    // Velocity window, search segments and range thresholds; false (block unchanged beyond the
    // window clamps) when the window cannot be placed on the velocity axis.
    static bool ComputeDetectionWindows(DetectionListConfig& config);

private:
    bool Refuse(const std::string& level, const std::string& reason);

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
    // Why the last parse refused a value (text of kErrorInvalidParameter).
    std::string m_invalidReason;
    std::unique_ptr<std::complex<float>[]> m_calStorage;
    std::unique_ptr<float[]> m_areaStorage;
};
