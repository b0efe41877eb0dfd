// The replay and file-attribute commands of the client session, in the current-device block
// and in the file block: replays of recordings through the session's file access, the replay
// query and stop, the replayed streams' video information and the recording's attributes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "access/FileAccess.h"
#include "acquisition/DeviceHandler.h"
#include "core/ClientCommandTexts.h"
#include "core/ClientHandler.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "public/Levels.h"
#include "recording/HdfReader.h"

namespace {

using namespace ClientCommandTexts;

using CommandCodec::PayloadReader;
using CommandCodec::PayloadWriter;
using CommandCodec::TrimTrailingBlanks;

// Both stop texts go to the log only; the two stop codes stop the same replay through the file
// access.
const char* const kStopReplayText = "Stop File replay.";
const char* const kStopExtensionReplayText = "Stop Extension File replay.";
using Levels::kExtensionName;
const char* const kAttributeNotFound = "File Attribute not found.";
const char* const kNotInReplayMode = "Parameter is not set or server is not in replay mode.";
const char* const kKeyNotAvailable = "Key not available.";

// The replay reply starts with the five words that WriteReplayReply writes ahead of the result
// info, and this many bytes is the part that is always there.
constexpr size_t kReplayReplyBytes = 20;
// The seven video numbers and the padded name that GetReplayVideoInfo writes must fit in this many
// bytes of the work buffer.
constexpr size_t kReplayVideoInfoBytes = 132;
constexpr uint32_t kReplayVideoNumbers = 7;

std::string LevelName(uint32_t level) {
    return Levels::Name(level);
}

// The attribute level a level word asks for.
uint32_t AttributeLevel(uint32_t word) {
    // Maps the word by position: word 0 asks for level 2, word 1 for level 1, words 2 to 4 for
    // levels 3 to 5, and any word from 5 up gives 0.
    static const uint32_t kLevels[] = {2, 1, 3, 4, 5};
    return word < 5 ? kLevels[word] : 0;
}

// The name length word and the name after it; the layout needs at least one byte after the
// length word, even for an empty name.
bool ReadReplayName(PayloadReader& in, std::string& name) {
    uint32_t length = 0;
    return in.Word(length) && in.Remaining() != 0 && in.Name(length, name);
}

// A text that reads back unchanged through the format.
bool ReadsBackAsInt(const std::string& text, int32_t& value) {
    // The text is parsed in base 10, must be used up to its end and fit 32 bits, and printing it
    // back with %d must give the same text. So "42" and "-7" pass, while "042", "+42", " 42" and
    // "4.0" fail and are left for the double or text reply.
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
    // Printing back with %f always gives six decimals, so "2.500000" passes as a double while
    // "2.5" or "1e3" do not and stay text.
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
    // Only the current-device codes from kReplayFile to kQueryReplay need a device. The file
    // block's codes go straight to the switch, so its attribute and replay commands run with no
    // device at all.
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
        case FileCommand::kGetFileAttribute: {
            PayloadReader in(payload);
            uint32_t levelWord = 0;
            // The level word and at least one byte of name must be there. The name is the rest of
            // the payload, with trailing blanks cut off.
            if (!in.Word(levelWord) || in.Remaining() == 0) {
                m_reply.SetInvalidCommand();
                return true;
            }
            const std::string name = TrimTrailingBlanks(in.Rest());
            Log("Get file attribute " + name + ".");
            GetFileAttribute(name, AttributeLevel(levelWord));
            return true;
        }
        case CurrentDeviceCommand::kGetReplayVideoInfo:
        case FileCommand::kGetReplayVideoInfo:
            Log(kGetVideoInfoText);
            // A missing stream word asks for stream 0.
            GetReplayVideoInfo(PayloadReader(payload).WordOr(0));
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
            // A finished replay answers OK and one still running answers the value 1, for each of
            // the three query codes.
            if (m_fileAccess->IsReplayFinished()) {
                m_reply.SetOk();
            } else {
                m_reply.SetU32(1);
            }
            return true;
        case FileCommand::kReplayFile: {
            PayloadReader in(payload);
            uint32_t packets = 0;
            std::string name;
            // The file block's replay layout starts with a word that is skipped, then the packet
            // count and the length-prefixed name. The extension variant below has no leading word.
            if (!in.Skip(4) || !in.Word(packets) || !ReadReplayName(in, name)) {
                m_reply.SetInvalidCommand();
                return true;
            }
            Log("Replay File " + name + ".", true);
            ReplayFile(name, packets);
            return true;
        }
        case FileCommand::kReplayExtensionFile: {
            PayloadReader in(payload);
            uint32_t packets = 0;
            std::string name;
            if (!in.Word(packets) || !ReadReplayName(in, name)) {
                m_reply.SetInvalidCommand();
                return true;
            }
            Log("Replay Extension File " + name + ".", true);
            // An extension replay asks for level 0 with the extension flag off. ReplaySelection
            // passes the same arguments for its extension case without a usable level.
            ReplayFileAtLevel(name, packets, 0, false);
            return true;
        }
        default:
            return false;
    }
}

