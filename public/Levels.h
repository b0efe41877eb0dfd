#pragma once
// The levels of the data path as data ports, level ports, file writers, recordings and replays
// count them, with the names their texts show and the dataset names their files use. Every
// place that walks or names the levels takes them from here.
#include <cstdint>

namespace Levels {

enum Level : uint32_t {
    kRawData = 1,  // 0 selects raw data too
    kRangeProfile = 2,
    kRangeDoppler = 3,
    kDetectionList = 4,
    kTargetTracker = 5,
    kExtension = 6,  // the user extension's output
};

constexpr uint32_t kFirstComputed = kRangeProfile;
constexpr uint32_t kLastComputed = kTargetTracker;

constexpr const char* kRawDataName = "Raw Data";
constexpr const char* kExtensionName = "Extension";

// Range profile to target tracker: the levels the server computes itself.
constexpr bool IsComputed(uint32_t level) {
    return level >= kFirstComputed && level <= kLastComputed;
}

// The level of a VisualizationData type (0 raw data, 1 range profile ... 5 extension data),
// which counts the levels one lower.
constexpr uint32_t OfDataType(uint32_t type) {
    return type + 1;
}

// "Range Profile" ... "Target Tracker" for a computed level, else "".
constexpr const char* Name(uint32_t level) {
    constexpr const char* kNames[] = {"Range Profile", "Range Doppler", "Detection List",
                                      "Target Tracker"};
    return IsComputed(level) ? kNames[level - kFirstComputed] : "";
}

// "RangeProfile" ... "TargetTracker" for a computed level, else "".
constexpr const char* DataSetName(uint32_t level) {
    constexpr const char* kNames[] = {"RangeProfile", "RangeDoppler", "DetectionList",
                                      "TargetTracker"};
    return IsComputed(level) ? kNames[level - kFirstComputed] : "";
}

}  // namespace Levels
