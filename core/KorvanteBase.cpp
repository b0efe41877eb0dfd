/*
 * Implements the core facade by forwarding each main-window call to one of three members: the
 * observer, which supplies the recording manager, camera list, extension manager and notifier; the
 * device list; and the server configurator. Recording calls open a short-lived property reader or
 * writer on the observer's recording manager. While that handle keeps the file open, they also ask
 * the readers' judgment. Edits that cannot be saved are written to the Server Log through the
 * notifier. Camera calls convert between public and core handler types at this boundary.
 */
#include "core/KorvanteBase.h"

#include "acquisition/CameraHandler.h"
#include "acquisition/OptrisCameraHandlerWin.h"
#include "acquisition/UsbDeviceHandler.h"
#include "acquisition/UsbDeviceUpdater.h"
#include "computation/ConfigurationBase.h"
#include "core/Version.h"
#include "public/Notifier.h"
#include "public/ServerReasonText.h"
#include "recording/DetectionListReader.h"
#include "recording/HdfPropertyReader.h"
#include "recording/HdfPropertyWriter.h"
#include "recording/HdfReader.h"
#include "recording/HdfUpdater.h"
#include "recording/RangeDopplerReader.h"
#include "recording/RangeProfileReader.h"
#include "recording/TargetTrackerReader.h"

#include <cstdio>

namespace {

// Whether every reader of the recording at path refuses it (the checker, each replay): the
// window shows and edits only what they take. Asked while the caller holds the file open, so
// that both read the same file.
bool RefusedByReaders(HdfManager& manager, const std::string& path) {
    return HdfReader::Judge(manager, path).refused;
}

// What a level's parameters were read from: the file the reader opened, as it checked it, so that
// a Save is bound to the very file whose values its dialog shows.
void TellRead(HdfPropertyReader& reader, KorvantePublic::LevelRead* read) {
    // With no LevelRead asked for, nothing is told; the channel count is narrowed to int32_t for
    // the public record.
    if (read != nullptr) {
        read->file = reader.FileRead();
        read->channels = static_cast<int32_t>(reader.GetNrChn());
    }
}

}  // namespace

// Each member is handed the addresses of those before it, so this works only because the header
// declares m_observer, m_deviceList and m_configurator in that order; members are built in
// declaration order, not in the order written here.
KorvanteBase::KorvanteBase(KorvantePublic::Notifier* notifier, HdfVetting::Vetter* vetting)
    : m_observer(notifier, vetting),
      m_deviceList(&m_observer),
      m_configurator(&m_observer, &m_deviceList) {}

KorvanteBase::~KorvanteBase() = default;

std::string KorvanteBase::GetVersion() {
    return KorvanteVersion::Text();
}

void KorvanteBase::GetUsedLibraries(std::vector<std::string>& libraries) {
    // Replaces whatever the vector held with a fixed list of three names.
    libraries = {"FLIR Flycapture", "OPTRIS IRImager", "Internal Computation"};
}

bool KorvanteBase::IsUsbSessionStarted() {
    // USB readiness is asked of the device list, not of the observer.
    return m_deviceList.IsUsbInitialized();
}

void KorvanteBase::GetDevices(std::vector<DeviceRecord>& devices) {
    // A copy of the observer's device records, taken under its device lock.
    m_observer.GetDevices(devices);
}

void KorvanteBase::RescanDevices() {
    m_deviceList.Rescan();
}

std::shared_ptr<UpdaterBase> KorvanteBase::FlashDevice(
    std::shared_ptr<KorvantePublic::DeviceHandlerBase> device, const std::string& firstFile,
    const std::string& secondFile) {
    // Only a USB data logger can be flashed: a null device or any other type gets no updater.
    if (!device || device->GetType() != KorvantePublic::DeviceHandlerBase::kUsbDataLogger) {
        return nullptr;
    }
    // The type tag alone is not enough; a handler that reports that type but does not derive from
    // UsbDeviceHandler also yields nullptr.
    auto logger = std::dynamic_pointer_cast<UsbDeviceHandler>(device);
    if (!logger) {
        return nullptr;
    }
    // The updater gets the observer and takes the cast logger; the two file names pass through
    // unchecked here.
    return std::make_shared<UsbDeviceUpdater>(&m_observer, std::move(logger), firstFile, secondFile,
                                              true);
}