// The layout is kind, packet count, name length and name, then an optional level word. Anything
// short of the name is refused; a missing level is not.
void ClientHandler::ReplaySelection(const std::string& payload) {
    PayloadReader in(payload);
    uint32_t kind = 0, packets = 0, nameLength = 0;
    std::string name;
    if (!in.Word(kind) || !in.Word(packets) || !in.Word(nameLength) || !in.Name(nameLength, name)) {
        m_reply.SetInvalidCommand();
        return;
    }
    uint32_t level = 0;
    const bool hasLevel = in.Word(level);
    // Kind 0 replays the recording as it is when there is no level word or the level is below
    // kFirstComputed. Otherwise it is replayed as that level without the extension.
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
    // Any other kind replays with the extension. A level of 0, one above kLastComputed, or no
    // level at all falls back to the extension alone at level 0, so kLastComputed + 1 replays
    // exactly as 0 does.
    if (!hasLevel || level == 0 || level > Levels::kLastComputed) {
        Log(std::string("Replay ") + kExtensionName + " File " + name + ".", true);
        ReplayFileAtLevel(name, packets, 0, false);
        return;
    }
    // Levels from 1 up to below kFirstComputed keep the level but are logged only as "with" the
    // extension. Computed levels also name the target level in the log.
    const std::string to =
        level >= Levels::kFirstComputed ? "to " + LevelName(level) + " with " : "with ";
    Log("Replay File " + name + " " + to + kExtensionName + ".", true);
    ReplayFileAtLevel(name, packets, level, true);
}

// Runs before each replay, so the file access and its extension take the host of this session's
// command address and the client's current timestamp setting.
void ClientHandler::PrepareFileAccess() {
    const std::string host = HostText(GetCommandAddress());
    m_fileAccess->SetClientHost(host);
    // A replay's extension processes serve this session's client only.
    m_fileAccess->GetExtension().SetClientHost(host);
    m_fileAccess->SetAppendTimestamp(m_settings.appendTimestamp);
}

bool ClientHandler::WriteReplayReply(uint32_t port, uint32_t frameSize, uint32_t mult,
                                     uint32_t level, uint32_t cameras, const std::string& info) {
    // The reply is the fixed words followed by the info bytes. With an empty info, as from
    // ReplayFile, it is just the fixed words.
    const size_t size = kReplayReplyBytes + info.size();
    // The work buffer grows only when it is too small. A failed growth returns false, and each
    // caller then answers an invalid command instead of a partial reply.
    if (m_workBuffer.size() < size && !GrowBuffer(size)) {
        return false;
    }
    PayloadWriter out(m_workBuffer.data(), m_workBuffer.size());
    for (const uint32_t word : {port, frameSize, mult, level, cameras}) {
        out.Word(word);
    }
    out.Bytes(info.data(), info.size());
    m_reply.SetBytes(static_cast<uint32_t>(out.Size()), m_workBuffer.data());
    return true;
}

