/*
 * Holds target-tracker output frames as RawData and reports the tracker's track count, detection
 * slot count and words per slot as extra format values.
 */
#include "computation/TargetTrackerData.h"

TargetTrackerData::TargetTrackerData(Observer* owner1, const void* owner2, uint32_t N,
                                     uint32_t NrChn, uint32_t Mult, uint32_t frameBytes,
                                     double xMin, double xMax, uint32_t xCount, double yMin,
                                     double yMax, uint32_t yCount, uint32_t numTracks,
                                     uint32_t numDetections, uint32_t wordsPerSlot)
    : RawData(kTypeTargetTracker, owner1, owner2, N, NrChn, Mult, frameBytes, xMin, xMax, xCount,
              yMin, yMax, yCount),
      m_numTracks(numTracks),
      m_numDetections(numDetections),
      m_wordsPerSlot(wordsPerSlot) {}

int TargetTrackerData::GetFormat(uint32_t& N, uint32_t& NrChn, uint32_t& Mult, uint32_t& extra,
                                 uint32_t& frameBytes, uint32_t capacity, double* values) {
    // The base format is filled in even when the extra values cannot be returned.
    RawData::GetFormat(N, NrChn, Mult, extra, frameBytes);
    if (capacity < 3 || values == nullptr) {
        return 0;
    }
    values[0] = m_numTracks;
    values[1] = m_numDetections;
    values[2] = m_wordsPerSlot;
    return 3;
}
