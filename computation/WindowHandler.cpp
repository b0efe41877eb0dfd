/*
 * Runs one worker thread, Run, that serves message windows, shared-memory channels and watches for
 * process ends. AddWindow queues a request that the thread turns into a listener in a private run
 * folder, and signals back through a slot bit. OpenChannel and WatchProcess register directly.
 * Every registration that needs the loop raises m_active through ChangeActive, and the loop sleeps
 * until m_active is at least 1, then polls the eventfd with the listener and process descriptors.
 * Locks are taken in the order request, window, slot, with the activity lock innermost, as
 * CreateQueuedWindows and AddWindow do.
 */
#include "computation/WindowHandler.h"

#include "platform/PrivateFolder.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char* const kComponent = "WindowHandler";
const char* const kWindowPrefix = "TALVO_KORVANTE_MSG_";
const char* const kSemaphorePrefix = "/TALVO_KORVANTE_SEM_";
const char* const kMappingPrefix = "/TALVO_KORVANTE_FILE_";
const char* const kRunFolderPrefix = "korvante-run";

void PrintError(const std::string& text) {
    std::printf("%s ERROR: %s\n", kComponent, text.c_str());
    std::fflush(stdout);
}

// The id is printed as signed, so ids above 2^63 - 1 appear negative, in names as well as
// messages.
std::string IdText(uint64_t id) {
    return std::to_string(static_cast<int64_t>(id));
}

}  // namespace

WindowHandler::WindowHandler(std::chrono::milliseconds addWindowWait)
    : m_addWindowWait(addWindowWait), m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Each of the kSlotCount slots is a distinct bit, so one pending AddWindow can be told apart
    // from another in m_doneBits.
    for (size_t i = 0; i < kSlotCount; ++i) {
        m_freeSlots.push_back(1u << i);
    }
}

WindowHandler::~WindowHandler() {
    {
        std::lock_guard<std::mutex> lock(m_windowMutex);
        m_idleWindows.clear();
        m_listeningWindows.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_channelMutex);
        m_channels.clear();
    }
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
    std::lock_guard<std::mutex> lock(m_folderMutex);
    // The run folder is removed only after the maps holding listeners have been cleared.
    PrivateFolder::Remove(m_runFolder);
}

std::string WindowHandler::WindowName(uint64_t id) {
    return kWindowPrefix + IdText(id);
}

std::string WindowHandler::SemaphoreName(uint64_t id, uint8_t kind) {
    return kSemaphorePrefix + IdText(id) + "_" + std::to_string(kind);
}

std::string WindowHandler::MappingName(uint64_t id, uint8_t kind) {
    return kMappingPrefix + IdText(id) + "_" + std::to_string(kind);
}

std::string WindowHandler::GetRunFolder() {
    std::lock_guard<std::mutex> lock(m_folderMutex);
    // The folder is created on first use. After a failure it stays empty, so the next call tries
    // again.
    if (m_runFolder.empty()) {
        m_runFolder = PrivateFolder::Create(kRunFolderPrefix);
        if (m_runFolder.empty()) {
            PrintError("No private folder for the extension windows could be made.");
        }
    }
    return m_runFolder;
}

size_t WindowHandler::RemoveOrphanedRunFolders() {
    size_t removed = 0;
    for (const std::string& base : PrivateFolder::Bases()) {
        removed += PrivateFolder::RemoveOrphans(base, kRunFolderPrefix);
    }
    return removed;
}

size_t WindowHandler::GetFreeSlotCount() {
    std::lock_guard<std::mutex> lock(m_slotMutex);
    return m_freeSlots.size();
}

size_t WindowHandler::GetPendingRequestCount() {
    std::lock_guard<std::mutex> lock(m_requestMutex);
    return m_requests.size();
}

void WindowHandler::Wake() {
    if (m_wakeFd >= 0) {
        // The eventfd counter makes a poll in Run return. Several wakes before a read are seen as
        // one.
        uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
    }
}

void WindowHandler::ChangeActive(int delta) {
    {
        std::lock_guard<std::mutex> lock(m_activityMutex);
        m_active += delta;
        // Both waits in Run are released: this condition variable and, through Wake, the poll.
        m_activity.notify_all();
    }
    Wake();
}