std::string KorvanteBase::StartServer(bool& ok) {
    return m_configurator.Start(ok);
}

std::string KorvanteBase::StopServer() {
    return m_configurator.Stop();
}

void KorvanteBase::SetFailureMessages(const std::string& alreadyRunning,
                                      const std::string& notRunning,
                                      const std::string& creationFailed,
                                      const std::string& couldNotStart,
                                      const std::string& usbFailed) {
    m_configurator.SetFailureMessages(alreadyRunning, notRunning, creationFailed, couldNotStart,
                                      usbFailed);
}

void KorvanteBase::SetStateMessages(const std::string& running, const std::string& stopped,
                                    const std::string& dataPortRange) {
    m_configurator.SetStateMessages(running, stopped, dataPortRange);
}

bool KorvanteBase::GetAutoStart() {
    return m_configurator.GetAutoStart();
}

std::string KorvanteBase::GetIp() {
    return m_configurator.GetIp();
}

int KorvanteBase::GetPort() {
    return m_configurator.GetPort();
}

int KorvanteBase::GetMaxClients() {
    return m_configurator.GetMaxClients();
}

int KorvanteBase::GetDataPortStart() {
    return m_configurator.GetDataPortStart();
}

bool KorvanteBase::SetServer(const std::string& host, int port, int maxClients) {
    return m_configurator.SetServer(host, port, maxClients);
}

void KorvanteBase::SetAutoStart(bool on) {
    m_configurator.SetAutoStart(on);
}

void KorvanteBase::SetDataPortStart(int first) {
    m_configurator.SetDataPortStart(first);
}

std::shared_ptr<HdfPropertyReader> KorvanteBase::GetFileProperties(const std::string& name) {
    // The reader is made before the judgment so the file stays open while the readers judge it,
    // and that same reader is what the caller gets back.
    auto reader = std::make_shared<HdfPropertyReader>(true, name, m_observer.GetHdfManager());
    // A file that opens but is refused by the readers returns nullptr exactly like one that does
    // not open.
    return reader->IsOpened() && !RefusedByReaders(m_observer.GetHdfManager(), name) ? reader
                                                                                     : nullptr;
}

bool KorvanteBase::GetFileParamsRP(const std::string& name, ParameterMap& params,
                                   std::vector<ParameterNote>* notes,
                                   KorvantePublic::LevelRead* read) {
    HdfPropertyReader reader(true, name, m_observer.GetHdfManager());
    // Range-profile parameters need the file's integer N besides its attributes, which is why this
    // level does not go through GetLevelParams.
    auto n = reader.general.find("N");
    // Every failure returns before notes or read are touched, so a caller's previous contents
    // survive; a file without N, or whose N is stored as another type, is treated like one that
    // would not open.
    if (!reader.IsOpened() || n == reader.general.end() || n->second.type != ConfigData::kTypeInt ||
        RefusedByReaders(m_observer.GetHdfManager(), name)) {
        return false;
    }
    if (notes != nullptr) {
        *notes = reader.ParameterNotes(VisualizationData::kRangeProfile);
    }
    TellRead(reader, read);
    // N and the reader's multiplier, narrowed to int32_t, go with the attributes to the shared
    // filler in ConfigurationBase.
    return ConfigurationBase::GetFileParamsRP(reader.attributes, params, n->second.intValue,
                                              static_cast<int32_t>(reader.GetMult()));
}

