/*
 * Turns the core's reports, which arrive on any thread, into one of two things: state kept for the
 * GUI's periodic refresh, or queued calls of the window's slots. Log lines, buffer records, buffer
 * states and removed buffer ids pile up in ReportList members under m_stateMutex. TakeUpdates
 * swaps them all out in one locked step, together with deep copies of changed trees and the
 * pending visualisation requests, then filters the requests by level flags that only the GUI
 * thread writes. Client and device lookups go to m_registry, and the visualise-video flag has a
 * mutex of its own.
 */
#include "gui/GuiNotifier.h"

#include "core/ThreadBase.h"
#include "gui/docks/ActivityDockWidget.h"
#include "public/DataGetter.h"
#include "public/DeviceHandlerBase.h"

#include <QMetaObject>
#include <QTreeWidgetItem>
#include <algorithm>

namespace {

const char* const kErrorIndent = "  ";

// Erases only the first record with the id, so a key added twice still leaves one record after one
// removal.
template <typename T>
void EraseFirst(std::vector<T>& list, uint64_t id) {
    auto found =
        std::find_if(list.begin(), list.end(), [id](const T& record) { return record.id == id; });
    if (found != list.end()) {
        list.erase(found);
    }
}

}  // namespace

GuiNotifier::GuiNotifier() {
    // Queued arguments are matched by the type name written in Q_ARG and in the slot signature, so
    // each spelling used there is registered, typedef names included.
    qRegisterMetaType<int64_t>("int64_t");
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<uint64_t>("uint64_t");
    qRegisterMetaType<std::thread::id>("std::thread::id");
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<ActivityDockWidget::Activity>("ActivityDockWidget::Activity");
    qRegisterMetaType<std::shared_ptr<KorvantePublic::CameraHandler>>(
        "std::shared_ptr<KorvantePublic::CameraHandler>");
    // The job state travels under its own name and under the name the job class gives it.
    qRegisterMetaType<KorvantePublic::UpdaterState>("KorvantePublic::UpdaterState");
    qRegisterMetaType<KorvantePublic::UpdaterState>("UpdaterBase::State");
}

GuiNotifier::~GuiNotifier() = default;

void GuiNotifier::SetGui(QObject* gui) {
    // m_gui is a QPointer, so it reads as null once the window is destroyed.
    m_gui = gui;
}

// Registries: clients are keyed by the id the core gives, devices by their address, which is also
// the id the core reports their activities under.

void GuiNotifier::AddClient(uint64_t key, const std::shared_ptr<ThreadBase>& client) {
    m_registry.AddClient(key, client);
}

std::shared_ptr<KorvantePublic::DataGetter> GuiNotifier::GetClient(uint64_t key) {
    // Yields an empty pointer when the registered client is not a DataGetter.
    return std::dynamic_pointer_cast<KorvantePublic::DataGetter>(m_registry.GetClient(key));
}

void GuiNotifier::RemoveClient(uint64_t key) {
    m_registry.RemoveClient(key);
}

void GuiNotifier::AddDevice(const std::shared_ptr<KorvantePublic::DeviceHandlerBase>& device) {
    m_registry.AddDevice(device);
}

std::shared_ptr<KorvantePublic::DeviceHandlerBase> GuiNotifier::GetDevice(uint64_t key) {
    return m_registry.GetDevice(key);
}

void GuiNotifier::RemoveDevice(uint64_t key) {
    m_registry.RemoveDevice(key);
}

// Log lines: built before the lock.

void GuiNotifier::AppendLog(LogEntry entry) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_log.list.push_back(std::move(entry));
    m_log.changed = true;
}

void GuiNotifier::AddLogMessage(const std::string& text) {
    // Level 0 is a plain message, 1 a highlight and 2 an error, as the three log methods here set
    // them.
    AppendLog({text, 0});
}

void GuiNotifier::AddLogHighlight(const std::string& text) {
    AppendLog({text, 1});
}

void GuiNotifier::AddLogError(const std::string& text) {
    LogEntry entry;
    // Two extra characters for the indent, so "disk full" becomes "  disk full" without a
    // reallocation.
    entry.text.reserve(text.size() + 2);
    entry.text.append(kErrorIndent).append(text);
    entry.level = 2;
    AppendLog(std::move(entry));
}

void GuiNotifier::AddBufferFullLog(const std::string& bufferName) {
    AppendLog({bufferName, 2, LogEntry::kBufferFull});
}

// Queued calls into the window: run at once on the GUI thread, queued from any other.

void GuiNotifier::UpdateFlashProgress(std::thread::id job, const std::string& text, int progress) {
    // The slot is looked up by name at run time; renaming a window slot or changing its parameter
    // types makes this call find nothing, with no compile error.
    QMetaObject::invokeMethod(m_gui, "UpdateFlashProgress", Qt::AutoConnection,
                              Q_ARG(std::thread::id, job), Q_ARG(std::string, text),
                              Q_ARG(int, progress));
}

