/*
 * Runs the data logger's device handler. Open checks the device list, opens the access record
 * under the command gate and reads the UID and versions once; Read and Write pass the gate unless
 * the caller already holds it or the exclusive lock. The gate is two flags under m_gateMutex with
 * one condition variable, so a single transfer and the exclusive lock exclude each other and
 * LockDevice and UnlockDevice may run on different threads. The record is swapped under
 * m_accessMutex and closed outside it.
 */
#include "acquisition/UsbDeviceHandler.h"

#include "acquisition/UsbBufferHandler.h"

#include "acquisition/BufferHandler.h"
#include "acquisition/DeviceList.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "core/CommandReceiver.h"
#include "core/Observer.h"
#include "public/Notifier.h"

namespace {

// The UID reply: word 0 above this holds the UID in words 9 (low) and 10 (high).
constexpr uint32_t kUidWordLimit = 10;
// Word 10 is the eleventh 4-byte word, so a reply holding both UID words needs 11 × 4 = 44 bytes.
constexpr size_t kUidReplyBytes = 44;

}  // namespace

UsbDeviceHandler::CommandGate::CommandGate(UsbDeviceHandler& handler, bool take)
    : m_handler(handler), m_taken(take) {
    // Without take, neither constructor nor destructor touches the gate, so the guard never waits
    // and never releases what it did not take.
    if (m_taken) {
        m_handler.EnterGate();
    }
}

UsbDeviceHandler::CommandGate::~CommandGate() {
    if (m_taken) {
        m_handler.LeaveGate();
    }
}

UsbDeviceHandler::UsbDeviceHandler(const UsbDeviceInfo& identity, Observer* registry,
                                   DeviceList* deviceList, int32_t type)
    : DeviceHandler(type, registry), m_identity(identity), m_deviceList(deviceList) {}

UsbDeviceHandler::~UsbDeviceHandler() {
    // Every thread of the device ends before its access record goes, and the streaming buffer
    // itself is gone: its transfers use the record and its end unlocks this device.
    m_liveAccess.StopAll();
    {
        std::unique_lock<std::mutex> lock(m_buffersMutex);
        // BufferGone notifies on each drop; the wait ends only at zero, so no buffer is left to
        // use the record closed below.
        m_buffersChanged.wait(lock, [this] { return m_buffersAlive == 0; });
    }
    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        m_exclusive = false;
        SetLocked(false);
    }
    // Also a record kept by MarkClosed: its handle is closed, not leaked.
    CloseRecord();
}

void UsbDeviceHandler::BufferMade() {
    std::lock_guard<std::mutex> lock(m_buffersMutex);
    // Each BufferMade needs exactly one BufferGone, or the destructor waits forever.
    m_buffersAlive += 1;
}

void UsbDeviceHandler::BufferGone() {
    std::lock_guard<std::mutex> lock(m_buffersMutex);
    m_buffersAlive -= 1;
    m_buffersChanged.notify_all();
}

void UsbDeviceHandler::EnterGate() {
    std::unique_lock<std::mutex> lock(m_gateMutex);
    // Waits while another transfer or the exclusive lock holds the device; it sets only
    // m_transferBusy, so LockDevice in turn waits for it to leave.
    m_gateChanged.wait(lock, [this] { return !m_transferBusy && !m_exclusive; });
    m_transferBusy = true;
}

void UsbDeviceHandler::LeaveGate() {
    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        m_transferBusy = false;
    }
    // All waiters wake, since single transfers and LockDevice wait on the same condition.
    m_gateChanged.notify_all();
}

void UsbDeviceHandler::LockDevice() {
    std::unique_lock<std::mutex> lock(m_gateMutex);
    // The same two conditions as EnterGate: the lock is never granted while a transfer is under
    // way or another holder has it.
    m_gateChanged.wait(lock, [this] { return !m_transferBusy && !m_exclusive; });
    m_exclusive = true;
    SetLocked(true);
}

void UsbDeviceHandler::UnlockDevice() {
    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        // Repeated calls are harmless: only the first after LockDevice clears the flag and
        // notifies.
        if (!m_exclusive) {
            return;
        }
        m_exclusive = false;
        SetLocked(false);
    }
    m_gateChanged.notify_all();
}

UsbAccess* UsbDeviceHandler::Access() {
    std::lock_guard<std::mutex> lock(m_accessMutex);
    return m_access.get();
}

void UsbDeviceHandler::CloseRecord() {
    std::unique_ptr<UsbAccess> record;
    {
        std::lock_guard<std::mutex> lock(m_accessMutex);
        record = std::move(m_access);
    }
    // The record is taken out under the mutex and closed outside it; Access returns null from here
    // on.
    UsbClose(std::move(record));
}