bool KorvanteBase::GetFileParamsRD(const std::string& name, ParameterMap& params,
                                   std::vector<ParameterNote>* notes,
                                   KorvantePublic::LevelRead* read) {
    // Range-Doppler, detection-list and target-tracker parameters differ only in the level tag
    // used for notes and the filler passed in.
    return GetLevelParams(name, VisualizationData::kRangeDoppler, params, notes, read,
                          &ConfigurationBase::GetFileParamsRD);
}

bool KorvanteBase::GetFileParamsDL(const std::string& name, ParameterMap& params,
                                   std::vector<ParameterNote>* notes,
                                   KorvantePublic::LevelRead* read) {
    return GetLevelParams(name, VisualizationData::kDetectionList, params, notes, read,
                          &ConfigurationBase::GetFileParamsDL);
}

bool KorvanteBase::GetFileParamsTT(const std::string& name, ParameterMap& params,
                                   std::vector<ParameterNote>* notes,
                                   KorvantePublic::LevelRead* read) {
    return GetLevelParams(name, VisualizationData::kTargetTracker, params, notes, read,
                          &ConfigurationBase::GetFileParamsTT);
}

bool KorvanteBase::GetLevelParams(const std::string& name, uint32_t level, ParameterMap& params,
                                  std::vector<ParameterNote>* notes,
                                  KorvantePublic::LevelRead* read,
                                  bool (*fill)(const ParameterMap&, ParameterMap&)) {
    HdfPropertyReader reader(true, name, m_observer.GetHdfManager());
    // The reader stays alive across the judgment, so the open and the judgment concern the same
    // file; notes and read are filled only after both pass.
    if (!reader.IsOpened() || RefusedByReaders(m_observer.GetHdfManager(), name)) {
        return false;
    }
    if (notes != nullptr) {
        *notes = reader.ParameterNotes(level);
    }
    TellRead(reader, read);
    // The filler's result is returned as is; notes and read were already filled even if it then
    // reports false.
    return fill(reader.attributes, params);
}

KorvantePublic::EditOutcome KorvanteBase::SetFileParam(const std::string& name,
                                                       const ParameterMap& params, Reason* refusal,
                                                       const FileIdentity* read) {
    // The reason is cleared first so a caller reusing a Reason never sees an old refusal after a
    // successful or empty save.
    if (refusal != nullptr) {
        *refusal = Reason{};
    }
    // A Save without a change writes nothing, so it opens nothing either.
    if (params.empty()) {
        return KorvantePublic::EditOutcome::kSaved;
    }
    // A level's Save is one edit: every parameter is saved, or none.
    HdfPropertyWriter writer(name, m_observer.GetHdfManager());
    // An open error stops the edit before anything is bound or written, and leaves outcome at
    // kRefused.
    Reason error = writer.GetError();
    KorvantePublic::EditOutcome outcome = KorvantePublic::EditOutcome::kRefused;
    if (error.Empty()) {
        // Only a caller that passes the identity it got from a LevelRead gets the file binding;
        // nullptr skips Bind.
        if (read != nullptr) {
            writer.Bind(*read, KorvantePublic::EditBinding::kFile);
        }
        writer.UpdateProperties(params);
        // Commit decides the outcome and fills error when it refuses; whichever path set error, it
        // is reported and handed back below.
        outcome = writer.Commit(error);
    }
    ReportRefusedEdit(name, error);
    if (refusal != nullptr) {
        *refusal = error;
    }
    return outcome;
}

void KorvanteBase::ReportRefusedEdit(const std::string& name, const Reason& error) {
    // Whatever kept an edit from the recording, the user is told why.
    KorvantePublic::Notifier* notifier = m_observer.GetNotifier();
    // An empty reason means nothing was refused, so nothing is logged; without a notifier a
    // refusal goes unlogged.
    if (!error.Empty() && notifier != nullptr) {
        // The line is the recording name, a colon and the text ServerReasonText fills in for the
        // reason.
        notifier->AddLogError(name + ": " + ServerReasonText::Fill(error));
    }
}

