#pragma once
// Recording settings shared by every client ("KorvanteHdf.conf" in the working folder), the
// cameras whose streams go into recordings, the naming of recording files, the register of
// recordings open in this process and the process-wide HDF5 lock. One instance, held by the
// Observer.
// Threading: settings and camera records under m_settingsMutex (the file is written while it is
// held); the open-recording register under m_openMutex; every HDF5 call of the process under
// LockHdf; the report under m_reportMutex, held only to copy it. They are never nested.
#include "platform/DurableFile.h"
#include "platform/FileLock.h"
#include "public/Reason.h"
#include "recording/HdfSettings.h"
#include "recording/guard/HdfVetting.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class HdfManager {
public:
    static constexpr const char* kSettingsFile = "KorvanteHdf.conf";
    static constexpr const char* kInvalidName = "Invalid recording name given.";
    static constexpr const char* kRecordingOpen = "Recording is open and cannot be replaced.";

    // Recordings are vetted through `vetting` (the program's unless another is given), which
    // outlives the manager. `settingsSteps`: run before each step of writing the settings file
    // (DurableFile), where a test hands it in.
    explicit HdfManager(HdfVetting::Vetter& vetting = HdfVetting::Process(),
                        DurableFile::BeforeStep settingsSteps = nullptr);
    virtual ~HdfManager();
    HdfManager(const HdfManager&) = delete;
    HdfManager& operator=(const HdfManager&) = delete;

    std::string GetHdfPath();
    bool GetHdfTime();
    bool GetHdfVideo();
    bool GetLogVideo();
    bool GetDPVideo();
    std::string GetDPLogName();
    bool GetDPLog(uint32_t* level);
    void GetHdfCameras(std::vector<HdfCameraRecord>& cameras);

    // Every setter stores the value and rewrites the file, also when nothing changed.
    void SetHdfTime(bool on);
    void SetHdfVideo(bool on);
    void SetLogVideo(bool on);
    void SetDPVideo(bool on);
    void SetDPLog(bool on);
    void SetDPLogLevel(uint32_t level);
    // False (nothing stored or written) for a text with control characters.
    bool SetDPLogName(const std::string& name);
    bool SetHdfPath(const std::string& path);

    // False (nothing stored or written) for a name with control characters; otherwise the
    // record is appended without checking the name (callers ask IsHdfDataSetUnique first).
    bool AddHdfCamera(const std::string& name, int32_t rate, int32_t type, uint32_t source,
                      int32_t width, int32_t height);
    void RemoveHdfCamera(uint32_t source);
    void ClearHdfCameras();
    bool IsHdfDataSetUnique(const std::string& name);

    static bool FileExists(const std::string& path);

    // A recording name from a client or a setting must stay a plain file name inside the
    // recording folder: "" when it does, else why not.
    static std::string CheckRecordingName(const std::string& name);
    // The file of a new recording: folder, name, optional "_" and time stamp, ".h5". Empty when
    // CheckRecordingName refuses the name. pathUsed receives the folder used.
    std::string MakeFileName(const std::string& name, std::string* pathUsed = nullptr);
    // The path of an existing recording given by name, without extension; empty when refused.
    std::string MakeFilePath(const std::string& name);

    // Who holds a recording in this process, where the program knows: an edit refused for the
    // recording names them.
    enum class Holder { kUnnamed, kReplay, kPlotWindow, kWriter, kEditor };
    // Recordings open in this process. A writer claims its file exclusively before it deletes
    // or creates anything; readers and attribute editors share. An exclusive claim fails while
    // any claim on the same file exists; a shared claim always succeeds.
    bool ClaimRecording(const std::string& path, bool exclusive, Holder holder = Holder::kUnnamed);
    // The exclusive claim of an attribute editor, released like any exclusive claim.
    bool ClaimRecordingToEdit(const std::string& path);
    // A shared claim for reading: refused while a writer or an editor holds the file (a
    // writer's datasets carry grown sizes with rows not yet written); `held`, when given, then
    // says which ("File <path> is still being written." or "... is being edited."), the reason
    // every reader of the recording gives. Released like any shared claim.
    bool ClaimRecordingToRead(const std::string& path, Holder holder = Holder::kUnnamed,
                              Reason* held = nullptr);
    // Released by the holder that claimed it.
    void ReleaseRecording(const std::string& path, bool exclusive,
                          Holder holder = Holder::kUnnamed);
    // Hands one shared claim over to another holder: a reader is told whose it is once made.
    void PassClaim(const std::string& path, Holder from, Holder to);
    bool IsRecordingOpen(const std::string& path);
    // The named holders of a recording's claims, each once, in the order of Holder.
    std::vector<Holder> HoldersOf(const std::string& path);
    // Before a recording is renamed or deleted: an edit of it cut short is settled
    // (HdfJournal::Settle), so that no journal stays behind without it. False, with why, when
    // that could not be done; true where nothing needed it.
    bool SettleRecording(const std::string& path, Reason* why = nullptr);

    // How every open of a recording in this process locks it (FileLock): the production rule
    // unless a test hands in another.
    FileLock::Policy Locking() const;
    void SetLocking(const FileLock::Policy& locks);

    // Where an open of a recording says what it left alone beside it ("<path>: " and the note in
    // the server's words): the Server Log. Nothing is said while none is set, nor for no note.
    void SetReport(std::function<void(const std::string&)> report);
    void Report(const std::string& path, const Reason& note);

    // Opens a recording read-only for a reader; negative when it cannot be opened. Readers of
    // one file in this process share one open file: HDF5 keeps a single file per path, and a
    // reader that closed its own would close objects another reader still uses. A file not
    // open yet is vetted first (HdfVetting): our own walk of its structures, then a checker
    // process; the library then reads its structures from what the walk checked, and only its
    // chunks from the file (HdfRecordingDriver). The caller does not hold the HDF5 lock
    // (OpenToRead takes it to open); each OpenToRead is ended by one CloseRead, for which the
    // caller holds it.
    // What the shared file holds in the library (its cached object headers with their decoded
    // attribute and link messages) serves every reader of the file on every thread (replays,
    // client sessions, viewers, the window); the HDF5 lock serialises their calls, and no reader
    // lists a root whose messages do not all decode (HdfPropertyReader), since the library's
    // listing then frees memory of that cache. refusal, when given, receives why a file that
    // is there could not be opened (none for no file there).
    int64_t OpenToRead(const std::string& path, Reason* refusal = nullptr);
    void CloseRead(int64_t file);
    // What vets the recordings this manager opens.
    HdfVetting::Vetter& Vetting() { return m_vetting; }

    // Serialises calls into the HDF5 library; not re-entrant, released by the taking thread.
    // Taking it also switches HDF5's automatic error printing off for the calling thread.
    void LockHdf();
    void UnlockHdf();

    // The HDF5 library in use is at least 1.8.17 (read with H5get_libversion).
    static bool IsLibraryUsable();
    // Starts the HDF5 library for this process, with its plugins switched off: a filter a file
    // names is never searched for in a folder of libraries (their code would run here). Once
    // per process, before its first HDF5 call; LockHdf does it.
    static void StartLibrary();

