#pragma once
// Result holder of range profiles: the latest frame with its geometry and plot axes, and the
// order of its rows, which its producer sets before it stores a frame.
#include <atomic>

#include "computation/RawData.h"

class RangeProfileData : public RawData {
public:
    RangeProfileData(Observer* owner1, const void* owner2, uint32_t N, uint32_t NrChn,
                     uint32_t Mult, uint32_t frameBytes, double xMin, double xMax, uint32_t xCount,
                     double yMin, double yMax, uint32_t yCount);

    // The producer's range profiles are sorted by channel (RP_SortOutput as its computation
    // used it; profiles that feed range-Doppler maps keep the chirp order).
    void SetRowsSortedByChannel(bool sorted) { m_sortedByChannel = sorted; }
    bool RowsSortedByChannel() override { return m_sortedByChannel; }

private:
    std::atomic<bool> m_sortedByChannel{false};
};
