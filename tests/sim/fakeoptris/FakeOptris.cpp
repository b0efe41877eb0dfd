// Stand-in for the Optris wrapper library (see FakeOptris.h).
#include "fakeoptris/FakeOptris.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Per-serial camera record; xmlRead is not part of FakeOptrisState, so GetState never reports it,
// and images counts every CollectFrame call for that serial, raw or coloured.
struct Instance {
    FakeOptrisState state{};
    bool xmlRead = false;
    uint32_t images = 0;
};

std::mutex g_mutex;
// All wrapper calls except Destroy and StopStreaming reach their record through operator[], so the
// first call for an unseen serial creates a zeroed record; after that GetState finds it, even if
// the call was only GetFrameSize.
std::map<uint32_t, Instance> g_instances;
// Frame size is shared by all serials: FakeOptris_Reset restores 160 by 120, and SetFrameSize
// changes it for every instance at once.
uint32_t g_width = 160;
uint32_t g_height = 120;

}  // namespace

extern "C" {

// Also drops all records, so counters start again from zero and GetState is false for every serial
// until a wrapper call touches it.
void FakeOptris_Reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_instances.clear();
    g_width = 160;
    g_height = 120;
}

void FakeOptris_SetFrameSize(uint32_t width, uint32_t height) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_width = width;
    g_height = height;
}

bool FakeOptris_GetState(uint32_t serial, FakeOptrisState* state) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_instances.find(serial);
    if (it == g_instances.end()) return false;
    *state = it->second.state;
    return true;
}

void OptrisWrapper_Init(uint32_t serial) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_instances[serial].state.initCalls += 1;
}

void OptrisWrapper_Destroy(uint32_t /*serial*/) {}

bool OptrisWrapper_ReadXML(uint32_t serial, const char* calibrationFile) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Instance& instance = g_instances[serial];
    instance.state.readXmlCalls += 1;
    // A calibration file counts as present when it opens for reading; its content is never read.
    // The outcome is stored so that CreateInstance depends on the latest ReadXML for the serial.
    FILE* file = std::fopen(calibrationFile, "rb");
    instance.xmlRead = file != nullptr;
    if (file != nullptr) std::fclose(file);
    return instance.xmlRead;
}

bool OptrisWrapper_CreateInstance(uint32_t serial) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Instance& instance = g_instances[serial];
    // Succeeds only after a successful ReadXML; DestroyDevice does not clear xmlRead, so a later
    // CreateInstance succeeds again without another ReadXML.
    instance.state.instance = instance.xmlRead;
    return instance.state.instance;
}

bool OptrisWrapper_InitImager(uint32_t serial, float emissivity, float transmissivity,
                              int32_t palette, int32_t scaling) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Instance& instance = g_instances[serial];
    // ReadXML, CreateInstance, InitImager and StartStreaming must succeed in that order; each step
    // fails while the one before it has not succeeded.
    if (!instance.state.instance) return false;
    instance.state.imager = true;
    instance.state.emissivity = emissivity;
    instance.state.transmissivity = transmissivity;
    instance.state.palette = palette;
    instance.state.scaling = scaling;
    return true;
}

void OptrisWrapper_DestroyDevice(uint32_t serial) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Instance& instance = g_instances[serial];
    instance.state.destroyDeviceCalls += 1;
    instance.state.instance = false;
    instance.state.imager = false;
    instance.state.streaming = false;
}

void OptrisWrapper_ReColor(uint32_t serial, float emissivity, float transmissivity, int32_t palette,
                           int32_t scaling) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Instance& instance = g_instances[serial];
    instance.state.reColorCalls += 1;
    instance.state.emissivity = emissivity;
    instance.state.transmissivity = transmissivity;
    instance.state.palette = palette;
    instance.state.scaling = scaling;
}

void OptrisWrapper_StopStreaming(uint32_t /*serial*/) {}

bool OptrisWrapper_StartStreaming(uint32_t serial) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Instance& instance = g_instances[serial];
    instance.state.startStreamingCalls += 1;
    // Reports false and leaves streaming off when InitImager has not succeeded since the last
    // DestroyDevice.
    instance.state.streaming = instance.state.imager;
    return instance.state.streaming;
}

bool OptrisWrapper_GetFrameSize(uint32_t serial, uint32_t* width, uint32_t* height, bool /*raw*/) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Sizes are written only while streaming; on false the out-parameters keep whatever the caller
    // had in them.
    if (!g_instances[serial].state.streaming) return false;
    *width = g_width;
    *height = g_height;
    return true;
}

void OptrisWrapper_CollectFrame(uint32_t serial, void* imageData, bool raw) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Instance& instance = g_instances[serial];
    // The streaming flag is not checked here; the caller's buffer must hold width*height 16-bit
    // values when raw, or three bytes per pixel otherwise, at the size in force at the call.
    const size_t pixels = static_cast<size_t>(g_width) * g_height;
    if (raw) {
        auto* values = static_cast<uint16_t*>(imageData);
        for (size_t i = 0; i < pixels; ++i) {
            // Example: palette 3 makes every raw value 1003.
            values[i] = static_cast<uint16_t>(1000 + instance.state.palette);
        }
    } else {
        auto* bytes = static_cast<uint8_t*>(imageData);
        for (size_t i = 0; i < pixels; ++i) {
            bytes[3 * i] = static_cast<uint8_t>(instance.state.palette);
            bytes[3 * i + 1] = static_cast<uint8_t>(instance.state.scaling);
            // The frame counter is truncated to a byte, so the 257th frame (counter 256) carries 0
            // again.
            bytes[3 * i + 2] = static_cast<uint8_t>(instance.images);
        }
    }
    ++instance.images;
}

}  // extern "C"
