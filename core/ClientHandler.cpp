/*
 * Runs one client's command session. Run reads each command and Dispatch logs it, then tries
 * Route, whose table hands code ranges to groups of handlers; a code that no group takes but
 * IsAcceptableCode allows is framed and sent to the current device by PassToDevice. After each
 * command the reply left in m_reply is serialized, logged and sent back. Session settings live in
 * m_settings: KeepSetting copies them to the current device and PushSettings copies them to a
 * newly opened one, along with config queued while no device was set. Stop may come from another
 * thread and also ends a board still connecting, and the destructor stops replays and every live
 * board the session made.
 */
#include "core/ClientHandler.h"
#include "access/FileAccess.h"
#include "recording/HdfReader.h"

#include "acquisition/DeviceHandler.h"
#include "acquisition/DeviceList.h"
#include "core/ClientList.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "core/Observer.h"
#include "public/Notifier.h"

#include <cstdio>
#include <exception>
#include <new>

namespace {

const char* const kComponent = "ClientHandler";
const char* const kMemoryFailed = "Memory allocation failed.";
// This is the starting size of m_workBuffer; GrowBuffer enlarges it on demand.
constexpr size_t kWorkBufferSize = 1024;
// This is the most bytes read from a device as the answer to a passed-on command.
constexpr size_t kDeviceReplySize = 128;

std::string Hex4(uint16_t code) {
    // Four hex digits plus the terminator fit; 0x6150 gives "6150".
    char text[5];
    std::snprintf(text, sizeof text, "%04X", code);
    return text;
}

}  // namespace

using CommandCodec::PayloadReader;

ClientHandler::ClientHandler(std::weak_ptr<ClientList> clientList, uint32_t slot,
                             DeviceList* deviceList, Observer* observer)
    : CommandReceiver(),
      m_observer(observer),
      m_deviceList(deviceList),
      m_clientList(std::move(clientList)),
      m_slot(slot),
      m_workBuffer(kWorkBufferSize, 0),
      m_fileAccess(std::make_unique<FileAccess>(observer, GetKey())) {
    SetConnected(true);
    m_fileAccess->SetOwner(GetKey());
}

ClientHandler::~ClientHandler() {
    // Teardown runs in this order: the notifier entry goes first and the slot is marked finished,
    // then the replay stops, then the devices.
    m_observer->GetNotifier()->RemoveClient(GetKey());
    if (auto clientList = m_clientList.lock()) {
        clientList->SetState(static_cast<int>(m_slot), ClientList::kFinished);
    }
    StopReplay();
    if (auto device = m_currentDevice.lock()) {
        device->StopAll();
    }
    // No buffer of a board this session made outlives the session.
    for (const auto& made : m_madeBoards) {
        if (auto board = made.lock()) {
            board->StopAll();
        }
    }
    m_ownedDevice.reset();
    // Only Run adds the client activity, so a session that never ran has nothing to remove.
    if (m_started) {
        m_observer->RemoveClientActivity(GetKey(), true);
    }
}

void ClientHandler::Stop() {
    CommandReceiver::Stop();
    // A board still being connected would hold this session (and a server stop) until its
    // connect gives up; the stop ends that wait at once.
    std::shared_ptr<SocketBase> board;
    {
        // The weak pointer is copied under the lock and the board is stopped outside it, so
        // board->Stop never runs while holding the mutex OpenSocketDevice takes.
        std::lock_guard<std::mutex> lock(m_openingMutex);
        board = m_openingBoard.lock();
    }
    if (board) {
        board->Stop();
    }
}

void ClientHandler::Run() {
    m_started = true;
    m_observer->AddClientActivity(GetKey(), HostText(GetCommandAddress()));
    while (!IsStopped()) {
        uint16_t code = 0;
        std::string payload = ReadCommand(code);
        // A read that ended because of a disconnect or a stop is not dispatched.
        if (!IsConnected() || IsStopped()) {
            break;
        }
        Dispatch(code, payload);
        // One reply is sent per command, built from whatever the handlers left in m_reply.
        std::string reply = m_reply.Serialize();
        m_log.WriteReply(reply);
        SendResponse(reply);
    }
}

bool ClientHandler::OpenLogFile(const std::string& name, uint32_t level) {
    return m_log.Open(name, level);
}

void ClientHandler::Log(const std::string& text, bool highlight) {
    if (highlight) {
        m_observer->GetNotifier()->AddLogHighlight(text);
    } else {
        m_observer->GetNotifier()->AddLogMessage(text);
    }
}

void ClientHandler::LogError(const std::string& text) {
    m_observer->GetNotifier()->AddLogError(text);
}