void UsbDeviceHandler::LogError(const char* text) {
    Observer* registry = GetRegistry();
    if (registry != nullptr && registry->GetNotifier() != nullptr) {
        registry->GetNotifier()->AddLogError(text);
    }
}

bool UsbDeviceHandler::Open() {
    UsbDeviceInfo identity;
    {
        std::lock_guard<std::mutex> lock(m_accessMutex);
        identity = m_identity;
    }
    // Not on the bus: no USB call, and the error text stays as it was, so an absent device
    // answers the same whether or not its handler tried before.
    if (m_deviceList != nullptr && !m_deviceList->IsPresent(identity)) {
        // The open flag drops even for a device that was open, since it has left the bus.
        m_openFlag = false;
        return false;
    }
    if (m_accessState == kAccessDenied) {
        return false;  // never opened again: a reset of the device list makes new handlers
    }
    // An open device answers at once, also while its acquisition holds the gate.
    if (m_openFlag) {
        return true;
    }
    CommandGate gate(*this, true);
    // Checked again under the gate: another caller may have opened the device while this one
    // waited, and CloseRecord would close that record.
    if (m_openFlag) {
        return true;
    }
    // Drops a record left by MarkClosed before a new one is opened.
    CloseRecord();
    int error = LIBUSB_SUCCESS;
    std::unique_ptr<UsbAccess> access = UsbOpen(&m_identity, error);
    if (!access) {
        // Access denied ends every later Open before the gate; other failures only set the error
        // text, so the next Open tries again.
        if (error == LIBUSB_ERROR_ACCESS) {
            m_accessState = kAccessDenied;
        } else {
            m_accessState = kOpenFailed;
            SetErrorText(libusb_error_name(error));
        }
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_accessMutex);
        m_access = std::move(access);
    }
    m_accessState = kOpened;
    if (!m_uidKnown) {
        // A ReadUid that fails its transfers leaves m_uidKnown false, so the next Open reads
        // again.
        ReadUid();
    }
    if (IsDeviceGone()) {
        // Unplugged during the identity commands: not an open device.
        CloseRecord();
        m_accessState = kOpenFailed;
        SetErrorText(libusb_error_name(LIBUSB_ERROR_NO_DEVICE));
        return false;
    }
    uint8_t speed = 0;
    // The flag starts true and keeps its value when the speed can't be read.
    if (UsbGetSpeed(Access(), speed)) {
        m_superSpeed = speed == LIBUSB_SPEED_SUPER;
    }
    m_openFlag = true;
    return true;
}

bool UsbDeviceHandler::Close() {
    // A running buffer ends before the device is closed under it.
    m_liveAccess.StopAll();
    // Live access stops before the gate is taken, since a running buffer holds the exclusive lock
    // and EnterGate would wait for it.
    CommandGate gate(*this, true);
    CloseRecord();
    m_openFlag = false;
    return true;
}

void UsbDeviceHandler::MarkClosed() {
    m_openFlag = false;  // the record stays until the next Open or Close
}

bool UsbDeviceHandler::IsOpen() {
    return m_openFlag;
}

bool UsbDeviceHandler::IsDeviceGone() {
    std::lock_guard<std::mutex> lock(m_accessMutex);
    return m_access && m_access->deviceGone;
}

int UsbDeviceHandler::Write(uint32_t length, const uint8_t* data, bool lock) {
    // With lock false the caller must already hold the gate or the exclusive lock; the write runs
    // without waiting.
    CommandGate gate(*this, lock);
    return TransferOut(length, data);
}

bool UsbDeviceHandler::Read(size_t& length, uint8_t* buffer, bool lock) {
    // Refused before the gate, so the read fails at once instead of waiting for the stream's
    // exclusive lock.
    if (m_liveAccess.IsBufferActiveOn(m_identity.readEndpoint)) {
        return false;  // the stream owns this endpoint
    }
    CommandGate gate(*this, lock);
    return TransferIn(length, buffer);
}

int UsbDeviceHandler::TransferOut(uint32_t length, const uint8_t* data) {
    UsbAccess* access = Access();
    if (access == nullptr) {
        return kUsbWriteFailed;
    }
    uint32_t taken = length;
    const int result = UsbBulkWrite(access, data, taken, m_identity.writeEndpoint);
    // Gives the library's negative error as is, otherwise the byte count reported in taken, which
    // callers compare with the length sent.
    return result < 0 ? result : static_cast<int>(taken);
}

