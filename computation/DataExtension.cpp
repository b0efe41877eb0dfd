/*
 * Runs an extension program as a child process for each start, collects its reply through the
 * observer's window handler and, for a level start, opens a shared channel and builds the data
 * holder that reads it. A start goes through StartExtension or StartLevelExtension into
 * RunProcess, which listens, spawns and waits for a reply or the process's end;
 * DescriptionIsUsable then checks the reply block, and MakeHolder builds the holder from it. Three
 * mutexes split the shared state: m_replyMutex guards the reply block, status and start process
 * ids; m_processMutex guards the process list and the end-expected flag; m_holderMutex guards the
 * holders and the open channel kinds. Attach must come before a start because it assigns the
 * instance id that names the window and channels, and StopExtension undoes a start: it closes
 * channels, drops holders, ends processes and removes the shared names.
 */
#include "computation/DataExtension.h"

#include "acquisition/DeviceHandler.h"
#include "computation/DetectionListData.h"
#include "computation/ExtensionManager.h"
#include "computation/RangeDopplerData.h"
#include "computation/RangeProfileData.h"
#include "computation/TargetTrackerData.h"
#include "computation/WindowHandler.h"
#include "core/HdfReaderGetter.h"
#include "core/Observer.h"
#include "platform/ExtensionFolder.h"
#include "platform/SharedChannel.h"
#include "public/HdfReader.h"
#include "public/Notifier.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// The prefix PrintError puts before each message on stdout.
const char* const kComponent = "DataExtension";

void PrintError(const std::string& text) {
    std::printf("%s ERROR: %s\n", kComponent, text.c_str());
    // Flushed so the line appears at once even when stdout is buffered.
    std::fflush(stdout);
}

// Instance ids: a counter in a range of its own per server process (the process id in the high
// word), so that two servers on one machine never share a window, semaphore or memory name.
uint64_t NextInstanceId() {
    // Shared by every DataExtension in the process and atomic, so concurrent Attach calls get
    // distinct numbers.
    static std::atomic<uint32_t> counter{0};
    uint32_t number = ++counter;
    // A wrap skips 0, so the low word is never 0. An id of 0 is what the destructor and Attach
    // take as no window, e.g. pid 1234 and number 5 give (1234 << 32) | 5.
    if (number == 0) {
        number = ++counter;
    }
    return static_cast<uint64_t>(::getpid()) << 32 | number;
}

// One reply wait is shared by all instances; it is atomic so SetReplyWait can run while RunProcess
// reads it.
std::atomic<int64_t> g_replyWaitMs{DataExtension::kReplyWait.count()};

}  // namespace

void DataExtension::SetReplyWait(std::chrono::milliseconds wait) {
    g_replyWaitMs = wait.count();
}

std::chrono::milliseconds DataExtension::GetReplyWait() {
    return std::chrono::milliseconds(g_replyWaitMs.load());
}

DataExtension::DataExtension(Observer* observer) : m_observer(observer) {}

std::shared_ptr<WindowHandler> DataExtension::Handler() const {
    // Empty when there is no observer or the window handler it points at is gone.
    return m_observer != nullptr ? m_observer->GetWindowHandler().lock() : nullptr;
}

DataExtension::~DataExtension() {
    // Stopping first closes the channels and ends the processes before the window they reply to is
    // removed.
    StopExtension();
    if (auto handler = Handler()) {
        if (m_instanceId != 0) {
            handler->RemoveWindow(m_instanceId);
        }
        // A process end delivered right now took its process from the list before the stop
        // looked, so the stop never unwatched it: wait until that delivery has returned.
        handler->WaitForProcessEnds();
    }
    std::lock_guard<std::mutex> lock(m_holderMutex);
    m_rangeProfile.reset();
    m_rangeDoppler.reset();
    m_detectionList.reset();
    m_targetTracker.reset();
}

