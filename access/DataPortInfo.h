#pragma once
// One port stream that a file sink records: where to connect, what arrives and how to store it.
#include <cstdint>
#include <string>

struct DataPortInfo {
    // Kinds of stream.
    static constexpr uint32_t kRawFrames = 0;
    static constexpr uint32_t kExtensionValues = 1;
    static constexpr uint32_t kCameraFrames = 2;

    std::string host;  // dotted IPv4 address
    int32_t port = 0;
    std::string name;  // extension dataset name (kind 1) or camera name
    uint32_t kind = kRawFrames;
    // The block the port sends per frame: bytes for kinds 0 and 2, 16-bit values for kind 1.
    uint32_t size = 0;
    bool split = false;  // kind 1: the values are stored split by channel
};
