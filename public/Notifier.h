#pragma once
// The core's only channel to the front end. Every operation may be called from any core thread,
// also concurrently; an implementation guards its own state and never waits for its event loop.
// Keys are the addresses of the owning objects as 64-bit numbers; key 0 is the activity root.
// The core holds the notifier by plain pointer and never owns or deletes it.
#include "public/DebugValue.h"
#include "public/UpdaterState.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class ThreadBase;

namespace KorvantePublic {

class DataGetter;
class DeviceHandlerBase;
class CameraHandler;

class Notifier {
public:
    // Client registry: weak references keyed by the session's address.
    virtual void AddClient(uint64_t key, const std::shared_ptr<ThreadBase>& client) {
        (void)key;
        (void)client;
    }
    virtual std::shared_ptr<DataGetter> GetClient(uint64_t key) {
        (void)key;
        return {};
    }
    virtual void RemoveClient(uint64_t key) { (void)key; }

    // Device registry: weak references keyed by the handler's address.
    virtual void AddDevice(const std::shared_ptr<DeviceHandlerBase>& device) { (void)device; }
    virtual std::shared_ptr<DeviceHandlerBase> GetDevice(uint64_t key) {
        (void)key;
        return {};
    }
    virtual void RemoveDevice(uint64_t key) { (void)key; }

    // Server activity tree.
    virtual void AddActivity(uint64_t parentKey, uint64_t key, const std::string& text,
                             uint32_t kind, uint32_t subtype, uint32_t dataType) = 0;
    virtual void RemoveActivity(uint64_t key) = 0;

    // Log lines: normal, highlighted, error.
    virtual void AddLogMessage(const std::string& text) = 0;
    virtual void AddLogHighlight(const std::string& text) = 0;
    virtual void AddLogError(const std::string& text) = 0;

    // One-shot jobs, identified by the thread that runs them.
    virtual void UpdateFlashProgress(std::thread::id job, const std::string& text,
                                     int progress) = 0;
    virtual void UpdateFlashInfo(std::thread::id job, const std::string& text) = 0;
    virtual void EndProgress(std::thread::id job, bool success, int minutes, int seconds,
                             UpdaterState state) = 0;

    // Frame buffers.
    virtual void AddBuffer(uint64_t key, const std::string& name, uint32_t n, uint32_t nrChn,
                           uint32_t mult, uint32_t capacity, uint32_t usbNrTx) = 0;
    virtual void SetBufferDataAvailable(uint64_t key, uint32_t frames) = 0;
    // 0xFFFFFFFF idle, 0 acquiring without limit, else acquiring that many packets.
    virtual void SetBufferActivity(uint64_t key, uint32_t packets) = 0;
    virtual void RemoveBuffer(uint64_t key) = 0;
    virtual void SetBufferFrameError(uint64_t key, const std::string& text) = 0;

    // Settings changed by clients.
    virtual void UpdateHdfPath(const std::string& path) { (void)path; }
    virtual void UpdateHdfTime(bool flag) { (void)flag; }
    virtual void UpdateHdfVideo(bool flag) { (void)flag; }
    virtual void UpdateDPVideo(bool flag) { (void)flag; }
    virtual void UpdateDPLog(bool flag, const std::string& fileName, uint32_t level) {
        (void)flag;
        (void)fileName;
        (void)level;
    }

    // Cameras.
    virtual void UpdateCameras() {}
    virtual void AddCamera(const std::shared_ptr<CameraHandler>& camera) { (void)camera; }
    virtual void HideOptrisCamera(uint32_t cameraId) { (void)cameraId; }

    // Extension debug tree.
    virtual void AddDebugNode(uint64_t parentKey, uint64_t nodeKey, const std::string& name,
                              const DebugValueList& values) {
        (void)parentKey;
        (void)nodeKey;
        (void)name;
        (void)values;
    }
    virtual void AddDebugValues(const DebugValue& node, const std::string& name,
                                const DebugValueList& values) {
        (void)node;
        (void)name;
        (void)values;
    }
    virtual void RemoveDebugNode(uint64_t nodeKey) { (void)nodeKey; }

    // Whether camera images go to the visualisation.
    virtual bool GetVisualizeVideo() { return false; }

protected:
    // Never deleted through this interface.
    ~Notifier() = default;
};

}  // namespace KorvantePublic