// Each attach drops the previous window and takes a fresh instance id, so a late reply to the old
// id is not taken as one to this link. m_windowAdded is false when there is no handler or the
// handler refuses the window.
void DataExtension::Attach(DeviceHandler* device, HdfReaderGetter* client) {
    auto handler = Handler();
    if (handler && m_instanceId != 0) {
        handler->RemoveWindow(m_instanceId);
    }
    m_device = device;
    m_client = client;
    m_instanceId = NextInstanceId();
    m_windowAdded = handler && handler->AddWindow(m_instanceId, this);
}

void DataExtension::AttachDevice(DeviceHandler* device) {
    Attach(device, nullptr);
    m_attached = m_windowAdded;
}

// Like AttachDevice, but it passes the recording reader as the source instead of a device.
void DataExtension::AttachFile(HdfReaderGetter* client) {
    Attach(nullptr, client);
    // A replay's link counts as attached unless a window was asked for and refused.
    m_attached = m_windowAdded || !Handler();
}

void DataExtension::ResetReply() {
    // The reply state belongs to the last start only: nothing of an earlier reply or status may
    // be taken for this one.
    std::lock_guard<std::mutex> lock(m_replyMutex);
    m_replyReceived = false;
    m_replyKind = -1;
    m_statusCode = kNoStatus;
    m_statusText.clear();
    m_block.fill(0);
    m_startDescriptor = -1;
    m_startPid = -1;
    m_startProcessEnded = false;
}

// Reads 4 bytes as a little-endian word, e.g. bytes 01 02 00 00 give 513. The caller holds
// m_replyMutex.
uint32_t DataExtension::BlockWord(size_t offset) const {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | m_block[offset + static_cast<size_t>(i)];
    }
    return value;
}