std::shared_ptr<KorvantePublic::HdfReader> KorvanteBase::CreateHdfReader(int level,
                                                                         const std::string& name,
                                                                         uint32_t source) {
    std::shared_ptr<HdfReader> reader;
    // Levels 0 to 4 pick the reader type: 0 raw data, 1 range profile, 2 range Doppler, 3
    // detection list, 4 target tracker. The raw reader ignores source. Any other level, say 5 or
    // -1, returns an empty pointer without opening anything.
    switch (level) {
        case 0:
            reader = std::make_shared<HdfReader>(m_observer.GetHdfManager(), name, 0,
                                                 VisualizationData::kRawData);
            break;
        case 1:
            reader = std::make_shared<RangeProfileReader>(m_observer.GetHdfManager(), name, 0,
                                                          true, source);
            break;
        case 2:
            reader = std::make_shared<RangeDopplerReader>(m_observer.GetHdfManager(), name, 0,
                                                          source);
            break;
        case 3:
            reader = std::make_shared<DetectionListReader>(m_observer.GetHdfManager(), name, 0,
                                                           source);
            break;
        case 4:
            reader = std::make_shared<TargetTrackerReader>(m_observer.GetHdfManager(), name, 0,
                                                           source);
            break;
        default:
            return {};
    }
    // Made for a plot window, which shows every attribute among the recording's properties.
    reader->SetHolder(HdfManager::Holder::kPlotWindow);
    // An invalid reader is still returned, only without attribute values, so callers must test
    // IsValid themselves.
    if (reader->IsValid()) {
        reader->ReadAttributeValues();
    }
    return reader;
}

bool KorvanteBase::GetAvailableFileData(const std::string& name,
                                        std::vector<VisualizationData::DataType>& kinds) {
    // Opened with Scope::kNames, and unlike the parameter getters it asks no judgment of the
    // readers: a file they would refuse can still list its kinds.
    HdfPropertyReader reader(true, name, m_observer.GetHdfManager(),
                             HdfPropertyReader::Scope::kNames);
    if (!reader.IsOpened()) {
        return false;
    }
    reader.GetAvailableData(kinds);
    return true;
}

bool KorvanteBase::GetFileVersion(const std::string& name, std::string& version, bool& current) {
    HdfPropertyReader reader(true, name, m_observer.GetHdfManager(),
                             HdfPropertyReader::Scope::kNames);
    if (!reader.IsOpened()) {
        return false;
    }
    int major = 0, minor = 0, patch = 0;
    reader.GetVersion(major, minor, patch);
    // 64 bytes hold three formatted ints with their dots: major 2, minor 10, patch 3 give
    // "2.10.3".
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d", major, minor, patch);
    version = text;
    current = reader.IsCurrentVersion();
    return true;
}

RecordingSummary KorvanteBase::DescribeRecording(const std::string& path) {
    HdfPropertyReader reader(true, path, m_observer.GetHdfManager(),
                             HdfPropertyReader::Scope::kNames);
    RecordingSummary summary;
    // There are three outcomes: the file does not open, the readers refuse it, or it is described
    // in full. Only the last sets currentVersion, kinds and the conversion fields.
    summary.readable = reader.IsOpened();
    if (!summary.readable) {
        // On an open failure the held flag comes from the reader; otherwise it comes from the
        // judgment below.
        summary.refusal = reader.GetOpenError();
        summary.reason = reader.GetOpenRefusal();
        summary.held = reader.IsHeld();
        return summary;
    }
    // Judged while the description holds the file open: the readers judge the file described.
    const HdfReader::Verdict verdict = HdfReader::Judge(m_observer.GetHdfManager(), path);
    summary.held = verdict.held;
    if (verdict.refused) {
        summary.readable = false;
        summary.refusal = verdict.error;
        summary.reason = verdict.why;
        return summary;
    }
    summary.currentVersion = reader.IsCurrentVersion();
    reader.GetAvailableData(summary.kinds);
    // An older recording is offered for conversion only where the conversion can read it.
    if (!summary.currentVersion) {
        summary.conversionRefusal = HdfUpdater::CheckSource(m_observer.GetHdfManager(), path);
        summary.convertible = summary.conversionRefusal.Empty();
    }
    return summary;
}

