// The data-port commands of a client session: the block that names its device by number
// (0x6130 to 0x6139) and the block that always uses the current device (0x6140 to 0x614D).
#include "acquisition/DeviceHandler.h"
#include "core/ClientHandler.h"
#include "core/Observer.h"
#include "public/Notifier.h"
#include "recording/HdfManager.h"

#include <cstring>

namespace {

// Wire codes of the two blocks.
constexpr uint16_t kOpenDataPort = 0x6130;
constexpr uint16_t kCloseDataPort = 0x6131;
constexpr uint16_t kDataPortQuery = 0x6132;
constexpr uint16_t kRestartTransfers = 0x6136;
constexpr uint16_t kAppendTimestamp = 0x6137;
constexpr uint16_t kGetVideoInfo = 0x6138;
constexpr uint16_t kOpenPort = 0x6140;
constexpr uint16_t kRestartCurrent = 0x6141;
constexpr uint16_t kGetVideoInfoCurrent = 0x6142;
constexpr uint16_t kCloseDataPortCurrent = 0x6143;
constexpr uint16_t kDataPortQueryCurrent = 0x6144;
constexpr uint16_t kCurrentDeviceFirst = 0x6140;
constexpr uint16_t kCurrentDeviceLast = 0x614D;
// The recording and replay commands of the current-device block.
constexpr uint16_t kFileCommandsFirst = 0x6145;

// Kind of 0x6140 that opens the raw data port.
constexpr uint32_t kRawPortKind = 0;

const char* const kOpenDataPortText = "Open Data Port.";
const char* const kCloseDataPortText = "Close Data Port.";
const char* const kRestartText = "Restart USB Transfers.";
const char* const kAppendTimestampText = "Korvante: Append Timestamp? ";
const char* const kGetVideoInfoText = "Get Video Info.";
const char* const kInvalidPackets = "Invalid number of packets given.";
const char* const kVideosNotAdded = "Video(s) could not be added.";

constexpr uint32_t kDefaultUsbNrTx = 96;
constexpr size_t kPortReplyBytes = 16;
constexpr size_t kVideoInfoBytes = 128;
constexpr uint32_t kVideoNumbers = 6;
constexpr uint32_t kVideoNameBytes = 100;

uint32_t Word(const std::string& payload, size_t offset) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data()) + offset;
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void PutWord(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace

bool ClientHandler::HandlePortCommand(uint16_t code, const std::string& payload) {
    if (code == kAppendTimestamp) {
        if (payload.size() < 4) {
            m_reply.SetInvalidCommand();
            return true;
        }
        const bool on = Word(payload, 0) != 0;
        Log(std::string(kAppendTimestampText) + (on ? "Yes." : "No."), true);
        SetAppendTimestamp(on);
        return true;
    }
    if (code != kOpenDataPort && code != kCloseDataPort && code != kDataPortQuery &&
        code != kRestartTransfers && code != kGetVideoInfo) {
        // UNBUILT: 0x6133 to 0x6135 (extension ports) come with the extension step; the other
        // codes of the range are no commands.
        m_reply.SetInvalidCommand();
        return true;
    }
    std::string rest = payload;
    std::shared_ptr<DeviceHandler> device = SelectDevice(rest).lock();
    if (!device) {
        LogError(kInvalidDevice);
        m_reply.SetError(kInvalidDevice);
        return true;
    }
    switch (code) {
        case kOpenDataPort: {
            if (rest.size() < 12) {
                m_reply.SetInvalidCommand();
                return true;
            }
            Log(kOpenDataPortText, true);
            SetMult(Word(rest, 4));
            SetBufferSize(Word(rest, 0));
            SetKeepDataPortAlive(rest.size() >= 16 && Word(rest, 12) != 0);
            SetUsbNrTx(rest.size() >= 20 ? Word(rest, 16) : kDefaultUsbNrTx);
            OpenDataPort(device, Word(rest, 8));
            return true;
        }
        case kCloseDataPort:
            Log(kCloseDataPortText, true);
            device->CloseDataPort();
            m_reply.SetOk();
            return true;
        case kDataPortQuery:
            DataPortQuery(device);
            return true;
        case kRestartTransfers:
            if (rest.size() < 4) {
                m_reply.SetInvalidCommand();
                return true;
            }
            Log(kRestartText, true);
            RestartTransfers(device, Word(rest, 0));
            return true;
        default:  // kGetVideoInfo
            Log(kGetVideoInfoText);
            GetVideoInfo(device, rest.size() >= 4 ? Word(rest, 0) : 0);
            return true;
    }
}

bool ClientHandler::HandleDeviceIndexCommand(uint16_t code, const std::string& payload) {
    if (code < kCurrentDeviceFirst || code > kCurrentDeviceLast) {
        return false;
    }
    if (code >= kFileCommandsFirst) {
        // UNBUILT: recording files and replays come with the recording step.
        return false;
    }
    std::shared_ptr<DeviceHandler> device = m_currentDevice.lock();
    if (code == kDataPortQueryCurrent) {
        if (device) {
            DataPortQuery(device);
        } else {
            m_reply.SetOk();
        }
        return true;
    }
    if (!device) {
        const char* text = code == kRestartCurrent ? kInvalidDevice : kDeviceNotSet;
        LogError(text);
        m_reply.SetError(text);
        return true;
    }
    switch (code) {
        case kOpenPort: {
            if (payload.size() < 8) {
                m_reply.SetInvalidCommand();
                return true;
            }
            if (Word(payload, 0) != kRawPortKind) {
                // UNBUILT: computation-level ports (kinds 2 to 5) and the extension port come
                // with their steps.
                m_reply.SetInvalidCommand();
                return true;
            }
            Log(kOpenDataPortText, true);
            OpenDataPort(device, Word(payload, 4));
            return true;
        }
        case kRestartCurrent:
            if (payload.size() < 4) {
                m_reply.SetInvalidCommand();
                return true;
            }
            Log(kRestartText, true);
            RestartTransfers(device, Word(payload, 0));
            return true;
        case kGetVideoInfoCurrent:
            Log(kGetVideoInfoText);
            GetVideoInfo(device, payload.size() >= 4 ? Word(payload, 0) : 0);
            return true;
        default:  // kCloseDataPortCurrent
            Log(kCloseDataPortText, true);
            device->CloseDataPort();
            m_reply.SetOk();
            return true;
    }
}

void ClientHandler::OpenDataPort(const std::shared_ptr<DeviceHandler>& device, uint32_t packets) {
    uint32_t port = 0;
    uint32_t videoCount = 0;
    uint32_t mult = 0;
    uint32_t frameSize = 0;
    const std::string text = device->OpenDataPort(packets, HostText(GetCommandAddress()), port,
                                                  videoCount, mult, frameSize);
    if (!text.empty()) {
        LogError(text);
        m_reply.SetError(text);
        return;
    }
    if (videoCount == 0 && m_observer->GetHdfManager().GetDPVideo()) {
        m_observer->GetNotifier()->AddLogError(kVideosNotAdded);
    }
    if (m_workBuffer.size() < kPortReplyBytes && !GrowBuffer(kPortReplyBytes)) {
        // The port runs; only its description could not be built. Nothing is left open.
        device->CloseDataPort();
        m_reply.SetInvalidCommand();
        return;
    }
    PutWord(m_workBuffer.data(), port);
    PutWord(m_workBuffer.data() + 4, frameSize);
    PutWord(m_workBuffer.data() + 8, mult);
    PutWord(m_workBuffer.data() + 12, videoCount);
    m_reply.SetBytes(kPortReplyBytes, m_workBuffer.data());
}

void ClientHandler::RestartTransfers(const std::shared_ptr<DeviceHandler>& device,
                                     uint32_t packets) {
    if (packets == 0) {
        LogError(kInvalidPackets);
        m_reply.SetError(kInvalidPackets);
        return;
    }
    const std::string text = device->RestartTransfers(packets);
    if (!text.empty()) {
        LogError(text);
        m_reply.SetError(text);
        return;
    }
    m_reply.SetOk();
}

void ClientHandler::GetVideoInfo(const std::shared_ptr<DeviceHandler>& device, uint32_t stream) {
    if (m_workBuffer.size() < kVideoInfoBytes && !GrowBuffer(kVideoInfoBytes)) {
        m_reply.SetU32(0);
        return;
    }
    uint32_t numbers[kVideoNumbers] = {};
    char name[kVideoNameBytes + 1] = {};
    if (!device->GetVideoInfo(stream, numbers[0], numbers[1], numbers[2], numbers[3], numbers[4],
                              numbers[5], name, kVideoNameBytes)) {
        m_reply.SetU32(0);
        return;
    }
    for (uint32_t i = 0; i < kVideoNumbers; ++i) {
        PutWord(m_workBuffer.data() + 4 * i, numbers[i]);
    }
    const size_t nameLength = strnlen(name, kVideoNameBytes);
    const size_t padded = (nameLength + 3) / 4 * 4;
    uint8_t* out = m_workBuffer.data() + 4 * kVideoNumbers;
    std::memset(out, 0, padded);
    std::memcpy(out, name, nameLength);
    m_reply.SetBytes(static_cast<uint32_t>(4 * kVideoNumbers + padded), m_workBuffer.data());
}

void ClientHandler::DataPortQuery(const std::shared_ptr<DeviceHandler>& device) {
    if (device->IsDataPortClosed()) {
        m_reply.SetOk();
    } else {
        m_reply.SetU32(1);
    }
}
