#pragma once
// Device handler of the Plimsel device: the USB handler's open, close, lock and timeouts, with
// commands wrapped in 2048-byte blocks (u16 payload length, payload, zero padding) on OUT 0x01 and
// replies read as one transfer of up to 2048 bytes on IN 0x81, which the stream shares.
// Threading: the block mutex guards the one block buffer. Lock order: command gate, then block
// mutex: a caller with the lock flag waits for the gate holding nothing, so the acquisition's
// own block writes (without the flag) never wait behind it.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "acquisition/UsbDeviceHandler.h"

class PlimselDeviceHandler : public UsbDeviceHandler {
public:
    static constexpr int32_t kBlockBytes = 2048;
    static constexpr int32_t kPayloadLimit = kBlockBytes - 2;

    PlimselDeviceHandler(const UsbDeviceInfo& identity, Observer* registry, DeviceList* deviceList);
    ~PlimselDeviceHandler() override;

    // One block: the payload length written, or 0 for a payload above 2046 bytes or not a whole
    // number of words (nothing sent), or a short count / negative transport result.
    int Write(uint32_t length, const uint8_t* data, bool lock) override;
    // A reply frame of exactly the bytes received, at most `length` long.
    bool Read(size_t& length, uint8_t* buffer, bool lock) override;
    void ReadVersion() override;
    void ReadUid() override;
    std::shared_ptr<BufferHandler> CreateBufferHandler(BufferSettings& settings) override;

    uint32_t GetVersion() const { return m_version; }
    // The direct command channel: header and payload each in a block of its own, then the
    // reply; the empty text for every failure.
    std::string SendData(const std::string& header, const std::string& payload);

private:
    int WriteBlock(uint32_t length, const uint8_t* data);
    bool ReadBlock(size_t& length, uint8_t* buffer);

    std::mutex m_blockMutex;
    uint8_t m_block[kBlockBytes] = {};  // guarded by m_blockMutex
    std::atomic<uint32_t> m_version{0};
};
