/*
 * RecordingNotifier turns each report into a Call: the operation renders its arguments as text,
 * MakeCall stamps the calling thread, and Record appends it under m_mutex and wakes every waiter
 * on m_changed. Client and device operations first update m_registry and then record, so the
 * registry already reflects a call once it shows in the log. The query methods copy or filter
 * m_calls under the same mutex. WaitFor evaluates a test's predicate under that lock each time a
 * call is recorded.
 */
#include "support/RecordingNotifier.h"

#include "core/ThreadBase.h"
#include "public/DataGetter.h"

#include <sstream>

namespace {

// The uint32_t arguments below are widened with uint64_t{...} so they pick this overload rather
// than the bool one.
std::string Text(uint64_t value) {
    return std::to_string(value);
}

// These exact words are what Call::Number reads back as 1 and 0.
std::string Text(bool flag) {
    return flag ? "true" : "false";
}

std::string Text(std::thread::id id) {
    std::ostringstream out;
    out << id;
    return out.str();
}

// The thread is the caller's, because each notifier method records synchronously on the thread
// that reports; the flash and progress calls overwrite it afterwards.
RecordingNotifier::Call MakeCall(const std::string& op, std::vector<std::string> args) {
    RecordingNotifier::Call call;
    call.op = op;
    call.args = std::move(args);
    call.thread = std::this_thread::get_id();
    return call;
}

}  // namespace

// An index past the end gives "", so a lookup on a call with fewer arguments compares against an
// empty string instead of failing.
std::string RecordingNotifier::Call::Arg(std::size_t index) const {
    return index < args.size() ? args[index] : std::string();
}

// For example, Arg 1 of an EndProgress call is "true" and reads as 1; an absent argument reads as
// 0. Other text goes to std::stoull, which throws std::invalid_argument on non-numeric text such
// as a log line.
uint64_t RecordingNotifier::Call::Number(std::size_t index) const {
    const std::string text = Arg(index);
    if (text == "true" || text == "false") {
        return text == "true" ? 1 : 0;
    }
    return text.empty() ? 0 : std::stoull(text);
}

// The lock is released before notify_all, so woken waiters can take m_mutex at once to re-run
// their predicates.
void RecordingNotifier::Record(Call call) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    m_changed.notify_all();
}

// Registering before recording means a test that waits for this call can already fetch the client.
void RecordingNotifier::AddClient(uint64_t key, const std::shared_ptr<ThreadBase>& client) {
    m_registry.AddClient(key, client);
    Record(MakeCall("AddClient", {Text(key)}));
}

std::shared_ptr<KorvantePublic::DataGetter> RecordingNotifier::GetClient(uint64_t key) {
    std::shared_ptr<ThreadBase> client = m_registry.GetClient(key);
    Record(MakeCall("GetClient", {Text(key)}));
    // The cast gives an empty pointer both when nothing is registered under key and when the
    // client is no DataGetter. The lookup is recorded either way.
    return std::dynamic_pointer_cast<KorvantePublic::DataGetter>(client);
}

void RecordingNotifier::RemoveClient(uint64_t key) {
    m_registry.RemoveClient(key);
    Record(MakeCall("RemoveClient", {Text(key)}));
}

// Unlike GetClient, this lookup is not recorded, so tests can inspect a client without changing
// the call log.
std::shared_ptr<ThreadBase> RecordingNotifier::GetClientThread(uint64_t key) {
    return m_registry.GetClient(key);
}

void RecordingNotifier::AddDevice(
    const std::shared_ptr<KorvantePublic::DeviceHandlerBase>& device) {
    m_registry.AddDevice(device);
    // The recorded key is the one NotifierRegistry::KeyOf derives from the device, so tests can
    // match it against later GetDevice and RemoveDevice keys.
    Record(MakeCall("AddDevice", {Text(KorvantePublic::NotifierRegistry::KeyOf(device.get()))}));
}

std::shared_ptr<KorvantePublic::DeviceHandlerBase> RecordingNotifier::GetDevice(uint64_t key) {
    std::shared_ptr<KorvantePublic::DeviceHandlerBase> device = m_registry.GetDevice(key);
    Record(MakeCall("GetDevice", {Text(key)}));
    return device;
}

void RecordingNotifier::RemoveDevice(uint64_t key) {
    m_registry.RemoveDevice(key);
    Record(MakeCall("RemoveDevice", {Text(key)}));
}

