/*
 * Takes port numbers from the PortManager's data series and video series and records each one in
 * one of two lists guarded by m_portListMutex. The numbers stay there until TakePorts moves them
 * into a PortLease or ReleasePorts frees them. AllocPortList and AllocPorts build a port's address
 * lists from these numbers, adding neighbouring endpoints at port + 1. OpenLevelExtension first
 * builds the list, then starts the level's process through m_extension. The result getters forward
 * to m_extension, except GetRawData.
 */
#include "access/Access.h"

#include "access/PortManager.h"
#include "computation/ExtensionDebug.h"
#include "core/Observer.h"

namespace {

// Video endpoints get this host when the manager's address is not already a 127.x address.
const char* const kLoopbackHost = "127.0.0.1";

}  // namespace

Access::Access(Observer* registry) : m_registry(registry), m_extension(registry) {}

Access::~Access() {
    ReleasePorts();
}

// Both lists are swapped out under the lock and freed outside it, so the manager is never called
// with m_portListMutex held. With no registry the lists are still emptied and the numbers are
// simply dropped. A second call frees nothing.
void Access::ReleasePorts() {
    SocketAddressList internalPorts;
    SocketAddressList dataPorts;
    {
        std::lock_guard<std::mutex> lock(m_portListMutex);
        internalPorts.swap(m_internalPorts);
        dataPorts.swap(m_dataPorts);
    }
    if (m_registry == nullptr) {
        return;
    }
    PortManager& ports = m_registry->GetPortManager();
    for (const auto& address : internalPorts) {
        ports.FreeVideoPort(static_cast<uint32_t>(address.port));
    }
    for (const auto& address : dataPorts) {
        ports.FreeDataPort(static_cast<uint32_t>(address.port));
    }
}

// Copies and then clears both lists, so a later ReleasePorts cannot free numbers the lease now
// owns. With no registry the lease gets a null manager.
PortLease Access::TakePorts() {
    std::vector<uint32_t> data;
    std::vector<uint32_t> video;
    {
        std::lock_guard<std::mutex> lock(m_portListMutex);
        for (const auto& address : m_dataPorts) {
            data.push_back(static_cast<uint32_t>(address.port));
        }
        for (const auto& address : m_internalPorts) {
            video.push_back(static_cast<uint32_t>(address.port));
        }
        m_dataPorts.clear();
        m_internalPorts.clear();
    }
    return PortLease(m_registry != nullptr ? &m_registry->GetPortManager() : nullptr,
                     std::move(data), std::move(video));
}

bool Access::TakeDataPort(SocketAddress& address) {
    if (m_registry == nullptr) {
        return false;
    }
    PortManager& ports = m_registry->GetPortManager();
    // The host is written before allocation, so on a kNoPort failure the caller's address keeps
    // the new host with its old port.
    address.host = ports.GetAddress();
    const uint32_t port = ports.AllocDataPort(0);
    if (port == PortManager::kNoPort) {
        return false;
    }
    address.port = static_cast<int>(port);
    std::lock_guard<std::mutex> lock(m_portListMutex);
    m_dataPorts.push_back(address);
    return true;
}

bool Access::TakeVideoPort(SocketAddress& address) {
    if (m_registry == nullptr) {
        return false;
    }
    PortManager& ports = m_registry->GetPortManager();
    // Only processes on this computer read the video series.
    address.host = ports.GetAddress();
    if (address.host.compare(0, 3, "127") != 0) {
        address.host = kLoopbackHost;
    }
    const uint32_t port = ports.AllocVideoPort();
    if (port == PortManager::kNoPort) {
        return false;
    }
    address.port = static_cast<int>(port);
    std::lock_guard<std::mutex> lock(m_portListMutex);
    m_internalPorts.push_back(address);
    return true;
}

// Internal: one video number, plus port + 1 when extra (video 5000 gives {5000, 5001}). Otherwise:
// one data number, plus a separately allocated video number when extra. The port + 1 entry is
// neither allocated nor recorded, so ReleasePorts does not free it.
bool Access::AllocPortList(bool internal, bool extra, SocketAddressList& list) {
    SocketAddress first;
    if (internal) {
        if (!TakeVideoPort(first)) {
            return false;
        }
        list.push_back(first);
        if (extra) {
            list.push_back(SocketAddress{first.host, first.port + 1});
        }
        return true;
    }
    if (!TakeDataPort(first)) {
        return false;
    }
    list.push_back(first);
    if (extra) {
        SocketAddress log;
        if (!TakeVideoPort(log)) {
            return false;
        }
        list.push_back(log);
    }
    return true;
}

