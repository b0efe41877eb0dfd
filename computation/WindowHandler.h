#pragma once
// The one "WindowHandler" thread of the server: it owns the message window of every attached
// data source (a Unix-domain socket named from the source's instance id in a private run
// folder), reads the extension processes' replies from the windows that listen, polls every
// shared-memory channel for result blocks, and notices when a watched extension process ends.
// It sleeps while there is nothing to serve. A channel has no signal of its own (its semaphore
// is a lock both sides take, free between blocks): while blocks come, the loop looks at the
// channels every millisecond, so a block is taken about as soon as it is put; after a loop pause
// (50 ms) without a block it looks once per pause again.
//
// Threading: the access objects call every public operation from their own threads; the loop,
// and the receivers' callbacks, run on the "WindowHandler" thread. Lock order: m_requestMutex
// before m_windowMutex, m_slotMutex and m_activityMutex; m_windowMutex, m_channelMutex and
// m_processMutex each before m_activityMutex. The loop holds m_windowMutex while a receiver
// takes a message, m_channelMutex while it takes a block and m_processMutex while it learns of a
// process end, so after Remove/Close/Unwatch returns no callback for that object is running.
#include "computation/ExtensionReceivers.h"
#include "core/ThreadBase.h"
#include "platform/MessageLink.h"
#include "platform/SharedChannel.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

class WindowHandler : public ThreadBase {
public:
    static constexpr size_t kSlotCount = 10;
    static constexpr std::chrono::milliseconds kAddWindowWait{500};
    static constexpr std::chrono::milliseconds kLoopPause{50};
    // The pause between two looks at the channels while blocks come.
    static constexpr std::chrono::milliseconds kStreamingPause{1};
    static constexpr int kChannelWaitMs = 10;
    // The largest block a channel may carry (2·S bytes); larger descriptions are refused.
    static constexpr uint64_t kMaxBlockBytes = 256ull << 20;
    // The environment variable through which an extension process learns the run folder.
    static constexpr const char* kRunFolderVariable = "KORVANTE_RUN_DIR";

    // addWindowWait: how long AddWindow waits for its window (tests shorten or lengthen it).
    explicit WindowHandler(std::chrono::milliseconds addWindowWait = kAddWindowWait);
    ~WindowHandler() override;

    // Asks the loop for the window of id and waits up to 500 ms for it. False at once when ten
    // requests are pending; after a timeout the request is withdrawn.
    bool AddWindow(uint64_t id, CopyDataReceiver* receiver);
    void RemoveWindow(uint64_t id);
    // Messages are read only while the window listens. Starting drops whatever was sent to the
    // window before (a reply meant for an earlier start); stopping drops what is left.
    bool StartListening(uint64_t id);
    void StopListening(uint64_t id);

    // Opens the channel (id, kind) of an extension whose blocks are 2·S bytes.
    bool OpenChannel(uint64_t id, uint32_t channelSize, VisualizationDataReceiver* receiver,
                     uint8_t kind);
    void CloseChannel(uint64_t id, uint8_t kind);

    // Reports the end of the process behind a process descriptor once.
    void WatchProcess(int descriptor, ProcessEndReceiver* receiver);
    void UnwatchProcess(int descriptor);
    // Returns once no process end is being delivered: one that was under way when the receiver
    // forgot its process (and so never unwatched it) has returned.
    void WaitForProcessEnds();

    // The private folder of the windows, made on first use; empty when it cannot be made.
    std::string GetRunFolder();
    // Removes the run folders that processes which have ended left behind (a program calls it
    // as it starts); how many went.
    static size_t RemoveOrphanedRunFolders();

    // For diagnostics and tests: free request slots and queued window requests.
    size_t GetFreeSlotCount();
    size_t GetPendingRequestCount();

    // Names derived from the instance id (signed decimal) and the data kind.
    static std::string WindowName(uint64_t id);
    static std::string SemaphoreName(uint64_t id, uint8_t kind);
    static std::string MappingName(uint64_t id, uint8_t kind);

    void Run() override;
    void Stop() override;

private:
    struct Request {
        uint64_t id;
        CopyDataReceiver* receiver;
        uint32_t bit;
    };
    struct Window {
        MessageListener listener;
        CopyDataReceiver* receiver = nullptr;
    };
    struct Channel {
        SharedChannel view;
        VisualizationDataReceiver* receiver = nullptr;
        bool warned = false;  // a block of a wrong kind was reported once
    };
    using ChannelKey = std::pair<uint64_t, uint8_t>;

    void ChangeActive(int delta);
    void Wake();
    void CreateQueuedWindows();  // caller holds m_requestMutex
    void ServeWindows();
    void ServeProcesses(const std::vector<int>& readable);
    // True when a block was handed to a receiver.
    bool PollChannels();

    const std::chrono::milliseconds m_addWindowWait;
    int m_wakeFd = -1;  // eventfd that ends the loop's poll

    std::mutex m_folderMutex;
    std::string m_runFolder;  // guarded by m_folderMutex

    std::mutex m_windowMutex;
    std::map<uint64_t, Window> m_idleWindows;       // guarded by m_windowMutex
    std::map<uint64_t, Window> m_listeningWindows;  // guarded by m_windowMutex

    std::mutex m_requestMutex;
    std::deque<Request> m_requests;  // guarded by m_requestMutex

    std::mutex m_slotMutex;
    std::condition_variable m_slotCondition;
    uint32_t m_doneBits = 0;           // guarded by m_slotMutex
    std::deque<uint32_t> m_freeSlots;  // guarded by m_slotMutex

    std::mutex m_channelMutex;
    std::map<ChannelKey, Channel> m_channels;  // guarded by m_channelMutex

    std::mutex m_processMutex;
    std::map<int, ProcessEndReceiver*> m_processes;  // guarded by m_processMutex

    std::mutex m_activityMutex;
    std::condition_variable m_activity;
    int m_active = 0;  // guarded by m_activityMutex: things to serve, plus one once stopped
};
