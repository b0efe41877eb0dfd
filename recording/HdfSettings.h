#pragma once
// The text of "KorvanteHdf.conf": one setting per line, read back by position. A plain value
// with no shared state; HdfManager keeps the live copy under its settings mutex.
#include "public/HdfCameraRecord.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

using KorvantePublic::HdfCameraRecord;

struct HdfSettings {
    std::string path;  // as read; HdfManager takes it only when it exists
    bool addTime = false;
    bool addVideo = false;
    bool addDataPortVideo = false;
    bool logDataPortToFile = false;
    bool logVideoToFile = false;
    std::string logFileName;
    uint32_t logLevel = 0;
    std::vector<HdfCameraRecord> cameras;

    // Lines by position (CRLF tolerated); a missing line keeps its default, a number that cannot
    // be converted ends the reading with what was read before it (the camera being read is
    // dropped, Log-Level 0). A camera whose name an earlier one holds gets the name followed by
    // the first free decimal counter from 0.
    static HdfSettings Read(std::istream& in);
    // The whole file, byte for byte.
    std::string Write() const;

    // False for an empty name or one that a record holds already.
    static bool IsUnique(const std::vector<HdfCameraRecord>& cameras, const std::string& name);
    // Values that go into the file may hold no control characters (a line end would shift every
    // later line).
    static bool IsStorableText(const std::string& text);
};