bool WindowHandler::AddWindow(uint64_t id, CopyDataReceiver* receiver) {
    // Any existing window with this id is removed first, so the id ends up with at most one
    // window.
    RemoveWindow(id);
    uint32_t bit = 0;
    {
        std::lock_guard<std::mutex> lock(m_slotMutex);
        // When all kSlotCount slots are pending, the call fails at once without queueing.
        if (m_freeSlots.empty()) {
            return false;
        }
        bit = m_freeSlots.front();
        m_freeSlots.pop_front();
    }
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_requests.push_back(Request{id, receiver, bit});
        // The raised count keeps Run awake while the request is queued. CreateQueuedWindows lowers
        // it again.
        ChangeActive(1);
    }
    const auto deadline = std::chrono::steady_clock::now() + m_addWindowWait;
    {
        std::unique_lock<std::mutex> lock(m_slotMutex);
        // The bit is set by CreateQueuedWindows once the listener exists.
        if (m_slotCondition.wait_until(lock, deadline, [&] { return (m_doneBits & bit) != 0; })) {
            m_doneBits &= ~bit;
            m_freeSlots.push_back(bit);
            return true;
        }
    }
    // Timed out: withdraw the request, so no window appears later for a receiver that was told
    // it failed, and give the slot back.
    std::lock_guard<std::mutex> requestLock(m_requestMutex);
    auto it = std::find_if(m_requests.begin(), m_requests.end(),
                           [&](const Request& request) { return request.bit == bit; });
    // A missing request means the thread took it after the wait ended, so the done bit decides the
    // result.
    if (it != m_requests.end()) {
        m_requests.erase(it);
        ChangeActive(-1);
    }
    std::lock_guard<std::mutex> lock(m_slotMutex);
    // The bit is checked again under the slot lock, so a window made just after the timeout is
    // still reported as made.
    const bool done = (m_doneBits & bit) != 0;
    m_doneBits &= ~bit;
    m_freeSlots.push_back(bit);
    return done;
}

void WindowHandler::RemoveWindow(uint64_t id) {
    std::lock_guard<std::mutex> lock(m_windowMutex);
    m_idleWindows.erase(id);
    // Only listening windows count toward activity, so removing an idle window leaves the count
    // alone.
    if (m_listeningWindows.erase(id) > 0) {
        ChangeActive(-1);
    }
}

// Returns false when no idle window has this id, which includes a window that is already
// listening.
bool WindowHandler::StartListening(uint64_t id) {
    std::lock_guard<std::mutex> lock(m_windowMutex);
    auto it = m_idleWindows.find(id);
    if (it == m_idleWindows.end()) {
        return false;
    }
    it->second.listener.Discard();
    m_listeningWindows[id] = std::move(it->second);
    m_idleWindows.erase(it);
    ChangeActive(1);
    return true;
}

void WindowHandler::StopListening(uint64_t id) {
    std::lock_guard<std::mutex> lock(m_windowMutex);
    auto it = m_listeningWindows.find(id);
    if (it == m_listeningWindows.end()) {
        return;
    }
    it->second.listener.Discard();
    m_idleWindows[id] = std::move(it->second);
    m_listeningWindows.erase(it);
    ChangeActive(-1);
}

bool WindowHandler::OpenChannel(uint64_t id, uint32_t channelSize,
                                VisualizationDataReceiver* receiver, uint8_t kind) {
    CloseChannel(id, kind);
    // 64-bit arithmetic, so 2 × channelSize cannot wrap. 0 and anything above kMaxBlockBytes are
    // refused.
    const uint64_t blockBytes = 2ull * channelSize;
    if (blockBytes == 0 || blockBytes > kMaxBlockBytes) {
        PrintError("Channel " + std::to_string(kind) + " of " + IdText(id) +
                   " refused: " + std::to_string(blockBytes) + " bytes per block.");
        return false;
    }
    SharedChannel view;
    std::string error;
    // The mapping holds two leading bytes before the block: kind in byte 0 and a ready flag in
    // byte 1, as PollChannels reads them.
    if (!view.Open(SemaphoreName(id, kind), MappingName(id, kind),
                   static_cast<size_t>(blockBytes + 2), &error)) {
        PrintError("Channel " + std::to_string(kind) + " of " + IdText(id) +
                   " not opened: " + error + ".");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_channelMutex);
    // Opening replaces any channel of the same id and kind, since CloseChannel ran first.
    Channel& channel = m_channels[ChannelKey(id, kind)];
    channel.view = std::move(view);
    channel.receiver = receiver;
    channel.warned = false;
    ChangeActive(1);
    return true;
}

