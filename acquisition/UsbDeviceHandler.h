#pragma once
// Device handler of the USB data logger (and base of the Plimsel device's handler): opens and
// closes the device through the USB access layer, reads its UID and firmware versions, carries
// command frames of clients to the device and the replies back, and guards the device with a
// command gate and an exclusive lock.
// Threading: single transfers that ask for the lock pass the command gate one at a time; the
// exclusive lock closes the gate for everyone but its holder (the acquisition or the firmware
// job) from LockDevice to UnlockDevice, which may be called on another thread: the gate is a
// flag under m_gateMutex, never a mutex held across calls. Lock order: gate, then
// m_accessMutex (the access record pointer and the identity's index). Open, Close and every
// transfer with lock = true hold the gate, so the record is never freed under a transfer.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "acquisition/DeviceHandler.h"
#include "acquisition/UsbAccess.h"
#include "acquisition/UsbDeviceInfo.h"

class DeviceList;

class UsbDeviceHandler : public DeviceHandler {
public:
    static constexpr size_t kReplyBytes = 128;
    // Both firmware commands read their reply with this data timeout.
    static constexpr uint32_t kIdentityTimeoutMs = 2000;
    static constexpr const char* kUidNotRead = "UID couldn't be read.";

    UsbDeviceHandler(const UsbDeviceInfo& identity, Observer* registry, DeviceList* deviceList,
                     int32_t type = kUsbDataLogger);
    ~UsbDeviceHandler() override;

    bool Open() override;
    bool Close() override;
    void MarkClosed() override;
    bool IsOpen() override;
    bool Read(size_t& length, uint8_t* buffer, bool lock) override;
    int Write(uint32_t length, const uint8_t* data, bool lock) override;
    std::shared_ptr<BufferHandler> CreateBufferHandler(BufferSettings& settings) override;
    void ReadUid() override;
    void ReadVersion() override;
    bool IsDeviceGone() override;

    void LockDevice();
    void UnlockDevice();
    // A streaming buffer of this device was made / is gone; the destructor waits for the last
    // one, since a buffer unlocks the device and ends its transfers when it goes.
    void BufferMade();
    void BufferGone();

    // False after an open below SuperSpeed.
    bool IsSuperSpeed() const { return m_superSpeed; }
    void SetUsbConfigTimeout(uint32_t milliseconds);
    // The timeouts are atomics of the access record: setting them never waits for a transfer or
    // the exclusive lock, so `lock` only says who calls.
    void SetUsbDataTimeout(uint32_t milliseconds, bool lock);
    uint32_t GetUsbDataTimeout();
    // False while the device is open (the index is kept).
    bool SetIndex(uint16_t index);
    uint16_t GetIndex();
    const UsbDeviceInfo* GetDeviceInfo() const { return &m_identity; }
    // Same ids and index.
    bool Matches(const UsbDeviceInfo& identity);

protected:
    // Passes the command gate when `take` is set; the exclusive holder passes without it.
    class CommandGate {
    public:
        CommandGate(UsbDeviceHandler& handler, bool take);
        ~CommandGate();
        CommandGate(const CommandGate&) = delete;
        CommandGate& operator=(const CommandGate&) = delete;

    private:
        UsbDeviceHandler& m_handler;
        bool m_taken;
    };

    // Transfers on the open record, the gate already passed (or held by the caller).
    int TransferOut(uint32_t length, const uint8_t* data);
    bool TransferIn(size_t& length, uint8_t* buffer);
    // The access record, read under its mutex; valid while the caller holds the gate.
    UsbAccess* Access();
    void LogError(const char* text);

    UsbDeviceInfo m_identity;  // the index is guarded by m_accessMutex

private:
    void EnterGate();
    void LeaveGate();
    void CloseRecord();

    DeviceList* m_deviceList;  // not owned
    std::atomic<bool> m_superSpeed{true};

    std::mutex m_gateMutex;
    std::condition_variable m_gateChanged;
    bool m_transferBusy = false;  // guarded by m_gateMutex: a single transfer passes the gate
    bool m_exclusive = false;     // guarded by m_gateMutex: LockDevice holds the device

    std::mutex m_accessMutex;
    std::unique_ptr<UsbAccess> m_access;  // guarded by m_accessMutex; replaced under the gate

    std::mutex m_buffersMutex;
    std::condition_variable m_buffersChanged;
    int32_t m_buffersAlive = 0;  // guarded by m_buffersMutex
};
