// The replay and file-attribute commands of the client session, in the current-device block
// and in the file block: replays of recordings through the session's file access, the replay
// query and stop, the replayed streams' video information and the recording's attributes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "access/FileAccess.h"
#include "acquisition/DeviceHandler.h"
#include "core/ClientHandler.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "public/Levels.h"
#include "recording/HdfReader.h"

namespace {

using CommandCodec::TrimTrailingBlanks;
using CommandCodec::WordAt;

const char* const kStopReplayText = "Stop File replay.";
const char* const kStopExtensionReplayText = "Stop Extension File replay.";
const char* const kGetVideoInfoText = "Get Video Info.";
using Levels::kExtensionName;
const char* const kAttributeNotFound = "File Attribute not found.";
const char* const kNotInReplayMode = "Parameter is not set or server is not in replay mode.";
const char* const kKeyNotAvailable = "Key not available.";

constexpr size_t kReplayReplyBytes = 20;
constexpr size_t kVideoInfoBytes = 132;
constexpr uint32_t kVideoNumbers = 7;
constexpr uint32_t kVideoNameBytes = 100;

void PutWord(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

std::string LevelName(uint32_t level) {
    return Levels::Name(level);
}

// The attribute level a level word asks for.
uint32_t AttributeLevel(uint32_t word) {
    static const uint32_t kLevels[] = {2, 1, 3, 4, 5};
    return word < 5 ? kLevels[word] : 0;
}

// A name of `length` bytes at offset, within the payload: false when it does not fit.
bool NameAt(const std::string& payload, size_t offset, uint64_t length, std::string& name) {
    if (offset > payload.size() || length > payload.size() - offset) {
        return false;
    }
    name = TrimTrailingBlanks(payload.substr(offset, static_cast<size_t>(length)));
    return true;
}

// A text that reads back unchanged through the format.
bool ReadsBackAsInt(const std::string& text, int32_t& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (end == nullptr || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    char back[32];
    std::snprintf(back, sizeof back, "%d", static_cast<int>(parsed));
    value = static_cast<int32_t>(parsed);
    return text == back;
}

bool ReadsBackAsDouble(const std::string& text, double& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (end == nullptr || *end != '\0') {
        return false;
    }
    char back[512];
    std::snprintf(back, sizeof back, "%f", parsed);
    value = parsed;
    return text == back;
}

}  // namespace

bool ClientHandler::HandleReplayCommand(uint16_t code, const std::string& payload) {
    if (code >= CurrentDeviceCommand::kReplayFile && code <= CurrentDeviceCommand::kQueryReplay) {
        // The current-device block answers only with a current device.
        if (m_currentDevice.expired()) {
            ReplyError(kDeviceNotSet);
            return true;
        }
    }
    switch (code) {
        case CurrentDeviceCommand::kReplayFile:
            ReplaySelection(payload);
            return true;
        case CurrentDeviceCommand::kGetFileAttribute:
        case FileCommand::kGetFileAttribute:
            if (payload.size() < 5) {
                m_reply.SetInvalidCommand();
                return true;
            }
            {
                const std::string name = TrimTrailingBlanks(payload.substr(4));
                Log("Get file attribute " + name + ".");
                GetFileAttribute(name, AttributeLevel(WordAt(payload, 0)));
            }
            return true;
        case CurrentDeviceCommand::kGetReplayVideoInfo:
        case FileCommand::kGetReplayVideoInfo:
            Log(kGetVideoInfoText);
            GetReplayVideoInfo(payload.size() >= 4 ? WordAt(payload, 0) : 0);
            return true;
        case CurrentDeviceCommand::kStopReplay:
        case FileCommand::kStopReplay:
            Log(kStopReplayText, true);
            m_fileAccess->StopReplay();
            m_reply.SetOk();
            return true;
        case FileCommand::kStopExtensionReplay:
            Log(kStopExtensionReplayText, true);
            m_fileAccess->StopReplay();
            m_reply.SetOk();
            return true;
        case CurrentDeviceCommand::kQueryReplay:
        case FileCommand::kQueryReplay:
        case FileCommand::kQueryExtensionReplay:
            if (m_fileAccess->IsReplayFinished()) {
                m_reply.SetOk();
            } else {
                m_reply.SetU32(1);
            }
            return true;
        case FileCommand::kReplayFile: {
            std::string name;
            if (payload.size() < 13 || !NameAt(payload, 12, WordAt(payload, 8), name)) {
                m_reply.SetInvalidCommand();
                return true;
            }
            Log("Replay File " + name + ".", true);
            ReplayFile(name, WordAt(payload, 4));
            return true;
        }
        case FileCommand::kReplayExtensionFile: {
            std::string name;
            if (payload.size() < 9 || !NameAt(payload, 8, WordAt(payload, 4), name)) {
                m_reply.SetInvalidCommand();
                return true;
            }
            Log("Replay Extension File " + name + ".", true);
            ReplayFileAtLevel(name, WordAt(payload, 0), 0, false);
            return true;
        }
        default:
            return false;
    }
}

void ClientHandler::ReplaySelection(const std::string& payload) {
    std::string name;
    if (payload.size() < 12 || !NameAt(payload, 12, WordAt(payload, 8), name)) {
        m_reply.SetInvalidCommand();
        return;
    }
    const uint32_t kind = WordAt(payload, 0);
    const uint32_t packets = WordAt(payload, 4);
    const size_t levelOffset = 12 + static_cast<size_t>(WordAt(payload, 8));
    const bool hasLevel = payload.size() >= levelOffset + 4;
    const uint32_t level = hasLevel ? WordAt(payload, levelOffset) : 0;
    if (kind == 0) {
        if (!hasLevel || level < Levels::kFirstComputed) {
            Log("Replay File " + name + ".", true);
            ReplayFile(name, packets);
        } else {
            Log("Replay File " + name + " as " + LevelName(level), true);
            ReplayFileAtLevel(name, packets, level, false);
        }
        return;
    }
    if (!hasLevel || level == 0 || level > Levels::kLastComputed) {
        Log(std::string("Replay ") + kExtensionName + " File " + name + ".", true);
        ReplayFileAtLevel(name, packets, 0, false);
        return;
    }
    const std::string to =
        level >= Levels::kFirstComputed ? "to " + LevelName(level) + " with " : "with ";
    Log("Replay File " + name + " " + to + kExtensionName + ".", true);
    ReplayFileAtLevel(name, packets, level, true);
}

void ClientHandler::PrepareFileAccess() {
    const std::string host = HostText(GetCommandAddress());
    m_fileAccess->SetClientHost(host);
    // A replay's extension processes serve this session's client only.
    m_fileAccess->GetExtension().SetClientHost(host);
    m_fileAccess->SetAppendTimestamp(m_settings.appendTimestamp);
}

bool ClientHandler::WriteReplayReply(uint32_t port, uint32_t frameSize, uint32_t mult,
                                     uint32_t level, uint32_t cameras, const std::string& info) {
    const size_t size = kReplayReplyBytes + info.size();
    if (m_workBuffer.size() < size && !GrowBuffer(size)) {
        return false;
    }
    uint8_t* out = m_workBuffer.data();
    PutWord(out, port);
    PutWord(out + 4, frameSize);
    PutWord(out + 8, mult);
    PutWord(out + 12, level);
    PutWord(out + 16, cameras);
    if (!info.empty()) {
        std::memcpy(out + kReplayReplyBytes, info.data(), info.size());
    }
    m_reply.SetBytes(static_cast<uint32_t>(size), out);
    return true;
}

void ClientHandler::ReplayFile(const std::string& name, uint32_t packets) {
    PrepareFileAccess();
    uint32_t port = 0, cameras = 0, mult = 0, frameSize = 0;
    const std::string text =
        m_fileAccess->ReplayFile(name, packets, port, cameras, mult, frameSize, true);
    if (!text.empty()) {
        ReplyError(text);
        return;
    }
    if (!WriteReplayReply(port, frameSize, mult, 0, cameras, std::string())) {
        m_reply.SetInvalidCommand();
    }
}

void ClientHandler::ReplayFileAtLevel(const std::string& name, uint32_t packets, uint32_t level,
                                      bool extension) {
    PrepareFileAccess();
    uint32_t port = 0, cameras = 0, mult = 0, frameSize = 0;
    const std::string text = m_fileAccess->ReplayExtensionFile(name, packets, port, cameras, mult,
                                                               frameSize, level, extension, true);
    if (!text.empty()) {
        ReplyError(text);
        return;
    }
    std::string info;
    if (auto reader = m_fileAccess->GetHdfReader()) {
        info = reader->GetResultInfo();
    }
    if (!WriteReplayReply(port, frameSize, mult, level, cameras, info)) {
        m_reply.SetInvalidCommand();
    }
}

void ClientHandler::GetReplayVideoInfo(uint32_t stream) {
    if (m_workBuffer.size() < kVideoInfoBytes && !GrowBuffer(kVideoInfoBytes)) {
        m_reply.SetU32(0);
        return;
    }
    uint32_t numbers[kVideoNumbers] = {};
    char name[kVideoNameBytes + 1] = {};
    if (!m_fileAccess->GetVideoInfo(stream, numbers[0], numbers[1], numbers[2], numbers[3],
                                    numbers[4], numbers[5], name, kVideoNameBytes, numbers[6])) {
        m_reply.SetU32(0);
        return;
    }
    uint8_t* out = m_workBuffer.data();
    for (uint32_t i = 0; i < kVideoNumbers; ++i) {
        PutWord(out + 4 * i, numbers[i]);
    }
    const size_t length = strnlen(name, kVideoNameBytes);
    const size_t padded = std::min<size_t>((length + 3) / 4 * 4, kVideoNameBytes);
    std::memset(out + 4 * kVideoNumbers, 0, padded);
    std::memcpy(out + 4 * kVideoNumbers, name, length);
    m_reply.SetBytes(static_cast<uint32_t>(4 * kVideoNumbers + padded), out);
}

void ClientHandler::GetFileAttribute(const std::string& name, uint32_t level) {
    // The attribute level selects nothing here: the replay's reader holds every attribute.
    (void)level;
    if (m_fileAccess->IsReplayFinished()) {
        auto device = m_currentDevice.lock();
        ConfigData value;
        if (!device || !device->GetConfig(name, value)) {
            ReplyError(kNotInReplayMode);
            return;
        }
        ReplyConfigData(value);
        return;
    }
    uint32_t word = 0;
    if (name == "N" || name == "NrChn" || name == "ExtensionSize") {
        const bool found = name == "N"       ? m_fileAccess->GetN(word)
                           : name == "NrChn" ? m_fileAccess->GetNrChn(word)
                                             : m_fileAccess->GetExtensionSize(word);
        if (!found) {
            ReplyError(kAttributeNotFound);
            return;
        }
        m_reply.SetU32(word);
        return;
    }
    if (name == "FileSize") {
        uint64_t size = 0;
        if (!m_fileAccess->GetFileSize(size)) {
            ReplyError(kAttributeNotFound);
            return;
        }
        // The value reply holds 32 bits: a larger count reads as the largest.
        m_reply.SetU32(static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)));
        return;
    }
    if (name == "MeasStart") {
        uint64_t start = 0;
        if (!m_fileAccess->GetMeasurementStart(start)) {
            ReplyError(kAttributeNotFound);
            return;
        }
        m_reply.SetDouble(static_cast<double>(start));
        return;
    }
    ConfigData value;
    if (name == "ExtensionParam") {
        if (!m_fileAccess->GetExtensionParam(value) || value.type != ConfigData::kTypeDoubleArray) {
            ReplyError(kAttributeNotFound);
            return;
        }
        ReplyConfigData(value);
        return;
    }
    if (!m_fileAccess->GetFileAttribute(name, value)) {
        ReplyError(kAttributeNotFound);
        return;
    }
    ReplyConfigData(value);
}

