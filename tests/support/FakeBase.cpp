/*
 * Gives the fake core its behaviour. Setters store their value in the matching public field and
 * log a call text through Record, such as "SetServer(host,9000,8)", while getters answer from
 * those fields without logging. Queries about recordings look the path up in the maps and sets the
 * test fills in. Attribute edits go through a FakeWriter that holds the fake by reference and logs
 * into the same call list, so the fake must outlive every writer it hands out. DescribeRecording
 * is the only method that blocks: while HoldDescribe's flag is set it waits on a condition
 * variable until ReleaseDescribe clears it.
 */
#include "support/FakeBase.h"

#include <algorithm>

namespace {

// Turns a bool into the text used in logged arguments, so SetAutoStart(true) logs
// "SetAutoStart(true)".
std::string Flag(bool on) {
    return on ? "true" : "false";
}

// The attribute writer the fake hands out: records each write and the commit on the fake; a
// write of a failing attribute fails the commit.
class FakeWriter : public KorvantePublic::HdfPropertyWriter {
public:
    explicit FakeWriter(FakeBase& fake) : m_fake(fake) {}
    // The logged text is "WriteAttribute(name,value)". The prefix passed to Write has no comma, so
    // Write takes the attribute name from after the "(" to the end of that prefix.
    bool WriteAttribute(const std::string& name, const ConfigData& value) override {
        return Write("WriteAttribute(" + name, value);
    }
    bool ReplaceAttribute(const std::string& name, const ConfigData& oldValue,
                          const ConfigData& newValue) override {
        // Logs the old value between the name and the new value, as in
        // "ReplaceAttribute(gain,1,2)". Write takes the name up to the first comma.
        return Write("ReplaceAttribute(" + name + "," + Text(oldValue), newValue);
    }
    // A failed write takes precedence over writerUnconfirmed. Because m_failed never resets, one
    // failing write makes this commit refused.
    KorvantePublic::EditOutcome Commit(Reason& error) override {
        m_fake.Record(m_failed ? "Commit(failed)" : "Commit");
        if (m_failed) {
            error = Reason::Of<ReasonId::kWriteFailed>();
            return KorvantePublic::EditOutcome::kRefused;
        }
        // writerUnconfirmed is read from the fake when the commit runs, not when the writer is
        // made. A test can therefore set it after the writer has been handed out.
        if (!m_fake.writerUnconfirmed.Empty()) {
            error = m_fake.writerUnconfirmed;
            return KorvantePublic::EditOutcome::kUnconfirmed;
        }
        return KorvantePublic::EditOutcome::kSaved;
    }
    // Only the kind of binding is logged; the file identity it is bound to is ignored.
    void Bind(const FileIdentity& /*read*/, KorvantePublic::EditBinding binding) override {
        m_fake.Record(binding == KorvantePublic::EditBinding::kFileAsRead ? "Bind(as read)"
                                                                          : "Bind(file)");
    }

private:
    // Text values are logged as they are. Every other type is logged through intValue, so a double
    // is logged by its intValue field rather than as a decimal.
    static std::string Text(const ConfigData& value) {
        return value.type == ConfigData::kTypeText ? value.data : std::to_string(value.intValue);
    }
    // The call is logged before the failure check, so a failing write still shows up in calls.
    bool Write(const std::string& call, const ConfigData& value) {
        m_fake.Record(call + "," + Text(value) + ")");
        // Example for "WriteAttribute(gain": '(' is at 14 and there is no comma, so npos makes the
        // length run to the end, giving "gain". For "ReplaceAttribute(gain,1": '(' is at 16 and
        // ',' at 21, so the length is 21-16-1=4, again "gain".
        const std::string name = call.substr(call.find('(') + 1, call.find(',') - call.find('(') - 1);
        // Once set, m_failed stays set. Every later write returns false, even for attributes not
        // listed in failingAttributes.
        m_failed = m_failed || m_fake.failingAttributes.count(name) != 0;
        return !m_failed;
    }

    FakeBase& m_fake;
    bool m_failed = false;
};

}  // namespace

