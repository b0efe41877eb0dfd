// The device-addressed port block of the client session: data ports, their queries, transfer
// restarts, the timestamp setting and video information; with the port steps the current-device
// block shares.
#include "acquisition/DeviceHandler.h"
#include "computation/ExtensionManager.h"
#include "core/ClientCommandTexts.h"
#include "core/ClientHandler.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "core/Observer.h"
#include "public/Notifier.h"
#include "recording/HdfManager.h"

#include <initializer_list>
#include <vector>

namespace {

using namespace ClientCommandTexts;

using CommandCodec::PayloadReader;
using CommandCodec::PayloadWriter;

const char* const kCloseExtensionPortText = "Close Extension Port.";
const char* const kAppendTimestampText = "Korvante: Append Timestamp? ";
const char* const kInvalidPackets = "Invalid number of packets given.";
const char* const kVideosNotAdded = "Video(s) could not be added.";

// A port reply is four words: port, frame size, mult and video count.
constexpr size_t kPortReplyBytes = 16;
// Room for the six video numbers and the padded name; the buffer is grown to at least this size
// before GetVideoInfo writes.
constexpr size_t kVideoInfoBytes = 128;
constexpr uint32_t kVideoNumbers = 6;

}  // namespace

bool ClientHandler::HandlePortCommand(uint16_t code, const std::string& payload) {
    if (code == PortCommand::kSetAppendTimestamp) {
        // The only command of the block without a device number.
        PayloadReader in(payload);
        uint32_t flag = 0;
        // A missing flag word leaves the setting unchanged.
        if (!in.Word(flag)) {
            m_reply.SetInvalidCommand();
            return true;
        }
        Log(kAppendTimestampText + YesNo(flag), true);
        SetAppendTimestamp(flag != 0);
        return true;
    }
    // Every code from kOpenDataPort to kGetVideoInfo belongs to the block; other codes reaching
    // here get an invalid-command reply and still count as handled.
    if (code < PortCommand::kOpenDataPort || code > PortCommand::kGetVideoInfo) {
        m_reply.SetInvalidCommand();  // no command of the block
        return true;
    }
    // SelectDevice strips the device number, so it works on a copy of the const payload; the
    // number 0 picks the current device.
    std::string rest = payload;
    std::shared_ptr<DeviceHandler> device = SelectDevice(rest).lock();
    if (!device) {
        ReplyError(kInvalidDevice);
        return true;
    }
    PayloadReader in(rest);
    switch (code) {
        case PortCommand::kOpenDataPort: {
            uint32_t bufferSize = 0, mult = 0, packets = 0;
            // The first three words are required; the keep-alive flag and transfer count after
            // them are optional, 0 and kDefaultUsbNrTx when absent.
            if (!in.Word(bufferSize) || !in.Word(mult) || !in.Word(packets)) {
                m_reply.SetInvalidCommand();
                return true;
            }
            Log(kOpenDataPortText, true);
            // The settings are stored before the port opens, so an open that fails still leaves
            // them changed.
            SetMult(mult);
            SetBufferSize(bufferSize);
            SetKeepDataPortAlive(in.WordOr(0) != 0);
            SetUsbNrTx(in.WordOr(kDefaultUsbNrTx));
            OpenDataPort(device, packets);
            return true;
        }
        case PortCommand::kOpenExtensionPort:
            OpenExtensionPortCommand(device, rest);
            return true;
        case PortCommand::kCloseDataPort:
        // Both close codes close the same data port and always answer OK.
        case PortCommand::kCloseExtensionPort:
            Log(code == PortCommand::kCloseDataPort ? kCloseDataPortText : kCloseExtensionPortText,
                true);
            device->CloseDataPort();
            m_reply.SetOk();
            return true;
        case PortCommand::kQueryDataPort:
        case PortCommand::kQueryExtensionPort:
            DataPortQuery(device);
            return true;
        case PortCommand::kRestartTransfers: {
            uint32_t packets = 0;
            if (!in.Word(packets)) {
                m_reply.SetInvalidCommand();
                return true;
            }
            Log(kRestartText, true);
            RestartTransfers(device, packets);
            return true;
        }
        default:  // PortCommand::kGetVideoInfo
            Log(kGetVideoInfoText);
            // Without a stream word, stream 0 is described.
            GetVideoInfo(device, in.WordOr(0));
            return true;
    }
}