void ClientHandler::ReplyConfigData(const ConfigData& value) {
    switch (value.type) {
        case ConfigData::kTypeInt:
            m_reply.SetU32(static_cast<uint32_t>(value.intValue));
            return;
        case ConfigData::kTypeText: {
            int32_t number = 0;
            double real = 0.0;
            if (ReadsBackAsInt(value.data, number)) {
                m_reply.SetU32(static_cast<uint32_t>(number));
            } else if (ReadsBackAsDouble(value.data, real)) {
                m_reply.SetDouble(real);
            } else {
                m_reply.SetText(value.data);
            }
            return;
        }
        case ConfigData::kTypeDouble:
            m_reply.SetDouble(value.doubleValue);
            return;
        case ConfigData::kTypeUInt64:
            // The nearest number the wire carries.
            m_reply.SetDouble(static_cast<double>(value.u64Value));
            return;
        case ConfigData::kTypeIntArray:
        case ConfigData::kTypeDoubleArray: {
            if (!value.IsWellFormedArray()) {
                break;
            }
            const size_t size = value.data.size();
            if (m_workBuffer.size() < size && !GrowBuffer(size)) {
                break;
            }
            if (size > 0) {
                std::memcpy(m_workBuffer.data(), value.data.data(), size);
            }
            m_reply.SetBytes(static_cast<uint32_t>(size), m_workBuffer.data());
            return;
        }
        default:
            break;
    }
    ReplyError(kKeyNotAvailable);
}
