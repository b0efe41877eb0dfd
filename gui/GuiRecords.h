#pragma once
// The records GuiNotifier collects from core threads for the window's 40 ms refresh timer.
#include <QTreeWidgetItem>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One log line; level 0 normal, 1 highlighted (bold), 2 error (red). A line the window words
// itself is kept by its kind and shown in the language of the moment, also after a switch.
struct LogEntry {
    enum Kind : uint32_t {
        kReported = 0,    // text: the line as the core or the window reported it
        kBufferFull = 1,  // text: the name of the buffer that ran full
    };

    std::string text;
    uint32_t level = 0;
    Kind kind = kReported;
};

// One registered frame buffer.
struct BufferInfo {
    uint64_t id = 0;
    std::string name;
    uint32_t bufferSize = 0;  // packets the buffer holds
    uint32_t n = 0;
    uint32_t nrChn = 0;
    uint32_t mult = 0;
    uint32_t usbNrTx = 0;
};

// One buffer's changing state; the "not set" values leave the panel's field as it is.
struct BufferStatus {
    static constexpr int32_t kAvailableUnset = -1;
    static constexpr int32_t kActivityUnset = -2;

    uint64_t id = 0;
    int32_t available = kAvailableUnset;
    std::string frameError;             // empty: none
    int32_t activity = kActivityUnset;  // -1 idle, 0 unlimited, n > 0 packets
};

// A new data entry that may open a visualisation window by itself.
struct VisualizeRequest {
    uint32_t activity = 0;  // an ActivityDockWidget::Activity value
    int64_t id = 0;         // the parent id of the new entry
    std::string name;
    uint32_t source = 0;
};

// An activity whose owner was not in the tree when it was reported (values already translated).
struct PendingActivity {
    int64_t parentId = 0;
    int64_t id = 0;
    std::string name;
    uint32_t kind = 0;
    uint32_t ownerKind = 0;
    uint32_t source = 0;
};

// What one refresh takes from the notifier; the refresh owns all of it. A tree means something
// only when its flag is set: a deep copy, or null when the tree was cleared. A list whose flag is
// not set is empty.
struct GuiUpdates {
    bool activityChanged = false;
    std::unique_ptr<QTreeWidgetItem> activityTree;
    bool logChanged = false;
    std::vector<LogEntry> logList;
    bool buffersChanged = false;
    std::vector<BufferInfo> bufferList;
    bool statusChanged = false;
    std::vector<BufferStatus> statusList;
    bool removedChanged = false;
    std::vector<uint64_t> removedList;
    bool debugChanged = false;
    std::unique_ptr<QTreeWidgetItem> debugTree;
    std::vector<VisualizeRequest> requests;
};