// The match is exact. "SetAutoStart" does not match the logged "SetAutoStart(true)"; use Count for
// a prefix.
bool FakeBase::Called(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Compares only the first prefix.size() characters. "SetServer(" counts every SetServer call, and
// "GetFileParams" counts all four level variants together.
int FakeBase::Count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
        return c.compare(0, prefix.size(), prefix) == 0;
    }));
}

std::string FakeBase::GetVersion() {
    return version;
}

// Replaces the caller's vector with libraries instead of appending to it.
void FakeBase::GetUsedLibraries(std::vector<std::string>& out) {
    out = libraries;
}

bool FakeBase::IsUsbSessionStarted() {
    return usbStarted;
}

void FakeBase::GetDevices(std::vector<KorvantePublic::DeviceRecord>& devices) {
    devices.clear();
}

void FakeBase::RescanDevices() {
    Record("RescanDevices()");
}

std::shared_ptr<UpdaterBase> FakeBase::FlashDevice(
    std::shared_ptr<KorvantePublic::DeviceHandlerBase>, const std::string&, const std::string&) {
    return nullptr;
}

// ok comes from startOk, and startText is returned whether or not the start succeeded.
std::string FakeBase::StartServer(bool& ok) {
    Record("StartServer()");
    ok = startOk;
    return startText;
}

// Always returns "Stopped", whatever stateMessages holds.
std::string FakeBase::StopServer() {
    Record("StopServer()");
    return "Stopped";
}

// Stores the messages in argument order, so failureMessages[4] is the usbFailed text.
void FakeBase::SetFailureMessages(const std::string& alreadyRunning, const std::string& notRunning,
                                  const std::string& creationFailed,
                                  const std::string& couldNotStart, const std::string& usbFailed) {
    Record("SetFailureMessages()");
    failureMessages = {alreadyRunning, notRunning, creationFailed, couldNotStart, usbFailed};
}

void FakeBase::SetStateMessages(const std::string& running, const std::string& stopped,
                                const std::string& dataPortRange) {
    Record("SetStateMessages()");
    // stateMessages[2] holds the dataPortRange text.
    stateMessages = {running, stopped, dataPortRange};
}

bool FakeBase::GetAutoStart() {
    return autoStart;
}

std::string FakeBase::GetIp() {
    return ip;
}

int FakeBase::GetPort() {
    return port;
}

int FakeBase::GetMaxClients() {
    return maxClients;
}

int FakeBase::GetDataPortStart() {
    return dataPortStart;
}

// Accepts any values and stores them, so the following GetIp, GetPort and GetMaxClients calls
// return them.
bool FakeBase::SetServer(const std::string& host, int newPort, int newMax) {
    Record("SetServer(" + host + "," + std::to_string(newPort) + "," + std::to_string(newMax) +
           ")");
    ip = host;
    port = newPort;
    maxClients = newMax;
    return true;
}

void FakeBase::SetAutoStart(bool on) {
    Record("SetAutoStart(" + Flag(on) + ")");
    autoStart = on;
}

void FakeBase::SetDataPortStart(int first) {
    Record("SetDataPortStart(" + std::to_string(first) + ")");
    dataPortStart = first;
}

// Logged, but no reader is ever returned.
std::shared_ptr<HdfPropertyReader> FakeBase::GetFileProperties(const std::string& name) {
    Record("GetFileProperties(" + name + ")");
    return nullptr;
}

// Shared by all four level readers; only the logged call text tells them apart. The name is not
// looked up, so every path answers the same. When fileParamsReadable is false, params, notes and
// read are left untouched.
bool FakeBase::GetFileParams(const std::string& call, ParameterMap& params,
                             std::vector<ParameterNote>* notes, KorvantePublic::LevelRead* read) {
    Record(call);
    if (fileParamsReadable) {
        params = fileParams;
        if (notes != nullptr) {
            *notes = fileParamNotes;
        }
        if (read != nullptr) {
            *read = fileParamsRead;
        }
    }
    return fileParamsReadable;
}

bool FakeBase::GetFileParamsRP(const std::string& name, ParameterMap& params,
                               std::vector<ParameterNote>* notes, KorvantePublic::LevelRead* read) {
    return GetFileParams("GetFileParamsRP(" + name + ")", params, notes, read);
}

bool FakeBase::GetFileParamsRD(const std::string& name, ParameterMap& params,
                               std::vector<ParameterNote>* notes, KorvantePublic::LevelRead* read) {
    return GetFileParams("GetFileParamsRD(" + name + ")", params, notes, read);
}

