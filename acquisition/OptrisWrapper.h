#pragma once
// The Optris wrapper library's eleven calls, resolved at run time from its shared object. Every
// call takes the camera's serial number as the key of its camera instance. Without the library,
// or with one of the calls missing, there are no Optris cameras.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/SharedLibrary.h"

class OptrisWrapper final : public FunctionTable {
public:
    // The wrapper at an absolute path with all eleven calls; empty when absent or incomplete.
    static std::shared_ptr<OptrisWrapper> Load(const std::string& path);

    void (*Init)(uint32_t serial) = nullptr;
    void (*Destroy)(uint32_t serial) = nullptr;  // present, not called
    bool (*ReadXML)(uint32_t serial, const char* calibrationFile) = nullptr;
    bool (*CreateInstance)(uint32_t serial) = nullptr;
    bool (*InitImager)(uint32_t serial, float emissivity, float transmissivity, int32_t palette,
                       int32_t scaling) = nullptr;
    void (*DestroyDevice)(uint32_t serial) = nullptr;
    void (*ReColor)(uint32_t serial, float emissivity, float transmissivity, int32_t palette,
                    int32_t scaling) = nullptr;
    void (*StopStreaming)(uint32_t serial) = nullptr;  // present, not called
    bool (*StartStreaming)(uint32_t serial) = nullptr;
    bool (*GetFrameSize)(uint32_t serial, uint32_t* width, uint32_t* height, bool raw) = nullptr;
    void (*CollectFrame)(uint32_t serial, void* imageData, bool raw) = nullptr;

    // Binds the calls; Load hands the table out.
    explicit OptrisWrapper(const std::string& path);
};
