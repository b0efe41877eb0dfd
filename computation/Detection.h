#pragma once
// One point detection of the detection list, extended by the target tracker. A detection owns a
// copy of its cell's channel values, so it never refers to memory a producer may refill.
#include <complex>
#include <cstdint>
#include <vector>

struct Detection {
    static constexpr uint32_t kNoTrack = 0xFFFFFFFFu;

    float range = 0.0f;           // metres
    float radialVelocity = 0.0f;  // m/s
    float magnitude = 0.0f;       // summed channel magnitude of the cell / NrChn
    float angle = 0.0f;           // radians, 0 straight ahead
    float meanLevel = 0.0f;       // clutter-map level of the cell / NrChn
    std::vector<std::complex<float>> channelValues;  // NrChn values of the cell; empty = none
    float x = 0.0f;               // range * sin(angle)
    float y = 0.0f;               // range * cos(angle)
    int32_t rangeBin = 0;         // range bin of the cell in the map; 0 when read from a frame
    uint32_t trackId = kNoTrack;
};
