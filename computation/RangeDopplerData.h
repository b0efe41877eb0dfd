#pragma once
// Result holder of range-Doppler maps; reading the latest map consumes it, so each map is
// shown once.
#include "computation/RawData.h"

class RangeDopplerData : public RawData {
public:
    RangeDopplerData(Observer* owner1, const void* owner2, uint32_t N, uint32_t NrChn,
                     uint32_t Mult, uint32_t frameBytes, double xMin, double xMax, uint32_t xCount,
                     double yMin, double yMax, uint32_t yCount);

    using RawData::PutFrame;
    // Stores the frame that starts offset bytes into the given block (producers pass 0).
    void PutFrame(const void* frame, int size, int offset);
    bool GetLatestFrame(uint32_t mult, uint8_t* buffer, uint32_t size) override;
};