void WindowHandler::CloseChannel(uint64_t id, uint8_t kind) {
    std::lock_guard<std::mutex> lock(m_channelMutex);
    if (m_channels.erase(ChannelKey(id, kind)) > 0) {
        ChangeActive(-1);
    }
}

void WindowHandler::WatchProcess(int descriptor, ProcessEndReceiver* receiver) {
    if (descriptor < 0 || !receiver) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_processMutex);
    // Watching a descriptor already watched changes nothing and is not counted twice.
    if (m_processes.emplace(descriptor, receiver).second) {
        ChangeActive(1);
    }
}

void WindowHandler::UnwatchProcess(int descriptor) {
    std::lock_guard<std::mutex> lock(m_processMutex);
    if (m_processes.erase(descriptor) > 0) {
        ChangeActive(-1);
    }
}

void WindowHandler::WaitForProcessEnds() {
    // Returns once no other thread holds the process lock, so a ServeProcesses pass running at the
    // call has finished, along with its receivers.
    std::lock_guard<std::mutex> lock(m_processMutex);
}

void WindowHandler::Stop() {
    ThreadBase::Stop();
    // Raising the count lets Run pass its activity wait and see the stop.
    ChangeActive(1);
}

void WindowHandler::CreateQueuedWindows() {
    // The caller holds m_requestMutex throughout.
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        const std::string folder = GetRunFolder();
        MessageListener listener;
        // Each pass tries again to create the folder, so a folder that failed earlier can still
        // appear later.
        if (folder.empty() || !listener.Create(folder + "/" + WindowName(it->id))) {
            // Stays queued for the next pass; its requester gives up after its wait.
            ++it;
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_windowMutex);
            // A new window for an id that was listening replaces it and starts idle.
            if (m_listeningWindows.erase(it->id) > 0) {
                ChangeActive(-1);
            }
            Window& window = m_idleWindows[it->id];
            window.listener = std::move(listener);
            window.receiver = it->receiver;
        }
        const uint32_t bit = it->bit;
        it = m_requests.erase(it);
        ChangeActive(-1);
        // The done bit is set under the slot lock that AddWindow waits with, so the waiter cannot
        // miss it.
        std::lock_guard<std::mutex> lock(m_slotMutex);
        m_doneBits |= bit;
        m_slotCondition.notify_all();
    }
}

void WindowHandler::ServeWindows() {
    std::lock_guard<std::mutex> lock(m_windowMutex);
    for (auto& [id, window] : m_listeningWindows) {
        CopyDataReceiver* receiver = window.receiver;
        // Receivers are called with m_windowMutex held.
        window.listener.Serve([receiver](const MessageLink::Message& message) {
            if (receiver) {
                receiver->ReceiveCopyData(CopyData{message.dwData, message.length, message.data});
            }
        });
    }
}

void WindowHandler::ServeProcesses(const std::vector<int>& readable) {
    std::lock_guard<std::mutex> lock(m_processMutex);
    for (int descriptor : readable) {
        auto it = m_processes.find(descriptor);
        if (it == m_processes.end()) {
            continue;
        }
        // The number may have been reused for another watch since the poll: ask again.
        pollfd check{descriptor, POLLIN, 0};
        // A zero-timeout poll confirms the descriptor is still readable before its receiver is
        // told.
        if (::poll(&check, 1, 0) != 1) {
            continue;
        }
        ProcessEndReceiver* receiver = it->second;
        // The watch is erased before the callback, so each watch reports its end at most once. The
        // callback runs with m_processMutex held.
        m_processes.erase(it);
        ChangeActive(-1);
        receiver->ProcessEnded(descriptor);
    }
}

