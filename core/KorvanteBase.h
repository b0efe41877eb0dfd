/*
 * Declares the class that implements the public Base interface over three owned members. Its
 * overrides are grouped by area. Two private helpers share the reading of a level's parameters and
 * the logging of refused edits, and GetObserver exposes the registry to other core code. The free
 * CreateBase builds an instance with the program's vetter.
 */
#pragma once
// The core facade: owns the registry, the device list and the server settings, built in this
// order and destroyed in the reverse one, and forwards the main window's calls to them.
#include "acquisition/DeviceList.h"
#include "core/Configurator.h"
#include "core/Observer.h"
#include "public/Base.h"

#include <memory>

namespace KorvantePublic {
class Notifier;
}

// All state lives in the three members below; every override forwards to them or composes their
// calls.
class KorvanteBase : public KorvantePublic::Base {
public:
    // Recordings are vetted through `vetting` (the program's when none is given).
    explicit KorvanteBase(KorvantePublic::Notifier* notifier,
                          HdfVetting::Vetter* vetting = nullptr);
    ~KorvanteBase() override;

    // The operations of Base in its order (public/Base.h says what each does).

    // The program and its devices.
    std::string GetVersion() override;
    void GetUsedLibraries(std::vector<std::string>& libraries) override;
    bool IsUsbSessionStarted() override;
    void GetDevices(std::vector<KorvantePublic::DeviceRecord>& devices) override;
    void RescanDevices() override;
    std::shared_ptr<UpdaterBase> FlashDevice(
        std::shared_ptr<KorvantePublic::DeviceHandlerBase> device, const std::string& firstFile,
        const std::string& secondFile) override;

    // The server and its settings.
    std::string StartServer(bool& ok) override;
    std::string StopServer() override;
    void SetFailureMessages(const std::string& alreadyRunning, const std::string& notRunning,
                            const std::string& creationFailed, const std::string& couldNotStart,
                            const std::string& usbFailed) override;
    void SetStateMessages(const std::string& running, const std::string& stopped,
                          const std::string& dataPortRange) override;
    bool GetAutoStart() override;
    std::string GetIp() override;
    int GetPort() override;
    int GetMaxClients() override;
    int GetDataPortStart() override;
    bool SetServer(const std::string& host, int port, int maxClients) override;
    void SetAutoStart(bool on) override;
    void SetDataPortStart(int first) override;

    // Recordings by path.
    std::shared_ptr<HdfPropertyReader> GetFileProperties(const std::string& name) override;
    // Range profile also reads N and the multiplier, while the other three share GetLevelParams;
    // with notes or read null, only params is filled.
    bool GetFileParamsRP(const std::string& name, ParameterMap& params,
                         std::vector<ParameterNote>* notes = nullptr,
                         KorvantePublic::LevelRead* read = nullptr) override;
    bool GetFileParamsRD(const std::string& name, ParameterMap& params,
                         std::vector<ParameterNote>* notes = nullptr,
                         KorvantePublic::LevelRead* read = nullptr) override;
    bool GetFileParamsDL(const std::string& name, ParameterMap& params,
                         std::vector<ParameterNote>* notes = nullptr,
                         KorvantePublic::LevelRead* read = nullptr) override;
    bool GetFileParamsTT(const std::string& name, ParameterMap& params,
                         std::vector<ParameterNote>* notes = nullptr,
                         KorvantePublic::LevelRead* read = nullptr) override;
    // An empty map returns kSaved without opening the file; otherwise refusal, when given,
    // receives the reason, which is empty on a save.
    KorvantePublic::EditOutcome SetFileParam(const std::string& name, const ParameterMap& params,
                                             Reason* refusal = nullptr,
                                             const FileIdentity* read = nullptr) override;
    // Levels 0 to 4 give a reader; any other level gives an empty pointer.
    std::shared_ptr<KorvantePublic::HdfReader> CreateHdfReader(int level, const std::string& name,
                                                               uint32_t source) override;
    bool GetAvailableFileData(const std::string& name,
                              std::vector<VisualizationData::DataType>& kinds) override;
    bool GetFileVersion(const std::string& name, std::string& version, bool& current) override;
    // Never fails outright: an unopenable or refused file comes back with readable false and its
    // reasons.
    RecordingSummary DescribeRecording(const std::string& path) override;
    // writer is assigned only when true is returned; on false, refusal holds the open error.
    bool GetFilePropertyWriter(const std::string& name,
                               std::shared_ptr<KorvantePublic::HdfPropertyWriter>& writer,
                               Reason* refusal = nullptr) override;
    // Returns nullptr with why filled when the updater is not ready.
    std::shared_ptr<UpdaterBase> UpdateHdfFile(const std::string& oldName,
                                               const std::string& newName,
                                               Reason* why = nullptr) override;
    bool IsRecordingOpen(const std::string& path) override;
    // Tells whether the path is open and whether a writer, a replay or a plot window holds it.
    RecordingUse GetRecordingUse(const std::string& path) override;
    // Forwarded to the recording manager; why receives its reason.
    bool SettleRecording(const std::string& path, Reason* why) override;
    std::string MakeRecordingFileName(const std::string& name) override;