void ClientHandler::ReplyError(const std::string& text) {
    LogError(text);
    m_reply.SetError(text);
}

std::weak_ptr<DeviceHandler> ClientHandler::SelectDevice(std::string& payload) {
    uint32_t number = 0;
    // With fewer than 4 bytes the result is an empty pointer, and the payload stays unchanged.
    if (!PayloadReader(payload).Word(number)) {
        return {};
    }
    // The device word is removed only after it was read, so the caller's copy starts at the next
    // field.
    payload.erase(0, 4);
    // Number 0 selects the current device; any other number is looked up in the device list and
    // may come back expired.
    if (number == 0) {
        return m_currentDevice;
    }
    return m_deviceList->GetDevice(number);
}

template <typename Value>
void ClientHandler::KeepSetting(Value& setting, Value value, void (DeviceHandler::*apply)(Value)) {
    // The value is stored first, so it persists with no device set and reaches devices opened
    // later through PushSettings.
    setting = value;
    if (auto device = m_currentDevice.lock()) {
        (device.get()->*apply)(value);
    }
}

void ClientHandler::SetAppendTimestamp(bool on) {
    KeepSetting(m_settings.appendTimestamp, on, &DeviceHandler::SetAppendTimestamp);
    // Of these setters only this one replies; the others are called by commands that set their own
    // reply.
    m_reply.SetOk();
}

void ClientHandler::SetBufferSize(uint32_t frames) {
    KeepSetting(m_settings.bufferSize, frames, &DeviceHandler::SetBufferSize);
}

void ClientHandler::SetMult(uint32_t chirps) {
    KeepSetting(m_settings.mult, chirps, &DeviceHandler::SetMult);
}

void ClientHandler::SetUsbNrTx(uint32_t transfers) {
    KeepSetting(m_settings.usbNrTx, transfers, &DeviceHandler::SetUsbNrTx);
}

void ClientHandler::SetKeepDataPortAlive(bool on) {
    KeepSetting(m_settings.keepDataPortAlive, on, &DeviceHandler::SetKeepDataPortAlive);
}

void ClientHandler::PushSettings(DeviceHandler& device) {
    device.SetAppendTimestamp(m_settings.appendTimestamp);
    device.SetBufferSize(m_settings.bufferSize);
    device.SetMult(m_settings.mult);
    device.SetUsbNrTx(m_settings.usbNrTx);
    device.SetKeepDataPortAlive(m_settings.keepDataPortAlive);
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    // Queued entries are applied but not removed, so each device this session opens later receives
    // them too.
    for (const auto& entry : m_pendingConfig) {
        device.SetConfig(entry.first, entry.second);
    }
}

void ClientHandler::ApplyConfig(const std::shared_ptr<DeviceHandler>& device,
                                const std::string& name, const ConfigData& value) {
    if (device) {
        device->SetConfig(name, value);
        return;
    }
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    // A later value for the same name replaces the queued one.
    m_pendingConfig[name] = value;
}

bool ClientHandler::GrowBuffer(size_t size) {
    try {
        // When resize throws, the buffer keeps its old size, and callers answer false with a
        // failed reply.
        m_workBuffer.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        std::printf("%s ERROR: %s\n", kComponent, kMemoryFailed);
        std::fflush(stdout);
        return false;
    }
}

void ClientHandler::StopReplay() {
    m_fileAccess->StopReplay();
}

std::shared_ptr<KorvantePublic::HdfReader> ClientHandler::GetHdfReader() {
    return m_fileAccess->GetHdfReader();
}

std::shared_ptr<RangeProfileData> ClientHandler::GetRangeProfileData() {
    return m_fileAccess->GetRangeProfileData();
}

std::shared_ptr<RangeDopplerData> ClientHandler::GetRangeDopplerData() {
    return m_fileAccess->GetRangeDopplerData();
}

std::shared_ptr<DetectionListData> ClientHandler::GetDetectionListData() {
    return m_fileAccess->GetDetectionListData();
}

std::shared_ptr<TargetTrackerData> ClientHandler::GetTargetTrackerData() {
    return m_fileAccess->GetTargetTrackerData();
}

std::shared_ptr<VisualizationData> ClientHandler::GetRawData() {
    return m_fileAccess->GetRawData();
}

std::string ClientHandler::YesNo(uint32_t flag) {
    return flag != 0 ? "Yes." : "No.";
}