// Reads 8 bytes little-endian and copies the bits into a double with memcpy, so the block carries
// the double's raw bit pattern.
double DataExtension::BlockDouble(size_t offset) const {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) {
        bits = bits << 8 | m_block[offset + static_cast<size_t>(i)];
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void DataExtension::SetClientHost(const std::string& host) {
    std::lock_guard<std::mutex> lock(m_replyMutex);
    m_clientHost = host;
}

std::string DataExtension::GetClientHost() {
    std::lock_guard<std::mutex> lock(m_replyMutex);
    return m_clientHost;
}

// Starts the extension with the run folder and client host in its environment, then waits for its
// reply. It returns NoLink when listening cannot start, NotStarted when there is no run folder or
// the launch fails, Reply when a reply arrived, and NoReply on timeout or when the start process
// ended first.
DataExtension::Outcome DataExtension::RunProcess(const CommandLine& line,
                                                 const std::string& clientHost) {
    auto handler = Handler();
    // Listening starts before the process does, so nothing sent to this window earlier is
    // taken for the new process's reply.
    if (!handler || !handler->StartListening(m_instanceId)) {
        return Outcome::NoLink;
    }
    const std::string folder = handler->GetRunFolder();
    ChildProcess child;
    std::string error;
    // The client's address is always set, empty when there is none: a value the server's own
    // environment happens to hold must not reach the process.
    const std::vector<std::string> environment = {
        std::string(WindowHandler::kRunFolderVariable) + "=" + folder,
        std::string(kClientHostVariable) + "=" + clientHost};
    // Listening is stopped on this failure path as on the success path, so the window is never
    // left listening.
    if (folder.empty() ||
        !child.Start(ExtensionFolder::ProgramPath(), line.arguments, environment, &error)) {
        PrintError(error.empty() ? std::string(kStartFailed) : error);
        handler->StopListening(m_instanceId);
        return Outcome::NotStarted;
    }
    // Once set, StopExtension will also remove the shared names this instance may have made.
    m_everStarted = true;
    const int descriptor = child.GetDescriptor();
    {
        // The start process's descriptor and pid are recorded before it is watched, so
        // ProcessEnded can recognise its end and EndStartProcess can find it.
        std::lock_guard<std::mutex> lock(m_replyMutex);
        m_startDescriptor = descriptor;
        m_startPid = child.GetPid();
    }
    {
        std::lock_guard<std::mutex> lock(m_processMutex);
        // The process is listed before it is watched, so an end delivered at once finds it in
        // m_processes.
        m_processes.push_back(std::move(child));
    }
    handler->WatchProcess(descriptor, this);

    bool replied = false;
    {
        std::unique_lock<std::mutex> lock(m_replyMutex);
        // The wait ends at GetReplyWait at the latest, or sooner when a reply arrives or
        // ProcessEnded marks the start process ended. A reply that arrived is taken even when the
        // process also ended.
        m_replyCondition.wait_for(lock, GetReplyWait(),
                                  [this] { return m_replyReceived || m_startProcessEnded; });
        replied = m_replyReceived;
    }
    handler->StopListening(m_instanceId);
    return replied ? Outcome::Reply : Outcome::NoReply;
}

// Ends only the process of the last start. When ProcessEnded or StopExtension has already taken it
// from the list, this returns without doing anything.
void DataExtension::EndStartProcess() {
    pid_t pid;
    {
        std::lock_guard<std::mutex> lock(m_replyMutex);
        pid = m_startPid;
    }
    ChildProcess child;
    {
        std::lock_guard<std::mutex> lock(m_processMutex);
        auto it = std::find_if(m_processes.begin(), m_processes.end(),
                               [&](const ChildProcess& p) { return p.GetPid() == pid; });
        if (it == m_processes.end()) {
            return;
        }
        child = std::move(*it);
        m_processes.erase(it);
    }
    if (auto handler = Handler()) {
        // It is unwatched before it is terminated, so this kill is not also delivered to
        // ProcessEnded and reported.
        handler->UnwatchProcess(child.GetDescriptor());
    }
    child.Terminate();
}

bool DataExtension::DescriptionIsUsable(uint32_t& mult, uint32_t& channelSize) {
    std::lock_guard<std::mutex> lock(m_replyMutex);
    // The channel-size word is doubled in 64 bits so it cannot wrap; e.g. 4096 gives 8192 block
    // bytes. Zero or more than kMaxBlockBytes is refused with this class's own status text.
    const uint64_t blockBytes = 2ull * BlockWord(kChannelSizeOffset);
    if (blockBytes == 0 || blockBytes > WindowHandler::kMaxBlockBytes) {
        m_statusCode = kOwnText;
        m_statusText = kInvalidDescription;
        return false;
    }
    mult = BlockWord(kMultOffset);
    channelSize = BlockWord(kChannelSizeOffset);
    return true;
}

bool DataExtension::StartExtension(int32_t key, const SocketAddress& inputA,
                                   const SocketAddress& inputC, const SocketAddressList& listB,
                                   const SocketAddressList& listD, uint32_t N, uint32_t NrChn,
                                   int32_t cameraCount, const ExtensionCameraRecord* records,
                                   uint32_t& mult, uint32_t& channelSize) {
    ResetReply();
    if (m_observer == nullptr) {
        SetStatusText(kNotConfigured);
        return false;
    }
    ExtensionManager& settings = m_observer->GetExtensionManager();
    CommandLineInput input;
    // count goes in as the buffer's capacity and comes back as the number of parameters filled,
    // which the resize keeps.
    uint32_t count = kMaxParameters;
    std::vector<double> parameters(kMaxParameters);
    if (!settings.GetExtension(key, &input.library) || input.library.empty() ||
        !settings.GetExtensionParam(key, &input.selection, &count, parameters.data())) {
        SetStatusText(kNotConfigured);
        return false;
    }
    parameters.resize(count);
    input.instanceId = m_instanceId;
    input.inputA = inputA;
    input.listB = listB;
    input.N = N;
    input.NrChn = NrChn;
    input.recordCount = cameraCount;
    input.inputC = inputC;
    input.listD = listD;
    input.records = records;
    input.library = ExtensionFolder::ResolveLibrary(input.library);
    input.parameters = std::move(parameters);

    // NotStarted and NoLink leave no process to end. NoReply may leave a running process, so it is
    // ended here.
    switch (RunProcess(BuildCommandLine(input), GetClientHost())) {
        case Outcome::NotStarted:
            SetStatusText(kStartFailed);
            return false;
        case Outcome::NoLink:
            SetStatusText(kCommunicationFailed);
            return false;
        case Outcome::NoReply:
            SetStatusText(kCommunicationFailed);
            EndStartProcess();
            return false;
        case Outcome::Reply:
            break;
    }
    bool described;
    {
        std::lock_guard<std::mutex> lock(m_replyMutex);
        // Only kind 0 is a description. Kind 1 clears the status text, and any other kind sets the
        // communication failure; with kind 1 or another kind the process is still ended below.
        if (m_replyKind == 1) {
            m_statusText.clear();
        } else if (m_replyKind != 0) {
            // A message of another kind answers nothing.
            m_statusCode = kOwnText;
            m_statusText = kCommunicationFailed;
        }
        described = m_replyKind == 0;
    }
    if (!described || !DescriptionIsUsable(mult, channelSize)) {
        EndStartProcess();
        return false;
    }
    std::lock_guard<std::mutex> lock(m_replyMutex);
    // Without cameras, everything from the output table through the nine value words is zeroed.
    if (cameraCount <= 0) {
        std::fill(m_block.begin() + kOutputsOffset, m_block.begin() + kValuesOffset + 4 * 9, 0);
    } else if (records) {
        // Records without a rate of their own take the camera's; never beyond either table.
        const uint32_t outputs = std::min(
            {BlockWord(kOutputCountOffset), kMaxOutputs, static_cast<uint32_t>(cameraCount)});
        // Each output entry is 120 bytes with its rate word at +16. A zero rate is replaced by the
        // record's rate, written little-endian, for at most the smallest of the block's output
        // count, kMaxOutputs and cameraCount.
        for (uint32_t i = 0; i < outputs; ++i) {
            const size_t rateOffset = kOutputsOffset + 120 * i + 16;
            if (BlockWord(rateOffset) == 0) {
                for (int b = 0; b < 4; ++b) {
                    m_block[rateOffset + static_cast<size_t>(b)] =
                        static_cast<uint8_t>(records[i].rate >> (8 * b));
                }
            }
        }
    }
    return true;
}

// Starts the extension for one level, 2 through 5. The data port uses its own library key and the
// caller's parameters, taken only when there are 1 to kMaxParameters of them; other starts use key
// -level with its stored parameters. On success, mult and channelSize are set and a channel is
// open for this level.
bool DataExtension::StartLevelExtension(uint32_t level, const SocketAddress& inputA,
                                        const SocketAddressList& listB, uint32_t N, uint32_t NrChn,
                                        uint32_t& mult, uint32_t& channelSize, uint32_t& paramCount,
                                        double* params, bool dataPort, uint32_t callerCount,
                                        const double* callerParams, bool replay, bool facesClient) {
    ResetReply();
    if (level < 2 || level > 5 || m_observer == nullptr) {
        return false;
    }
    ExtensionManager& settings = m_observer->GetExtensionManager();
    CommandLineInput input;
    if (dataPort) {
        if (!settings.GetExtension(ExtensionManager::kDataPortKey, &input.library)) {
            return false;
        }
        if (callerCount >= 1 && callerCount <= kMaxParameters && callerParams) {
            input.parameters.assign(callerParams, callerParams + callerCount);
        }
    } else {
        const int32_t key = -static_cast<int32_t>(level);
        uint32_t selection = 0;
        uint32_t count = kMaxParameters;
        std::vector<double> parameters(kMaxParameters);
        if (!settings.GetExtension(key, &input.library) ||
            !settings.GetExtensionParam(key, &selection, &count, parameters.data())) {
            return false;
        }
        parameters.resize(count);
        input.parameters = std::move(parameters);
    }
    if (input.library.empty()) {
        return false;
    }
    // The parameters reach the caller only when params is given and paramCount has room for them
    // all; otherwise params and paramCount are left untouched.
    if (params && paramCount >= input.parameters.size()) {
        std::copy(input.parameters.begin(), input.parameters.end(), params);
        paramCount = static_cast<uint32_t>(input.parameters.size());
    }
    input.instanceId = m_instanceId;
    input.inputA = inputA;
    input.listB = listB;
    input.N = N;
    input.NrChn = NrChn;
    input.recordCount = 0;
    input.library = ExtensionFolder::ResolveLibrary(input.library);
    input.selection = level;
    // Replay is asked for only when this instance is in replay mode and the caller wants it.
    input.replay = m_replayMode && replay;

    const Outcome outcome =
        RunProcess(BuildCommandLine(input), facesClient ? GetClientHost() : std::string());
    bool described = false;
    if (outcome == Outcome::Reply) {
        std::lock_guard<std::mutex> lock(m_replyMutex);
        described = m_replyKind == 0;
        if (m_replyKind != 0 && m_replyKind != 1) {
            m_statusCode = kOwnText;
            m_statusText = kCommunicationFailed;
        }
    }
    const auto kind = static_cast<uint8_t>(level);
    uint32_t newMult = 0;
    uint32_t newSize = 0;
    if (!described || !DescriptionIsUsable(newMult, newSize)) {
        EndStartProcess();
        // The shared names are removed only when a process was launched and could have made them.
        if (outcome != Outcome::NotStarted && outcome != Outcome::NoLink) {
            SharedChannel::Unlink(WindowHandler::SemaphoreName(m_instanceId, kind),
                                  WindowHandler::MappingName(m_instanceId, kind));
        }
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_replyMutex);
        // Level starts have no camera outputs, so that part of the block is zeroed.
        std::fill(m_block.begin() + kOutputsOffset, m_block.begin() + kValuesOffset + 4 * 9, 0);
    }
    auto handler = Handler();
    {
        std::lock_guard<std::mutex> lock(m_holderMutex);
        // The kind is recorded before the open and removed again if the open fails, so
        // m_openChannels holds only kinds that opened.
        m_openChannels.insert(kind);
    }
    // A channel that cannot be opened (for example memory smaller than the description) fails
    // the start: it could never deliver a frame.
    if (!handler || !handler->OpenChannel(m_instanceId, newSize, this, kind)) {
        {
            std::lock_guard<std::mutex> lock(m_holderMutex);
            m_openChannels.erase(kind);
        }
        SetStatusText(kCommunicationFailed);
        EndStartProcess();
        SharedChannel::Unlink(WindowHandler::SemaphoreName(m_instanceId, kind),
                              WindowHandler::MappingName(m_instanceId, kind));
        return false;
    }
    mult = newMult;
    channelSize = newSize;
    // MakeHolder builds a holder only for levels 2 to 4; level 5 still returns true without one.
    MakeHolder(level, N, NrChn, newMult, newSize);
    return true;
}

