#pragma once
// Result holder of target-tracker frames; also carries the tracker's frame sizes.
#include "computation/RawData.h"

class TargetTrackerData : public RawData {
public:
    TargetTrackerData(Observer* owner1, const void* owner2, uint32_t N, uint32_t NrChn,
                      uint32_t Mult, uint32_t frameBytes, double xMin, double xMax, uint32_t xCount,
                      double yMin, double yMax, uint32_t yCount, uint32_t numTracks,
                      uint32_t numDetections, uint32_t wordsPerSlot);

    using RawData::GetFormat;
    // With capacity >= 3 writes the tracks, detections and words per slot and returns 3, else 0.
    int GetFormat(uint32_t& N, uint32_t& NrChn, uint32_t& Mult, uint32_t& extra,
                  uint32_t& frameBytes, uint32_t capacity, double* values) override;

private:
    uint32_t m_numTracks;
    uint32_t m_numDetections;
    uint32_t m_wordsPerSlot;
};
