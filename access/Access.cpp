#include "access/Access.h"

#include "access/PortManager.h"
#include "core/Observer.h"

namespace {

const char* const kLoopbackHost = "127.0.0.1";

}  // namespace

Access::Access(Observer* registry) : m_registry(registry) {
    // UNBUILT: the source's extension link (held here, attached at construction) comes with the
    // extension step.
}

Access::~Access() {
    ReleasePorts();
}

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

bool Access::OpenLevelExtension(uint32_t /*level*/, const SocketAddress& /*input*/,
                                bool /*internal*/, bool /*extra*/, SocketAddressList& /*list*/,
                                uint32_t& /*chirpsPerFrame*/, uint32_t& /*frameSize*/,
                                uint32_t& /*parameterCount*/, const double* /*parameters*/) {
    // UNBUILT: the level extension processes come with the extension step; until then no level
    // can be computed by an extension and the opener reports the failure.
    return false;
}

std::string Access::GetExtensionStatusText() {
    // UNBUILT: the extension's status text comes with the extension step.
    return std::string();
}

std::shared_ptr<RangeProfileData> Access::GetRangeProfileData() {
    return nullptr;  // UNBUILT: the extension's holder comes with the extension step
}

std::shared_ptr<RangeDopplerData> Access::GetRangeDopplerData() {
    return nullptr;  // UNBUILT: as above
}

std::shared_ptr<DetectionListData> Access::GetDetectionListData() {
    return nullptr;  // UNBUILT: as above
}

std::shared_ptr<TargetTrackerData> Access::GetTargetTrackerData() {
    return nullptr;  // UNBUILT: as above
}

std::shared_ptr<VisualizationData> Access::GetRawData() {
    return nullptr;
}
