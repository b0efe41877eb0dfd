#pragma once
// A core facade without a core, for tests of the main window alone: keeps the settings it is
// given, answers from them, and records every call by name (with its arguments) in order.
// Called on the GUI thread and, for recordings, on the window's work threads, as the facade is:
// calls are recorded under m_callsMutex (read them once the work is done); DescribeRecording's
// record and gate are guarded by their own mutex.
#include "public/Base.h"
#include "public/HdfReader.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class FakeBase : public KorvantePublic::Base {
public:
    // What the getters answer; tests set them before the window is built.
    std::string ip = "127.0.0.1";
    int port = 8000;
    int maxClients = 4;
    int dataPortStart = 6000;
    bool autoStart = false;
    bool usbStarted = true;
    bool startOk = true;
    std::string startText = "Running";
    std::string hdfPath;
    bool hdfTime = false;
    std::string dpLogName;
    bool dpLog = false;
    uint32_t dpLogLevel = 0;
    std::string version = "3.4.11";
    std::vector<std::string> libraries = {"Library One", "Library Two"};

    // Recordings by path: what the fake answers about them (a path not listed cannot be read).
    std::set<std::string> openRecordings;
    // Who holds them, where it is known (open also when openRecordings lists them).
    std::map<std::string, RecordingUse> recordingUses;
    // Recordings whose edit cut short cannot be settled, with why.
    std::map<std::string, Reason> unsettled;
    std::map<std::string, std::vector<VisualizationData::DataType>> fileData;
    std::map<std::string, bool> fileVersionCurrent;
    // Older recordings a conversion cannot read.
    std::set<std::string> unconvertible;
    // Why every conversion is refused (UpdateHdfFile hands no job out).
    Reason conversionRefusal;
    // DescribeRecording: a path either map above lists is readable (kinds from fileData, an
    // older format when fileVersionCurrent says so); any other is refused with the text a client
    // is given. It records each path it describes, and while held it waits (a first open that is
    // checked for long) until released.
    std::vector<std::string> Described();
    void HoldDescribe();
    void ReleaseDescribe();
    // Parameters every level of a readable recording answers with, its notes and what they were
    // read from; the last ones written, and whether that Save was bound to a file read, and to
    // which. A Save is refused with fileParamRefusal when there is one, else written but not
    // confirmed with fileParamUnconfirmed when there is that.
    bool fileParamsReadable = false;
    ParameterMap fileParams;
    std::vector<ParameterNote> fileParamNotes;
    KorvantePublic::LevelRead fileParamsRead;
    ParameterMap writtenFileParams;
    bool fileParamsBound = false;
    FileIdentity fileParamsBoundTo;
    Reason fileParamRefusal;
    Reason fileParamUnconfirmed;
    // The attribute writer: handed out when it opens (refused as a recording that is open);
    // its writes are recorded as calls ("WriteAttribute(name,value)", value the text or the
    // integer) and so are its binding ("Bind(file)", "Bind(as read)") and its commit ("Commit",
    // "Commit(failed)"); writes of those named here fail, and so does the commit after them, as
    // the parameters not written. A commit that does not fail is not confirmed, with
    // writerUnconfirmed, when there is that.
    bool writerOpens = false;
    std::set<std::string> failingAttributes;
    Reason writerUnconfirmed;

    // "Name(arg,arg)" per call, in call order.
    std::vector<std::string> calls;
    std::vector<std::string> failureMessages;
    std::vector<std::string> stateMessages;

    // Whether a call with exactly this text was made.
    bool Called(const std::string& call) const;
    // How many calls start with this prefix (a name, or a name and the first arguments).
    int Count(const std::string& prefix) const;

    // Every operation of Base. Recordings the fake answers from the fields above, anything else
    // as having none; SetDPLogName refuses names with "/", as the core refuses names that are
    // not plain file names.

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
    KorvantePublic::EditOutcome SetFileParam(const std::string& name, const ParameterMap& params,
                                             Reason* refusal = nullptr,
                                             const FileIdentity* read = nullptr) override;
    std::shared_ptr<KorvantePublic::HdfReader> CreateHdfReader(int level, const std::string& name,
                                                               uint32_t source) override;
    bool GetAvailableFileData(const std::string& name,
                              std::vector<VisualizationData::DataType>& kinds) override;
    bool GetFileVersion(const std::string& name, std::string& version, bool& current) override;
    RecordingSummary DescribeRecording(const std::string& path) override;
    bool GetFilePropertyWriter(const std::string& name,
                               std::shared_ptr<KorvantePublic::HdfPropertyWriter>& writer,
                               Reason* refusal = nullptr) override;
    std::shared_ptr<UpdaterBase> UpdateHdfFile(const std::string& oldName,
                                               const std::string& newName,
                                               Reason* why = nullptr) override;
    bool IsRecordingOpen(const std::string& path) override;
    RecordingUse GetRecordingUse(const std::string& path) override;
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
    bool SetDPLogName(const std::string& name) override;

    void Record(const std::string& call) {
        std::lock_guard<std::mutex> lock(m_callsMutex);
        calls.push_back(call);
    }

private:
    // A level's parameters as every level answers them, the call recorded.
    bool GetFileParams(const std::string& call, ParameterMap& params,
                       std::vector<ParameterNote>* notes, KorvantePublic::LevelRead* read);

    std::mutex m_callsMutex;
    std::mutex m_describeMutex;
    std::condition_variable m_describeReleased;
    bool m_describeHeld = false;           // guarded by m_describeMutex
    std::vector<std::string> m_described;  // guarded by m_describeMutex
};
