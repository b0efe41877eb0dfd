#pragma once
// Stand-in for the FLIR camera library: a bus of scripted cameras behind the library's calls,
// loaded by absolute path like the real library. Tests script it through the calls below (the
// test program links the same shared object the server loads, so both see one bus).
// Image k of a camera: row r, byte b of the row holds (r * 7 + b * 3 + k + serial) & 0xFF; the
// bytes between the end of the row's pixels and the stride hold kPadding.
#include <cstdint>

extern "C" {

constexpr uint8_t kFakeFlirPadding = 0xEE;
constexpr uint32_t kFakeFlirMono8 = 0x80000000u;
constexpr uint32_t kFakeFlirRgb8 = 0x40000000u;  // three bytes per pixel

// No cameras, no failures, counters at 0.
void FakeFlir_Reset();
void FakeFlir_AddCamera(uint32_t serial, const char* model, uint32_t ipAddress, uint32_t rows,
                        uint32_t cols, uint32_t stride, uint32_t format);
void FakeFlir_RemoveCameras();
// The named call ("fc2Connect", ...) fails from now on.
void FakeFlir_Fail(const char* call);
uint32_t FakeFlir_Rescans();
int32_t FakeFlir_LiveContexts();
// Contexts connected to the camera with this serial.
int32_t FakeFlir_Connections(uint32_t serial);
// The byte the fake puts at (row, byte) of image k of a camera.
uint8_t FakeFlir_Pixel(uint32_t serial, uint32_t row, uint32_t byte, uint32_t image);
}