// Not internal: list1 gets the data address and list2 gets data + 1. If extraFirst, a video
// address goes into list1 and video + 1 into list2; otherwise, if extraVideo, a video address goes
// into list2 only. Internal: v (video) goes into list1, and w goes into list2, taken from the data
// series when second is set and the video series otherwise. Either extra flag then adds a further
// video address u to list2.
bool Access::AllocPorts(bool internal, bool extraFirst, bool second, SocketAddressList& list1,
                        SocketAddressList& list2, bool extraVideo) {
    if (!internal) {
        SocketAddress data;
        if (!TakeDataPort(data)) {
            return false;
        }
        list1.push_back(data);
        list2.push_back(SocketAddress{data.host, data.port + 1});
        SocketAddress video;
        if (extraFirst) {
            if (!TakeVideoPort(video)) {
                return false;
            }
            list1.push_back(video);
            list2.push_back(SocketAddress{video.host, video.port + 1});
        } else if (extraVideo) {
            if (!TakeVideoPort(video)) {
                return false;
            }
            list2.push_back(video);
        }
        return true;
    }
    SocketAddress v;
    if (!TakeVideoPort(v)) {
        return false;
    }
    list1.push_back(v);
    SocketAddress w;
    if (second) {
        if (!TakeDataPort(w)) {
            return false;
        }
    } else if (!TakeVideoPort(w)) {
        return false;
    }
    list2.push_back(w);
    SocketAddress u;
    if (extraFirst) {
        // With second set, list1 gets v + 1 (v and w come from different series); otherwise it
        // gets w + 1.
        list1.push_back(second ? SocketAddress{v.host, v.port + 1}
                               : SocketAddress{w.host, w.port + 1});
        if (!TakeVideoPort(u)) {
            return false;
        }
        list2.push_back(u);
    } else if (extraVideo) {
        if (!TakeVideoPort(u)) {
            return false;
        }
        list2.push_back(u);
    }
    return true;
}

bool Access::OpenLevelExtension(uint32_t level, const SocketAddress& input, bool internal,
                                bool extra, SocketAddressList& list, uint32_t& chirpsPerFrame,
                                uint32_t& frameSize, uint32_t& parameterCount,
                                const double* parameters) {
    // On failure, numbers already taken stay recorded until ReleasePorts or TakePorts.
    if (!AllocPortList(internal, extra, list)) {
        return false;
    }
    // The level's process takes the data-port library's parameters; the caller's array is
    // only read. The replay item goes on the command line only while the link is in replay
    // mode (a replay's start), never for a live device. A stage that is not internal serves
    // the client.
    uint32_t noCopy = 0;
    // Passes the current geometry atomics m_n and m_nrChn, read once at this call.
    if (!m_extension.StartLevelExtension(level, input, list, m_n, m_nrChn, chirpsPerFrame,
                                         frameSize, noCopy, nullptr, true, parameterCount,
                                         parameters, true, !internal)) {
        return false;
    }
    // The port report is skipped without a registry, but the start still counts as a success.
    if (m_registry != nullptr) {
        ExtensionDebug::ReportLevelPorts(m_registry->GetNotifier(), level, input, list);
    }
    return true;
}

std::string Access::GetExtensionStatusText() {
    return m_extension.GetStatusText();
}

std::shared_ptr<RangeProfileData> Access::GetRangeProfileData() {
    return m_extension.GetRangeProfileData();
}

std::shared_ptr<RangeDopplerData> Access::GetRangeDopplerData() {
    return m_extension.GetRangeDopplerData();
}

std::shared_ptr<DetectionListData> Access::GetDetectionListData() {
    return m_extension.GetDetectionListData();
}

std::shared_ptr<TargetTrackerData> Access::GetTargetTrackerData() {
    return m_extension.GetTargetTrackerData();
}

// The base has no raw data to show; this always returns an empty pointer.
std::shared_ptr<VisualizationData> Access::GetRawData() {
    return nullptr;
}
