// The session's extension settings commands: 0x6160 sets the library, selection and parameters
// of one extension entry (or the level the data-port extension works on) and answers the axes
// of the chosen computation level; 0x6161 sets the recording options of extension files.
#include "acquisition/DeviceHandler.h"
#include "computation/ConfigurationBase.h"
#include "computation/ExtensionManager.h"
#include "core/ClientHandler.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "core/Observer.h"
#include "platform/ExtensionFolder.h"
#include "public/Levels.h"

#include <cstring>
#include <vector>

namespace {

using Levels::kExtensionName;
using Levels::kRawDataName;
const char* const kSetDataPortLevel = "Set DataPort-Level to ";
const char* const kConfigExtensionFileLog = "Config Extension File.";
const char* const kAddRawNotWorking =
    "Adding Raw Data to the Extension File is currently not working.";
const char* const kCreateExtensionFileLog = "Create Extension File ";
const char* const kCreateExtensionFileUnavailable =
    "Command CreateExtensionFile is currently unavailable.";

using CommandCodec::WordAt;

double DoubleAt(const std::string& payload, size_t offset) {
    uint64_t bits =
        static_cast<uint64_t>(WordAt(payload, offset + 4)) << 32 | WordAt(payload, offset);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string ConfigLog(const std::string& what) {
    return std::string("Config ") + kExtensionName + " [" + what + "].";
}

// The level the data-port extension works on, as the log names it.
std::string DataPortLevelName(int32_t selection) {
    if (selection == 0 || selection == 1) {
        return kRawDataName;
    }
    // Any selection past the computed levels logs as the last of them.
    const auto level = static_cast<uint32_t>(selection);
    return Levels::Name(Levels::IsComputed(level) ? level : Levels::kLastComputed);
}

}  // namespace

bool ClientHandler::HandleExtensionCommand(uint16_t code, const std::string& payload) {
    switch (code) {
        case ExtensionCommand::kConfigExtension:
            ConfigureExtension(payload);
            return true;
        case ExtensionCommand::kConfigExtensionFile:
            ConfigureExtensionFile(payload);
            return true;
        default:
            return false;
    }
}

void ClientHandler::ConfigureExtension(const std::string& payload) {
    // Sizes come from the client: checked in bytes, in 64 bits, before any read.
    const uint64_t size = payload.size();
    if (size < 12) {
        m_reply.SetInvalidCommand();
        return;
    }
    const auto key = static_cast<int32_t>(WordAt(payload, 0));
    const uint64_t nameBytes = WordAt(payload, 4);
    if (nameBytes > size - 8) {
        m_reply.SetInvalidCommand();
        return;
    }
    const std::string library =
        key < 0 && nameBytes == 0
            ? std::string(ExtensionManager::kDataPortLibrary)
            : CommandCodec::TrimTrailingBlanks(payload.substr(8, static_cast<size_t>(nameBytes)));
    const uint64_t rest = 8 + nameBytes;
    if (size - rest < 8) {
        m_reply.SetInvalidCommand();
        return;
    }
    const auto selection = static_cast<int32_t>(WordAt(payload, static_cast<size_t>(rest)));
    const uint64_t count = WordAt(payload, static_cast<size_t>(rest + 4));
    if (8 * count > size - rest - 8) {
        m_reply.SetInvalidCommand();
        return;
    }
    std::vector<double> parameters(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        parameters[static_cast<size_t>(i)] =
            DoubleAt(payload, static_cast<size_t>(rest + 8 + 8 * i));
    }

    // The data-port entry works on the level its selection names.
    const int64_t effectiveKey =
        key == ExtensionManager::kDataPortKey ? -static_cast<int64_t>(selection) : key;
    const size_t replySize = WriteExtensionAxes(effectiveKey, library);
    if (key == ExtensionManager::kDataPortKey) {
        if (effectiveKey > 1) {
            // A selection of -2 or less names no level: nothing is stored.
            m_reply.SetInvalidCommand();
            return;
        }
        Log(kSetDataPortLevel + DataPortLevelName(selection));
        SetExtensionLibrary(key, library, static_cast<uint32_t>(selection), 0, nullptr, replySize);
        return;
    }
    SetExtensionLibrary(key, library, static_cast<uint32_t>(selection),
                        static_cast<uint32_t>(count), parameters.data(), replySize);
}

size_t ClientHandler::WriteExtensionAxes(int64_t effectiveKey, const std::string& library) {
    // Axes of the current device's computation parameters; all 0 without a device.
    std::vector<float> values;
    auto device = m_currentDevice.lock();
    double rangeFirst = 0.0;
    double rangeLast = 0.0;
    uint32_t rangeCount = 0;
    uint32_t mult = 0;
    bool sortOutput = false;
    if (device && (effectiveKey == -2 || effectiveKey == -3)) {
        mult = m_settings.mult;
        ConfigurationBase::ReadRangeAxis(*device, device->GetN(), rangeFirst, rangeLast, rangeCount,
                                         mult, sortOutput);
    }
    switch (effectiveKey) {
        case -2:
            Log(ConfigLog(Levels::Name(Levels::kRangeProfile)));
            values = {static_cast<float>(rangeCount), static_cast<float>(rangeFirst),
                      static_cast<float>(rangeLast), static_cast<float>(mult),
                      sortOutput ? 1.0f : 0.0f};
            break;
        case -3: {
            Log(ConfigLog(Levels::Name(Levels::kRangeDoppler)));
            double velocityFirst = 0.0;
            double velocityLast = 0.0;
            uint32_t velocityCount = 0;
            if (device) {
                ConfigurationBase::ReadVelocityAxis(*device, velocityFirst, velocityLast,
                                                    velocityCount);
            }
            values = {static_cast<float>(rangeCount),    static_cast<float>(rangeFirst),
                      static_cast<float>(rangeLast),     static_cast<float>(velocityCount),
                      static_cast<float>(velocityFirst), static_cast<float>(velocityLast)};
            break;
        }
        case -4: {
            Log(ConfigLog(Levels::Name(Levels::kDetectionList)));
            uint32_t detections = 0;
            if (device) {
                ConfigurationBase::ReadNumDetections(*device, detections);
            }
            values = {static_cast<float>(detections)};
            break;
        }
        case -5: {
            Log(ConfigLog(Levels::Name(Levels::kTargetTracker)));
            uint32_t detections = 0;
            uint32_t wordsPerSlot = 0;
            uint32_t tracks = 0;
            uint32_t history = 0;
            if (device) {
                ConfigurationBase::ReadTrackerSizes(*device, device->GetNrChn(), detections,
                                                    wordsPerSlot, tracks, history);
            }
            values = {static_cast<float>(detections), static_cast<float>(wordsPerSlot),
                      static_cast<float>(tracks), static_cast<float>(history)};
            break;
        }
        default:
            if (library != ExtensionManager::kDataPortLibrary) {
                Log(ConfigLog(library));
            }
            return 0;
    }
    const size_t bytes = values.size() * sizeof(float);
    if (m_workBuffer.size() < bytes && !GrowBuffer(bytes)) {
        return 0;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        for (int b = 0; b < 4; ++b) {
            m_workBuffer[4 * i + static_cast<size_t>(b)] = static_cast<uint8_t>(bits >> (8 * b));
        }
    }
    return bytes;
}

void ClientHandler::SetExtensionLibrary(int32_t key, const std::string& library, uint32_t selection,
                                        uint32_t count, const double* params, size_t replySize) {
    ExtensionManager& settings = m_observer->GetExtensionManager();
    // A client names a library by a plain file name inside the extensions folder; nothing
    // outside it is looked at, and no line end can reach the settings file.
    if (!library.empty() && !ExtensionFolder::IsPlainFileName(library)) {
        ReplyError(kInvalidLibraryName);
        return;
    }
    // For the negative keys a missing library is no error: the entry keeps its path.
    if (!settings.SetExtension(key, library) && key >= 0) {
        ReplyError("Library (" + library + ") does not exist.");
        return;
    }
    settings.SetExtensionParam(key, selection, count, params);
    if (replySize == 0) {
        m_reply.SetOk();
    } else {
        m_reply.SetBytes(static_cast<uint32_t>(replySize), m_workBuffer.data());
    }
}

void ClientHandler::ConfigureExtensionFile(const std::string& payload) {
    if (payload.size() < 8) {
        m_reply.SetInvalidCommand();
        return;
    }
    if (WordAt(payload, 0) != 0) {
        LogError(kAddRawNotWorking);
    }
    Log(kConfigExtensionFileLog);
    m_observer->GetExtensionManager().SetOptions(false, WordAt(payload, 4) != 0);
    m_reply.SetOk();
}

void ClientHandler::CreateExtensionFileCommand(const std::string& payload) {
    // Sizes come from the client: checked in bytes, in 64 bits, before any read. The device
    // word is not read: the command always works on the current device.
    const uint64_t size = payload.size();
    if (size < 13) {
        m_reply.SetInvalidCommand();
        return;
    }
    const uint64_t nameBytes = WordAt(payload, 8);
    if (nameBytes > size - 12) {
        m_reply.SetInvalidCommand();
        return;
    }
    if (!m_currentDevice.lock()) {
        ReplyError(kInvalidDevice);
        return;
    }
    const std::string name = payload.substr(12, static_cast<size_t>(nameBytes));
    const uint64_t rest = 12 + nameBytes;
    // Selection, three words that are not read, then the count and its doubles.
    if (size - rest >= 20) {
        const uint32_t selection = WordAt(payload, static_cast<size_t>(rest));
        const uint64_t count = WordAt(payload, static_cast<size_t>(rest + 16));
        if (8 * count <= size - rest - 20) {
            std::vector<double> parameters(static_cast<size_t>(count));
            for (uint64_t i = 0; i < count; ++i) {
                parameters[static_cast<size_t>(i)] =
                    DoubleAt(payload, static_cast<size_t>(rest + 20 + 8 * i));
            }
            m_observer->GetExtensionManager().SetExtensionParam(
                0, selection, static_cast<uint32_t>(count), parameters.data());
        }
    }
    Log(kCreateExtensionFileLog + name + ".", true);
    m_reply.SetError(kCreateExtensionFileUnavailable);
}
