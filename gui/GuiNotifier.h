#pragma once
// The window's side of the core's report interface. Core threads call it at any time; the GUI
// thread calls its own operations and TakeUpdates from the 40 ms refresh. It keeps state for the
// refresh (activity and debug trees, log lines, buffer records, visualisation requests), two
// registries of live clients and devices, and forwards setting, camera and job reports as
// queued calls of the window's slots, so no widget is ever touched from a core thread.
//
// Three mutexes, never nested: m_videoMutex (visualise-video flag), m_stateMutex (trees, pending
// activities, all lists and their flags) and the one of m_registry (the two registries).
#include "gui/GuiMetaTypes.h"
#include "gui/GuiRecords.h"
#include "public/NotifierRegistry.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QTreeWidgetItem;

class GuiNotifier : public QObject, public KorvantePublic::Notifier {
    Q_OBJECT
public:
    GuiNotifier();
    ~GuiNotifier() override;
    GuiNotifier(const GuiNotifier&) = delete;
    GuiNotifier& operator=(const GuiNotifier&) = delete;

    // The object whose slots the forwarded reports invoke (the main window); set once.
    void SetGui(QObject* gui);

    // Client and device registries.
    void AddClient(uint64_t key, const std::shared_ptr<ThreadBase>& client) override;
    std::shared_ptr<KorvantePublic::DataGetter> GetClient(uint64_t key) override;
    void RemoveClient(uint64_t key) override;
    void AddDevice(const std::shared_ptr<KorvantePublic::DeviceHandlerBase>& device) override;
    std::shared_ptr<KorvantePublic::DeviceHandlerBase> GetDevice(uint64_t key) override;
    void RemoveDevice(uint64_t key) override;

    void AddActivity(uint64_t parentKey, uint64_t key, const std::string& text, uint32_t kind,
                     uint32_t subtype, uint32_t dataType) override;
    void RemoveActivity(uint64_t key) override;

    void AddLogMessage(const std::string& text) override;
    void AddLogHighlight(const std::string& text) override;
    void AddLogError(const std::string& text) override;
    // The error line of a buffer that ran full, worded by the log panel.
    void AddBufferFullLog(const std::string& bufferName);

    void UpdateFlashProgress(std::thread::id job, const std::string& text, int progress) override;
    void UpdateFlashInfo(std::thread::id job, const std::string& text) override;
    void EndProgress(std::thread::id job, bool success, int minutes, int seconds,
                     KorvantePublic::UpdaterState state) override;

    void AddBuffer(uint64_t key, const std::string& name, uint32_t n, uint32_t nrChn, uint32_t mult,
                   uint32_t capacity, uint32_t usbNrTx) override;
    void SetBufferDataAvailable(uint64_t key, uint32_t frames) override;
    void SetBufferActivity(uint64_t key, uint32_t packets) override;
    void RemoveBuffer(uint64_t key) override;
    void SetBufferFrameError(uint64_t key, const std::string& text) override;

    void UpdateHdfPath(const std::string& path) override;
    void UpdateHdfTime(bool flag) override;
    void UpdateHdfVideo(bool flag) override;
    void UpdateDPVideo(bool flag) override;
    void UpdateDPLog(bool flag, const std::string& fileName, uint32_t level) override;

    void UpdateCameras() override;
    void AddCamera(const std::shared_ptr<KorvantePublic::CameraHandler>& camera) override;
    void HideOptrisCamera(uint32_t cameraId) override;

    void AddDebugNode(uint64_t parentKey, uint64_t nodeKey, const std::string& name,
                      const DebugValueList& values) override;
    void AddDebugValues(const DebugValue& node, const std::string& name,
                        const DebugValueList& values) override;
    void RemoveDebugNode(uint64_t nodeKey) override;

    bool GetVisualizeVideo() override;

    // GUI thread only: the automatic visualisation flags (no lock; only this thread uses them).
    void SetVisAutoStart(bool on) { m_visAutoStart = on; }
    void SetVisRangeProfile(bool on) { m_visRangeProfile = on; }
    void SetVisRangeDoppler(bool on) { m_visRangeDoppler = on; }
    void SetVisDetectionList(bool on) { m_visDetectionList = on; }
    void SetVisTargetTracker(bool on) { m_visTargetTracker = on; }
    void GetVisLevels(bool* autoStart, bool* rangeProfile, bool* rangeDoppler, bool* detectionList,
                      bool* targetTracker) const;
    void SetVisualizeVideo(bool on);

    // Server start and stop.
    void CreateActivityRoot(int64_t id, const std::string& name);
    void ClearActivityRoot();
    void CreateDebugRoot(int64_t id, const std::string& name);
    void ClearDebugRoot();

    // Hands over everything reported since the last call (GUI thread, every 40 ms).
    GuiUpdates TakeUpdates();

    // Searches; the caller holds m_stateMutex (or owns the tree).
    static QTreeWidgetItem* FindActivity(QTreeWidgetItem* item, int64_t id);
    static QTreeWidgetItem* FindDebugChild(QTreeWidgetItem* item, int64_t id);
    static QTreeWidgetItem* FindDebugNode(QTreeWidgetItem* item, const std::string& text);

    // For tests: activities waiting for their owner.
    size_t GetPendingCount();

private:
    // A list core threads append to; TakeUpdates moves it out whole.
    template <typename T>
    struct ReportList {
        std::vector<T> list;
        bool changed = false;
    };

    void AppendLog(LogEntry entry);
    BufferStatus& StatusRecord(uint64_t key);
    void CreateEntry(QTreeWidgetItem* parent, const PendingActivity& activity);
    void AttachPending();
    void DropPendingBelow(std::vector<int64_t> ids);
    void FilterRequests(std::vector<VisualizeRequest>& requests) const;

    QPointer<QObject> m_gui;

    // GUI thread only.
    bool m_visAutoStart = false;
    bool m_visRangeProfile = false;
    bool m_visRangeDoppler = false;
    bool m_visDetectionList = false;
    bool m_visTargetTracker = false;

    std::mutex m_videoMutex;
    bool m_visualizeVideo = false;  // guarded by m_videoMutex

    std::mutex m_stateMutex;
    bool m_activityChanged = false;                   // guarded by m_stateMutex
    std::unique_ptr<QTreeWidgetItem> m_activityRoot;  // guarded by m_stateMutex
    bool m_debugChanged = false;                      // guarded by m_stateMutex
    std::unique_ptr<QTreeWidgetItem> m_debugRoot;     // guarded by m_stateMutex
    ReportList<LogEntry> m_log;                       // guarded by m_stateMutex
    ReportList<BufferInfo> m_buffers;                 // guarded by m_stateMutex
    ReportList<BufferStatus> m_status;                // guarded by m_stateMutex
    ReportList<uint64_t> m_removed;                   // guarded by m_stateMutex
    std::vector<VisualizeRequest> m_requests;         // guarded by m_stateMutex
    std::vector<PendingActivity> m_pending;           // guarded by m_stateMutex

    KorvantePublic::NotifierRegistry m_registry;
};
