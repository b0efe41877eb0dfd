// The device-addressed port block of the client session: data ports, their queries, transfer
// restarts, the timestamp setting and video information; with the port steps the current-device
// block shares.
#include "acquisition/DeviceHandler.h"
#include "core/ClientHandler.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "core/Observer.h"
#include "public/Notifier.h"
#include "recording/HdfManager.h"

#include <cstring>

namespace {

using CommandCodec::WordAt;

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

void PutWord(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace

bool ClientHandler::HandlePortCommand(uint16_t code, const std::string& payload) {
    if (code == PortCommand::kSetAppendTimestamp) {
        // The only command of the block without a device number.
        if (payload.size() < 4) {
            m_reply.SetInvalidCommand();
            return true;
        }
        const uint32_t flag = WordAt(payload, 0);
        Log(kAppendTimestampText + YesNo(flag), true);
        SetAppendTimestamp(flag != 0);
        return true;
    }
    if (code != PortCommand::kOpenDataPort && code != PortCommand::kCloseDataPort &&
        code != PortCommand::kQueryDataPort && code != PortCommand::kRestartTransfers &&
        code != PortCommand::kGetVideoInfo) {
        // UNBUILT: the extension port (0x6133 to 0x6135) comes with the extension step; the
        // other codes of the range are no commands.
        m_reply.SetInvalidCommand();
        return true;
    }
    std::string rest = payload;
    std::shared_ptr<DeviceHandler> device = SelectDevice(rest).lock();
    if (!device) {
        ReplyError(kInvalidDevice);
        return true;
    }
    switch (code) {
        case PortCommand::kOpenDataPort:
            if (rest.size() < 12) {
                m_reply.SetInvalidCommand();
                return true;
            }
            Log(kOpenDataPortText, true);
            SetMult(WordAt(rest, 4));
            SetBufferSize(WordAt(rest, 0));
            SetKeepDataPortAlive(rest.size() >= 16 && WordAt(rest, 12) != 0);
            SetUsbNrTx(rest.size() >= 20 ? WordAt(rest, 16) : kDefaultUsbNrTx);
            OpenDataPort(device, WordAt(rest, 8));
            return true;
        case PortCommand::kCloseDataPort:
            Log(kCloseDataPortText, true);
            device->CloseDataPort();
            m_reply.SetOk();
            return true;
        case PortCommand::kQueryDataPort:
            DataPortQuery(device);
            return true;
        case PortCommand::kRestartTransfers:
            if (rest.size() < 4) {
                m_reply.SetInvalidCommand();
                return true;
            }
            Log(kRestartText, true);
            RestartTransfers(device, WordAt(rest, 0));
            return true;
        default:  // PortCommand::kGetVideoInfo
            Log(kGetVideoInfoText);
            GetVideoInfo(device, rest.size() >= 4 ? WordAt(rest, 0) : 0);
            return true;
    }
}

void ClientHandler::OpenDataPort(const std::shared_ptr<DeviceHandler>& device, uint32_t packets) {
    uint32_t port = 0;
    uint32_t videoCount = 0;
    uint32_t mult = 0;
    uint32_t frameSize = 0;
    // The port takes its client only from this session's address.
    const std::string text = device->OpenDataPort(packets, HostText(GetCommandAddress()), port,
                                                  videoCount, mult, frameSize);
    if (!text.empty()) {
        ReplyError(text);
        return;
    }
    if (videoCount == 0 && m_observer->GetHdfManager().GetDPVideo()) {
        m_observer->GetNotifier()->AddLogError(kVideosNotAdded);
    }
    if (m_workBuffer.size() < kPortReplyBytes && !GrowBuffer(kPortReplyBytes)) {
        // No reply can describe the port, so none is left open.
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
        ReplyError(kInvalidPackets);
        return;
    }
    const std::string text = device->RestartTransfers(packets);
    if (!text.empty()) {
        ReplyError(text);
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