void GuiNotifier::UpdateFlashInfo(std::thread::id job, const std::string& text) {
    QMetaObject::invokeMethod(m_gui, "UpdateFlashInfo", Qt::AutoConnection,
                              Q_ARG(std::thread::id, job), Q_ARG(std::string, text));
}

void GuiNotifier::EndProgress(std::thread::id job, bool success, int minutes, int seconds,
                              KorvantePublic::UpdaterState state) {
    QMetaObject::invokeMethod(m_gui, "EndProgress", Qt::AutoConnection, Q_ARG(std::thread::id, job),
                              Q_ARG(bool, success), Q_ARG(int, minutes), Q_ARG(int, seconds),
                              Q_ARG(KorvantePublic::UpdaterState, state));
}

void GuiNotifier::UpdateHdfPath(const std::string& path) {
    QMetaObject::invokeMethod(m_gui, "UpdateHdfPath", Qt::AutoConnection, Q_ARG(std::string, path));
}

void GuiNotifier::UpdateHdfTime(bool flag) {
    QMetaObject::invokeMethod(m_gui, "UpdateHdfTime", Qt::AutoConnection, Q_ARG(bool, flag));
}

void GuiNotifier::UpdateHdfVideo(bool flag) {
    QMetaObject::invokeMethod(m_gui, "UpdateHdfVideo", Qt::AutoConnection, Q_ARG(bool, flag));
}

void GuiNotifier::UpdateDPVideo(bool flag) {
    QMetaObject::invokeMethod(m_gui, "UpdateDPVideo", Qt::AutoConnection, Q_ARG(bool, flag));
}

void GuiNotifier::UpdateDPLog(bool flag, const std::string& fileName, uint32_t level) {
    QMetaObject::invokeMethod(m_gui, "UpdateDPLog", Qt::AutoConnection, Q_ARG(bool, flag),
                              Q_ARG(std::string, fileName), Q_ARG(uint32_t, level));
}

void GuiNotifier::UpdateCameras() {
    QMetaObject::invokeMethod(m_gui, "UpdateCameras", Qt::AutoConnection);
}

void GuiNotifier::AddCamera(const std::shared_ptr<KorvantePublic::CameraHandler>& camera) {
    // The queued copy keeps the camera alive until the slot has run.
    QMetaObject::invokeMethod(m_gui, "AddCamera", Qt::AutoConnection,
                              Q_ARG(std::shared_ptr<KorvantePublic::CameraHandler>, camera));
}

void GuiNotifier::HideOptrisCamera(uint32_t cameraId) {
    // Sent under the built-in name unsigned int, so the slot must declare that parameter type.
    QMetaObject::invokeMethod(m_gui, "HideOptrisCamera", Qt::AutoConnection,
                              Q_ARG(unsigned int, cameraId));
}

// Buffer records, merged per buffer between two refreshes.

void GuiNotifier::AddBuffer(uint64_t key, const std::string& name, uint32_t n, uint32_t nrChn,
                            uint32_t mult, uint32_t capacity, uint32_t usbNrTx) {
    // Filled before taking the lock to keep the locked part short.
    BufferInfo info;
    info.id = key;
    info.name = name;
    info.bufferSize = capacity;
    info.n = n;
    info.nrChn = nrChn;
    info.mult = mult;
    info.usbNrTx = usbNrTx;
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // A state reported before the buffer is its own (its acquisition may start before it is
    // announced): it stays and is handed out with the buffer.
    auto& removed = m_removed.list;
    // Re-adding a key cancels its first pending removal from the same refresh interval, so the
    // refresh gets the new record instead of a removal.
    auto found = std::find(removed.begin(), removed.end(), key);
    if (found != removed.end()) {
        removed.erase(found);
    }
    m_buffers.list.push_back(std::move(info));
    m_buffers.changed = true;
}

// Caller holds m_stateMutex. Returns the key's record, creating a default one when none exists,
// and marks the list changed either way. The reference points into the vector and is only good
// until the next push_back, so callers write through it at once.
BufferStatus& GuiNotifier::StatusRecord(uint64_t key) {
    auto& list = m_status.list;
    auto found = std::find_if(list.begin(), list.end(),
                              [key](const BufferStatus& record) { return record.id == key; });
    m_status.changed = true;
    if (found != list.end()) {
        return *found;
    }
    BufferStatus record;
    record.id = key;
    list.push_back(record);
    return list.back();
}

void GuiNotifier::SetBufferDataAvailable(uint64_t key, uint32_t frames) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    StatusRecord(key).available = static_cast<int32_t>(frames);
}

