/*
 * Keeps the recording settings in memory, loads them from the settings file once at construction,
 * and rewrites the whole file from every setter; it also builds recording file names from those
 * settings. Beside the settings it keeps a register of claims on recordings in this process, keyed
 * by a normalised absolute path, which writers, editors and readers take and release in pairs.
 * OpenToRead turns a path into an HDF5 file identifier. It vets the file, locks it against other
 * programs, settles a journal left behind, and opens the file through the recording driver. All
 * readers of one file share that identifier until the last CloseRead. Its library calls run under
 * the HDF5 lock, which starts the library once and silences error printing on each thread.
 */
#include "recording/HdfManager.h"

#include "platform/Descriptor.h"
#include "platform/DurableFile.h"
#include "platform/RegularFile.h"
#include "platform/SettingsLines.h"
#include "public/ServerReasonText.h"
#include "recording/edit/HdfJournal.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfRecordingDriver.h"
#include "recording/guard/HdfVetting.h"

#include <hdf5.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {

// Appended by MakeFileName to every new recording's file; MakeFilePath leaves it off.
const char* const kExtension = ".h5";

// Joins with exactly one separator: "/rec" and "/rec/" with "run" both give "/rec/run", and an
// empty folder leaves the bare name, relative to the working folder.
std::string JoinFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

// Settings are loaded here, so the getters answer from the file from the first call on; a file
// that cannot be opened leaves the defaults of HdfSettings.
HdfManager::HdfManager(HdfVetting::Vetter& vetting, DurableFile::BeforeStep settingsSteps)
    : m_vetting(vetting), m_settingsSteps(std::move(settingsSteps)) {
    ReadSettings();
}

HdfManager::~HdfManager() = default;

void HdfManager::ReadSettings() {
    HdfSettings settings;
    {
        // The stream is scoped so the file is closed again before m_settingsMutex is taken;
        // reading never holds the mutex.
        std::ifstream in;
        if (SettingsLines::Open(kSettingsFile, in)) {
            settings = HdfSettings::Read(in);
        }
    }
    // A stored folder that no longer exists is dropped in memory, so names fall back to the
    // working folder; the next setter's rewrite then stores it cleared.
    if (!FileExists(settings.path)) {
        settings.path.clear();
    }
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_settings = settings;
}

void HdfManager::WriteSettings() {
    // Writes the whole settings object, not only the changed field, replacing the file through
    // DurableFile with the test hook run before each step.
    DurableFile::Replace(kSettingsFile, m_settings.Write(), m_settingsSteps);
}

std::string HdfManager::GetHdfPath() {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_settings.path;
}

bool HdfManager::GetHdfTime() {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_settings.addTime;
}

bool HdfManager::GetHdfVideo() {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_settings.addVideo;
}

bool HdfManager::GetLogVideo() {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_settings.logVideoToFile;
}

bool HdfManager::GetDPVideo() {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_settings.addDataPortVideo;
}

std::string HdfManager::GetDPLogName() {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_settings.logFileName;
}

// level may be null when only the switch is wanted; it is written only through a given pointer.
bool HdfManager::GetDPLog(uint32_t* level) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    if (level) {
        *level = m_settings.logLevel;
    }
    return m_settings.logDataPortToFile;
}

void HdfManager::GetHdfCameras(std::vector<HdfCameraRecord>& cameras) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    cameras = m_settings.cameras;
}

// Each setter holds m_settingsMutex across the file write, so concurrent setters cannot leave the
// file out of step with memory.
void HdfManager::SetHdfTime(bool on) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_settings.addTime = on;
    WriteSettings();
}

void HdfManager::SetHdfVideo(bool on) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_settings.addVideo = on;
    WriteSettings();
}

void HdfManager::SetLogVideo(bool on) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_settings.logVideoToFile = on;
    WriteSettings();
}

void HdfManager::SetDPVideo(bool on) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_settings.addDataPortVideo = on;
    WriteSettings();
}

void HdfManager::SetDPLog(bool on) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_settings.logDataPortToFile = on;
    WriteSettings();
}

