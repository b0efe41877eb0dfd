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
#include "public/ServerReasonText.h"

#include <algorithm>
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

using CommandCodec::PayloadReader;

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
    // Sizes come from the client: checked before any read.
    PayloadReader in(payload);
    int32_t key = 0, selection = 0;
    uint32_t nameBytes = 0;
    std::string library;
    std::vector<double> parameters;
    if (!in.Int(key) || !in.Word(nameBytes) || !in.Name(nameBytes, library) || !in.Int(selection) ||
        !in.Doubles(parameters)) {
        m_reply.SetInvalidCommand();
        return;
    }
    if (key < 0 && nameBytes == 0) {
        library = ExtensionManager::kDataPortLibrary;
    }
    const auto count = static_cast<uint32_t>(parameters.size());

    // The data-port entry works on the level its selection names.
    const int64_t effectiveKey =
        key == ExtensionManager::kDataPortKey ? -static_cast<int64_t>(selection) : key;
    std::string refusal;
    const size_t replySize = WriteExtensionAxes(effectiveKey, library, refusal);
    if (!refusal.empty()) {
        // No axis for blocks the level would never send: the entry stays as it was.
        ReplyError(refusal);
        return;
    }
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
    SetExtensionLibrary(key, library, static_cast<uint32_t>(selection), count, parameters.data(),
                        replySize);
}

size_t ClientHandler::WriteExtensionAxes(int64_t effectiveKey, const std::string& library,
                                         std::string& refusal) {
    // Axes of the current device's computation parameters; all 0 without a device.
    std::vector<float> values;
    auto device = m_currentDevice.lock();
    const int64_t level = -effectiveKey;
    if (device && Levels::IsComputed(static_cast<uint32_t>(std::max<int64_t>(level, 0)))) {
        refusal = ServerReasonText::Fill(ConfigurationBase::RefusalOfValues(
            *device, static_cast<uint32_t>(level), static_cast<int32_t>(device->GetN()),
            static_cast<int32_t>(device->GetNrChn()), static_cast<int32_t>(m_settings.mult)));
    }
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
    if (!refusal.empty()) {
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
    PayloadReader in(payload);
    uint32_t addRaw = 0, option = 0;
    if (!in.Word(addRaw) || !in.Word(option)) {
        m_reply.SetInvalidCommand();
        return;
    }
    if (addRaw != 0) {
        LogError(kAddRawNotWorking);
    }
    Log(kConfigExtensionFileLog);
    m_observer->GetExtensionManager().SetOptions(false, option != 0);
    m_reply.SetOk();
}

void ClientHandler::CreateExtensionFileCommand(const std::string& payload) {
    // Sizes come from the client: checked before any read. The device word is not read: the
    // command always works on the current device. At least one byte follows the name length.
    PayloadReader in(payload);
    uint32_t nameBytes = 0;
    std::string name;
    if (!in.Skip(8) || !in.Word(nameBytes) || in.Remaining() == 0 || !in.Bytes(nameBytes, name)) {
        m_reply.SetInvalidCommand();
        return;
    }
    if (!m_currentDevice.lock()) {
        ReplyError(kInvalidDevice);
        return;
    }
    // Selection, three words that are not read, then the count and its doubles.
    uint32_t selection = 0;
    std::vector<double> parameters;
    if (in.Remaining() >= 20 && in.Word(selection) && in.Skip(12) && in.Doubles(parameters)) {
        m_observer->GetExtensionManager().SetExtensionParam(
            0, selection, static_cast<uint32_t>(parameters.size()), parameters.data());
    }
    Log(kCreateExtensionFileLog + name + ".", true);
    m_reply.SetError(kCreateExtensionFileUnavailable);
}