void ClientHandler::Dispatch(uint16_t code, const std::string& payload) {
    m_log.WriteCommand(code, payload);
    try {
        // Route gets the first chance. A code it declines goes to the device only if
        // IsAcceptableCode allows it, and any other code is invalid.
        if (Route(code, payload)) {
            // handled by the server
        } else if (IsAcceptableCode(code)) {
            PassToDevice(code, payload);
        } else {
            m_reply.SetInvalidCommand();
        }
    } catch (...) {
        // Whatever a handler throws (also from libraries outside std), the session goes on.
        m_reply.SetInvalidCommand();
    }
}

bool ClientHandler::Route(uint16_t code, const std::string& payload) {
    // A block's first group may decline a code; the code then goes to the lower or upper group
    // of the block by its split, or, without them, to the device.
    static const CommandRoute kRoutes[] = {
        {CommandRange::kServerFirst, CommandRange::kServerLast, &ClientHandler::HandleServerCommand,
         CommandRange::kLegacyServerLast, &ClientHandler::HandleLegacyServerCommand,
         &ClientHandler::HandleLegacyDeviceCommand},
        {CommandRange::kDeviceFirst, CommandRange::kPortLast,
         &ClientHandler::HandlePlimselPassThrough, CommandRange::kDeviceLast,
         &ClientHandler::HandleDeviceCommand, &ClientHandler::HandlePortCommand},
        {CommandRange::kCurrentDeviceFirst, CommandRange::kFileLast,
         &ClientHandler::HandleDeviceIndexCommand, CommandRange::kCurrentDevicePortLast,
         &ClientHandler::HandlePortCommand, &ClientHandler::HandleFileCommand},
        {CommandRange::kExtensionFirst, CommandRange::kExtensionLast,
         &ClientHandler::HandleExtensionCommand, 0, nullptr, nullptr},
    };
    // The first route whose range holds the code decides what happens to it.
    for (const CommandRoute& route : kRoutes) {
        if (code < route.first || code > route.last) {
            continue;
        }
        // For example, an open-device code whose payload holds its inner length is taken by the
        // pass-through here.
        if ((this->*route.offer)(code, payload)) {
            return true;
        }
        // The extension route has no groups, so a code it declines returns false and Dispatch then
        // decides on passing it to the device.
        if (route.lower == nullptr) {
            return false;
        }
        (this->*(code <= route.split ? route.lower : route.upper))(code, payload);
        return true;
    }
    return false;
}

void ClientHandler::PassToDevice(uint16_t code, const std::string& payload) {
    std::string frame;
    frame.reserve(payload.size() + kHeaderBytes);
    // The header holds the code in little-endian order, then the length in 4-byte words counting
    // the header. Code 0x1234 with an 8-byte payload gives 34 12 03 00 followed by the payload.
    frame += static_cast<char>(code & 0xFF);
    frame += static_cast<char>(code >> 8);
    frame += static_cast<char>(payload.size() / 4 + 1);
    frame += '\0';
    frame += payload;

    const std::string text = m_observer->GetCommandText(code);
    // The command is logged even when no device is set.
    Log(text.empty() ? Hex4(code) : text + " (" + Hex4(code) + ")");

    auto device = m_currentDevice.lock();
    if (!device) {
        ReplyError(kDeviceNotSet);
        return;
    }
    m_log.WriteSent(frame.data(), frame.size());
    const int written = device->Write(static_cast<uint32_t>(frame.size()),
                                      reinterpret_cast<const uint8_t*>(frame.data()), true);
    // A result of -2 is handed to DropLostDevice instead of being answered with a send error.
    if (written == -2) {
        DropLostDevice(device);
        return;
    }
    if (written != static_cast<int>(frame.size())) {
        ReplyError(kSendError);
        return;
    }
    if (m_workBuffer.size() < kDeviceReplySize && !GrowBuffer(kDeviceReplySize)) {
        ReplyError(kRecvFailed);
        return;
    }
    // On the way in, length is the buffer's 128-byte capacity; on the way out, it is the number of
    // bytes read.
    size_t length = kDeviceReplySize;
    const bool received = device->Read(length, m_workBuffer.data(), true);
    // This is checked before the read result, so a device that went away is dropped rather than
    // reported as a receive failure.
    if (device->IsDeviceGone()) {
        DropLostDevice(device);
        return;
    }
    if (!received || !IsWholeFrame(m_workBuffer.data(), length)) {
        ReplyError(kRecvFailed);
        return;
    }
    m_reply.SetFrame(static_cast<uint32_t>(length), m_workBuffer.data());
    // The logged length comes from the frame's own third byte times 4.
    m_log.WriteReceived(m_workBuffer.data(), 4u * m_workBuffer[2]);
}
