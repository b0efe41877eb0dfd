/*
 * Passes the range-Doppler type to RawData and makes reading the latest map consume it.
 */
#include "computation/RangeDopplerData.h"

RangeDopplerData::RangeDopplerData(Observer* owner1, const void* owner2, uint32_t N, uint32_t NrChn,
                                   uint32_t Mult, uint32_t frameBytes, double xMin, double xMax,
                                   uint32_t xCount, double yMin, double yMax, uint32_t yCount)
    : RawData(kTypeRangeDoppler, owner1, owner2, N, NrChn, Mult, frameBytes, xMin, xMax, xCount,
              yMin, yMax, yCount) {}

void RangeDopplerData::PutFrame(const void* frame, int size, int offset) {
    StoreFrame(frame, size, offset);
}

// After a successful copy the map is marked absent, so a second read fails until the next
// PutFrame.
bool RangeDopplerData::GetLatestFrame(uint32_t mult, uint8_t* buffer, uint32_t size) {
    return CopyLatest(mult, buffer, size, true);
}
