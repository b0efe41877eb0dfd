#pragma once
// The session of one connected measurement client, on its own thread "ClientHandler": reads one
// command at a time, dispatches it by code range and sends exactly one reply per command. It
// keeps the client's current device, the client settings handed to every device it opens, an
// optional log file of the connection and the work buffer of byte-array replies.
// Each handler group of the dispatcher is defined in a source file of its own, named after the
// group (ClientServerCommands.cpp, ClientDeviceCommands.cpp, ClientUsbCommands.cpp, ...);
// ClientHandler.cpp keeps the loop, the dispatch, the pass-through to the device and the session
// state.
// Threading: everything here belongs to the session thread, except Stop (any thread) and the
// data getters (served by the replay, which guards itself).
#include "core/ClientLog.h"
#include "core/CommandReceiver.h"
#include "core/CommandResponse.h"
#include "core/HdfReaderGetter.h"
#include "public/DataGetter.h"

#include "public/ConfigData.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ClientList;
class DeviceHandler;
class DeviceList;
class FileAccess;
class Observer;
namespace CommandCodec {
class PayloadReader;
}

class ClientHandler : public CommandReceiver,
                      public HdfReaderGetter,
                      public KorvantePublic::DataGetter {
public:
    static constexpr const char* kDeviceNotSet = "Device not set.";
    static constexpr const char* kNoUsbDevice = "No USB device selected.";
    static constexpr const char* kBadLogName = "Invalid log file name.";
    static constexpr const char* kLogNotCreated = "Log file couldn't be created.";
    static constexpr const char* kInvalidDevice = "Invalid device given.";
    static constexpr const char* kOpenFailed = "Device open failed!";
    static constexpr const char* kAccessDenied = "Device open failed! USB Access denied.";
    static constexpr const char* kNotSuperSpeed = "Device not recognized as SuperSpeed.";
    static constexpr const char* kNoPlimsel = "No Plimsel set.";
    static constexpr const char* kSendDataFailed = "SendData failed.";
    static constexpr const char* kSendError = "Send error.";
    static constexpr const char* kRecvFailed = "Recv failed.";
    static constexpr const char* kResetDevice = "Please restart Korvante and reset device.";
    static constexpr const char* kDeprecatedLog = "Command is deprecated.";
    static constexpr const char* kInvalidLibraryName = "Invalid library name.";
    static constexpr const char* kDatasetNotUnique = "Dataset-Name is not unique.";
    static constexpr const char* kCameraNotAvailable = "Camera not available.";
    static constexpr const char* kCameraNotAdded = "Camera couldn't be added.";
    static constexpr const char* kInvalidCameraRate = "Invalid camera rate given.";
    static constexpr const char* kInvalidDatasetName = "Invalid Dataset-Name given.";
    static constexpr const char* kInvalidCalibrationFile = "Invalid calibration file given.";

    ClientHandler(std::weak_ptr<ClientList> clientList, uint32_t slot, DeviceList* deviceList,
                  Observer* observer);
    ~ClientHandler() override;

    void Run() override;
    // Also ends the connect of a network board this session is opening.
    void Stop() override;

    // The key under which the front end knows this session.
    uint64_t GetKey() const { return reinterpret_cast<uint64_t>(this); }

    // Opens "<name>.txt" in the working folder as the log of this connection; level 0 logs the
    // device traffic, 1 the commands and replies, 2 both. False when the name is not a plain
    // file name or the file cannot be created.
    bool OpenLogFile(const std::string& name, uint32_t level);
    void Log(const std::string& text, bool highlight = false);
    void LogError(const std::string& text);
    // The error reply, also written to the GUI log as an error.
    void ReplyError(const std::string& text);

    // Takes the leading device number off the payload: 0 is the current device.
    std::weak_ptr<DeviceHandler> SelectDevice(std::string& payload);

    // Client settings: kept by the session and handed to the current device.
    void SetAppendTimestamp(bool on);
    void SetBufferSize(uint32_t frames);
    void SetMult(uint32_t chirps);
    void SetUsbNrTx(uint32_t transfers);
    void SetKeepDataPortAlive(bool on);
    void SetUsbConfigTimeout(uint32_t milliseconds);
    void SetUsbDataTimeout(uint32_t milliseconds);

    // Hands the client's USB timeouts to a USB device.
    void PushTimeouts(DeviceHandler& device);
    // Hands the client settings and every pending configuration value to a device.
    void PushSettings(DeviceHandler& device);
    // Stores a configuration value in the device, or pending while there is none.
    void ApplyConfig(const std::shared_ptr<DeviceHandler>& device, const std::string& name,
                     const ConfigData& value);
    // Reports the current device below this session in the activity tree.
    void ReportDevice();

    // Makes the work buffer exactly size bytes; false (old block kept) when that fails.
    bool GrowBuffer(size_t size);

    // Stops the client's replay, if any.
    void StopReplay();

    std::shared_ptr<KorvantePublic::HdfReader> GetHdfReader() override;
    std::shared_ptr<RangeProfileData> GetRangeProfileData() override;
    std::shared_ptr<RangeDopplerData> GetRangeDopplerData() override;
    std::shared_ptr<DetectionListData> GetDetectionListData() override;
    std::shared_ptr<TargetTrackerData> GetTargetTrackerData() override;
    std::shared_ptr<VisualizationData> GetRawData() override;

    // One command: leaves its reply in the reply field.
    void Dispatch(uint16_t code, const std::string& payload);
    const CommandResponse& GetReply() const { return m_reply; }

    struct Settings {
        bool appendTimestamp = false;
        uint32_t usbConfigTimeout = 100;
        uint32_t usbDataTimeout = 0;
        uint32_t bufferSize = 256;
        uint32_t mult = 32;
        uint32_t usbNrTx = 96;
        bool keepDataPortAlive = false;
    };
    const Settings& GetSettings() const { return m_settings; }

private:
    // "Yes." for a set flag, "No." otherwise: the answer in log lines.
    static std::string YesNo(uint32_t flag);

    using Handler = bool (ClientHandler::*)(uint16_t code, const std::string& payload);
    // One code block of the dispatcher and the handler groups that answer it.
    struct CommandRoute {
        uint16_t first;
        uint16_t last;
        Handler offer;   // may decline
        uint16_t split;  // declined codes up to split go to lower, the rest to upper
        Handler lower;   // null: declined codes go to the device
        Handler upper;
    };
    // Stores a client setting and hands it to the current device, if any.
    template <typename Value>
    void KeepSetting(Value& setting, Value value, void (DeviceHandler::*apply)(Value));
    // Hands the code to its block's handler groups; false when no group handled it.
    bool Route(uint16_t code, const std::string& payload);

    void PassToDevice(uint16_t code, const std::string& payload);

    // ClientServerCommands.cpp
    bool HandleServerCommand(uint16_t code, const std::string& payload);
    bool HandleLegacyServerCommand(uint16_t code, const std::string& payload);
    bool HandleLegacyDeviceCommand(uint16_t code, const std::string& payload);
    void CreateLogFile(const std::string& payload);

    // ClientRecordingSettingsCommands.cpp: recording folder, time stamp, data-port logging;
    // false for a code it does not handle.
    bool HandleRecordingSettingsCommand(uint16_t code, const std::string& payload);
    void SetHdfPath(const std::string& path);
    void SetDataPortLog(const std::string& payload);

    // ClientCameraCommands.cpp: camera selection, the video flags and the Optris cameras.
    bool HandleCameraCommand(uint16_t code, const std::string& payload);
    std::string BuildCameraTable();
    void SelectCamera(uint32_t id, uint32_t rate, const std::string& name, uint32_t width,
                      uint32_t height);
    void DeselectCamera(uint32_t id);
    void AddOptrisCamera(const std::string& payload);

    // ClientDeviceCommands.cpp
    bool HandlePlimselPassThrough(uint16_t code, const std::string& payload);
    bool HandleDeviceCommand(uint16_t code, const std::string& payload);
    void OpenByType(const std::string& payload);
    void OpenSocketDevice(const std::string& host, uint32_t commandPort, uint32_t dataPort);
    void MakeCurrent(const std::shared_ptr<DeviceHandler>& device);
    void CloseDevice(const std::shared_ptr<DeviceHandler>& device);
    void SetConfigCommand(const std::string& payload);
    void SetDeviceConfigCommand(std::string payload);
    // Stores a parsed value: "File_FlushCnt" goes to the device's flush count.
    void StoreConfig(const std::shared_ptr<DeviceHandler>& device, const std::string& name,
                     const ConfigData& value);

    // ClientUsbCommands.cpp (also the USB timeouts, PushTimeouts and ReportDevice above)
    void OpenUsbDevice(bool plimsel, uint32_t uidHigh, uint32_t uidLow, uint16_t index);
    // The Plimsel channel: the inner frame and the data after it go to the current device.
    void SendToPlimsel(const std::shared_ptr<DeviceHandler>& device, const std::string& payload,
                       size_t innerBytes);
    // The device was unplugged: it leaves the device list and the session.
    void DropLostDevice(const std::shared_ptr<DeviceHandler>& device);
    // A device reply is passed on only as a whole frame: a header whose words all arrived.
    static bool IsWholeFrame(const uint8_t* reply, size_t length);

    // ClientPortCommands.cpp
    bool HandlePortCommand(uint16_t code, const std::string& payload);
    // The raw data port, or with the user's extension (and the data-port library's levels) in
    // front of the client.
    void OpenDataPort(const std::shared_ptr<DeviceHandler>& device, uint32_t packets,
                      bool withExtension = false);
    // A port of computation level 2 to 5 on the device.
    void OpenLevelPort(uint32_t level, const std::shared_ptr<DeviceHandler>& device,
                       uint32_t packets, bool withExtension);
    // The 16-byte port reply of an opened port, or the error text of a failed open.
    void ReplyPort(const std::shared_ptr<DeviceHandler>& device, const std::string& text,
                   uint32_t port, uint32_t frameSize, uint32_t mult, uint32_t videoCount);
    void OpenExtensionPortCommand(const std::shared_ptr<DeviceHandler>& device,
                                  const std::string& rest);
    void RestartTransfers(const std::shared_ptr<DeviceHandler>& device, uint32_t packets);
    void GetVideoInfo(const std::shared_ptr<DeviceHandler>& device, uint32_t stream);
    void DataPortQuery(const std::shared_ptr<DeviceHandler>& device);

    // ClientCurrentDeviceCommands.cpp
    bool HandleDeviceIndexCommand(uint16_t code, const std::string& payload);
    // 0x6140 with a kind of 2 to 5, its kind and packet words read; the optional extension
    // flag follows in `in`.
    void OpenLevelPortCommand(const std::shared_ptr<DeviceHandler>& device, uint32_t level,
                              uint32_t packets, CommandCodec::PayloadReader& in);

    // ClientFileCommands.cpp
    bool HandleFileCommand(uint16_t code, const std::string& payload);
    bool HandleCurrentDeviceFileCommand(uint16_t code, const std::string& payload);
    // packets and frameLimit 0: the recording runs until the file is closed.
    void CreateFile(const std::shared_ptr<DeviceHandler>& device, const std::string& name,
                    bool extension, uint32_t packets, uint32_t frameLimit);
    void CloseFile(const std::shared_ptr<DeviceHandler>& device);
    // No device, or its recording ended: OK; else the value 1.
    void FileQuery(const std::shared_ptr<DeviceHandler>& device);

    // ClientExtensionCommands.cpp
    bool HandleExtensionCommand(uint16_t code, const std::string& payload);
    void ConfigureExtension(const std::string& payload);
    void ConfigureExtensionFile(const std::string& payload);
    // Stores the extension parameters it carries; recordings are made with the create-file
    // command.
    void CreateExtensionFileCommand(const std::string& payload);
    // The axis reply of a level key into the work buffer (its size, 0 for none), with its log;
    // refusal becomes why a port of that level would refuse the device's values (then nothing
    // is written).
    size_t WriteExtensionAxes(int64_t effectiveKey, const std::string& library,
                              std::string& refusal);
    void SetExtensionLibrary(int32_t key, const std::string& library, uint32_t selection,
                             uint32_t count, const double* params, size_t replySize);

    // ClientReplayCommands.cpp: replays and file attributes of both blocks; false for a code it
    // does not handle.
    bool HandleReplayCommand(uint16_t code, const std::string& payload);
    void ReplaySelection(const std::string& payload);
    void PrepareFileAccess();
    bool WriteReplayReply(uint32_t port, uint32_t frameSize, uint32_t mult, uint32_t level,
                          uint32_t cameras, const std::string& info);
    void ReplayFile(const std::string& name, uint32_t packets);
    void ReplayFileAtLevel(const std::string& name, uint32_t packets, uint32_t level,
                           bool extension);
    void GetReplayVideoInfo(uint32_t stream);
    void GetFileAttribute(const std::string& name, uint32_t level);
    // Answers a value by its type.
    void ReplyConfigData(const ConfigData& value);

    ClientLog m_log;
    CommandResponse m_reply;
    Observer* m_observer;      // not owned
    DeviceList* m_deviceList;  // not owned
    std::weak_ptr<DeviceHandler> m_currentDevice;
    std::shared_ptr<DeviceHandler> m_ownedDevice;
    // Every network board this session made; a running buffer may keep one alive after it
    // stopped being current, and the session's end stops it.
    std::vector<std::weak_ptr<DeviceHandler>> m_madeBoards;
    std::weak_ptr<ClientList> m_clientList;
    uint32_t m_slot;
    std::vector<uint8_t> m_workBuffer;
    Settings m_settings;
    std::mutex m_pendingMutex;
    std::map<std::string, ConfigData> m_pendingConfig;  // guarded by m_pendingMutex
    bool m_started = false;
    std::mutex m_openingMutex;
    std::weak_ptr<SocketBase> m_openingBoard;  // guarded by m_openingMutex
    // The client's replay of recordings; guards itself.
    std::unique_ptr<FileAccess> m_fileAccess;
};