void DataExtension::MakeHolder(uint32_t level, uint32_t N, uint32_t NrChn, uint32_t mult,
                               uint32_t channelSize) {
    double xStart;
    double xEnd;
    double yStart;
    double yEnd;
    uint32_t xCount;
    uint32_t yCount;
    {
        std::lock_guard<std::mutex> lock(m_replyMutex);
        xStart = BlockDouble(kXStartOffset);
        xEnd = BlockDouble(kXEndOffset);
        xCount = BlockWord(kXCountOffset);
        yStart = BlockDouble(kYStartOffset);
        yEnd = BlockDouble(kYEndOffset);
        yCount = BlockWord(kYCountOffset);
    }
    // The instance id, cast to a pointer, serves as the owner tag of the holder.
    const void* owner = reinterpret_cast<const void*>(static_cast<uintptr_t>(m_instanceId));
    // Frame bytes are twice the channel size, as in DescriptionIsUsable.
    const uint32_t frameBytes = 2 * channelSize;
    std::shared_ptr<RawData> holder;
    if (level == 2) {
        holder = std::make_shared<RangeProfileData>(m_observer, owner, N, NrChn, mult, frameBytes,
                                                    xStart, xEnd, xCount, yStart, yEnd, yCount);
    } else if (level == 3) {
        holder = std::make_shared<RangeDopplerData>(m_observer, owner, N, NrChn, mult, frameBytes,
                                                    xStart, xEnd, xCount, yStart, yEnd, yCount);
    } else if (level == 4) {
        holder = std::make_shared<DetectionListData>(m_observer, owner, N, NrChn, mult, frameBytes,
                                                     xStart, xEnd, xCount, yStart, yEnd, yCount);
    }
    // When a holder cannot be made or allocated it is dropped here, and the start still counts as
    // a success.
    if (!holder || !holder->IsAllocated()) {
        return;
    }
    // Camera and property queries of the holder go to the attached source: the device's
    // buffer, or the reader of the recording the client replays. Asked before m_holderMutex is
    // taken: the source's owner has locks of its own.
    if (m_device != nullptr) {
        holder->SetBufferSource(m_device->GetBufferHandler().lock());
    } else if (m_client != nullptr) {
        holder->SetDataSource(m_client->GetHdfReader());
    }
    std::lock_guard<std::mutex> lock(m_holderMutex);
    // The last branch is reached only for level 4, since any other level returned above without a
    // holder.
    if (level == 2) {
        m_rangeProfile = std::static_pointer_cast<RangeProfileData>(holder);
    } else if (level == 3) {
        m_rangeDoppler = std::static_pointer_cast<RangeDopplerData>(holder);
    } else {
        m_detectionList = std::static_pointer_cast<DetectionListData>(holder);
    }
}

