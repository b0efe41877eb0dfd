#pragma once
// Result holder of detection lists: the latest frame with its geometry and plot axes.
#include "computation/RawData.h"

class DetectionListData : public RawData {
public:
    DetectionListData(Observer* owner1, const void* owner2, uint32_t N, uint32_t NrChn,
                      uint32_t Mult, uint32_t frameBytes, double xMin, double xMax, uint32_t xCount,
                      double yMin, double yMax, uint32_t yCount);
};