bool FakeBase::GetFileParamsDL(const std::string& name, ParameterMap& params,
                               std::vector<ParameterNote>* notes, KorvantePublic::LevelRead* read) {
    return GetFileParams("GetFileParamsDL(" + name + ")", params, notes, read);
}

bool FakeBase::GetFileParamsTT(const std::string& name, ParameterMap& params,
                               std::vector<ParameterNote>* notes, KorvantePublic::LevelRead* read) {
    return GetFileParams("GetFileParamsTT(" + name + ")", params, notes, read);
}

KorvantePublic::EditOutcome FakeBase::SetFileParam(const std::string& name,
                                                   const ParameterMap& params, Reason* refusal,
                                                   const FileIdentity* read) {
    Record("SetFileParam(" + name + "," + std::to_string(params.size()) + ")");
    // The binding is stored before the refusal check, so even a refused save updates
    // fileParamsBound and fileParamsBoundTo. A null read resets them to false and a default
    // identity.
    fileParamsBound = read != nullptr;
    fileParamsBoundTo = read != nullptr ? *read : FileIdentity{};
    // fileParamRefusal takes precedence over fileParamUnconfirmed. The reason is copied out even
    // when it is empty and the outcome is kSaved.
    const Reason& why = !fileParamRefusal.Empty() ? fileParamRefusal : fileParamUnconfirmed;
    if (refusal != nullptr) {
        *refusal = why;
    }
    if (!fileParamRefusal.Empty()) {
        return KorvantePublic::EditOutcome::kRefused;
    }
    // Only a save that is not refused is stored. Example: with no refusal and fileParamUnconfirmed
    // set, params are stored, *refusal gets that reason, and the outcome is kUnconfirmed.
    writtenFileParams = params;
    return why.Empty() ? KorvantePublic::EditOutcome::kSaved
                       : KorvantePublic::EditOutcome::kUnconfirmed;
}

std::shared_ptr<KorvantePublic::HdfReader> FakeBase::CreateHdfReader(int level,
                                                                     const std::string& name,
                                                                     uint32_t source) {
    Record("CreateHdfReader(" + std::to_string(level) + "," + name + "," + std::to_string(source) +
           ")");
    return {};
}

// Appends to kinds without clearing it first. A path not in fileData returns false and leaves
// kinds as it was.
bool FakeBase::GetAvailableFileData(const std::string& name,
                                    std::vector<VisualizationData::DataType>& kinds) {
    Record("GetAvailableFileData(" + name + ")");
    const auto found = fileData.find(name);
    if (found == fileData.end()) {
        return false;
    }
    kinds.insert(kinds.end(), found->second.begin(), found->second.end());
    return true;
}

// The version text comes only from the flag: "3.0.0" when current, "2.0.0" otherwise.
bool FakeBase::GetFileVersion(const std::string& name, std::string& version, bool& current) {
    Record("GetFileVersion(" + name + ")");
    const auto found = fileVersionCurrent.find(name);
    if (found == fileVersionCurrent.end()) {
        return false;
    }
    current = found->second;
    version = current ? "3.0.0" : "2.0.0";
    return true;
}

RecordingSummary FakeBase::DescribeRecording(const std::string& path) {
    // The path is stored in m_described, not in calls, before the wait. A test can see that a
    // describe has started while it is still held.
    std::unique_lock<std::mutex> lock(m_describeMutex);
    m_described.push_back(path);
    // The predicate is checked under the lock, so a ReleaseDescribe made before this wait is not
    // lost. The lock is then held while the maps are read.
    m_describeReleased.wait(lock, [this] { return !m_describeHeld; });
    RecordingSummary summary;
    const auto kinds = fileData.find(path);
    const auto current = fileVersionCurrent.find(path);
    summary.readable = kinds != fileData.end() || current != fileVersionCurrent.end();
    if (!summary.readable) {
        summary.refusal = "File " + path + " couldn't be opened.";
        return summary;
    }
    if (kinds != fileData.end()) {
        summary.kinds = kinds->second;
    }
    // A path missing from fileVersionCurrent counts as current. Example: a path listed only in
    // fileData is readable, current, and not convertible.
    summary.currentVersion = current == fileVersionCurrent.end() || current->second;
    // Only an older recording can be convertible, and not when unconvertible lists it.
    summary.convertible = !summary.currentVersion && unconvertible.count(path) == 0;
    return summary;
}