bool KorvanteBase::GetFilePropertyWriter(const std::string& name,
                                         std::shared_ptr<KorvantePublic::HdfPropertyWriter>& writer,
                                         Reason* refusal) {
    // On an open error the writer out-parameter is left as it was, and the error is both logged
    // and returned.
    auto opened = std::make_shared<HdfPropertyWriter>(name, m_observer.GetHdfManager());
    if (!opened->GetError().Empty()) {
        ReportRefusedEdit(name, opened->GetError());
        if (refusal != nullptr) {
            *refusal = opened->GetError();
        }
        return false;
    }
    // The window's edit is said in the Server Log too when its commit fails.
    opened->SetRefusedReport([this, name](const Reason& error) { ReportRefusedEdit(name, error); });
    writer = opened;
    return true;
}

std::shared_ptr<UpdaterBase> KorvanteBase::UpdateHdfFile(const std::string& oldName,
                                                         const std::string& newName, Reason* why) {
    // The job is always constructed; its readiness decides whether it is returned or dropped with
    // its reason copied to why.
    auto job = std::make_shared<HdfUpdater>(m_observer.GetHdfManager(), m_observer.GetNotifier(),
                                            oldName, newName);
    if (!job->IsReady() && why != nullptr) {
        *why = job->GetRefusal();
    }
    return job->IsReady() ? job : nullptr;
}

bool KorvanteBase::IsRecordingOpen(const std::string& path) {
    return m_observer.GetHdfManager().IsRecordingOpen(path);
}

RecordingUse KorvanteBase::GetRecordingUse(const std::string& path) {
    HdfManager& manager = m_observer.GetHdfManager();
    RecordingUse use;
    // Each flag is an OR over all holders of the path, so several holders of one kind count once
    // and other holder kinds set nothing.
    use.open = manager.IsRecordingOpen(path);
    for (const HdfManager::Holder holder : manager.HoldersOf(path)) {
        use.written = use.written || holder == HdfManager::Holder::kWriter;
        use.replayed = use.replayed || holder == HdfManager::Holder::kReplay;
        use.shown = use.shown || holder == HdfManager::Holder::kPlotWindow;
    }
    return use;
}

bool KorvanteBase::SettleRecording(const std::string& path, Reason* why) {
    return m_observer.GetHdfManager().SettleRecording(path, why);
}

std::string KorvanteBase::MakeRecordingFileName(const std::string& name) {
    return m_observer.GetHdfManager().MakeFileName(name);
}

void KorvanteBase::ClosePort(uint64_t key) {
    m_observer.ClosePort(key);
}

void KorvanteBase::CloseFile(uint64_t key) {
    m_observer.CloseFile(key);
}

void KorvanteBase::StopReplay(uint64_t key) {
    m_observer.StopReplay(key);
}

void KorvanteBase::DisconnectClient(uint64_t key) {
    m_observer.DisconnectClient(key);
}

void KorvanteBase::RegisterCamera(const std::shared_ptr<KorvantePublic::CameraHandler>& camera) {
    // Only cameras of this core's kinds can be listed.
    if (auto ours = std::dynamic_pointer_cast<CameraHandler>(camera)) {
        // Reached only for core camera handlers; any other handler is dropped without error.
        m_observer.GetCameraList().RegisterCamera(ours);
    }
}