bool WindowHandler::PollChannels() {
    bool delivered = false;
    std::lock_guard<std::mutex> lock(m_channelMutex);
    for (auto& [key, channel] : m_channels) {
        // Each channel waits up to kChannelWaitMs on its semaphore. With several channels, one
        // pass can take that long per channel.
        if (!channel.view.Wait(kChannelWaitMs)) {
            continue;
        }
        uint8_t* view = channel.view.GetView();
        // A ready flag of 1 marks a block waiting. The acquire load makes the block's bytes
        // visible before they are read.
        if (__atomic_load_n(&view[1], __ATOMIC_ACQUIRE) == 1) {
            // A channel carries its own kind only; anything else is dropped, not misrouted.
            if (view[0] == key.second) {
                channel.receiver->ReceiveData(key.second, view + 2,
                                              static_cast<uint32_t>(channel.view.GetSize() - 2));
                delivered = true;
            } else if (!channel.warned) {
                channel.warned = true;
                PrintError("Channel " + std::to_string(key.second) + " of " + IdText(key.first) +
                           " sent a block of kind " + std::to_string(view[0]) + "; dropped.");
            }
            // The release store clears the flag only after the block has been delivered or
            // dropped.
            __atomic_store_n(&view[1], static_cast<uint8_t>(0), __ATOMIC_RELEASE);
        }
        // After a successful Wait the semaphore is always posted back, whether or not a block was
        // ready.
        channel.view.Post();
    }
    return delivered;
}

void WindowHandler::Run() {
    std::vector<int> descriptors;
    std::vector<pollfd> fds;
    std::vector<int> ended;
    // When a channel last gave a block; long ago at first.
    auto lastBlock = std::chrono::steady_clock::now() - kLoopPause;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_activityMutex);
            // With nothing registered, the thread sleeps here rather than in poll.
            m_activity.wait(lock, [this] { return m_active >= 1; });
        }
        if (IsStopped()) {
            return;
        }
        bool retry = false;
        {
            // Requests that could not be made stay queued, and retry keeps the poll from blocking
            // forever so they are tried again.
            std::lock_guard<std::mutex> lock(m_requestMutex);
            CreateQueuedWindows();
            retry = !m_requests.empty();
        }
        descriptors.clear();
        {
            std::lock_guard<std::mutex> lock(m_windowMutex);
            for (const auto& entry : m_listeningWindows) {
                entry.second.listener.AppendDescriptors(descriptors);
            }
        }
        // Listener descriptors come first, then process descriptors from this index on.
        const size_t firstProcess = descriptors.size();
        {
            std::lock_guard<std::mutex> lock(m_processMutex);
            for (const auto& entry : m_processes) {
                descriptors.push_back(entry.first);
            }
        }
        bool channels = false;
        {
            std::lock_guard<std::mutex> lock(m_channelMutex);
            channels = !m_channels.empty();
        }
        // fds[0] is always the eventfd, so descriptors[i] corresponds to fds[i + 1].
        fds.assign(1, pollfd{m_wakeFd, POLLIN, 0});
        for (int descriptor : descriptors) {
            fds.push_back(pollfd{descriptor, POLLIN, 0});
        }
        // Messages, process ends and changes wake the loop at once; channels have no signal of
        // their own: every millisecond while blocks come, else once per pause.
        const bool streaming =
            channels && std::chrono::steady_clock::now() - lastBlock < kLoopPause;
        // Streaming uses kStreamingPause. Channels or a pending retry use kLoopPause. Otherwise
        // the poll waits without a limit until a descriptor or Wake fires.
        const int timeout = streaming           ? static_cast<int>(kStreamingPause.count())
                            : channels || retry ? static_cast<int>(kLoopPause.count())
                                                : -1;
        ::poll(fds.data(), fds.size(), timeout);
        uint64_t count;
        // The eventfd is nonblocking, so reading until it fails empties the counter without
        // stalling.
        while (::read(m_wakeFd, &count, sizeof count) > 0) {
        }
        if (IsStopped()) {
            return;
        }
        ServeWindows();
        ended.clear();
        for (size_t i = firstProcess; i < descriptors.size(); ++i) {
            // Any returned event, including a hang-up or an error, counts as a possible process
            // end. ServeProcesses checks again before acting.
            if (fds[i + 1].revents != 0) {
                ended.push_back(descriptors[i]);
            }
        }
        if (!ended.empty()) {
            ServeProcesses(ended);
        }
        if (channels && PollChannels()) {
            lastBlock = std::chrono::steady_clock::now();
        }
    }
}
