#pragma once
// A data source as the front end sees it: a live device or a client's replay. A getter returns
// an empty pointer when the source has no such result.
#include <memory>

class RangeProfileData;
class RangeDopplerData;
class DetectionListData;
class TargetTrackerData;
class VisualizationData;

namespace KorvantePublic {

class HdfReader;

class DataGetter {
public:
    virtual ~DataGetter() = default;
    virtual std::shared_ptr<RangeProfileData> GetRangeProfileData() = 0;
    virtual std::shared_ptr<RangeDopplerData> GetRangeDopplerData() = 0;
    virtual std::shared_ptr<DetectionListData> GetDetectionListData() = 0;
    virtual std::shared_ptr<TargetTrackerData> GetTargetTrackerData() = 0;
    virtual std::shared_ptr<VisualizationData> GetRawData() = 0;
    virtual std::shared_ptr<HdfReader> GetHdfReader() = 0;
};

}  // namespace KorvantePublic