void KorvanteBase::GetCameras(
    std::vector<std::shared_ptr<KorvantePublic::CameraHandler>>& cameras) {
    // Cameras are appended after what the caller's vector already holds rather than replacing it;
    // GetOpenCameras does the same.
    std::vector<CameraList::CameraPtr> listed;
    m_observer.GetCameraList().GetCameras(listed);
    cameras.insert(cameras.end(), listed.begin(), listed.end());
}

void KorvanteBase::GetOpenCameras(
    std::vector<std::shared_ptr<KorvantePublic::CameraHandler>>& cameras) {
    std::vector<CameraList::CameraPtr> listed;
    m_observer.GetCameraList().GetOpenCameras(listed);
    cameras.insert(cameras.end(), listed.begin(), listed.end());
}

bool KorvanteBase::OpenCamera(uint32_t id, uint32_t rate, const std::string& streamName,
                              std::shared_ptr<KorvantePublic::CameraHandler>& handler,
                              std::string* typeName, uint32_t width, uint32_t height) {
    std::string type;
    CameraList::CameraPtr camera;
    // A rate beyond the signed range would turn negative: it stays closed.
    const int32_t openRate = rate > 0x7FFFFFFFu ? 0 : static_cast<int32_t>(rate);
    const bool opened = m_observer.GetCameraList().OpenCamera(
        static_cast<int32_t>(id), openRate, streamName, camera, type, static_cast<int32_t>(width),
        static_cast<int32_t>(height));
    // The handler is set whether or not the open succeeded, to whatever camera the list gave back,
    // while typeName is written only on success.
    handler = camera;
    if (opened && typeName != nullptr) {
        *typeName = type;
    }
    return opened;
}

bool KorvanteBase::CloseCamera(uint32_t id,
                               std::shared_ptr<KorvantePublic::CameraHandler>& handler) {
    CameraList::CameraPtr camera;
    const bool closed = m_observer.GetCameraList().CloseCamera(static_cast<int32_t>(id), camera);
    // As with OpenCamera, handler takes whatever the list returned, even when closing failed.
    handler = camera;
    return closed;
}

void KorvanteBase::RefreshCameras() {
    m_observer.GetCameraList().Refresh();
}

std::shared_ptr<KorvantePublic::CameraHandler> KorvanteBase::AddOptrisCamera(
    uint32_t serial, const std::string& calibrationFile, float emissivity, float transmissivity,
    const std::string& palette, const std::string& scaling, bool raw) {
    // Per-serial camera options live in the camera list's own sub-list; these four calls only
    // forward to it.
    return m_observer.GetCameraList().GetOptrisCameraList().AddCamera(
        serial, calibrationFile, emissivity, transmissivity, palette, scaling, raw);
}

void KorvanteBase::RemoveOptrisCamera(uint32_t serial) {
    m_observer.GetCameraList().GetOptrisCameraList().RemoveCamera(serial);
}

void KorvanteBase::GetOptrisSettings(uint32_t serial, float& emissivity, float& transmissivity,
                                     std::string& palette, std::string& scaling, bool& raw) {
    m_observer.GetCameraList().GetOptrisCameraList().GetCameraOptions(
        serial, emissivity, transmissivity, palette, scaling, raw);
}

void KorvanteBase::ReColorOptrisCam(uint32_t serial, float emissivity, float transmissivity,
                                    const std::string& palette, const std::string& scaling,
                                    bool raw) {
    m_observer.GetCameraList().GetOptrisCameraList().SetCameraOptions(
        serial, emissivity, transmissivity, palette, scaling, raw);
}

bool KorvanteBase::SetExtensionParam(int level, uint32_t selection, uint32_t count,
                                     const double* params) {
    // The extension calls forward to the extension manager per level; the getters pass the
    // addresses of the caller's references.
    return m_observer.GetExtensionManager().SetExtensionParam(level, selection, count, params);
}

bool KorvanteBase::SetExtension(int level, const std::string& file) {
    return m_observer.GetExtensionManager().SetExtension(level, file);
}

