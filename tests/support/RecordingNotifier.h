#pragma once
// Recording fake of the core's report interface: every call is kept, in order, with its
// arguments rendered as text and the calling thread. Safe to call from any thread; tests wait
// for a condition with WaitFor instead of sleeping. Keeps the client and device registries as the
// front end does (NotifierRegistry): a session is handed out as its data getter, and lookups of
// vanished objects return empty pointers.
#include "public/Notifier.h"
#include "public/NotifierRegistry.h"
#include "support/SharedConstants.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RecordingNotifier : public KorvantePublic::Notifier {
public:
    struct Call {
        std::string op;                 // "AddActivity", "AddLogError", ...
        std::vector<std::string> args;  // each argument as text; bools "true"/"false"
        std::thread::id thread;         // caller's thread (job id for the progress calls)
        DebugValueList values;          // the value list of the debug-tree calls

        std::string Arg(std::size_t index) const;
        uint64_t Number(std::size_t index) const;  // an argument read back as a number
    };

    using Predicate = std::function<bool(const std::vector<Call>&)>;
    static constexpr std::chrono::milliseconds kDefaultWait{WaitBound::kInProcessMs};

    RecordingNotifier() = default;
    virtual ~RecordingNotifier() = default;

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

    // What GetVisualizeVideo answers.
    void SetVisualizeVideo(bool flag);

    // A copy of every call so far, in order.
    std::vector<Call> Calls() const;
    std::vector<Call> CallsOf(const std::string& op) const;
    std::size_t Count(const std::string& op) const;
    // The text argument of every call of op (log lines, activity texts, ...).
    std::vector<std::string> Texts(const std::string& op) const;
    void Clear();

    // The client registered under key, as registered.
    std::shared_ptr<ThreadBase> GetClientThread(uint64_t key);

    // Waits until the predicate holds on the calls so far; false on timeout. Never spins.
    bool WaitFor(const Predicate& predicate,
                 std::chrono::milliseconds timeout = kDefaultWait) const;
    // Waits until op was called at least count times.
    bool WaitForCount(const std::string& op, std::size_t count,
                      std::chrono::milliseconds timeout = kDefaultWait) const;
    // Waits until op was called with the given text argument (at position textIndex).
    bool WaitForText(const std::string& op, const std::string& text, std::size_t textIndex,
                     std::chrono::milliseconds timeout = kDefaultWait) const;

protected:
    void Record(Call call);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    // Guarded by m_mutex.
    std::vector<Call> m_calls;
    bool m_visualizeVideo = false;
    KorvantePublic::NotifierRegistry m_registry;  // guards itself
};