bool UsbDeviceHandler::TransferIn(size_t& length, uint8_t* buffer) {
    UsbAccess* access = Access();
    if (access == nullptr) {
        length = 0;
        return false;
    }
    return UsbBulkRead(access, buffer, length, m_identity.readEndpoint);
}

void UsbDeviceHandler::ReadVersion() {
    uint8_t command[8];
    BuildCommandFrame(0, DataLoggerCommand::kVersion, nullptr, 1, command, sizeof command);
    if (TransferOut(sizeof command, command) != static_cast<int>(sizeof command)) {
        return;
    }
    // The reply is read with the identity timeout stored in the record's data timeout.
    Access()->dataTimeout = kIdentityTimeoutMs;
    uint8_t reply[kReplyBytes];
    size_t length = sizeof reply;
    // Only a full kReplyBytes reply is used; a short one leaves both versions as they were.
    if (!TransferIn(length, reply) || length != kReplyBytes) {
        return;
    }
    m_cypressVersion = CommandCodec::ReplyWord(reply, 1);
    m_fpgaVersion = CommandCodec::ReplyWord(reply, 2);
}

void UsbDeviceHandler::ReadUid() {
    const uint8_t words[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    uint8_t command[12];
    BuildCommandFrame(0, DataLoggerCommand::kUid, words, 2, command, sizeof command);
    if (TransferOut(sizeof command, command) != static_cast<int>(sizeof command)) {
        return;
    }
    Access()->dataTimeout = kIdentityTimeoutMs;
    uint8_t reply[kReplyBytes];
    size_t length = sizeof reply;
    // Only bytes that arrived are read: word 0 needs 4, the UID words 44.
    if (!TransferIn(length, reply) || length < 4 ||
        (CommandCodec::ReplyWord(reply, 0) > kUidWordLimit && length < kUidReplyBytes)) {
        LogError(kUidNotRead);
        return;
    }
    uint32_t high = 0;
    uint32_t low = 0;
    // Starts from the stored UID, so a reply without UID words writes the current values back into
    // the config.
    GetUid(high, low);
    if (CommandCodec::ReplyWord(reply, 0) > kUidWordLimit) {
        high = CommandCodec::ReplyWord(reply, 10);
        low = CommandCodec::ReplyWord(reply, 9);
        SetUidValues(high, low);
    }
    SetConfig(kUidHighName, ConfigData::Int(static_cast<int32_t>(high)));
    SetConfig(kUidLowName, ConfigData::Int(static_cast<int32_t>(low)));
    ReadVersion();
    // Set even when ReadVersion fails, since it returns nothing.
    m_uidKnown = true;
}

std::shared_ptr<BufferHandler> UsbDeviceHandler::CreateBufferHandler(BufferSettings& settings) {
    UsbAccess* access = Access();
    if (access == nullptr) {
        return nullptr;
    }
    auto buffer = std::make_shared<UsbBufferHandler>(
        settings, GetRegistry(), this, access, m_identity.dataEndpoint, access->dataTimeout.load());
    if (!buffer->AllocateTransfers()) {
        // A buffer whose transfers can't be allocated is released here.
        return nullptr;
    }
    return buffer;
}

void UsbDeviceHandler::SetUsbConfigTimeout(uint32_t milliseconds) {
    std::lock_guard<std::mutex> lock(m_accessMutex);
    if (m_access) {
        m_access->configTimeout = milliseconds;
    }
}

void UsbDeviceHandler::SetUsbDataTimeout(uint32_t milliseconds, bool /*lock*/) {
    std::lock_guard<std::mutex> lock(m_accessMutex);
    if (m_access) {
        m_access->dataTimeout = milliseconds;
    }
}

uint32_t UsbDeviceHandler::GetUsbDataTimeout() {
    std::lock_guard<std::mutex> lock(m_accessMutex);
    return m_access ? m_access->dataTimeout.load() : 0;
}

bool UsbDeviceHandler::SetIndex(uint16_t index) {
    // The gate keeps this check and change from interleaving with Open or Close.
    CommandGate gate(*this, true);
    if (m_openFlag) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_accessMutex);
    m_identity.index = index;
    return true;
}

uint16_t UsbDeviceHandler::GetIndex() {
    std::lock_guard<std::mutex> lock(m_accessMutex);
    return m_identity.index;
}

bool UsbDeviceHandler::Matches(const UsbDeviceInfo& identity) {
    std::lock_guard<std::mutex> lock(m_accessMutex);
    return m_identity.SameKind(identity) && m_identity.index == identity.index;
}
