/*
 * Implements the part shared by all device handlers. Buffer, port, file and client-setting calls
 * are forwarded to the device's LiveAccess, while the parameter map, error text, identity and
 * locked flag are kept here. Integer parameters named NrChn, N, StrtIdx and StopIdx are copied
 * both into fields and into the live access each time they are set. Every port and file open
 * passes through OpenFor, which holds m_openMutex for the whole open, so the client host placed on
 * the data extension belongs to one open at a time. Destruction removes the device from the
 * notifier before stopping its live access.
 */
#include "acquisition/DeviceHandler.h"

#include "acquisition/BufferHandler.h"
#include "core/Observer.h"
#include "public/Notifier.h"

DeviceHandler::DeviceHandler(int32_t type, Observer* registry)
    : KorvantePublic::DeviceHandlerBase(type), m_registry(registry), m_liveAccess(registry, this) {}

DeviceHandler::~DeviceHandler() {
    // Without a registry or a notifier nothing is removed, but StopAll still runs.
    if (m_registry != nullptr && m_registry->GetNotifier() != nullptr) {
        m_registry->GetNotifier()->RemoveDevice(GetKey());
    }
    m_liveAccess.StopAll();
}

uint64_t DeviceHandler::GetKey() const {
    // Uses the address of the DeviceHandlerBase part, not of the whole object. With ConfigReader
    // as a second base the two pointers can differ, so the key equals the address seen through a
    // DeviceHandlerBase pointer. It stays unique only while this object lives.
    return static_cast<uint64_t>(
        reinterpret_cast<uintptr_t>(static_cast<const KorvantePublic::DeviceHandlerBase*>(this)));
}

std::shared_ptr<RangeProfileData> DeviceHandler::GetRangeProfileData() {
    // These four getters pass the live access's result holders through unchanged.
    return m_liveAccess.GetRangeProfileData();
}

std::shared_ptr<RangeDopplerData> DeviceHandler::GetRangeDopplerData() {
    return m_liveAccess.GetRangeDopplerData();
}

std::shared_ptr<DetectionListData> DeviceHandler::GetDetectionListData() {
    return m_liveAccess.GetDetectionListData();
}

std::shared_ptr<TargetTrackerData> DeviceHandler::GetTargetTrackerData() {
    return m_liveAccess.GetTargetTrackerData();
}

void DeviceHandler::CloseDataPort() {
    m_liveAccess.CloseDataPort();
}

std::string DeviceHandler::CloseFile() {
    return m_liveAccess.CloseFile();
}

std::string DeviceHandler::GetErrorText() {
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_errorText;
}

void DeviceHandler::SetErrorText(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_errorText = text;
}

uint32_t DeviceHandler::GetAccessState() {
    return m_accessState;
}

uint32_t DeviceHandler::GetCypressVersion() {
    return m_cypressVersion;
}

uint32_t DeviceHandler::GetFpgaVersion() {
    return m_fpgaVersion;
}

std::shared_ptr<VisualizationData> DeviceHandler::GetBufferData() {
    // The buffer's frame-source part, sharing the buffer's ownership; empty without a buffer.
    return m_liveAccess.GetBuffer().lock();
}

void DeviceHandler::AddDefaults(std::map<std::string, ConfigData>& defaults) {
    std::shared_ptr<BufferHandler> buffer = m_liveAccess.GetBuffer().lock();
    // Without a buffer the defaults go nowhere.
    if (!buffer) {
        return;
    }
    VisualizationProperties* properties = buffer->GetProperties();
    // The property lock is held across the loop, so a reader that takes the lock sees all the
    // defaults at once.
    properties->Lock();
    for (const auto& entry : defaults) {
        // insert keeps any value already present under that name, so a default never overwrites a
        // setting.
        properties->general.insert(entry);
    }
    properties->Unlock();
}

bool DeviceHandler::GetConfig(const std::string& name, ConfigData& value) {
    std::lock_guard<std::mutex> lock(m_parameterMutex);
    auto found = m_parameters.find(name);
    if (found == m_parameters.end()) {
        return false;
    }
    // Copied out under the lock, so the caller's value stays valid after later SetConfig calls.
    value = found->second;
    return true;
}

void DeviceHandler::SetConfig(const std::string& name, const ConfigData& value) {
    std::lock_guard<std::mutex> lock(m_parameterMutex);
    // Erase comes before emplace because emplace alone would keep the old value for an existing
    // name.
    m_parameters.erase(name);
    m_parameters.emplace(name, value);
    // Values of other types are only stored, and none of the four geometry fields changes.
    if (value.type != ConfigData::kTypeInt) {
        return;
    }
    // A negative integer wraps here; for example, -1 becomes 4294967295.
    const uint32_t number = static_cast<uint32_t>(value.intValue);
    // Each match updates the field and the live access while m_parameterMutex is still held.
    if (name == "NrChn") {
        m_nrChn = number;
        m_liveAccess.SetNrChn(number);
    } else if (name == "N") {
        m_n = number;
        m_liveAccess.SetN(number);
    } else if (name == "StrtIdx") {
        m_strtIdx = number;
        m_liveAccess.SetStrtIdx(number);
    } else if (name == "StopIdx") {
        m_stopIdx = number;
        m_liveAccess.SetStopIdx(number);
    }
}

std::map<std::string, ConfigData> DeviceHandler::GetConfigMap() {
    std::lock_guard<std::mutex> lock(m_parameterMutex);
    // Returns a copy taken under the lock.
    return m_parameters;
}

void DeviceHandler::SetAppendTimestamp(bool append) {
    m_liveAccess.SetAppendTimestamp(append);
}

