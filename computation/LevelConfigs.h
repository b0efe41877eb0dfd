#pragma once
// Settings of the four computation levels as ConfigurationBase parses them and the level
// computations read them. The range cut and the velocity axis that a level takes over from the
// level before it are shared parts, so a level hands them on in one assignment.
#include <Eigen/Core>

#include <complex>
#include <cstdint>

// Range cut of the range-Doppler map and the levels after it: first and last range (m), the
// range-profile bins it spans, their count and the step between them.
struct LevelRangeAxis {
    double rangeFirst = 0.0;
    double rangeLast = 0.0;
    int32_t minBin = 0;
    int32_t maxBin = 0;
    int32_t rangeCount = 0;
    double rangeStep = 0.0;
};

// Velocity axis of the range-Doppler map: first and last velocity (m/s), bin count and step.
struct LevelVelocityAxis {
    double velFirst = 0.0;
    double velLast = 0.0;
    int32_t velCount = 0;
    double velStep = 0.0;
};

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

// The range cut comes from the range profile; the velocity axis is computed here.
struct RangeDopplerConfig : LevelRangeAxis, LevelVelocityAxis {
    bool isSet = false;
    int32_t NrChn = 0;
    double fStrt = 0.0;
    double fStop = 0.0;
    double Tp = 0.0;
    int32_t Np = 0;
    int32_t NFFT = 0;
    int32_t winType = 0;
    int32_t BufSiz = 10;
    bool subtractMean = false;
};

struct DetectionListConfig : LevelRangeAxis, LevelVelocityAxis {
    int32_t NrChn = 0;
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

struct TargetTrackerConfig : LevelRangeAxis, LevelVelocityAxis {
    int32_t NrChn = 0;
    int32_t detectionFrameSize = 0;  // bytes of one detection record: 8 * NrChn + 20
    int32_t numTargets = 0;
    bool active = true;  // set by no parameter
    float sigmaX = 0.05f;
    float sigmaY = 0.05f;
    float dT = 0.1f;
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
    bool outputCluster = false;
    int32_t clusterSize = 0;
    int32_t wordsPerSlot = 2;
};