void ClientHandler::OpenExtensionPortCommand(const std::shared_ptr<DeviceHandler>& device,
                                             const std::string& rest) {
    // Sizes come from the client: checked in bytes, in 64 bits, before any read.
    PayloadReader in(rest);
    uint32_t bufferSize = 0, mult = 0, packets = 0, selection = 0;
    if (!in.Word(bufferSize) || !in.Word(mult) || !in.Word(packets) || !in.Word(selection)) {
        m_reply.SetInvalidCommand();
        return;
    }
    // The mult is set as soon as the four required words are read; the other settings wait until
    // the parameters are parsed.
    SetMult(mult);
    const bool keepAlive = in.WordOr(0) != 0;
    uint32_t usbNrTx = kDefaultUsbNrTx;
    // Parameters that do not all fit are left unset, with the transfer count after them.
    std::vector<double> parameters;
    if (in.Doubles(parameters)) {
        // The parameters go to extension key 0 with the client's selection.
        m_observer->GetExtensionManager().SetExtensionParam(
            0, selection, static_cast<uint32_t>(parameters.size()), parameters.data());
        usbNrTx = in.WordOr(kDefaultUsbNrTx);
    }
    SetBufferSize(bufferSize);
    SetKeepDataPortAlive(keepAlive);
    SetUsbNrTx(usbNrTx);
    Log(kOpenExtensionPortText, true);
    OpenDataPort(device, packets, true);
}

void ClientHandler::OpenDataPort(const std::shared_ptr<DeviceHandler>& device, uint32_t packets,
                                 bool withExtension) {
    uint32_t port = 0;
    uint32_t videoCount = 0;
    uint32_t mult = 0;
    uint32_t frameSize = 0;
    // The port takes its client only from this session's address.
    const std::string host = HostText(GetCommandAddress());
    // An empty text means the device opened the port and filled in the port number, video count,
    // mult and frame size.
    const std::string text =
        withExtension ? device->OpenExtensionPort(packets, host, port, videoCount, mult, frameSize)
                      : device->OpenDataPort(packets, host, port, videoCount, mult, frameSize);
    ReplyPort(device, text, port, frameSize, mult, videoCount);
}

void ClientHandler::OpenLevelPort(uint32_t level, const std::shared_ptr<DeviceHandler>& device,
                                  uint32_t packets, bool withExtension) {
    uint32_t port = 0;
    uint32_t videoCount = 0;
    uint32_t chirps = 0;
    uint32_t frameSize = 0;
    // Works as OpenDataPort, but opens the port of the given level; its chirp count takes the mult
    // place of the reply.
    const std::string text =
        device->OpenPort(level, withExtension, packets, HostText(GetCommandAddress()), port,
                         videoCount, chirps, frameSize);
    ReplyPort(device, text, port, frameSize, chirps, videoCount);
}

void ClientHandler::ReplyPort(const std::shared_ptr<DeviceHandler>& device, const std::string& text,
                              uint32_t port, uint32_t frameSize, uint32_t mult,
                              uint32_t videoCount) {
    // A failed open answers with the device's text and writes no port reply.
    if (!text.empty()) {
        ReplyError(text);
        return;
    }
    // Zero videos while data-port video is enabled is logged as an error, but the port stays open
    // and is answered.
    if (videoCount == 0 && m_observer->GetHdfManager().GetDPVideo()) {
        m_observer->GetNotifier()->AddLogError(kVideosNotAdded);
    }
    // The buffer only grows, so a larger one left from an earlier reply is reused as it is.
    if (m_workBuffer.size() < kPortReplyBytes && !GrowBuffer(kPortReplyBytes)) {
        // No reply can describe the port, so none is left open.
        device->CloseDataPort();
        m_reply.SetInvalidCommand();
        return;
    }
    PayloadWriter out(m_workBuffer.data(), m_workBuffer.size());
    for (const uint32_t word : {port, frameSize, mult, videoCount}) {
        out.Word(word);
    }
    // The reply length comes from the writer: the bytes written for the four words.
    m_reply.SetBytes(static_cast<uint32_t>(out.Size()), m_workBuffer.data());
}

void ClientHandler::RestartTransfers(const std::shared_ptr<DeviceHandler>& device,
                                     uint32_t packets) {
    // Zero packets are refused before the device is asked.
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
    // A buffer that cannot grow answers 0, the same as a stream the device cannot describe.
    if (m_workBuffer.size() < kVideoInfoBytes && !GrowBuffer(kVideoInfoBytes)) {
        m_reply.SetU32(0);
        return;
    }
    uint32_t numbers[kVideoNumbers] = {};
    // One byte more than the device may fill keeps the name terminated.
    char name[kVideoNameBytes + 1] = {};
    if (!device->GetVideoInfo(stream, numbers[0], numbers[1], numbers[2], numbers[3], numbers[4],
                              numbers[5], name, kVideoNameBytes)) {
        m_reply.SetU32(0);
        return;
    }
    PayloadWriter out(m_workBuffer.data(), m_workBuffer.size());
    for (const uint32_t number : numbers) {
        out.Word(number);
    }
    // The name is padded to its full field, so every reply has the same length.
    out.PaddedName(name, kVideoNameBytes);
    m_reply.SetBytes(static_cast<uint32_t>(out.Size()), m_workBuffer.data());
}

void ClientHandler::DataPortQuery(const std::shared_ptr<DeviceHandler>& device) {
    // A closed port answers OK; a port that is still open answers the value 1.
    if (device->IsDataPortClosed()) {
        m_reply.SetOk();
    } else {
        m_reply.SetU32(1);
    }
}