void GuiNotifier::SetBufferActivity(uint64_t key, uint32_t packets) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // The core's 0xFFFFFFFF (idle) is the record's -1.
    StatusRecord(key).activity = static_cast<int32_t>(packets);
}

void GuiNotifier::SetBufferFrameError(uint64_t key, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    StatusRecord(key).frameError = text;
}

// Drops the buffer's info and state from this interval and queues its id so the refresh removes
// its panel row.
void GuiNotifier::RemoveBuffer(uint64_t key) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    EraseFirst(m_buffers.list, key);
    EraseFirst(m_status.list, key);
    m_removed.list.push_back(key);
    m_removed.changed = true;
}

bool GuiNotifier::GetVisualizeVideo() {
    // Core threads poll this; the separate mutex keeps them from waiting on m_stateMutex while the
    // refresh holds it.
    std::lock_guard<std::mutex> lock(m_videoMutex);
    return m_visualizeVideo;
}

void GuiNotifier::SetVisualizeVideo(bool on) {
    std::lock_guard<std::mutex> lock(m_videoMutex);
    m_visualizeVideo = on;
}

// GUI thread only: the flags are read without a lock.
void GuiNotifier::GetVisLevels(bool* autoStart, bool* rangeProfile, bool* rangeDoppler,
                               bool* detectionList, bool* targetTracker) const {
    *autoStart = m_visAutoStart;
    *rangeProfile = m_visRangeProfile;
    *rangeDoppler = m_visRangeDoppler;
    *detectionList = m_visDetectionList;
    *targetTracker = m_visTargetTracker;
}

// Hand-over to the refresh timer.

GuiUpdates GuiNotifier::TakeUpdates() {
    GuiUpdates updates;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        updates.activityChanged = m_activityChanged;
        if (m_activityChanged) {
            // clone copies the whole subtree, so the panel owns its copy while the original stays
            // under the lock; a null root hands over a null tree.
            updates.activityTree.reset(m_activityRoot ? m_activityRoot->clone() : nullptr);
            m_activityChanged = false;
        }
        updates.debugChanged = m_debugChanged;
        if (m_debugChanged) {
            updates.debugTree.reset(m_debugRoot ? m_debugRoot->clone() : nullptr);
            m_debugChanged = false;
        }
        auto handOver = [](auto& reports, bool& changed, auto& list) {
            // The swap leaves the fresh, empty vector of updates in the notifier, so reports
            // arriving afterwards start a new list.
            changed = reports.changed;
            list.swap(reports.list);
            reports.changed = false;
        };
        handOver(m_log, updates.logChanged, updates.logList);
        handOver(m_buffers, updates.buffersChanged, updates.bufferList);
        handOver(m_status, updates.statusChanged, updates.statusList);
        handOver(m_removed, updates.removedChanged, updates.removedList);
        updates.requests.swap(m_requests);
    }
    // The level flags belong to this thread: the requests are filtered outside the lock.
    if (!m_visAutoStart) {
        updates.requests.clear();
    } else {
        FilterRequests(updates.requests);
    }
    return updates;
}

// A request whose level is switched off falls back to the next lower level its source can
// deliver; one that can fall no further is dropped.
void GuiNotifier::FilterRequests(std::vector<VisualizeRequest>& requests) const {
    auto among = [](uint32_t source, std::initializer_list<uint32_t> set) {
        return std::find(set.begin(), set.end(), source) != set.end();
    };
    auto keep = [&](VisualizeRequest& request) {
        uint32_t& a = request.activity;
        const uint32_t s = request.source;
        // The checks run in falling order, so one request can drop several levels: with the
        // tracker and detection list off, activity 10 from source 7 becomes 9, then 8, and stays 8
        // while m_visRangeDoppler is set.
        if (!m_visTargetTracker && a == 10) {
            if (!among(s, {3, 4, 5, 7, 8, 9, 12, 13, 14, 15})) {
                return false;
            }
            a = 9;
        }
        if (!m_visDetectionList && a == 9) {
            if (!among(s, {3, 4, 5, 7, 8, 12, 13, 14})) {
                return false;
            }
            a = 8;
        }
        if (!m_visRangeDoppler && a == 8) {
            if (!among(s, {3, 4, 5, 7, 12, 13})) {
                return false;
            }
            a = 7;
        }
        if (!m_visRangeProfile && a == 7) {
            if (!among(s, {3, 4, 5, 12})) {
                return false;
            }
            // The last step falls back to the source's own value: activity 7 from source 12
            // becomes 12.
            a = s;
        }
        return true;
    };
    // Stable in-place compaction: kept requests move forward in order, and the tail is cut off
    // once at the end.
    size_t kept = 0;
    for (size_t i = 0; i < requests.size(); ++i) {
        if (keep(requests[i])) {
            if (kept != i) {
                requests[kept] = std::move(requests[i]);
            }
            ++kept;
        }
    }
    requests.resize(kept);
}
