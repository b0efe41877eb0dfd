#pragma once
// Property set of a live frame buffer: its frame geometry on top of the shared lists and maps.
// The geometry is fixed at construction; the lists follow the property lock of the base.
#include <cstdint>

#include "public/VisualizationProperties.h"

class BufferProperties : public VisualizationProperties {
public:
    static constexpr uint32_t kLiveEntryCount = 0xFFFFFFFFu;

    BufferProperties(uint32_t n, uint32_t nrChn, uint32_t mult)
        : m_n(n), m_nrChn(nrChn), m_mult(mult) {}

    uint32_t GetMult() override { return m_mult; }
    uint32_t GetN() override { return m_n; }
    uint32_t GetNrChn() override { return m_nrChn; }
    uint32_t GetEntryCount() override { return kLiveEntryCount; }

private:
    uint32_t m_n;
    uint32_t m_nrChn;
    uint32_t m_mult;
};
