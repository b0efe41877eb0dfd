#pragma once
// The core as the main window sees it: the only way in. The core answers through the Notifier.
// All operations are called from the GUI thread, except those on recordings that may wait on a
// lock or a sync, which the window calls from its work threads: DescribeRecording,
// GetFileProperties, the GetFileParams family, SetFileParam, GetFilePropertyWriter (and the
// writer it hands out) and SettleRecording. Every implementation overrides each operation
// (declared in this order).
#include "public/ConfigData.h"
#include "public/DeviceRecord.h"
#include "public/HdfCameraRecord.h"
#include "public/HdfPropertyWriter.h"
#include "public/ParameterNote.h"
#include "public/RecordingSummary.h"
#include "public/RecordingUse.h"
#include "public/VisualizationData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HdfPropertyReader;
class UpdaterBase;

namespace KorvantePublic {

class CameraHandler;
class DeviceHandlerBase;
class HdfReader;

// What a level's parameters were read from: the very file that read opened, as it was then
// (FileIdentity::Of, taken under that open), which a Save of them is bound to, and its channels
// (NrChn), by which the level judges its arrays.
struct LevelRead {
    FileIdentity file;
    int32_t channels = 0;
};

class Base {
public:
    virtual ~Base() = default;

    // The program and its devices.
    virtual std::string GetVersion() = 0;
    virtual void GetUsedLibraries(std::vector<std::string>& libraries) = 0;
    virtual bool IsUsbSessionStarted() = 0;
    virtual void GetDevices(std::vector<DeviceRecord>& devices) = 0;
    virtual void RescanDevices() = 0;
    // The firmware job of a USB data logger; empty for any other device.
    virtual std::shared_ptr<UpdaterBase> FlashDevice(std::shared_ptr<DeviceHandlerBase> device,
                                                     const std::string& firstFile,
                                                     const std::string& secondFile) = 0;

    // The server and its settings.
    virtual std::string StartServer(bool& ok) = 0;
    virtual std::string StopServer() = 0;
    virtual void SetFailureMessages(const std::string& alreadyRunning,
                                    const std::string& notRunning,
                                    const std::string& creationFailed,
                                    const std::string& couldNotStart,
                                    const std::string& usbFailed) = 0;
    // The texts of a running server (before the address, and before the range of data ports
    // where they do not start at 6000) and of a stopped one, in the front end's language.
    virtual void SetStateMessages(const std::string& running, const std::string& stopped,
                                  const std::string& dataPortRange) = 0;
    virtual bool GetAutoStart() = 0;
    virtual std::string GetIp() = 0;
    virtual int GetPort() = 0;
    virtual int GetMaxClients() = 0;
    virtual int GetDataPortStart() = 0;
    virtual bool SetServer(const std::string& host, int port, int maxClients) = 0;
    virtual void SetAutoStart(bool on) = 0;
    virtual void SetDataPortStart(int first) = 0;

    // Recordings by path: each call opens the file for itself and closes it before returning,
    // unless it hands the reader or writer out (empty pointer / false when it did not open).
    virtual std::shared_ptr<HdfPropertyReader> GetFileProperties(const std::string& name) = 0;
    // A level's computation parameters as its dialog shows them; notes, when asked, get those the
    // recording holds in a form the level does not take as stored (ParameterNote), and `read`
    // what they were read from.
    virtual bool GetFileParamsRP(const std::string& name, ParameterMap& params,
                                 std::vector<ParameterNote>* notes = nullptr,
                                 LevelRead* read = nullptr) = 0;
    virtual bool GetFileParamsRD(const std::string& name, ParameterMap& params,
                                 std::vector<ParameterNote>* notes = nullptr,
                                 LevelRead* read = nullptr) = 0;
    virtual bool GetFileParamsDL(const std::string& name, ParameterMap& params,
                                 std::vector<ParameterNote>* notes = nullptr,
                                 LevelRead* read = nullptr) = 0;
    virtual bool GetFileParamsTT(const std::string& name, ParameterMap& params,
                                 std::vector<ParameterNote>* notes = nullptr,
                                 LevelRead* read = nullptr) = 0;
    // Saves the parameters as one edit, each written only where it differs from the stored value;
    // nothing is opened for none. Bound to the file `read` where given (EditBinding::kFile: the
    // file its dialog read, LevelRead::file). Refused, with the reason (when asked), when none of
    // it was saved; the reason too where it was written but not confirmed as saved.
    virtual KorvantePublic::EditOutcome SetFileParam(const std::string& name,
                                                     const ParameterMap& params,
                                                     Reason* refusal = nullptr,
                                                     const FileIdentity* read = nullptr) = 0;
    // A reader of the recording named relative to the recording folder: level 0 raw data, 1 range
    // profile, 2 range-Doppler, 3 detection list, 4 target tracker, taken from the source (0 raw
    // channels, 1 to 3 the stored range profile, range-Doppler map or detection list); empty for
    // any other level. A reader that could not open the recording says so itself (IsValid,
    // GetConfigError).
    virtual std::shared_ptr<HdfReader> CreateHdfReader(int level, const std::string& name,
                                                       uint32_t source) = 0;
    virtual bool GetAvailableFileData(const std::string& name,
                                      std::vector<VisualizationData::DataType>& kinds) = 0;
    virtual bool GetFileVersion(const std::string& name, std::string& version, bool& current) = 0;
    // Whether the recording at path opens, with its version and data kinds, or the reason a client
    // is given when it does not. Any thread: the window asks from a worker thread, since the first
    // open of a file is checked first and may take long.
    virtual RecordingSummary DescribeRecording(const std::string& path) = 0;
    // A writer on the recording for one edit; false with the reason (when asked) when refused.
    virtual bool GetFilePropertyWriter(const std::string& name,
                                       std::shared_ptr<HdfPropertyWriter>& writer,
                                       Reason* refusal = nullptr) = 0;
    // The job that converts an older recording into a new one; empty, with why (when asked; a
    // clause, also said in the Server Log), when it is not ready. The caller runs it on
    // UpdaterThreadEntry.
    virtual std::shared_ptr<UpdaterBase> UpdateHdfFile(const std::string& oldName,
                                                       const std::string& newName,
                                                       Reason* why = nullptr) = 0;
    // Whether this process writes, replays or reads the recording at path (any spelling).
    virtual bool IsRecordingOpen(const std::string& path) = 0;
    // Who in this process holds the recording at path (any spelling).
    virtual RecordingUse GetRecordingUse(const std::string& path) = 0;
    // Before the recording at path is renamed or deleted: an edit of it cut short is settled
    // (rolled back), so that no journal of it stays behind. False, with why (a clause), when it
    // could not be; true where nothing needed it.
    virtual bool SettleRecording(const std::string& path, Reason* why) = 0;
    // The file a new recording of this name gets now (recording folder, name, the time stamp when
    // it is on, ".h5"); empty when the name is not a plain file name.
    virtual std::string MakeRecordingFileName(const std::string& name) = 0;