private:
    static constexpr size_t kHolders = static_cast<size_t>(Holder::kEditor) + 1;
    struct OpenRecording {
        uint32_t shared = 0;
        bool exclusive = false;
        Holder writer = Holder::kUnnamed;  // of the exclusive claim
        std::array<uint32_t, kHolders> sharedBy{};  // the shared claims of each holder
    };

    void ReadSettings();
    bool Claim(const std::string& path, bool exclusive, bool edited);
    // A reader more of a file open already; the caller holds the HDF5 lock.
    bool ShareOpenFile(const std::string& key, int64_t& file);
    // Whether this process writes or edits the recording: the lock on it is its own.
    bool ClaimedExclusively(const std::string& path);
    void WriteSettings();  // caller holds m_settingsMutex
    static std::string RecordingKey(const std::string& path);

    HdfVetting::Vetter& m_vetting;
    const DurableFile::BeforeStep m_settingsSteps;
    std::mutex m_settingsMutex;
    HdfSettings m_settings;  // guarded by m_settingsMutex
    std::mutex m_openMutex;
    std::map<std::string, OpenRecording> m_open;  // guarded by m_openMutex
    std::mutex m_reportMutex;
    std::function<void(const std::string&)> m_report;  // guarded by m_reportMutex
    std::mutex m_hdfMutex;
    std::atomic<int> m_lockWait{FileLock::kWaitMilliseconds};
    std::atomic<const FileLockCalls*> m_lockCalls{&FileLockCalls::System()};
    // Files open for reading, by device and inode, with their number of readers and the shared
    // lock their open holds while the library has it; guarded by the HDF5 lock.
    struct ReadFile {
        int64_t file = -1;
        uint32_t readers = 0;
        FileLock lock;
    };
    std::map<std::string, ReadFile> m_readFiles;
};

// Holds the HDF5 lock for one scope.
class HdfLock {
public:
    explicit HdfLock(HdfManager& manager) : m_manager(manager) { m_manager.LockHdf(); }
    ~HdfLock() { m_manager.UnlockHdf(); }
    HdfLock(const HdfLock&) = delete;
    HdfLock& operator=(const HdfLock&) = delete;

private:
    HdfManager& m_manager;
};