void ClientHandler::ReplayFile(const std::string& name, uint32_t packets) {
    PrepareFileAccess();
    uint32_t port = 0, cameras = 0, mult = 0, frameSize = 0;
    // A non-empty text from the file access is its error and goes back as the reply. An empty one
    // lets the out values build the reply.
    const std::string text =
        m_fileAccess->ReplayFile(name, packets, port, cameras, mult, frameSize, true);
    if (!text.empty()) {
        ReplyError(text);
        return;
    }
    // A plain replay reports level 0 and no result info.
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
    // With no reader the info stays empty, and the reply carries only the fixed words.
    if (auto reader = m_fileAccess->GetHdfReader()) {
        info = reader->GetResultInfo();
    }
    if (!WriteReplayReply(port, frameSize, mult, level, cameras, info)) {
        m_reply.SetInvalidCommand();
    }
}

void ClientHandler::GetReplayVideoInfo(uint32_t stream) {
    // A buffer that cannot grow answers 0, the same as a stream the file access does not describe.
    if (m_workBuffer.size() < kReplayVideoInfoBytes && !GrowBuffer(kReplayVideoInfoBytes)) {
        m_reply.SetU32(0);
        return;
    }
    uint32_t numbers[kReplayVideoNumbers] = {};
    // The buffer is zeroed and one byte longer than the kVideoNameBytes handed to GetVideoInfo.
    char name[kVideoNameBytes + 1] = {};
    if (!m_fileAccess->GetVideoInfo(stream, numbers[0], numbers[1], numbers[2], numbers[3],
                                    numbers[4], numbers[5], name, kVideoNameBytes, numbers[6])) {
        m_reply.SetU32(0);
        return;
    }
    PayloadWriter out(m_workBuffer.data(), m_workBuffer.size());
    for (const uint32_t number : numbers) {
        out.Word(number);
    }
    out.PaddedName(name, kVideoNameBytes);
    m_reply.SetBytes(static_cast<uint32_t>(out.Size()), m_workBuffer.data());
}

void ClientHandler::GetFileAttribute(const std::string& name, uint32_t level) {
    // The attribute level selects nothing here: the replay's reader holds every attribute.
    (void)level;
    // Once the replay has finished, the name is looked up in the current device's configuration
    // instead. With no current device, as a file-block command can have, the reply is the
    // not-in-replay-mode error.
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
    // These three names are read as words from the file access, and each goes out as a word value.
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
        // The start goes out as a double, so a value above 2^53 can lose its lowest bits.
        m_reply.SetDouble(static_cast<double>(start));
        return;
    }
    ConfigData value;
    if (name == "ExtensionParam") {
        // An extension parameter that is missing or of any other type is reported as not found.
        if (!m_fileAccess->GetExtensionParam(value) || value.type != ConfigData::kTypeDoubleArray) {
            ReplyError(kAttributeNotFound);
            return;
        }
        ReplyConfigData(value);
        return;
    }
    // Every other name is looked up among the file's attributes and answered by its type.
    if (!m_fileAccess->GetFileAttribute(name, value)) {
        ReplyError(kAttributeNotFound);
        return;
    }
    ReplyConfigData(value);
}

void ClientHandler::ReplyConfigData(const ConfigData& value) {
    switch (value.type) {
        case ConfigData::kTypeInt:
            // A negative int goes out as its two's-complement bits, so -1 reads as 0xFFFFFFFF.
            m_reply.SetU32(static_cast<uint32_t>(value.intValue));
            return;
        case ConfigData::kTypeText: {
            int32_t number = 0;
            double real = 0.0;
            // Text that reads back as an int goes out as a number, then text that reads back as a
            // double, and only the rest goes out as text.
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
            // Arrays go out as their raw bytes. A malformed array or a buffer that cannot grow
            // falls through to the key-not-available error.
            if (!value.IsWellFormedArray()) {
                break;
            }
            const size_t size = value.data.size();
            if (m_workBuffer.size() < size && !GrowBuffer(size)) {
                break;
            }
            // An empty array sends an empty reply without copying.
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