    // By the key of an activity entry; an unknown key does nothing.
    virtual void ClosePort(uint64_t key) = 0;
    virtual void CloseFile(uint64_t key) = 0;
    virtual void StopReplay(uint64_t key) = 0;
    virtual void DisconnectClient(uint64_t key) = 0;

    // Cameras.
    virtual void RegisterCamera(const std::shared_ptr<CameraHandler>& camera) = 0;
    virtual void GetCameras(std::vector<std::shared_ptr<CameraHandler>>& cameras) = 0;
    virtual void GetOpenCameras(std::vector<std::shared_ptr<CameraHandler>>& cameras) = 0;
    virtual bool OpenCamera(uint32_t id, uint32_t rate, const std::string& streamName,
                            std::shared_ptr<CameraHandler>& handler, std::string* typeName,
                            uint32_t width, uint32_t height) = 0;
    virtual bool CloseCamera(uint32_t id, std::shared_ptr<CameraHandler>& handler) = 0;
    virtual void RefreshCameras() = 0;
    // Optris cameras by serial number; the settings file follows every change.
    virtual std::shared_ptr<CameraHandler> AddOptrisCamera(
        uint32_t serial, const std::string& calibrationFile, float emissivity, float transmissivity,
        const std::string& palette, const std::string& scaling, bool raw) = 0;
    virtual void RemoveOptrisCamera(uint32_t serial) = 0;
    virtual void GetOptrisSettings(uint32_t serial, float& emissivity, float& transmissivity,
                                   std::string& palette, std::string& scaling, bool& raw) = 0;
    virtual void ReColorOptrisCam(uint32_t serial, float emissivity, float transmissivity,
                                  const std::string& palette, const std::string& scaling,
                                  bool raw) = 0;

    // The extension libraries of the levels.
    virtual bool SetExtensionParam(int level, uint32_t selection, uint32_t count,
                                   const double* params) = 0;
    virtual bool SetExtension(int level, const std::string& file) = 0;
    virtual bool GetExtension(int level, std::string& file) = 0;
    virtual bool GetExtensionParam(int level, uint32_t& selection, uint32_t& count,
                                   double* params) = 0;

    // Recording settings.
    virtual bool FileExists(const std::string& path) = 0;
    virtual void AddHdfCamera(const std::string& name, int32_t rate, int32_t type, uint32_t source,
                              int32_t width, int32_t height) = 0;
    virtual void RemoveHdfCamera(uint32_t source) = 0;
    virtual void ClearHdfCameras() = 0;
    virtual void GetHdfCameras(std::vector<HdfCameraRecord>& cameras) = 0;
    virtual bool IsHdfDataSetUnique(const std::string& name) = 0;
    virtual bool GetHdfVideo() = 0;
    virtual bool GetHdfTime() = 0;
    virtual std::string GetHdfPath() = 0;
    virtual bool SetHdfPath(const std::string& path) = 0;
    virtual void SetHdfTime(bool on) = 0;
    virtual void SetHdfVideo(bool on) = 0;
    virtual bool GetLogVideo() = 0;
    virtual void SetLogVideo(bool on) = 0;
    virtual bool GetDPVideo() = 0;
    virtual std::string GetDPLogName() = 0;
    virtual bool GetDPLog(uint32_t& level) = 0;
    virtual void SetDPVideo(bool on) = 0;
    virtual void SetDPLog(bool on) = 0;
    virtual void SetDPLogLevel(uint32_t level) = 0;
    // False (nothing stored) for a name that cannot name a recording: not a plain file name, or
    // with control characters.
    virtual bool SetDPLogName(const std::string& name) = 0;
};

}  // namespace KorvantePublic
