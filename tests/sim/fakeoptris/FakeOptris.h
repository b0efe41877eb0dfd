#pragma once
// Stand-in for the Optris wrapper library: the eleven wrapper calls over camera instances keyed
// by serial number, loaded by absolute path like the real wrapper. A calibration file "exists"
// for ReadXML when it can be opened. Tests read its state through the calls below (the test
// program links the same shared object the server loads).
// Coloured image: every pixel (palette, scaling, image counter & 0xFF); raw image: every value
// 1000 + palette.
#include <cstdint>

extern "C" {

struct FakeOptrisState {
    int32_t initCalls;
    int32_t readXmlCalls;
    int32_t destroyDeviceCalls;
    int32_t reColorCalls;
    int32_t startStreamingCalls;
    bool instance;
    bool imager;
    bool streaming;
    float emissivity;
    float transmissivity;
    int32_t palette;
    int32_t scaling;
};

void FakeOptris_Reset();
// What GetFrameSize reports.
void FakeOptris_SetFrameSize(uint32_t width, uint32_t height);
// False when the serial was never seen.
bool FakeOptris_GetState(uint32_t serial, FakeOptrisState* state);
}