// Returns a copy taken under the lock, so the caller can read it while a describe still waits.
std::vector<std::string> FakeBase::Described() {
    std::lock_guard<std::mutex> lock(m_describeMutex);
    return m_described;
}

void FakeBase::HoldDescribe() {
    std::lock_guard<std::mutex> lock(m_describeMutex);
    m_describeHeld = true;
}

// The flag is cleared under the lock and waiters are notified after unlocking; each waiter
// rechecks m_describeHeld before it returns.
void FakeBase::ReleaseDescribe() {
    {
        std::lock_guard<std::mutex> lock(m_describeMutex);
        m_describeHeld = false;
    }
    m_describeReleased.notify_all();
}

// Each call makes a new writer whose failure flag starts clear. On refusal, writer is left as it
// was and only refusal is filled.
bool FakeBase::GetFilePropertyWriter(const std::string& name,
                                     std::shared_ptr<KorvantePublic::HdfPropertyWriter>& writer,
                                     Reason* refusal) {
    Record("GetFilePropertyWriter(" + name + ")");
    if (writerOpens) {
        writer = std::make_shared<FakeWriter>(*this);
    } else if (refusal != nullptr) {
        *refusal = Reason::Of<ReasonId::kRecordingOpen>();
    }
    return writerOpens;
}

// No conversion job is ever returned. why receives conversionRefusal even when it is empty.
std::shared_ptr<UpdaterBase> FakeBase::UpdateHdfFile(const std::string& oldName,
                                                     const std::string& newName, Reason* why) {
    Record("UpdateHdfFile(" + oldName + "," + newName + ")");
    if (why != nullptr) {
        *why = conversionRefusal;
    }
    return nullptr;
}

bool FakeBase::IsRecordingOpen(const std::string& path) {
    Record("IsRecordingOpen(" + path + ")");
    return openRecordings.count(path) != 0;
}

// openRecordings can set open but never clear it. A path in neither container yields a default
// RecordingUse.
RecordingUse FakeBase::GetRecordingUse(const std::string& path) {
    Record("GetRecordingUse(" + path + ")");
    const auto found = recordingUses.find(path);
    RecordingUse use = found != recordingUses.end() ? found->second : RecordingUse();
    use.open = use.open || openRecordings.count(path) != 0;
    return use;
}

// A path not in unsettled settles successfully, and why is left untouched.
bool FakeBase::SettleRecording(const std::string& path, Reason* why) {
    Record("SettleRecording(" + path + ")");
    const auto found = unsettled.find(path);
    if (found != unsettled.end() && why != nullptr) {
        *why = found->second;
    }
    return found == unsettled.end();
}

std::string FakeBase::MakeRecordingFileName(const std::string& name) {
    Record("MakeRecordingFileName(" + name + ")");
    // An empty name, or one containing '/' or '\\', yields an empty result.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos) {
        return "";
    }
    // Example: hdfPath "/data", hdfTime false and name "run" give "/data/run.h5". An empty hdfPath
    // becomes "."; hdfTime adds a fixed timestamp suffix.
    return (hdfPath.empty() ? std::string(".") : hdfPath) + "/" + name +
           (hdfTime ? "_20240102030405" : "") + ".h5";
}

// The activity calls here only log their key; nothing is closed or stopped.
void FakeBase::ClosePort(uint64_t key) {
    Record("ClosePort(" + std::to_string(key) + ")");
}

void FakeBase::CloseFile(uint64_t key) {
    Record("CloseFile(" + std::to_string(key) + ")");
}

void FakeBase::StopReplay(uint64_t key) {
    Record("StopReplay(" + std::to_string(key) + ")");
}

void FakeBase::DisconnectClient(uint64_t key) {
    Record("DisconnectClient(" + std::to_string(key) + ")");
}

// The camera calls keep no state: lists come back empty, and opening or adding fails.
void FakeBase::RegisterCamera(const std::shared_ptr<KorvantePublic::CameraHandler>&) {}