void DeviceHandler::SetBufferSize(uint32_t frames) {
    m_liveAccess.SetBufferSize(frames);
}

void DeviceHandler::SetMult(uint32_t mult) {
    m_liveAccess.SetMult(mult);
}

void DeviceHandler::SetUsbNrTx(uint32_t transfers) {
    m_liveAccess.SetUsbNrTx(transfers);
}

void DeviceHandler::SetKeepDataPortAlive(bool keep) {
    m_liveAccess.SetKeepDataPortAlive(keep);
}

void DeviceHandler::SetFileFlushCount(uint32_t count) {
    m_liveAccess.SetFileFlushCount(count);
}

bool DeviceHandler::GetUid(uint32_t& high, uint32_t& low) {
    // The outputs are filled even when the result is false, then with whatever SetUidValues last
    // stored (0 at first). SetUidValues does not set the known flag.
    high = m_uidHigh;
    low = m_uidLow;
    return m_uidKnown;
}

void DeviceHandler::SetUidValues(uint32_t high, uint32_t low) {
    m_uidHigh = high;
    m_uidLow = low;
}

bool DeviceHandler::IsLocked() {
    std::lock_guard<std::mutex> lock(m_lockedMutex);
    return m_locked;
}

void DeviceHandler::SetLocked(bool locked) {
    std::lock_guard<std::mutex> lock(m_lockedMutex);
    m_locked = locked;
}

bool DeviceHandler::IsDataPortClosed() {
    // Both closed checks ask the live access whether the port or the file has finished.
    return m_liveAccess.IsDataPortFinished();
}

bool DeviceHandler::IsFileClosed() {
    return m_liveAccess.IsFileFinished();
}

std::string DeviceHandler::OpenFor(const std::string& clientHost,
                                   const std::function<std::string()>& open) {
    std::lock_guard<std::mutex> lock(m_openMutex);
    DataExtension& extension = m_liveAccess.GetExtension();
    // The client host is set just before the open and cleared right after it, so a later open that
    // brings no host does not inherit this one.
    extension.SetClientHost(clientHost);
    std::string text = open();
    extension.SetClientHost(std::string());
    return text;
}

std::string DeviceHandler::CreateFile(const std::string& name, uint32_t packets,
                                      uint32_t frameLimit, std::string& fileName) {
    // A recording serves no client: its extension processes take peers of this computer only.
    return OpenFor(std::string(), [&] {
        return m_liveAccess.CreateFile(name, LiveAccess::kPlainFile, fileName, packets, frameLimit);
    });
}

std::string DeviceHandler::CreateExtensionFile(const std::string& name, uint32_t packets,
                                               uint32_t frameLimit, std::string& fileName) {
    // Works like CreateFile but with the extension file kind, and also with no client host.
    return OpenFor(std::string(), [&] {
        return m_liveAccess.CreateFile(name, LiveAccess::kExtensionFile, fileName, packets,
                                       frameLimit);
    });
}

void DeviceHandler::StopAll() {
    m_liveAccess.StopAll();
}

void DeviceHandler::StopBuffer() {
    m_liveAccess.StopBuffer();
}

void DeviceHandler::EndOfDataPort(const std::function<bool()>& portStopped) {
    m_liveAccess.EndOfDataPort(portStopped);
}

std::string DeviceHandler::StartBuffer(uint32_t packets) {
    return m_liveAccess.StartBuffer(packets);
}

std::string DeviceHandler::RestartTransfers(uint32_t packets) {
    return m_liveAccess.RestartTransfers(packets);
}

std::weak_ptr<BufferHandler> DeviceHandler::GetBufferHandler() {
    return m_liveAccess.GetBuffer();
}

std::pair<uint32_t, uint32_t> DeviceHandler::PopTransferRequest() {
    return m_liveAccess.PopStartRequest();
}

size_t DeviceHandler::GetTransferRequestCount() {
    return m_liveAccess.GetStartRequestCount();
}

std::string DeviceHandler::OpenDataPort(uint32_t packets, const std::string& clientHost,
                                        uint32_t& port, uint32_t& videoCount, uint32_t& mult,
                                        uint32_t& frameSize) {
    // clientHost reaches both the extension, through OpenFor, and the port itself.
    return OpenFor(clientHost, [&] {
        return m_liveAccess.OpenDataPort(packets, clientHost, port, videoCount, mult, frameSize);
    });
}

std::string DeviceHandler::OpenExtensionPort(uint32_t packets, const std::string& clientHost,
                                             uint32_t& port, uint32_t& videoCount, uint32_t& mult,
                                             uint32_t& frameSize) {
    return OpenFor(clientHost, [&] {
        return m_liveAccess.OpenExtensionPort(packets, clientHost, port, videoCount, mult,
                                              frameSize);
    });
}

std::string DeviceHandler::OpenPort(uint32_t level, bool withExtension, uint32_t packets,
                                    const std::string& clientHost, uint32_t& port,
                                    uint32_t& videoCount, uint32_t& chirpsPerFrame,
                                    uint32_t& frameSize) {
    return OpenFor(clientHost, [&] {
        return m_liveAccess.OpenPort(level, withExtension, packets, clientHost, port, videoCount,
                                     chirpsPerFrame, frameSize);
    });
}

bool DeviceHandler::GetVideoInfo(uint32_t index, uint32_t& port, uint32_t& cols, uint32_t& rows,
                                 uint32_t& channels, uint32_t& type, uint32_t& rate, char* name,
                                 uint32_t nameSize) {
    return m_liveAccess.GetVideoInfo(index, port, cols, rows, channels, type, rate, name, nameSize);
}
