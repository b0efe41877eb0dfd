#pragma once
// What every data source's access object shares (a live device's LiveAccess, later a client's
// replay): the source's frame geometry, the port numbers taken for its ports, and the result
// getters. Port numbers are taken from the PortManager's two series and recorded here until a
// port takes them over (TakePorts) or ReleasePorts gives them back.
// Threading: geometry and flags are atomics written by client threads; the two port lists are
// guarded by m_portListMutex.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "access/PortLease.h"
#include "core/SocketAddress.h"

class Observer;
class RangeProfileData;
class RangeDopplerData;
class DetectionListData;
class TargetTrackerData;
class VisualizationData;

class Access {
public:
    explicit Access(Observer* registry);
    virtual ~Access();
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

    // Geometry and the timestamp flag for the next buffer, port or file.
    void SetN(uint32_t n) { m_n = n; }
    void SetNrChn(uint32_t nrChn) { m_nrChn = nrChn; }
    void SetStrtIdx(uint32_t strtIdx) { m_strtIdx = strtIdx; }
    void SetStopIdx(uint32_t stopIdx) { m_stopIdx = stopIdx; }
    void SetMult(uint32_t mult) { m_mult = mult; }
    void SetAppendTimestamp(bool append) { m_appendTimestamp = append; }
    uint32_t GetN() const { return m_n; }
    uint32_t GetNrChn() const { return m_nrChn; }
    uint32_t GetMult() const { return m_mult; }
    bool GetAppendTimestamp() const { return m_appendTimestamp; }

    // Camera stream `index` of the open port: its port, cols, rows, channels, OpenCV type and
    // rate, and its name (at most nameSize bytes, no terminating zero added).
    virtual bool GetVideoInfo(uint32_t index, uint32_t& port, uint32_t& cols, uint32_t& rows,
                              uint32_t& channels, uint32_t& type, uint32_t& rate, char* name,
                              uint32_t nameSize) = 0;
    // Gives back every port number still recorded here.
    virtual void ReleasePorts();

    virtual std::shared_ptr<RangeProfileData> GetRangeProfileData();
    virtual std::shared_ptr<RangeDopplerData> GetRangeDopplerData();
    virtual std::shared_ptr<DetectionListData> GetDetectionListData();
    virtual std::shared_ptr<TargetTrackerData> GetTargetTrackerData();
    virtual std::shared_ptr<VisualizationData> GetRawData();

    // Starts the user's extension on a port; the extension's own ports go into the two lists.
    virtual bool StartExtension(const SocketAddress& input, const SocketAddress& inputCameraBase,
                                bool internal, bool extra, uint32_t cameraCount,
                                SocketAddressList& dataPorts, SocketAddressList& cameraPorts,
                                uint32_t& chirpsPerFrame, uint32_t& frameSize) = 0;

    // Port lists for one port: the data-port list (first entry: the endpoint the stream is
    // served on; a second entry: a loopback endpoint for a log sink) and, for ports with
    // cameras, the camera-port list. False when a series is exhausted; numbers taken so far stay
    // recorded for ReleasePorts.
    bool AllocPortList(bool internal, bool extra, SocketAddressList& list);
    bool AllocPorts(bool internal, bool extraFirst, bool second, SocketAddressList& list1,
                    SocketAddressList& list2, bool extraVideo);

    // Starts the extension process of one computation level reading from `input`.
    bool OpenLevelExtension(uint32_t level, const SocketAddress& input, bool internal, bool extra,
                            SocketAddressList& list, uint32_t& chirpsPerFrame, uint32_t& frameSize,
                            uint32_t& parameterCount, const double* parameters);
    // The extension's status text, shown after a failed start.
    std::string GetExtensionStatusText();

protected:
    // Moves every number recorded so far into a lease for the port that listens on them.
    PortLease TakePorts();
    Observer* GetRegistry() const { return m_registry; }

    Observer* m_registry;  // not owned
    std::atomic<bool> m_appendTimestamp{false};
    std::atomic<uint32_t> m_n{1};
    std::atomic<uint32_t> m_nrChn{1};
    std::atomic<uint32_t> m_mult{1};
    std::atomic<uint32_t> m_strtIdx{0};
    std::atomic<uint32_t> m_stopIdx{1};

private:
    bool TakeDataPort(SocketAddress& address);
    bool TakeVideoPort(SocketAddress& address);

    std::mutex m_portListMutex;
    SocketAddressList m_internalPorts;  // guarded by m_portListMutex
    SocketAddressList m_dataPorts;      // guarded by m_portListMutex
};