    // Activity entries by key.
    void ClosePort(uint64_t key) override;
    void CloseFile(uint64_t key) override;
    void StopReplay(uint64_t key) override;
    void DisconnectClient(uint64_t key) override;

    // Cameras.
    void RegisterCamera(const std::shared_ptr<KorvantePublic::CameraHandler>& camera) override;
    void GetCameras(std::vector<std::shared_ptr<KorvantePublic::CameraHandler>>& cameras) override;
    void GetOpenCameras(
        std::vector<std::shared_ptr<KorvantePublic::CameraHandler>>& cameras) override;
    // handler is set even when the open fails; typeName only on success.
    bool OpenCamera(uint32_t id, uint32_t rate, const std::string& streamName,
                    std::shared_ptr<KorvantePublic::CameraHandler>& handler, std::string* typeName,
                    uint32_t width, uint32_t height) override;
    bool CloseCamera(uint32_t id, std::shared_ptr<KorvantePublic::CameraHandler>& handler) override;
    void RefreshCameras() override;
    std::shared_ptr<KorvantePublic::CameraHandler> AddOptrisCamera(
        uint32_t serial, const std::string& calibrationFile, float emissivity, float transmissivity,
        const std::string& palette, const std::string& scaling, bool raw) override;
    void RemoveOptrisCamera(uint32_t serial) override;
    void GetOptrisSettings(uint32_t serial, float& emissivity, float& transmissivity,
                           std::string& palette, std::string& scaling, bool& raw) override;
    void ReColorOptrisCam(uint32_t serial, float emissivity, float transmissivity,
                          const std::string& palette, const std::string& scaling,
                          bool raw) override;

    // Extensions.
    bool SetExtensionParam(int level, uint32_t selection, uint32_t count,
                           const double* params) override;
    bool SetExtension(int level, const std::string& file) override;
    bool GetExtension(int level, std::string& file) override;
    bool GetExtensionParam(int level, uint32_t& selection, uint32_t& count,
                           double* params) override;

    // Recording settings.
    bool FileExists(const std::string& path) override;
    void AddHdfCamera(const std::string& name, int32_t rate, int32_t type, uint32_t source,
                      int32_t width, int32_t height) override;
    void RemoveHdfCamera(uint32_t source) override;
    void ClearHdfCameras() override;
    void GetHdfCameras(std::vector<KorvantePublic::HdfCameraRecord>& cameras) override;
    bool IsHdfDataSetUnique(const std::string& name) override;
    bool GetHdfVideo() override;
    bool GetHdfTime() override;
    std::string GetHdfPath() override;
    bool SetHdfPath(const std::string& path) override;
    void SetHdfTime(bool on) override;
    void SetHdfVideo(bool on) override;
    bool GetLogVideo() override;
    void SetLogVideo(bool on) override;
    bool GetDPVideo() override;
    std::string GetDPLogName() override;
    bool GetDPLog(uint32_t& level) override;
    void SetDPVideo(bool on) override;
    void SetDPLog(bool on) override;
    void SetDPLogLevel(uint32_t level) override;
    // False for a name the recording-name check rejects, without changing the stored name.
    bool SetDPLogName(const std::string& name) override;

    // A reference into this object, valid only while it lives.
    Observer& GetObserver() { return m_observer; }

private:
    // A level's parameters (RD, DL, TT) filled by `fill`, with its notes and what they were read
    // from when asked.
    bool GetLevelParams(const std::string& name, uint32_t level, ParameterMap& params,
                        std::vector<ParameterNote>* notes, KorvantePublic::LevelRead* read,
                        bool (*fill)(const ParameterMap&, ParameterMap&));
    // An edit that was not saved, said in the Server Log with its reason.
    void ReportRefusedEdit(const std::string& name, const Reason& error);

    // Declared first, so built first and destroyed last; the recording manager, camera list,
    // extension manager and notifier are all reached through it.
    Observer m_observer;
    // Holds the observer's address; answers the USB session query and rescans.
    DeviceList m_deviceList;
    // Declared last because it takes both earlier members' addresses; server start, stop, messages
    // and settings go to it.
    Configurator m_configurator;
};

// No vetter argument: recordings are vetted by the program's vetter.
std::shared_ptr<KorvanteBase> CreateBase(KorvantePublic::Notifier* notifier);
