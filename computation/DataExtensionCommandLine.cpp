/*
 * Turns a start's input into the extension process's command line and maps reported status codes
 * to text. The line is kept twice, built in step by the same helpers: as one text with items
 * separated by blanks, and as a list of separate arguments.
 */
#include "computation/DataExtension.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// The index is the status code: entry 0 is kNoStatus and entries 1 to 9 are kInvalidPath to
// kCameraFailed; kOwnText (10) lies past the end and is handled apart.
const char* const kStatusTexts[] = {
    "",
    "Extension-Path is invalid.",
    "Configuration is invalid.",
    "Loading failed.",
    "Required functions are not available.",
    "Invalid extension version.",
    "Creation failed.",
    "Initialization failed.",
    "Thread creation failed.",
    "Camera initialization failed.",
};

// Adds one item: to the text followed by a blank, and as an argument of its own.
void Item(DataExtension::CommandLine& line, const std::string& item) {
    line.text += item + " ";
    line.arguments.push_back(item);
}

// An endpoint is two items: the host, then the port in decimal.
void Endpoint(DataExtension::CommandLine& line, const SocketAddress& endpoint) {
    Item(line, endpoint.host);
    Item(line, std::to_string(endpoint.port));
}

}  // namespace

std::string DataExtension::StatusText(uint32_t code, const std::string& ownText) {
    if (code == kOwnText) {
        return ownText;
    }
    // Codes from 11 upward give an empty text, as code 0 does through its empty entry.
    if (code < sizeof kStatusTexts / sizeof kStatusTexts[0]) {
        return kStatusTexts[code];
    }
    return {};
}

DataExtension::CommandLine DataExtension::BuildCommandLine(const CommandLineInput& input) {
    CommandLine line;
    // The item order is program name, instance id, inputA, listB's count and endpoints, N, NrChn
    // and record count, then the camera part, library, selection, parameter count and values, and
    // the optional replay flag.
    Item(line, kProgramItem);
    Item(line, std::to_string(input.instanceId));
    Endpoint(line, input.inputA);
    Item(line, std::to_string(input.listB.size()));
    for (const SocketAddress& endpoint : input.listB) {
        Endpoint(line, endpoint);
    }
    // N and NrChn are written as signed 32-bit values, e.g. 4294967295 becomes -1.
    Item(line, std::to_string(static_cast<int32_t>(input.N)));
    Item(line, std::to_string(static_cast<int32_t>(input.NrChn)));
    // The record count is written even when no camera part follows, e.g. 0, or a count given
    // without records.
    Item(line, std::to_string(input.recordCount));
    if (input.records && input.recordCount >= 1) {
        Endpoint(line, input.inputC);
        // listD's endpoints carry no count item of their own.
        for (const SocketAddress& endpoint : input.listD) {
            Endpoint(line, endpoint);
        }
        for (int32_t i = 0; i < input.recordCount; ++i) {
            const ExtensionCameraRecord& record = input.records[i];
            Item(line, std::to_string(record.rows));
            Item(line, std::to_string(record.cols));
            Item(line, std::to_string(record.channels));
            Item(line, std::to_string(record.type));
            Item(line, std::to_string(record.rate));
            Item(line, std::string(record.name, strnlen(record.name, sizeof record.name)));
        }
    }
    // The library path is quoted in the text, so a path with blanks stays one item there; as
    // an argument it is one item anyway.
    line.text += "\"" + input.library + "\" ";
    line.arguments.push_back(input.library);
    Item(line, std::to_string(input.selection));
    Item(line, std::to_string(input.parameters.size()));
    // Each parameter goes out as the 16 lowercase hex digits of its bit pattern, so the value
    // crosses without rounding; with IEEE doubles, 1.0 becomes 3ff0000000000000.
    for (double value : input.parameters) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016" PRIx64, bits);
        line.text += std::string(" ") + hex;
        line.arguments.push_back(hex);
    }
    // The replay flag is added only when set, as the last item.
    if (input.replay) {
        line.text += std::string(" ") + kReplayItem;
        line.arguments.push_back(kReplayItem);
    }
    return line;
}