// Undoes every start in order: it closes the open channels, drops the holders, ends and reaps the
// processes, then removes the shared names. It is called from the destructor as well.
void DataExtension::StopExtension() {
    auto handler = Handler();
    std::set<uint8_t> channels;
    {
        std::lock_guard<std::mutex> lock(m_holderMutex);
        // The kinds are swapped out under the lock, so the channels are closed without holding
        // m_holderMutex.
        channels.swap(m_openChannels);
    }
    if (handler) {
        for (uint8_t kind : channels) {
            handler->CloseChannel(m_instanceId, kind);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_holderMutex);
        m_rangeProfile.reset();
        m_rangeDoppler.reset();
        m_detectionList.reset();
        m_targetTracker.reset();
    }
    std::vector<ChildProcess> processes;
    {
        std::lock_guard<std::mutex> lock(m_processMutex);
        processes.swap(m_processes);
        // The flag is cleared, so a later end is not taken as one a drain asked for.
        m_endExpected = false;
    }
    // A drain waiting for these processes ends now.
    m_processesChanged.notify_all();
    for (ChildProcess& process : processes) {
        if (handler) {
            // Unwatching before the kill keeps ProcessEnded from also seeing and reporting this
            // end.
            handler->UnwatchProcess(process.GetDescriptor());
        }
        const pid_t pid = process.GetPid();
        int status = 0;
        process.Terminate(&status);
        // A process that failed on its own just before (its end also ended what it served, and
        // that end came here first) is reported like one the watch saw end. Exit code 0 is how
        // an extension ends when its input closes; 128 + SIGKILL is this stop's own kill.
        if (status != 0 && status != 128 + SIGKILL) {
            ReportEnd(pid, status);
        }
    }
    // The processes are gone, so no one can make the names again: remove them.
    if (m_everStarted) {
        // Kinds 2 to 5 are each level's semaphore and mapping names.
        for (uint8_t kind = 2; kind <= 5; ++kind) {
            SharedChannel::Unlink(WindowHandler::SemaphoreName(m_instanceId, kind),
                                  WindowHandler::MappingName(m_instanceId, kind));
        }
    }
}