void HdfManager::SetDPLogLevel(uint32_t level) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_settings.logLevel = level;
    WriteSettings();
}

bool HdfManager::SetDPLogName(const std::string& name) {
    // Checked before the lock is taken: a refused text leaves memory and file untouched.
    if (!HdfSettings::IsStorableText(name)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_settings.logFileName = name;
    WriteSettings();
    return true;
}

bool HdfManager::SetHdfPath(const std::string& path) {
    if (!HdfSettings::IsStorableText(path)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_settings.path = path;
    WriteSettings();
    return true;
}

bool HdfManager::AddHdfCamera(const std::string& name, int32_t rate, int32_t type, uint32_t source,
                              int32_t width, int32_t height) {
    if (!HdfSettings::IsStorableText(name)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    // Appended even when a record with the same name or source exists; RemoveHdfCamera later drops
    // every record of that source.
    m_settings.cameras.push_back({name, rate, type, source, width, height});
    WriteSettings();
    return true;
}

void HdfManager::RemoveHdfCamera(uint32_t source) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    auto& cameras = m_settings.cameras;
    // Erase-remove drops all records with this source; with none, the list is unchanged but the
    // file is still rewritten.
    cameras.erase(std::remove_if(cameras.begin(), cameras.end(),
                                 [source](const HdfCameraRecord& record) {
                                     return record.cameraSource == source;
                                 }),
                  cameras.end());
    WriteSettings();
}

void HdfManager::ClearHdfCameras() {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_settings.cameras.clear();
    WriteSettings();
}

bool HdfManager::IsHdfDataSetUnique(const std::string& name) {
    // An empty data set name is never unique, decided before the lock.
    if (name.empty()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return HdfSettings::IsUnique(m_settings.cameras, name);
}

bool HdfManager::FileExists(const std::string& path) {
    // A trailing separator does not count, also after a file name.
    std::string queried = path;
    // Keeps a lone "/" so the root is still queried; "data//" becomes "data".
    while (queried.size() > 1 && queried.back() == '/') {
        queried.pop_back();
    }
    struct stat info {};
    // A successful stat is enough: folders and files both count as existing, and an empty path
    // never does.
    return !queried.empty() && stat(queried.c_str(), &info) == 0;
}

std::string HdfManager::CheckRecordingName(const std::string& name) {
    // Refusing "." and ".." and both separator kinds keeps JoinFolder from leading out of the
    // recording folder.
    if (name.empty() || name == "." || name == ".." || !HdfSettings::IsStorableText(name) ||
        name.find_first_of("/\\") != std::string::npos) {
        return kInvalidName;
    }
    return "";
}

std::string HdfManager::MakeFileName(const std::string& name, std::string* pathUsed) {
    // The stamp is local time; "%Y%m%d%H%M%S" yields fourteen digits, which fit the sixteen-byte
    // buffer with its terminator.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[16] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    const std::string path = GetHdfPath();
    // The folder is reported even when the name is refused below.
    if (pathUsed) {
        *pathUsed = path;
    }
    if (!CheckRecordingName(name).empty()) {
        return "";
    }
    std::string result = JoinFolder(path, name);
    // With stamps on, "run" in "/rec" becomes "/rec/run_" plus the fourteen digits plus ".h5";
    // with them off it is "/rec/run.h5" for every recording of that name.
    if (GetHdfTime()) {
        result += std::string("_") + stamp;
    }
    return result + kExtension;
}

std::string HdfManager::MakeFilePath(const std::string& name) {
    if (!CheckRecordingName(name).empty()) {
        return "";
    }
    return JoinFolder(GetHdfPath(), name);
}

std::string HdfManager::RecordingKey(const std::string& path) {
    // Two spellings of one file ("a/../r.h5", "./r.h5", a linked folder) give one key.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // weakly_canonical resolves links and ".." in the part of the path that exists and normalises
    // the rest lexically, so a file not yet created still gets a stable key.
    std::filesystem::path key = std::filesystem::weakly_canonical(absolute, error);
    // On failure the key is the absolute path normalised lexically only, so links are then not
    // resolved.
    if (error) {
        key = absolute.lexically_normal();
    }
    return key.string();
}

bool HdfManager::ClaimRecordingToEdit(const std::string& path) {
    // The editor's claim is exclusive: it fails while any claim exists, and readers then hear from
    // ClaimRecordingToRead that the file is being edited.
    return ClaimRecording(path, true, Holder::kEditor);
}

bool HdfManager::ClaimRecording(const std::string& path, bool exclusive, Holder holder) {
    const std::string key = RecordingKey(path);
    std::lock_guard<std::mutex> lock(m_openMutex);
    // operator[] creates an empty record for a path not yet claimed, so a first exclusive claim
    // always succeeds.
    OpenRecording& open = m_open[key];
    if (exclusive) {
        // A shared claim here ignores an exclusive one, unlike ClaimRecordingToRead.
        if (open.exclusive || open.shared > 0) {
            return false;
        }
        open.exclusive = true;
        open.writer = holder;
    } else {
        ++open.shared;
        // The per-holder count is kept beside the total so HoldersOf and PassClaim can tell who
        // holds the shared claims.
        ++open.sharedBy[static_cast<size_t>(holder)];
    }
    return true;
}

bool HdfManager::ClaimRecordingToRead(const std::string& path, Holder holder, Reason* held) {
    const std::string key = RecordingKey(path);
    std::lock_guard<std::mutex> lock(m_openMutex);
    auto found = m_open.find(key);
    // Looked up with find, so a refused read leaves no empty record behind.
    if (found != m_open.end() && found->second.exclusive) {
        // The holder recorded with the exclusive claim picks the reason: kEditor gives the
        // being-edited one, any other holder the still-written one.
        if (held != nullptr) {
            *held = found->second.writer == Holder::kEditor
                        ? Reason::Of<ReasonId::kBeingEdited>(path)
                        : Reason::Of<ReasonId::kStillWritten>(path);
        }
        return false;
    }
    OpenRecording& open = m_open[key];
    ++open.shared;
    ++open.sharedBy[static_cast<size_t>(holder)];
    return true;
}

void HdfManager::ReleaseRecording(const std::string& path, bool exclusive, Holder holder) {
    const std::string key = RecordingKey(path);
    std::lock_guard<std::mutex> lock(m_openMutex);
    auto found = m_open.find(key);
    if (found == m_open.end()) {
        return;
    }
    OpenRecording& open = found->second;
    // An exclusive release clears the claim whoever made it; shared counts stay as they are.
    if (exclusive) {
        open.exclusive = false;
        open.writer = Holder::kUnnamed;
    } else if (open.shared > 0) {
        --open.shared;
        uint32_t& own = open.sharedBy[static_cast<size_t>(holder)];
        if (own > 0) {
            --own;
        }
    }
    // The record goes once nothing holds the file, so IsRecordingOpen and HoldersOf then see the
    // file as closed.
    if (!open.exclusive && open.shared == 0) {
        m_open.erase(found);
    }
}

void HdfManager::PassClaim(const std::string& path, Holder from, Holder to) {
    const std::string key = RecordingKey(path);
    std::lock_guard<std::mutex> lock(m_openMutex);
    auto found = m_open.find(key);
    // Without a shared claim of `from` nothing moves; the total shared count never changes here.
    if (found == m_open.end() || found->second.sharedBy[static_cast<size_t>(from)] == 0) {
        return;
    }
    --found->second.sharedBy[static_cast<size_t>(from)];
    ++found->second.sharedBy[static_cast<size_t>(to)];
}

bool HdfManager::ClaimedExclusively(const std::string& path) {
    const std::string key = RecordingKey(path);
    std::lock_guard<std::mutex> lock(m_openMutex);
    const auto found = m_open.find(key);
    return found != m_open.end() && found->second.exclusive;
}

bool HdfManager::IsRecordingOpen(const std::string& path) {
    const std::string key = RecordingKey(path);
    std::lock_guard<std::mutex> lock(m_openMutex);
    return m_open.count(key) != 0;
}

bool HdfManager::SettleRecording(const std::string& path, Reason* why) {
    const RegularFile recording(path, RegularFile::Access::kExisting);
    Reason left;
    // A path that cannot be opened as an existing regular file counts as settled, since there is
    // no edit of it to finish.
    const bool settled = !recording.IsOpen() || HdfJournal::Settle(recording.Descriptor(), why,
                                                                   &left, HdfJournal::RealDisk(),
                                                                   Locking());
    // What Settle left alone is reported even when settling failed.
    Report(path, left);
    return settled;
}

FileLock::Policy HdfManager::Locking() const {
    return FileLock::Policy{m_lockWait.load(), m_lockCalls.load()};
}

void HdfManager::SetLocking(const FileLock::Policy& locks) {
    m_lockWait = locks.waitMilliseconds;
    m_lockCalls = locks.calls;
}

void HdfManager::SetReport(std::function<void(const std::string&)> report) {
    std::lock_guard<std::mutex> lock(m_reportMutex);
    m_report = std::move(report);
}

void HdfManager::Report(const std::string& path, const Reason& note) {
    // The callback is copied under m_reportMutex and called after it is released, so it runs
    // without that mutex held.
    std::function<void(const std::string&)> report;
    {
        std::lock_guard<std::mutex> lock(m_reportMutex);
        report = m_report;
    }
    if (report && !note.Empty()) {
        report(path + ": " + ServerReasonText::Fill(note));
    }
}

std::vector<HdfManager::Holder> HdfManager::HoldersOf(const std::string& path) {
    const std::string key = RecordingKey(path);
    std::lock_guard<std::mutex> lock(m_openMutex);
    std::vector<Holder> holders;
    auto found = m_open.find(key);
    if (found == m_open.end()) {
        return holders;
    }
    const OpenRecording& open = found->second;
    // Starts at 1, so kUnnamed is never listed; a holder with both a shared and the exclusive
    // claim appears once.
    for (size_t h = 1; h < kHolders; ++h) {
        const Holder holder = static_cast<Holder>(h);
        if (open.sharedBy[h] > 0 || (open.exclusive && open.writer == holder)) {
            holders.push_back(holder);
        }
    }
    return holders;
}

bool HdfManager::ShareOpenFile(const std::string& key, int64_t& file) {
    // Found by file identity, so a second spelling of an open file reuses its identifier; each hit
    // adds a reader that one CloseRead must remove.
    auto found = m_readFiles.find(key);
    if (found == m_readFiles.end()) {
        return false;
    }
    ++found->second.readers;
    file = found->second.file;
    return true;
}

int64_t HdfManager::OpenToRead(const std::string& path, Reason* refusal) {
    static_assert(sizeof(hid_t) == sizeof(int64_t), "file identifiers are 64-bit");
    // Cleared first, so no reason from an earlier call survives a success.
    if (refusal != nullptr) {
        *refusal = Reason{};
    }
    // Only a regular file is opened, and HDF5 opens the very file checked.
    const RegularFile checked(path, RegularFile::Access::kExisting);
    // The version test is computed once per process; an older library refuses every open with the
    // reason HdfVetting::Unopened gives.
    if (!IsLibraryUsable() || !checked.IsOpen()) {
        if (refusal != nullptr) {
            *refusal = HdfVetting::Unopened(checked);
        }
        return -1;
    }
    // The file itself, however it is spelt (links, "..", a second name of the same file).
    const std::string& key = checked.Key();
    int64_t shared = -1;
    {
        HdfLock lock(*this);
        // A file already open in this process is shared without vetting or locking it again.
        if (ShareOpenFile(key, shared)) {
            return shared;
        }
    }
    // A file this process has not opened is vetted first, without the lock.
    Reason unfinished;
    Reason left;
    const FileLock::Policy locks = Locking();
    // A reason in unfinished means an interrupted edit could not be finished, and the file is
    // refused.
    const Descriptor readable(HdfVetting::OpenReadable(checked, &unfinished, &left, locks));
    Report(path, left);
    if (!readable.IsOpen() && !unfinished.Empty()) {
        if (refusal != nullptr) {
            *refusal = unfinished;
        }
        return -1;
    }
    // Another program's lock would make the library refuse the open without saying why (this
    // process's own writer or editor is no other program: the library refuses as it does). The
    // checker meets a file only after its parent's open settled it, and changes nothing of it.
    FileLock sharedLock;
    // Skipped when this process itself writes or edits the file, or runs as the checker.
    if (readable.IsOpen() && !ClaimedExclusively(path) && !HdfVetting::InChecker()) {
        if (!HdfVetting::ShareLock(readable.Get(), sharedLock, refusal, locks)) {
            return -1;
        }
        // A save of another program that died while this open waited for the lock left its
        // journal: settled first, the shared lock held again.
        Reason leftUnderLock;
        const bool settled = HdfJournal::SettleShared(readable.Get(), sharedLock, &unfinished,
                                                      &leftUnderLock, HdfJournal::RealDisk(), locks);
        // A note equal to the one already reported before the lock is not reported again.
        Report(path, leftUnderLock != left ? leftUnderLock : Reason{});
        if (!settled) {
            if (refusal != nullptr) {
                *refusal = unfinished;
            }
            return -1;
        }
    }
    // A null result is a refusal, whose reason Vet fills in.
    const std::shared_ptr<const HdfCheckedFile> vetted = m_vetting.Vet(readable.Get(), refusal);
    if (!vetted) {
        return -1;
    }
    HdfLock lock(*this);
    // Checked again: another thread may have opened the same file while this one vetted it, and
    // then that identifier is shared instead.
    if (ShareOpenFile(key, shared)) {
        return shared;
    }
    hid_t file = -1;
    const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
    // The strong close degree makes H5Fclose close every object still open in the file; the driver
    // serves the library the structures the vetting checked.
    if (access >= 0 && H5Pset_fclose_degree(access, H5F_CLOSE_STRONG) >= 0 &&
        HdfRecordingDriver::Use(access, readable.Get(), vetted)) {
        file = H5Fopen(checked.Name().c_str(), H5F_ACC_RDONLY, access);
    }
    // The property list is closed whether or not the open succeeded.
    if (access >= 0) {
        H5Pclose(access);
    }
    if (file >= 0) {
        // The shared lock moves into the entry and is held while the file stays open, with one
        // reader counted.
        m_readFiles[key] = ReadFile{file, 1, std::move(sharedLock)};
    } else if (refusal != nullptr) {
        *refusal = Reason::Of<ReasonId::kUnreadable>();
    }
    return file;
}

void HdfManager::CloseRead(int64_t file) {
    // Searched by identifier; an identifier not in the map is ignored.
    for (auto it = m_readFiles.begin(); it != m_readFiles.end(); ++it) {
        if (it->second.file == file) {
            // Closed only when its last reader leaves.
            if (--it->second.readers == 0) {
                H5Fclose(file);
                m_readFiles.erase(it);
            }
            return;
        }
    }
}

void HdfManager::StartLibrary() {
    static std::once_flag started;
    // call_once makes concurrent first callers wait for a single start.
    std::call_once(started, [] {
        H5open();
        // Loading state 0 switches off every kind of plugin, not only filters.
        H5PLset_loading_state(0);
    });
}

void HdfManager::LockHdf() {
    // The library is started before the mutex is taken.
    StartLibrary();
    m_hdfMutex.lock();
    // HDF5's error stack is per thread: every thread that calls it gets the printing switched
    // off once; failures are reported through results instead.
    thread_local bool silenced = false;
    if (!silenced) {
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        silenced = true;
    }
}

void HdfManager::UnlockHdf() {
    m_hdfMutex.unlock();
}

bool HdfManager::IsLibraryUsable() {
    // Computed on the first call and kept for the process; a failing version query counts as
    // unusable.
    static const bool usable = [] {
        unsigned major = 0, minor = 0, release = 0;
        if (H5get_libversion(&major, &minor, &release) < 0) {
            return false;
        }
        // 1.8.16 is refused, 1.8.17 and 1.10.0 pass, and any major version above 1 passes.
        return major > 1 || (major == 1 && (minor > 8 || (minor == 8 && release >= 17)));
    }();
    return usable;
}