void FakeBase::GetCameras(std::vector<std::shared_ptr<KorvantePublic::CameraHandler>>& cameras) {
    cameras.clear();
}

void FakeBase::GetOpenCameras(
    std::vector<std::shared_ptr<KorvantePublic::CameraHandler>>& cameras) {
    cameras.clear();
}

bool FakeBase::OpenCamera(uint32_t, uint32_t, const std::string&,
                          std::shared_ptr<KorvantePublic::CameraHandler>&, std::string*, uint32_t,
                          uint32_t) {
    return false;
}

bool FakeBase::CloseCamera(uint32_t, std::shared_ptr<KorvantePublic::CameraHandler>&) {
    return false;
}

void FakeBase::RefreshCameras() {}

std::shared_ptr<KorvantePublic::CameraHandler> FakeBase::AddOptrisCamera(uint32_t,
                                                                         const std::string&, float,
                                                                         float, const std::string&,
                                                                         const std::string&, bool) {
    return nullptr;
}

void FakeBase::RemoveOptrisCamera(uint32_t) {}

void FakeBase::GetOptrisSettings(uint32_t, float&, float&, std::string&, std::string&, bool&) {}

void FakeBase::ReColorOptrisCam(uint32_t, float, float, const std::string&, const std::string&,
                                bool) {}

// Every extension call reports failure and leaves its out-parameters as they were.
bool FakeBase::SetExtensionParam(int, uint32_t, uint32_t, const double*) {
    return false;
}

bool FakeBase::SetExtension(int, const std::string&) {
    return false;
}

bool FakeBase::GetExtension(int, std::string&) {
    return false;
}

bool FakeBase::GetExtensionParam(int, uint32_t&, uint32_t&, double*) {
    return false;
}

bool FakeBase::FileExists(const std::string&) {
    return false;
}

void FakeBase::AddHdfCamera(const std::string&, int32_t, int32_t, uint32_t, int32_t, int32_t) {}

void FakeBase::RemoveHdfCamera(uint32_t) {}

void FakeBase::ClearHdfCameras() {}

void FakeBase::GetHdfCameras(std::vector<KorvantePublic::HdfCameraRecord>& cameras) {
    cameras.clear();
}

// Every data set name is reported as unique.
bool FakeBase::IsHdfDataSetUnique(const std::string&) {
    return true;
}

bool FakeBase::GetHdfVideo() {
    return false;
}

// Answers from hdfTime. SetHdfTime only logs the call and does not change this field, so tests set
// hdfTime directly.
bool FakeBase::GetHdfTime() {
    return hdfTime;
}

std::string FakeBase::GetHdfPath() {
    return hdfPath;
}

// Accepts any path and stores it; MakeRecordingFileName builds on it.
bool FakeBase::SetHdfPath(const std::string& path) {
    Record("SetHdfPath(" + path + ")");
    hdfPath = path;
    return true;
}

void FakeBase::SetHdfTime(bool on) {
    Record("SetHdfTime(" + Flag(on) + ")");
}

void FakeBase::SetHdfVideo(bool on) {
    Record("SetHdfVideo(" + Flag(on) + ")");
}

bool FakeBase::GetLogVideo() {
    return false;
}

void FakeBase::SetLogVideo(bool on) {
    Record("SetLogVideo(" + Flag(on) + ")");
}

bool FakeBase::GetDPVideo() {
    return false;
}

std::string FakeBase::GetDPLogName() {
    return dpLogName;
}

// level is always written, even when dpLog is false.
bool FakeBase::GetDPLog(uint32_t& level) {
    level = dpLogLevel;
    return dpLog;
}

void FakeBase::SetDPVideo(bool on) {
    Record("SetDPVideo(" + Flag(on) + ")");
}

void FakeBase::SetDPLog(bool on) {
    Record("SetDPLog(" + Flag(on) + ")");
}

void FakeBase::SetDPLogLevel(uint32_t level) {
    Record("SetDPLogLevel(" + std::to_string(level) + ")");
}

// Logs the name but does not store it in dpLogName. Only '/' is refused here; a name with '\\' is
// accepted.
bool FakeBase::SetDPLogName(const std::string& name) {
    Record("SetDPLogName(" + name + ")");
    return name.find('/') == std::string::npos;
}
