#pragma once
// The core registry: owns the process-wide managers, holds the front end's notifier, keeps the
// device records of the last USB rescan and the command texts of "Korvante.cmd", runs the
// "WindowHandler" thread, and turns core events into activity entries and log lines.
// Threading: device records, device numbers and command texts each have their own mutex; the
// reporters keep no state; the managers guard themselves.
#include "access/PortManager.h"
#include "access/StateManager.h"
#include "acquisition/CameraList.h"
#include "computation/ExtensionManager.h"
#include "core/DeviceRecord.h"
#include "core/RetiredThreads.h"
#include "public/ImageTypes.h"
#include "recording/HdfManager.h"

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KorvantePublic {
class Notifier;
}
class DeviceHandler;
class WindowHandler;

class Observer {
public:
    static constexpr const char* kCommandTextFile = "Korvante.cmd";

    // Recordings are vetted through `vetting` (the program's when none is given).
    explicit Observer(KorvantePublic::Notifier* notifier, HdfVetting::Vetter* vetting = nullptr);
    virtual ~Observer();
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    StateManager& GetStateManager() { return m_stateManager; }
    PortManager& GetPortManager() { return m_portManager; }
    HdfManager& GetHdfManager() { return m_hdfManager; }
    ExtensionManager& GetExtensionManager() { return m_extensionManager; }
    CameraList& GetCameraList() { return m_cameraList; }
    // Worker threads whose owner ended on them; joined at server stop and before the registry
    // goes, so none of them outlives the managers or the notifier.
    RetiredThreads& GetRetiredThreads() { return m_retiredThreads; }
    KorvantePublic::Notifier* GetNotifier() const { return m_notifier; }
    std::weak_ptr<WindowHandler> GetWindowHandler() const { return m_windowHandler; }

    // Device records of the last rescan.
    void ClearDevices();
    void AddUsbDevice(uint32_t vendorId, uint32_t productId, uint32_t index, uint32_t speed,
                      uint32_t serialIndex, uint32_t uidHigh, uint32_t uidLow,
                      uint32_t cypressVersion, uint32_t fpgaVersion,
                      const std::weak_ptr<KorvantePublic::DeviceHandlerBase>& handler);
    void AddPlimselDevice(uint32_t vendorId, uint32_t productId, uint32_t index, uint32_t speed,
                          uint32_t serialIndex, uint32_t uidHigh, uint32_t uidLow, uint32_t version,
                          const std::weak_ptr<KorvantePublic::DeviceHandlerBase>& handler);
    void GetDevices(std::vector<DeviceRecord>& devices) const;
    void Reset();

    // Device numbers: the 32-bit identity by which clients name a device handler. Numbers are
    // non-zero and unique among living handlers; a number of a destroyed handler finds nothing.
    uint32_t AssignDeviceNumber(const std::shared_ptr<DeviceHandler>& device);
    std::shared_ptr<DeviceHandler> FindDevice(uint32_t number) const;
    void ReleaseDeviceNumber(uint32_t number);

    // Front-end requests by activity key; an unknown or vanished object is ignored.
    void ClosePort(uint64_t key);
    void CloseFile(uint64_t key);
    void StopReplay(uint64_t key);
    void DisconnectClient(uint64_t key);

    // The text "Korvante.cmd" gives for a command code, or "".
    std::string GetCommandText(int32_t code) const;
    // Reads "Korvante.cmd" lines: hexadecimal code, a blank, the text; first text per code wins.
    static std::map<int32_t, std::string> ParseCommandTexts(std::istream& in);

    // Activity entries (kind, subtype, data type as the front end expects them).
    void AddClientActivity(uint64_t key, const std::string& address);
    void AddDeviceActivity(uint64_t parent, uint64_t key, int index, uint32_t uidHigh,
                           uint32_t uidLow);
    void AddDataPortActivity(uint64_t parent, uint64_t key, int port);
    void AddRangeProfilePortActivity(uint64_t parent, uint64_t key, int port);
    void AddRangeDopplerPortActivity(uint64_t parent, uint64_t key, int port);
    void AddDetectionListPortActivity(uint64_t parent, uint64_t key, int port);
    void AddTargetTrackerPortActivity(uint64_t parent, uint64_t key, int port);
    void AddExtensionPortActivity(uint64_t parent, uint64_t key, int port);
    void AddExtensionRangeProfilePortActivity(uint64_t parent, uint64_t key, int port);
    void AddExtensionRangeDopplerPortActivity(uint64_t parent, uint64_t key, int port);
    void AddExtensionDetectionListPortActivity(uint64_t parent, uint64_t key, int port);
    void AddExtensionTargetTrackerPortActivity(uint64_t parent, uint64_t key, int port);
    void AddLevelPortActivity(int level, uint64_t parent, uint64_t key, int port);
    void AddFileActivity(uint64_t parent, uint64_t key, const std::string& name);
    void AddWriteRawDataActivity(uint64_t parent, uint64_t key, const std::string& name);
    void AddWriteRangeProfileActivity(uint64_t parent, uint64_t key, const std::string& name);
    void AddWriteRangeDopplerActivity(uint64_t parent, uint64_t key, const std::string& name);
    void AddWriteDetectionListActivity(uint64_t parent, uint64_t key, const std::string& name);
    void AddWriteTargetTrackerActivity(uint64_t parent, uint64_t key, const std::string& name);
    void AddWriteExtensionActivity(uint64_t parent, uint64_t key, const std::string& name);
    void AddWriteExtensionRangeProfileActivity(uint64_t parent, uint64_t key,
                                               const std::string& name);
    void AddWriteExtensionRangeDopplerActivity(uint64_t parent, uint64_t key,
                                               const std::string& name);
    void AddWriteExtensionDetectionListActivity(uint64_t parent, uint64_t key,
                                                const std::string& name);
    void AddWriteExtensionTargetTrackerActivity(uint64_t parent, uint64_t key,
                                                const std::string& name);
    void AddLogActivity(uint64_t parent, uint64_t key, const std::string& name,
                        const std::string& levelText);
    void AddReplayActivity(uint64_t parent, uint64_t key, const std::string& name, int level);
    void AddReplayActivity(uint64_t parent, uint64_t key, const std::string& name,
                           int requestedLevel, int storedLevel, bool withExtension);
    void RemoveClientActivity(uint64_t key, bool log);
    void RemoveReplayActivity(uint64_t key);

private:
    void ReadCommandTexts();
    void AddActivity(uint64_t parent, uint64_t key, const std::string& text, uint32_t kind,
                     uint32_t subtype, uint32_t dataType);

    StateManager m_stateManager;
    PortManager m_portManager;
    HdfManager m_hdfManager;
    ExtensionManager m_extensionManager;
    KorvantePublic::Notifier* m_notifier;  // not owned
    CameraList m_cameraList;
    std::weak_ptr<WindowHandler> m_windowHandler;
    mutable std::mutex m_deviceMutex;
    std::vector<DeviceRecord> m_devices;  // guarded by m_deviceMutex
    mutable std::mutex m_numberMutex;
    std::map<uint32_t, std::weak_ptr<DeviceHandler>> m_deviceNumbers;  // guarded by m_numberMutex
    uint32_t m_nextDeviceNumber = 1;                                   // guarded by m_numberMutex
    mutable std::mutex m_commandMutex;
    std::map<int32_t, std::string> m_commandTexts;  // guarded by m_commandMutex
    std::thread m_windowThread;
    RetiredThreads m_retiredThreads;
};
