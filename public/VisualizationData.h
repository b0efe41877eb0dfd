#pragma once
// The abstract frame source of the viewers: a live device buffer, a result holder of one
// computation level or a recording opened for reading. A viewer registers itself as the
// source's VisualizationNotifier, is told after each stored frame and copies the newest one.
// The has-notifier flag is read by producers without a lock (a stale value only costs a useless
// copy); the weak pointer itself is swapped and locked under m_notifierMutex.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class VisualizationNotifier;
class VisualizationProperties;

class VisualizationData {
public:
    // Kinds of frame sources; a recording may also list extension data among its kinds.
    enum DataType : uint32_t {
        kRawData = 0,
        kRangeProfile = 1,
        kRangeDoppler = 2,
        kDetectionList = 3,
        kTargetTracker = 4,
        kExtensionData = 5,
    };

    // One camera stream of a source; the empty record has an empty name and all numbers 0.
    struct CameraInfo {
        std::string name;
        uint32_t size = 0;  // rows * cols * channels
        uint32_t rows = 0;
        uint32_t cols = 0;
        uint32_t channels = 0;
        uint32_t type = 0;  // OpenCV type code
    };

    explicit VisualizationData(uint32_t type) : m_type(type) {}
    virtual ~VisualizationData() = default;

    VisualizationData(const VisualizationData&) = delete;
    VisualizationData& operator=(const VisualizationData&) = delete;

    virtual uint32_t GetType() const { return m_type; }

    // 0 a frame was read and consumed, -1 failure, -2 end of a recording.
    virtual int ReadFrame(uint32_t /*mult*/, uint8_t* /*out*/, uint32_t /*size*/,
                          uint32_t* /*frameNumber*/ = nullptr, uint64_t* /*timestamp*/ = nullptr) {
        return -1;
    }

    // Copy of the newest frame without consuming it.
    virtual bool GetLatestFrame(uint32_t mult, uint8_t* out, uint32_t size) = 0;

    virtual void Unused() {}

    virtual bool Reset() { return true; }
    virtual bool Next(int /*step*/) { return false; }
    virtual bool Back(int /*step*/, bool /*lock*/) { return false; }

    virtual int GetFormat(uint32_t& n, uint32_t& nrChn, uint32_t& mult, uint32_t& extra,
                          uint32_t& frameBytes) = 0;
    // The same with up to maxExtra further values of the format (a tracker's slot counts and
    // areas); returns how many were written. Sources without such values write none.
    virtual int GetFormat(uint32_t& n, uint32_t& nrChn, uint32_t& mult, uint32_t& extra,
                          uint32_t& frameBytes, uint32_t /*maxExtra*/, double* /*values*/) {
        GetFormat(n, nrChn, mult, extra, frameBytes);
        return 0;
    }
    virtual void GetXRange(double& min, double& max, uint32_t& count) = 0;
    virtual void GetYRange(double& min, double& max, uint32_t& count) {
        min = -2048.0;
        max = 2047.9375;
        count = 131072;
    }

    virtual int GetCameraCount() { return 0; }
    virtual CameraInfo GetCameraInfo(int /*index*/) { return CameraInfo(); }
    virtual double GetCameraRate(int /*index*/) { return 0.0; }
    virtual int ReadCameraFrame(int /*index*/, uint8_t* /*out*/, uint32_t /*size*/,
                                int /*frameIndex*/ = 0, bool /*wait*/ = false) {
        return -1;
    }
    // A range-profile source: true when a frame holds its rows channel by channel (row
    // c * Mult + m), false when they keep the order of the chirps (row m * NrChn + c), as the
    // computation that made them wrote them.
    virtual bool RowsSortedByChannel() { return false; }

    // What a source's computation carries from one frame to the next (a clutter map, tracks):
    // its frames depend on every frame before them. A viewer that steps through a recording keeps
    // such states on its way and gives one back to go back to its frame; Reset moves the reader
    // only.
    class CarriedState {
    public:
        virtual ~CarriedState() = default;
        // What keeping the state costs.
        virtual uint64_t Bytes() const = 0;
    };
    // The state now; null when the frames depend on nothing before them.
    virtual std::shared_ptr<const CarriedState> SaveCarriedState() { return nullptr; }
    // Takes back a state this source saved; false, and nothing changed, when it cannot.
    virtual bool RestoreCarriedState(const CarriedState& /*state*/) { return false; }

    // Camera frame without advancing; sources that read camera frames override ReadCameraFrame.
    virtual int PeekCameraFrame(int index, uint8_t* out, uint32_t size, int frameIndex, bool wait) {
        return ReadCameraFrame(index, out, size, frameIndex, wait);
    }

    // The source's property set; owned by the source.
    virtual VisualizationProperties* GetProperties() = 0;
    // The property set with a hold on whatever owns it, for a caller that reads it while other
    // threads may let its owner go; null without one. Here the set is the source's own: the
    // pointer holds nothing and stays valid while the caller holds the source.
    virtual std::shared_ptr<VisualizationProperties> ShareProperties() {
        return std::shared_ptr<VisualizationProperties>(std::shared_ptr<VisualizationProperties>(),
                                                        GetProperties());
    }

    virtual void SetNotifier(std::shared_ptr<VisualizationNotifier> notifier) {
        std::lock_guard<std::mutex> lock(m_notifierMutex);
        m_notifier = notifier;
        m_hasNotifier = true;
    }
    virtual void ClearNotifier() {
        std::lock_guard<std::mutex> lock(m_notifierMutex);
        m_hasNotifier = false;
        m_notifier.reset();
    }

    bool HasNotifier() const { return m_hasNotifier; }

protected:
    // The registered viewer, if it still lives.
    std::shared_ptr<VisualizationNotifier> LockNotifier() const {
        std::lock_guard<std::mutex> lock(m_notifierMutex);
        return m_notifier.lock();
    }
    void ForgetNotifier() { m_hasNotifier = false; }

private:
    uint32_t m_type;
    mutable std::mutex m_notifierMutex;  // guards m_notifier
    std::weak_ptr<VisualizationNotifier> m_notifier;
    std::atomic<bool> m_hasNotifier{false};
};