bool KorvanteBase::GetExtension(int level, std::string& file) {
    return m_observer.GetExtensionManager().GetExtension(level, &file);
}

bool KorvanteBase::GetExtensionParam(int level, uint32_t& selection, uint32_t& count,
                                     double* params) {
    return m_observer.GetExtensionManager().GetExtensionParam(level, &selection, &count, params);
}

bool KorvanteBase::FileExists(const std::string& path) {
    // Static: a file check of the recording manager, independent of any open recording.
    return HdfManager::FileExists(path);
}

void KorvanteBase::AddHdfCamera(const std::string& name, int32_t rate, int32_t type,
                                uint32_t source, int32_t width, int32_t height) {
    // Recording cameras are kept by the observer's recording manager, and removal goes by source.
    m_observer.GetHdfManager().AddHdfCamera(name, rate, type, source, width, height);
}

void KorvanteBase::RemoveHdfCamera(uint32_t source) {
    m_observer.GetHdfManager().RemoveHdfCamera(source);
}

void KorvanteBase::ClearHdfCameras() {
    m_observer.GetHdfManager().ClearHdfCameras();
}

void KorvanteBase::GetHdfCameras(std::vector<HdfCameraRecord>& cameras) {
    m_observer.GetHdfManager().GetHdfCameras(cameras);
}

bool KorvanteBase::IsHdfDataSetUnique(const std::string& name) {
    return m_observer.GetHdfManager().IsHdfDataSetUnique(name);
}

bool KorvanteBase::GetHdfVideo() {
    return m_observer.GetHdfManager().GetHdfVideo();
}

bool KorvanteBase::GetHdfTime() {
    return m_observer.GetHdfManager().GetHdfTime();
}

std::string KorvanteBase::GetHdfPath() {
    return m_observer.GetHdfManager().GetHdfPath();
}

bool KorvanteBase::SetHdfPath(const std::string& path) {
    return m_observer.GetHdfManager().SetHdfPath(path);
}

void KorvanteBase::SetHdfTime(bool on) {
    m_observer.GetHdfManager().SetHdfTime(on);
}

void KorvanteBase::SetHdfVideo(bool on) {
    m_observer.GetHdfManager().SetHdfVideo(on);
}

bool KorvanteBase::GetLogVideo() {
    return m_observer.GetHdfManager().GetLogVideo();
}

void KorvanteBase::SetLogVideo(bool on) {
    m_observer.GetHdfManager().SetLogVideo(on);
}

bool KorvanteBase::GetDPVideo() {
    return m_observer.GetHdfManager().GetDPVideo();
}

std::string KorvanteBase::GetDPLogName() {
    return m_observer.GetHdfManager().GetDPLogName();
}

bool KorvanteBase::GetDPLog(uint32_t& level) {
    return m_observer.GetHdfManager().GetDPLog(&level);
}

void KorvanteBase::SetDPVideo(bool on) {
    m_observer.GetHdfManager().SetDPVideo(on);
}

void KorvanteBase::SetDPLog(bool on) {
    m_observer.GetHdfManager().SetDPLog(on);
}

void KorvanteBase::SetDPLogLevel(uint32_t level) {
    m_observer.GetHdfManager().SetDPLogLevel(level);
}

// CheckRecordingName returns an empty string for an acceptable name; any other result returns
// false before the manager is asked.
bool KorvanteBase::SetDPLogName(const std::string& name) {
    // The name becomes a recording's name, as when a client sets it.
    return HdfManager::CheckRecordingName(name).empty() &&
           m_observer.GetHdfManager().SetDPLogName(name);
}

std::shared_ptr<KorvanteBase> CreateBase(KorvantePublic::Notifier* notifier) {
    // No vetter is passed, so recordings are vetted with the program's own vetter.
    return std::make_shared<KorvanteBase>(notifier);
}
