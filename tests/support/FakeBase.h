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
    std::map<std::string, std::string> unsettled;
    std::map<std::string, std::vector<VisualizationData::DataType>> fileData;
    std::map<std::string, bool> fileVersionCurrent;
    // Older recordings a conversion cannot read.
    std::set<std::string> unconvertible;
    // Why every conversion is refused (UpdateHdfFile hands no job out).
    std::string conversionRefusal;
    // DescribeRecording: a path either map above lists is readable (kinds from fileData, an
    // older format when fileVersionCurrent says so); any other is refused with the text a client
    // is given. It records each path it describes, and while held it waits (a first open that is
    // checked for long) until released.
    std::vector<std::string> Described();
    void HoldDescribe();
    void ReleaseDescribe();
    // Parameters every level of a readable recording answers with, and its notes; the last
    // ones written. A Save is refused with fileParamRefusal when that is not empty.
    bool fileParamsReadable = false;
    ParameterMap fileParams;
    std::vector<ParameterNote> fileParamNotes;
    ParameterMap writtenFileParams;
    std::string fileParamRefusal;
    // The attribute writer: handed out when it opens (refused as a recording that is open);
    // its writes are recorded as calls ("WriteAttribute(name,value)", value the text or the
    // integer) and so is its commit ("Commit", "Commit(failed)"); writes of those named here
    // fail, and so does the commit after them, with kWriteFailed.
    static constexpr const char* kRecordingOpen = "Recording is open and cannot be changed.";
    static constexpr const char* kWriteFailed = "The parameters couldn't be written.";
    bool writerOpens = false;
    std::set<std::string> failingAttributes;

    // "Name(arg,arg)" per call, in call order.
    std::vector<std::string> calls;
    std::vector<std::string> failureMessages;
    std::vector<std::string> stateMessages;

    // Whether a call with exactly this text was made.
    bool Called(const std::string& call) const;
    // How many calls start with this prefix (a name, or a name and the first arguments).
    int Count(const std::string& prefix) const;

    std::string GetVersion() override;
    void GetUsedLibraries(std::vector<std::string>& out) override;
    bool IsUsbSessionStarted() override;
    void GetDevices(std::vector<KorvantePublic::DeviceRecord>& devices) override;
    void RescanDevices() override;
    std::shared_ptr<UpdaterBase> FlashDevice(std::shared_ptr<KorvantePublic::DeviceHandlerBase>,
                                             const std::string&, const std::string&) override;
    std::string StartServer(bool& ok) override;
    std::string StopServer() override;
    void SetFailureMessages(const std::string& alreadyRunning, const std::string& notRunning,
                            const std::string& creationFailed, const std::string& couldNotStart,
                            const std::string& usbFailed) override;
    void SetStateMessages(const std::string& running, const std::string& stopped) override;
    bool GetAutoStart() override;
    std::string GetIp() override;
    int GetPort() override;
    int GetMaxClients() override;
    int GetDataPortStart() override;
    bool SetServer(const std::string& host, int port, int maxClients) override;
    void SetAutoStart(bool on) override;
    void SetDataPortStart(int first) override;
    // Recordings: the fake has none; every call is recorded and answers "not opened".
    std::shared_ptr<HdfPropertyReader> GetFileProperties(const std::string& name) override;
    bool GetFileParamsRP(const std::string& name, ParameterMap& params,
                         std::vector<ParameterNote>* notes = nullptr) override;
    bool GetFileParamsRD(const std::string& name, ParameterMap& params,
                         std::vector<ParameterNote>* notes = nullptr) override;
    bool GetFileParamsDL(const std::string& name, ParameterMap& params,
                         std::vector<ParameterNote>* notes = nullptr) override;
    bool GetFileParamsTT(const std::string& name, ParameterMap& params,
                         std::vector<ParameterNote>* notes = nullptr) override;
    bool SetFileParam(const std::string& name, const ParameterMap& params,
                      std::string* refusal = nullptr) override;
    std::shared_ptr<KorvantePublic::HdfReader> CreateHdfReader(int level, const std::string& name,
                                                               uint32_t source) override;
    bool GetAvailableFileData(const std::string& name,
                              std::vector<VisualizationData::DataType>& kinds) override;
    bool GetFileVersion(const std::string& name, std::string& version, bool& current) override;
    RecordingSummary DescribeRecording(const std::string& path) override;
    bool GetFilePropertyWriter(const std::string& name,
                               std::shared_ptr<KorvantePublic::HdfPropertyWriter>& writer,
                               std::string* refusal = nullptr) override;
    std::shared_ptr<UpdaterBase> UpdateHdfFile(const std::string& oldName,
                                               const std::string& newName,
                                               std::string* why = nullptr) override;
    bool IsRecordingOpen(const std::string& path) override;
    RecordingUse GetRecordingUse(const std::string& path) override;
    bool SettleRecording(const std::string& path, std::string* why) override;
    std::string MakeRecordingFileName(const std::string& name) override;
    void ClosePort(uint64_t key) override;
    void CloseFile(uint64_t key) override;
    void StopReplay(uint64_t key) override;
    void DisconnectClient(uint64_t key) override;
    void RegisterCamera(const std::shared_ptr<KorvantePublic::CameraHandler>&) override;
    void GetCameras(std::vector<std::shared_ptr<KorvantePublic::CameraHandler>>&) override;
    void GetOpenCameras(std::vector<std::shared_ptr<KorvantePublic::CameraHandler>>&) override;
    bool OpenCamera(uint32_t, uint32_t, const std::string&,
                    std::shared_ptr<KorvantePublic::CameraHandler>&, std::string*, uint32_t,
                    uint32_t) override;
    bool CloseCamera(uint32_t, std::shared_ptr<KorvantePublic::CameraHandler>&) override;
    void RefreshCameras() override;
    std::shared_ptr<KorvantePublic::CameraHandler> AddOptrisCamera(uint32_t, const std::string&,
                                                                   float, float, const std::string&,
                                                                   const std::string&,
                                                                   bool) override;
    void RemoveOptrisCamera(uint32_t) override;
    void GetOptrisSettings(uint32_t, float&, float&, std::string&, std::string&, bool&) override;
    void ReColorOptrisCam(uint32_t, float, float, const std::string&, const std::string&,
                          bool) override;
    bool SetExtensionParam(int, uint32_t, uint32_t, const double*) override;
    bool SetExtension(int, const std::string&) override;
    bool GetExtension(int, std::string&) override;
    bool GetExtensionParam(int, uint32_t&, uint32_t&, double*) override;
    bool FileExists(const std::string&) override;
    void AddHdfCamera(const std::string&, int32_t, int32_t, uint32_t, int32_t, int32_t) override;
    void RemoveHdfCamera(uint32_t) override;
    void ClearHdfCameras() override;
    void GetHdfCameras(std::vector<KorvantePublic::HdfCameraRecord>&) override;
    bool IsHdfDataSetUnique(const std::string&) override;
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
    // Refuses names with "/", as the core refuses names that are not plain file names.
    bool SetDPLogName(const std::string& name) override;

    void Record(const std::string& call) {
        std::lock_guard<std::mutex> lock(m_callsMutex);
        calls.push_back(call);
    }

private:
    // A level's parameters as every level answers them, the call recorded.
    bool GetFileParams(const std::string& call, ParameterMap& params,
                       std::vector<ParameterNote>* notes);

    std::mutex m_callsMutex;
    std::mutex m_describeMutex;
    std::condition_variable m_describeReleased;
    bool m_describeHeld = false;              // guarded by m_describeMutex
    std::vector<std::string> m_described;     // guarded by m_describeMutex
};