void RecordingNotifier::AddActivity(uint64_t parentKey, uint64_t key, const std::string& text,
                                    uint32_t kind, uint32_t subtype, uint32_t dataType) {
    Record(MakeCall("AddActivity", {Text(parentKey), Text(key), text, Text(uint64_t{kind}),
                                    Text(uint64_t{subtype}), Text(uint64_t{dataType})}));
}

void RecordingNotifier::RemoveActivity(uint64_t key) {
    Record(MakeCall("RemoveActivity", {Text(key)}));
}

void RecordingNotifier::AddLogMessage(const std::string& text) {
    Record(MakeCall("AddLogMessage", {text}));
}

void RecordingNotifier::AddLogHighlight(const std::string& text) {
    Record(MakeCall("AddLogHighlight", {text}));
}

void RecordingNotifier::AddLogError(const std::string& text) {
    Record(MakeCall("AddLogError", {text}));
}

void RecordingNotifier::UpdateFlashProgress(std::thread::id job, const std::string& text,
                                            int progress) {
    // args[0] holds the job as text, and the thread field is set to the job too, so tests can
    // group progress reports by job.
    Call call = MakeCall("UpdateFlashProgress", {Text(job), text, std::to_string(progress)});
    call.thread = job;
    Record(std::move(call));
}

void RecordingNotifier::UpdateFlashInfo(std::thread::id job, const std::string& text) {
    Call call = MakeCall("UpdateFlashInfo", {Text(job), text});
    call.thread = job;
    Record(std::move(call));
}

void RecordingNotifier::EndProgress(std::thread::id job, bool success, int minutes, int seconds,
                                    KorvantePublic::UpdaterState state) {
    Call call = MakeCall(
        "EndProgress", {Text(job), Text(success), std::to_string(minutes), std::to_string(seconds),
                        std::to_string(static_cast<int32_t>(state))});
    call.thread = job;
    Record(std::move(call));
}

void RecordingNotifier::AddBuffer(uint64_t key, const std::string& name, uint32_t n, uint32_t nrChn,
                                  uint32_t mult, uint32_t capacity, uint32_t usbNrTx) {
    Record(MakeCall("AddBuffer",
                    {Text(key), name, Text(uint64_t{n}), Text(uint64_t{nrChn}),
                     Text(uint64_t{mult}), Text(uint64_t{capacity}), Text(uint64_t{usbNrTx})}));
}

void RecordingNotifier::SetBufferDataAvailable(uint64_t key, uint32_t frames) {
    Record(MakeCall("SetBufferDataAvailable", {Text(key), Text(uint64_t{frames})}));
}

void RecordingNotifier::SetBufferActivity(uint64_t key, uint32_t packets) {
    Record(MakeCall("SetBufferActivity", {Text(key), Text(uint64_t{packets})}));
}

void RecordingNotifier::RemoveBuffer(uint64_t key) {
    Record(MakeCall("RemoveBuffer", {Text(key)}));
}

void RecordingNotifier::SetBufferFrameError(uint64_t key, const std::string& text) {
    Record(MakeCall("SetBufferFrameError", {Text(key), text}));
}

void RecordingNotifier::UpdateHdfPath(const std::string& path) {
    Record(MakeCall("UpdateHdfPath", {path}));
}

void RecordingNotifier::UpdateHdfTime(bool flag) {
    Record(MakeCall("UpdateHdfTime", {Text(flag)}));
}

void RecordingNotifier::UpdateHdfVideo(bool flag) {
    Record(MakeCall("UpdateHdfVideo", {Text(flag)}));
}

void RecordingNotifier::UpdateDPVideo(bool flag) {
    Record(MakeCall("UpdateDPVideo", {Text(flag)}));
}

void RecordingNotifier::UpdateDPLog(bool flag, const std::string& fileName, uint32_t level) {
    Record(MakeCall("UpdateDPLog", {Text(flag), fileName, Text(uint64_t{level})}));
}

void RecordingNotifier::UpdateCameras() {
    Record(MakeCall("UpdateCameras", {}));
}

void RecordingNotifier::AddCamera(const std::shared_ptr<KorvantePublic::CameraHandler>& camera) {
    // A camera has no registry entry here: its key is its address, and the camera itself is not
    // kept.
    const auto key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(camera.get()));
    Record(MakeCall("AddCamera", {Text(key)}));
}