size_t DataExtension::GetProcessCount() {
    std::lock_guard<std::mutex> lock(m_processMutex);
    return m_processes.size();
}

void DataExtension::SetProcessEndHandler(std::function<void(int status)> handler) {
    // Waits for a call in progress, so after a reset no call reaches the old owner.
    std::lock_guard<std::mutex> lock(m_endMutex);
    m_endHandler = std::move(handler);
}

void DataExtension::ExpectEnd() {
    std::lock_guard<std::mutex> lock(m_processMutex);
    m_endExpected = true;
}

// Marks the next ends as expected, asks the processes to finish through endInput, then waits until
// the list is empty or the deadline passes. It returns true only when every process was gone by
// then. A process that ends with status 0 during the drain is not reported.
bool DataExtension::DrainProcesses(const std::function<void()>& endInput,
                                   std::chrono::steady_clock::time_point deadline) {
    ExpectEnd();
    endInput();
    std::unique_lock<std::mutex> lock(m_processMutex);
    return m_processesChanged.wait_until(lock, deadline, [this] { return m_processes.empty(); });
}

// Called by the window handler when a watched descriptor ends. A descriptor no longer in the list,
// taken earlier by EndStartProcess or StopExtension, is ignored.
void DataExtension::ProcessEnded(int descriptor) {
    ChildProcess child;
    bool endExpected = false;
    {
        std::lock_guard<std::mutex> lock(m_processMutex);
        auto it = std::find_if(m_processes.begin(), m_processes.end(), [&](const ChildProcess& p) {
            return p.GetDescriptor() == descriptor;
        });
        if (it == m_processes.end()) {
            return;
        }
        child = std::move(*it);
        m_processes.erase(it);
        endExpected = m_endExpected;
    }
    {
        std::lock_guard<std::mutex> lock(m_replyMutex);
        // The start process's end wakes RunProcess, so it stops waiting for a reply that cannot
        // come.
        if (descriptor >= 0 && descriptor == m_startDescriptor) {
            m_startProcessEnded = true;
            m_replyCondition.notify_all();
        }
    }
    const pid_t pid = child.GetPid();
    int status = 0;
    // When the status cannot be reaped, the process is terminated; status is then left at 0.
    if (!child.Reap(&status)) {
        child.Terminate();
    }
    m_processesChanged.notify_all();
    // Any other end is printed and logged, then passed to the end handler under m_endMutex, so
    // SetProcessEndHandler cannot swap the handler during the call.
    if (endExpected && status == 0) {
        return;  // it ended with its input, as asked
    }
    ReportEnd(pid, status);
    std::lock_guard<std::mutex> lock(m_endMutex);
    if (m_endHandler) {
        m_endHandler(status);
    }
}

// A status of 128 or more is shown as signal status - 128, e.g. 137 as signal 9; a lower status is
// shown as an exit code. The text goes to stdout with the pid and to the notifier's error log
// without it.
void DataExtension::ReportEnd(pid_t pid, int status) {
    std::string text = kProcessEnded;
    text += status >= 128 ? " (signal " + std::to_string(status - 128) + ")."
                          : " (exit code " + std::to_string(status) + ").";
    PrintError(text + " Process " + std::to_string(pid) + ".");
    if (auto* notifier = m_observer != nullptr ? m_observer->GetNotifier() : nullptr) {
        notifier->AddLogError(text);
    }
}
