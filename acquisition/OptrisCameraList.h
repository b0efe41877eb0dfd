#pragma once
// The configured Optris cameras: loads the wrapper library, keeps one configuration and one
// handler per camera (paired by serial number), lists the handlers that could be set up (last
// among all cameras) and keeps "KorvanteOptris.conf" in step with every change.
// Threading: configurations, handlers and the removed serials are guarded by m_mutex.
#include <cstdint>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CameraHandler;
class OptrisCameraHandlerWin;
class OptrisWrapper;

class OptrisCameraList {
public:
    static constexpr const char* kSettingsFile = "KorvanteOptris.conf";
    static constexpr const char* kComponent = "OptrisCameraList";

    struct Configuration {
        uint32_t serial = 0;
        std::string calibrationFile;
        float emissivity = 0.0f;
        float transmissivity = 0.0f;
        int32_t palette = 8;
        int32_t scaling = 2;
        bool raw = false;
    };

    // Loads the wrapper from an absolute path (empty: none) and reads the settings file.
    OptrisCameraList(const std::string& wrapperPath, std::string settingsFile = kSettingsFile);
    virtual ~OptrisCameraList();
    OptrisCameraList(const OptrisCameraList&) = delete;
    OptrisCameraList& operator=(const OptrisCameraList&) = delete;

    bool IsWrapperLoaded() const { return m_wrapper != nullptr; }
    void OpenCameras();
    // Rewrites the whole settings file (written beside it first, then renamed over it).
    bool SaveConfig();
    void Enumerate();
    std::shared_ptr<OptrisCameraHandlerWin> AddCamera(uint32_t serial,
                                                      const std::string& calibrationFile,
                                                      float emissivity, float transmissivity,
                                                      const std::string& palette,
                                                      const std::string& scaling, bool raw);
    void RemoveCamera(uint32_t serial);
    void SetCameraOptions(uint32_t serial, float emissivity, float transmissivity,
                          const std::string& palette, const std::string& scaling, bool raw);
    void GetCameraOptions(uint32_t serial, float& emissivity, float& transmissivity,
                          std::string& palette, std::string& scaling, bool& raw);
    void AppendCameras(std::vector<std::weak_ptr<CameraHandler>>& cameras);
    std::vector<Configuration> GetConfigurations();

    static int32_t GetPaletteIndex(const std::string& name);
    static std::string GetPaletteName(int32_t index);
    static int32_t GetScalingIndex(const std::string& name);
    static std::string GetScalingName(int32_t index);
    // The configurations of a settings file; a partial or unreadable record ends the reading.
    static std::vector<Configuration> ReadConfigurations(std::istream& in);

private:
    struct Entry {
        Configuration configuration;
        std::shared_ptr<OptrisCameraHandlerWin> camera;
    };

    bool SaveConfigLocked();

    std::shared_ptr<OptrisWrapper> m_wrapper;
    std::string m_settingsFile;
    std::mutex m_mutex;
    std::vector<Entry> m_entries;     // guarded by m_mutex
    std::vector<uint32_t> m_removed;  // guarded by m_mutex
};
