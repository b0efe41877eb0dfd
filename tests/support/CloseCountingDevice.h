#pragma once
// A device as the front end reaches it by the key of its activity entry: it only counts the
// close requests it receives.
#include "public/DeviceHandlerBase.h"

#include <memory>
#include <string>

class CloseCountingDevice : public KorvantePublic::DeviceHandlerBase {
public:
    CloseCountingDevice() : DeviceHandlerBase(kNetworkDevice) {}
    std::shared_ptr<RangeProfileData> GetRangeProfileData() override { return nullptr; }
    std::shared_ptr<RangeDopplerData> GetRangeDopplerData() override { return nullptr; }
    std::shared_ptr<DetectionListData> GetDetectionListData() override { return nullptr; }
    std::shared_ptr<TargetTrackerData> GetTargetTrackerData() override { return nullptr; }
    void CloseDataPort() override { ++portCloses; }
    std::string CloseFile() override {
        ++fileCloses;
        return "";
    }
    std::string GetErrorText() override { return ""; }
    uint32_t GetAccessState() override { return kOpened; }
    uint32_t GetCypressVersion() override { return 0; }
    uint32_t GetFpgaVersion() override { return 0; }
    std::shared_ptr<VisualizationData> GetBufferData() override { return nullptr; }

    int portCloses = 0;
    int fileCloses = 0;
};
