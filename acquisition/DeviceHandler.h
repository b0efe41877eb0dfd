#pragma once
// What every device handler shares: the device's live access (buffer, ports, files), its
// parameter map, the client settings pushed into it, identity and versions, and its side of the
// ConfigReader interface. The concrete handlers add the transport.
// Threading: client threads set parameters and settings; port, writer and computation threads
// read parameters. The map and the four geometry fields are written under m_parameterMutex;
// GetN/GetNrChn read without it. The locked flag has its own mutex. Port and file opens run one
// at a time under m_openMutex, so the client address an open hands the extension link reaches
// only that open's processes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "access/LiveAccess.h"
#include "public/ConfigReader.h"
#include "public/DeviceHandlerBase.h"

class BufferHandler;
class Observer;
struct BufferSettings;

class DeviceHandler : public KorvantePublic::DeviceHandlerBase, public ConfigReader {
public:
    static constexpr const char* kUidHighName = "Uid_High";
    static constexpr const char* kUidLowName = "Uid_Low";

    DeviceHandler(int32_t type, Observer* registry);
    ~DeviceHandler() override;

    // Result holders of the device's ports and writers.
    std::shared_ptr<RangeProfileData> GetRangeProfileData() override;
    std::shared_ptr<RangeDopplerData> GetRangeDopplerData() override;
    std::shared_ptr<DetectionListData> GetDetectionListData() override;
    std::shared_ptr<TargetTrackerData> GetTargetTrackerData() override;

    void CloseDataPort() override;
    std::string CloseFile() override;
    std::string GetErrorText() override;
    uint32_t GetAccessState() override;
    uint32_t GetCypressVersion() override;
    uint32_t GetFpgaVersion() override;
    std::shared_ptr<VisualizationData> GetBufferData() override;

    // Transport.
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual void MarkClosed() {}
    // length: in the buffer's capacity, out the bytes received.
    virtual bool Read(size_t& length, uint8_t* buffer, bool lock) = 0;
    // Bytes the device took, or a negative transport result.
    virtual int Write(uint32_t length, const uint8_t* data, bool lock) = 0;
    virtual std::shared_ptr<BufferHandler> CreateBufferHandler(BufferSettings& settings) = 0;

    // ConfigReader.
    void AddDefaults(std::map<std::string, ConfigData>& defaults) override;
    bool GetConfig(const std::string& name, ConfigData& value) override;

    virtual bool IsOpen() = 0;
    virtual void ReadUid() = 0;
    virtual void ReadVersion() = 0;
    // The transport found the device unplugged: the caller takes the lost-device path.
    virtual bool IsDeviceGone() { return false; }

    // Parameters.
    void SetConfig(const std::string& name, const ConfigData& value);
    std::map<std::string, ConfigData> GetConfigMap();
    uint32_t GetN() const { return m_n; }
    uint32_t GetNrChn() const { return m_nrChn; }

    // Per-client settings, taking effect for the next buffer, port or file.
    void SetAppendTimestamp(bool append);
    void SetBufferSize(uint32_t frames);
    void SetMult(uint32_t mult);
    void SetUsbNrTx(uint32_t transfers);
    void SetKeepDataPortAlive(bool keep);
    void SetFileFlushCount(uint32_t count);

    // Identity.
    bool GetUid(uint32_t& high, uint32_t& low);
    bool IsLocked();
    // The key of this device in the notifier's registry.
    uint64_t GetKey() const;

    // Forwarded to the live access.
    bool IsDataPortClosed();
    bool IsFileClosed();
    // A recording of the device (see LiveAccess::CreateFile): the empty text and the full file
    // name, or why not. packets 0 and frameLimit 0 record until the file is closed.
    std::string CreateFile(const std::string& name, uint32_t packets, uint32_t frameLimit,
                           std::string& fileName);
    std::string CreateExtensionFile(const std::string& name, uint32_t packets, uint32_t frameLimit,
                                    std::string& fileName);
    void StopAll();
    void StopBuffer();
    // See LiveAccess::EndOfDataPort.
    void EndOfDataPort(const std::function<bool()>& portStopped);
    std::string StartBuffer(uint32_t packets);
    std::string RestartTransfers(uint32_t packets);
    // The device's raw data port for the client at clientHost; see LiveAccess::OpenDataPort.
    std::string OpenDataPort(uint32_t packets, const std::string& clientHost, uint32_t& port,
                             uint32_t& videoCount, uint32_t& mult, uint32_t& frameSize);
    std::string OpenExtensionPort(uint32_t packets, const std::string& clientHost, uint32_t& port,
                                  uint32_t& videoCount, uint32_t& mult, uint32_t& frameSize);
    // A port of computation level 2 to 5; see LiveAccess::OpenPort.
    std::string OpenPort(uint32_t level, bool withExtension, uint32_t packets,
                         const std::string& clientHost, uint32_t& port, uint32_t& videoCount,
                         uint32_t& chirpsPerFrame, uint32_t& frameSize);
    bool GetVideoInfo(uint32_t index, uint32_t& port, uint32_t& cols, uint32_t& rows,
                      uint32_t& channels, uint32_t& type, uint32_t& rate, char* name,
                      uint32_t nameSize);
    std::weak_ptr<BufferHandler> GetBufferHandler();
    std::pair<uint32_t, uint32_t> PopTransferRequest();
    size_t GetTransferRequestCount();
    LiveAccess& GetLiveAccess() { return m_liveAccess; }

protected:
    void SetLocked(bool locked);
    void SetUidValues(uint32_t high, uint32_t low);
    Observer* GetRegistry() const { return m_registry; }

    Observer* m_registry;  // not owned
    LiveAccess m_liveAccess;

    std::atomic<uint32_t> m_n{1};
    std::atomic<uint32_t> m_nrChn{1};
    uint32_t m_strtIdx = 0;  // guarded by m_parameterMutex
    uint32_t m_stopIdx = 1;  // guarded by m_parameterMutex

    // Written by the concrete handler under its own lock; read by any thread.
    std::atomic<bool> m_uidKnown{false};
    std::atomic<bool> m_openFlag{false};
    std::atomic<uint32_t> m_accessState{kNeverOpened};
    std::atomic<uint32_t> m_cypressVersion{0};
    std::atomic<uint32_t> m_fpgaVersion{0};
    std::mutex m_errorMutex;
    std::string m_errorText;  // guarded by m_errorMutex
    void SetErrorText(const std::string& text);

private:
    // Runs one open of a port or file; its extension processes learn clientHost (empty: none).
    std::string OpenFor(const std::string& clientHost, const std::function<std::string()>& open);

    std::mutex m_openMutex;
    std::mutex m_parameterMutex;
    std::map<std::string, ConfigData> m_parameters;  // guarded by m_parameterMutex
    std::atomic<uint32_t> m_uidHigh{0};
    std::atomic<uint32_t> m_uidLow{0};
    std::mutex m_lockedMutex;
    bool m_locked = false;  // guarded by m_lockedMutex
};