void RecordingNotifier::HideOptrisCamera(uint32_t cameraId) {
    Record(MakeCall("HideOptrisCamera", {Text(uint64_t{cameraId})}));
}

void RecordingNotifier::AddDebugNode(uint64_t parentKey, uint64_t nodeKey, const std::string& name,
                                     const DebugValueList& values) {
    Call call = MakeCall("AddDebugNode", {Text(parentKey), Text(nodeKey), name});
    call.values = values;
    Record(std::move(call));
}

void RecordingNotifier::AddDebugValues(const DebugValue& node, const std::string& name,
                                       const DebugValueList& values) {
    // Only the node's name and value are recorded, not a node key as in AddDebugNode.
    Call call = MakeCall("AddDebugValues", {node.name, std::to_string(node.value), name});
    call.values = values;
    Record(std::move(call));
}

void RecordingNotifier::RemoveDebugNode(uint64_t nodeKey) {
    Record(MakeCall("RemoveDebugNode", {Text(nodeKey)}));
}

// The flag is read in its own scope because Record locks m_mutex again, and std::mutex is not
// recursive.
bool RecordingNotifier::GetVisualizeVideo() {
    bool flag = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        flag = m_visualizeVideo;
    }
    Record(MakeCall("GetVisualizeVideo", {}));
    return flag;
}

// Setting the flag is not recorded and wakes no waiter.
void RecordingNotifier::SetVisualizeVideo(bool flag) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_visualizeVideo = flag;
}

// Returning a copy lets a test iterate while other threads keep recording.
std::vector<RecordingNotifier::Call> RecordingNotifier::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<RecordingNotifier::Call> RecordingNotifier::CallsOf(const std::string& op) const {
    std::vector<Call> result;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Call& call : m_calls) {
        if (call.op == op) {
            result.push_back(call);
        }
    }
    return result;
}

std::size_t RecordingNotifier::Count(const std::string& op) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t count = 0;
    for (const Call& call : m_calls) {
        count += call.op == op ? 1 : 0;
    }
    return count;
}

// SetBufferFrameError's text is second. Any other op reads index 0, which for key-first calls such
// as AddBuffer is the key.
std::vector<std::string> RecordingNotifier::Texts(const std::string& op) const {
    // The text argument sits first in the log calls and third in AddActivity.
    const std::size_t index = op == "AddActivity" ? 2 : (op == "SetBufferFrameError" ? 1 : 0);
    std::vector<std::string> result;
    // CallsOf takes the lock itself, so Texts holds none.
    for (const Call& call : CallsOf(op)) {
        result.push_back(call.Arg(index));
    }
    return result;
}

// Only the log is emptied: registered clients and devices and the visualize flag stay, and no
// waiter is woken.
void RecordingNotifier::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

bool RecordingNotifier::WaitFor(const Predicate& predicate,
                                std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked before the first wait, so a condition already met returns at once.
    // It runs with m_mutex held, so it must not call Calls, Count or any other locking method. On
    // timeout the predicate's last result is returned.
    return m_changed.wait_for(lock, timeout, [&] { return predicate(m_calls); });
}

bool RecordingNotifier::WaitForCount(const std::string& op, std::size_t count,
                                     std::chrono::milliseconds timeout) const {
    // The count is taken over the calls handed to the predicate instead of through Count, which
    // would lock m_mutex a second time.
    return WaitFor(
        [&](const std::vector<Call>& calls) {
            std::size_t found = 0;
            for (const Call& call : calls) {
                found += call.op == op ? 1 : 0;
            }
            return found >= count;
        },
        timeout);
}

bool RecordingNotifier::WaitForText(const std::string& op, const std::string& text,
                                    std::size_t textIndex,
                                    std::chrono::milliseconds timeout) const {
    // For example, WaitForText("AddLogError", "x", 0) returns once any AddLogError call carries
    // "x". Because Arg gives "" past the end, an empty text matches any call of op that has too
    // few arguments.
    return WaitFor(
        [&](const std::vector<Call>& calls) {
            for (const Call& call : calls) {
                if (call.op == op && call.Arg(textIndex) == text) {
                    return true;
                }
            }
            return false;
        },
        timeout);
}
