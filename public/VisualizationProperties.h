#pragma once
// Property set of a frame source: camera streams, channel datasets, computed data and the
// name/value maps that the property panels show and that data ports and file writers complete.
// Anyone who reads or changes the lists and maps while other threads may do the same holds the
// property lock (Lock/Unlock); the lock is not bound to a thread, any thread may release it.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "public/ConfigData.h"

class VisualizationProperties {
public:
    struct CameraStream {
        std::string name;
        uint32_t frameCount = 0;
        uint32_t frameBytes = 0;
        uint32_t rows = 0;
        uint32_t cols = 0;
        uint32_t channels = 0;
        uint32_t type = 0;
        std::string typeName;
        uint32_t rate = 0;
        uint32_t extraCount = 0;
        uint32_t elementSize = 0;
    };
    struct ChannelDataset {
        std::string name;
        uint32_t entryCount = 0;
    };
    struct ComputedData {
        std::string name;
        uint32_t size = 0;
        uint32_t frameCount = 0;
        uint32_t split = 0;
        std::string path;
        std::vector<double> parameters;  // at most 100
        int32_t parameterCount = 0;
    };

    VisualizationProperties() = default;
    virtual ~VisualizationProperties() = default;

    VisualizationProperties(const VisualizationProperties&) = delete;
    VisualizationProperties& operator=(const VisualizationProperties&) = delete;

    virtual uint32_t GetMult() = 0;
    virtual uint32_t GetN() = 0;
    virtual uint32_t GetNrChn() = 0;
    // Entries of the first channel dataset of a recording; 0xFFFFFFFF for a live buffer.
    virtual uint32_t GetEntryCount() = 0;

    int32_t GetStatus() const { return m_status; }

    void Lock() {
        std::unique_lock<std::mutex> lock(m_guard);
        m_released.wait(lock, [this] { return !m_held; });
        m_held = true;
    }
    void Unlock() {
        std::lock_guard<std::mutex> lock(m_guard);
        m_held = false;
        m_released.notify_one();
    }

    // Guarded by the property lock.
    std::vector<CameraStream> cameraStreams;
    std::vector<ChannelDataset> channelDatasets;
    std::vector<ComputedData> computedData;
    std::map<std::string, ConfigData> general;
    std::map<std::string, ConfigData> attributes;
    bool setUp = false;

protected:
    int32_t m_status = 0;  // -1 when a recording could not be opened

private:
    std::mutex m_guard;  // guards m_held
    std::condition_variable m_released;
    bool m_held = false;
};
