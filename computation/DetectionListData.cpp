/*
 * Builds the result holder for detection lists: the constructor only forwards the frame geometry
 * and both axis ranges to RawData, tagged as kTypeDetectionList.
 */
#include "computation/DetectionListData.h"

DetectionListData::DetectionListData(Observer* owner1, const void* owner2, uint32_t N,
                                     uint32_t NrChn, uint32_t Mult, uint32_t frameBytes,
                                     double xMin, double xMax, uint32_t xCount, double yMin,
                                     double yMax, uint32_t yCount)
    : RawData(kTypeDetectionList, owner1, owner2, N, NrChn, Mult, frameBytes, xMin, xMax, xCount,
              yMin, yMax, yCount) {}
