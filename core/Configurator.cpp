#include "core/Configurator.h"

#include "access/PortManager.h"
#include "acquisition/DeviceList.h"
#include "core/ClientList.h"
#include "core/Korvante.h"
#include "core/Observer.h"
#include "platform/DurableFile.h"
#include "platform/SettingsLines.h"
#include "platform/ThreadName.h"
#include "public/Notifier.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

const char* const kDefaultHost = "127.0.0.1";
constexpr int kDefaultPort = 8000;
constexpr int kDefaultDataPortStart = 6000;
constexpr int kLowestPort = 1024;
const char* const kListenerThread = "Korvante";

const char* const kAlreadyRunning = "Korvante is already running...";
const char* const kNotRunning = "Korvante not running.";
const char* const kCreationFailed = "Korvante State: Creation failed.";
const char* const kCouldNotStart = "Korvante State: Couldn't start.";
const char* const kUsbFailed = "Korvante State: Usb Session couldn't be started.";
const char* const kRunning = "Korvante State: Running. Listening on ";
const char* const kStopped = "Korvante State: Stopped.";
const char* const kDataPortRange = "Using DataPort-Range:";
const char* const kPrefix = "Korvante ";

const char* const kSettingKeys[5] = {"IP", "Port", "Max", "Auto-Start", "DataPort-Start"};
const char* const kCannotStart = "Korvante cannot start: ";

bool IsDataPortStart(int value) {
    return value == 6000 || value == 6100 || value == 6200 || value == 6300 || value == 6400;
}

// Where a value of the file stands, for the log: "Korvante.conf line 2".
std::string SettingsLineOf(size_t index) {
    return std::string(Configurator::kSettingsFile) + " line " + std::to_string(index + 1);
}

// The line of the value a failed listen is about: the port for a port in use or one not to be
// had, none for a shortage of the system's own, else the address.
std::string LineOfListenError(int error) {
    switch (error) {
    case EADDRINUSE:
    case EACCES:
        return SettingsLineOf(1) + ": ";
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return "";
    default:
        return SettingsLineOf(0) + ": ";
    }
}

// A setting and its value as the log names them: Port "9100abc".
std::string Named(size_t index, const std::string& value) {
    return std::string(kSettingKeys[index]) + " \"" + SettingsLines::Printable(value) + "\"";
}

// True for a broadcast address of an interface of this computer: a listener may be bound to
// it, but no client can connect to it.
bool IsInterfaceBroadcast(const in_addr& address) {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        return false;
    }
    bool found = false;
    for (const ifaddrs* entry = interfaces; entry != nullptr && !found; entry = entry->ifa_next) {
        if ((entry->ifa_flags & IFF_BROADCAST) != 0 && entry->ifa_broadaddr != nullptr &&
            entry->ifa_broadaddr->sa_family == AF_INET) {
            const auto* broadcast = reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr);
            found = broadcast->sin_addr.s_addr == address.s_addr;
        }
    }
    freeifaddrs(interfaces);
    return found;
}

// Why no client could reach a listener on the host; empty when it can be tried.
std::string HostProblem(const std::string& host) {
    in_addr address{};
    if (host.find('\0') != std::string::npos || inet_pton(AF_INET, host.c_str(), &address) != 1) {
        return Named(0, host) + " is not an IPv4 address (a.b.c.d)";
    }
    const uint32_t value = ntohl(address.s_addr);
    if (value == INADDR_BROADCAST || IsInterfaceBroadcast(address)) {
        return Named(0, host) + " is a broadcast address, to which no client can connect";
    }
    if (IN_MULTICAST(value)) {
        return Named(0, host) + " is a multicast address, to which no client can connect";
    }
    return "";
}

std::string PortProblem(const std::string& written, int64_t port) {
    if (port >= 1 && port <= 65535) {
        return "";
    }
    return Named(1, written) + " is not a port number (1 to 65535)";
}

std::string MaxProblem(const std::string& written, int64_t maxClients) {
    if (maxClients >= 1 && maxClients <= ClientList::kMostClients) {
        return "";
    }
    return Named(2, written) + " is not a number of clients the server serves (1 to " +
           std::to_string(ClientList::kMostClients) + ")";
}

// A number as the file writes it ("%d"): decimal digits, a '-' before them, nothing else.
// Values far past any int are held at a bound, so that range checks still refuse them.
bool ReadDecimal(const std::string& text, int64_t& value) {
    constexpr int64_t kBound = int64_t(1) << 40;
    const bool negative = !text.empty() && text[0] == '-';
    const size_t first = negative ? 1 : 0;
    if (text.size() == first) {
        return false;
    }
    int64_t magnitude = 0;
    for (size_t i = first; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), kBound);
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

// An int field's value: the number when it fits, else 0 (which no range takes).
int AsInt(int64_t value) {
    return value >= INT_MIN && value <= INT_MAX ? static_cast<int>(value) : 0;
}

}  // namespace

ServerSettings ServerSettings::Read(std::istream& in) {
    std::string values[5];
    size_t linesRead = 0;
    for (std::string& value : values) {
        std::string line;
        if (!SettingsLines::Next(in, line)) {
            break;
        }
        value = SettingsLines::ValueOf(line);
        ++linesRead;
    }
    ServerSettings settings;
    // A line past the bound ends the reading; it and the lines after it count as missing.
    if (linesRead < 5 && in.fail() && !in.eof()) {
        settings.refusals.push_back(SettingsLineOf(linesRead) + " is longer than " +
                                    std::to_string(SettingsLines::kLongestLine) +
                                    " characters; it and the lines after it are not read.");
    }
    auto present = [linesRead](size_t index) { return index < linesRead; };
    if (present(0)) {
        settings.host = values[0].empty() ? kDefaultHost : values[0];
        settings.unusable[0] = HostProblem(settings.host);
    }
    if (present(1)) {
        int64_t port = 0;
        if (!ReadDecimal(values[1], port)) {
            settings.port = 0;
            settings.unusable[1] = Named(1, values[1]) + " is not a decimal number";
        } else if (port <= kLowestPort) {
            settings.port = kDefaultPort;  // stored files rely on it
        } else {
            settings.port = AsInt(port);
            settings.unusable[1] = PortProblem(values[1], port);
        }
    }
    if (present(2)) {
        int64_t maxClients = 0;
        if (!ReadDecimal(values[2], maxClients)) {
            settings.maxClients = 0;
            settings.unusable[2] = Named(2, values[2]) + " is not a decimal number";
        } else {
            settings.maxClients = AsInt(maxClients);
            settings.unusable[2] = MaxProblem(values[2], maxClients);
        }
    }
    settings.autoStart = present(3) && values[3] == "yes";
    for (size_t index = 0; index < 3; ++index) {
        if (!settings.unusable[index].empty()) {
            settings.unusable[index] = SettingsLineOf(index) + ": " + settings.unusable[index];
            settings.refusals.push_back(settings.unusable[index] +
                                        "; the server cannot start with it.");
        }
    }
    if (present(4)) {
        int64_t first = 0;
        if (ReadDecimal(values[4], first) && IsDataPortStart(AsInt(first))) {
            settings.dataPortStart = static_cast<int>(first);
        } else {
            settings.refusals.push_back(SettingsLineOf(4) + ": " + Named(4, values[4]) +
                                        " refused (the server takes 6000, 6100, 6200, 6300 or "
                                        "6400); it uses " +
                                        std::to_string(kDefaultDataPortStart) + ".");
        }
    }
    return settings;
}

std::string ServerSettings::Write() const {
    std::ostringstream out;
    out << "IP: " << host << "\n"
        << "Port: " << port << "\n"
        << "Max: " << maxClients << "\n"
        << "Auto-Start: " << (autoStart ? "yes" : "no") << "\n"
        << "DataPort-Start: " << dataPortStart << "\n";
    return out.str();
}

Configurator::Configurator(Observer* observer, DeviceList* deviceList)
    : m_observer(observer), m_deviceList(deviceList) {
    m_address.host = kDefaultHost;
    m_address.port = kDefaultPort;
    Load();
}

Configurator::~Configurator() {
    Stop();
    JoinListener();
}

void Configurator::Load() {
    std::ifstream in;
    ServerSettings settings;
    if (SettingsLines::Open(kSettingsFile, in)) {
        settings = ServerSettings::Read(in);
    }
    m_address.host = settings.host;
    m_address.port = settings.port;
    m_maxClients = settings.maxClients;
    m_autoStart = settings.autoStart;
    m_dataPortStart = settings.dataPortStart;
    for (size_t index = 0; index < 3; ++index) {
        m_unusable[index] = settings.unusable[index];
    }
    for (const std::string& refusal : settings.refusals) {
        LogError(refusal);
    }
}

void Configurator::LogError(const std::string& text) {
    if (m_observer != nullptr && m_observer->GetNotifier() != nullptr) {
        m_observer->GetNotifier()->AddLogError(text);
    }
}

void Configurator::Save() {
    if (!m_changed) {
        return;
    }
    ServerSettings settings;
    settings.host = m_address.host;
    settings.port = m_address.port;
    settings.maxClients = m_maxClients;
    settings.autoStart = m_autoStart;
    settings.dataPortStart = m_dataPortStart;
    DurableFile::Replace(kSettingsFile, settings.Write());
}

bool Configurator::SetServer(const std::string& host, int port, int maxClients) {
    if (m_running) {
        return false;
    }
    if (host == m_address.host && port == m_address.port && maxClients == m_maxClients) {
        return true;
    }
    // A value the window changes is no longer the one the file held.
    const bool changed[3] = {host != m_address.host, port != m_address.port,
                             maxClients != m_maxClients};
    for (size_t index = 0; index < 3; ++index) {
        if (changed[index]) {
            m_unusable[index].clear();
        }
    }
    m_address.host = host;
    m_address.port = port;
    m_maxClients = maxClients;
    m_changed = true;
    Save();
    return true;
}

void Configurator::SetAutoStart(bool on) {
    if (on != m_autoStart) {
        m_autoStart = on;
        m_changed = true;
        Save();
    }
}

void Configurator::SetDataPortStart(int first) {
    if (first != m_dataPortStart) {
        m_dataPortStart = first;
        m_changed = true;
        Save();
    }
}

void Configurator::SetFailureMessages(const std::string& alreadyRunning,
                                      const std::string& notRunning,
                                      const std::string& creationFailed,
                                      const std::string& couldNotStart,
                                      const std::string& usbFailed) {
    m_failureTexts[0] = alreadyRunning;
    m_failureTexts[1] = notRunning;
    m_failureTexts[2] = creationFailed;
    m_failureTexts[3] = couldNotStart;
    m_failureTexts[4] = usbFailed;
}

void Configurator::SetStateMessages(const std::string& running, const std::string& stopped,
                                    const std::string& dataPortRange) {
    m_stateTexts[0] = running;
    m_stateTexts[1] = stopped;
    m_stateTexts[2] = dataPortRange;
}

std::string Configurator::Text(const std::string& replacement, const char* builtIn) const {
    return replacement.empty() ? std::string(builtIn) : kPrefix + replacement;
}

void Configurator::JoinListener() {
    if (m_listenerThread.joinable()) {
        try {
            m_listenerThread.join();
        } catch (const std::system_error&) {
        }
    }
}

std::string Configurator::Start(bool& ok) {
    if (m_running) {
        return Text(m_failureTexts[0], kAlreadyRunning);
    }
    m_observer->Reset();
    m_observer->GetPortManager().SetDataPortStart(static_cast<uint32_t>(m_dataPortStart));
    m_deviceList->Rescan();
    // A value no listener can use fails the start with its reason, instead of a server that
    // listens elsewhere than it says or closes every client unheard. A value is named with the
    // line of the file that holds it (a changed value is written there), one the file held as
    // written.
    const std::string problems[3] = {
        m_unusable[0].empty() ? HostProblem(m_address.host) : m_unusable[0],
        m_unusable[1].empty() ? PortProblem(std::to_string(m_address.port), m_address.port)
                              : m_unusable[1],
        m_unusable[2].empty() ? MaxProblem(std::to_string(m_maxClients), m_maxClients)
                              : m_unusable[2]};
    std::string problem;
    for (size_t index = 0; index < 3 && problem.empty(); ++index) {
        if (!problems[index].empty()) {
            problem = m_unusable[index].empty() ? SettingsLineOf(index) + ": " + problems[index]
                                                : problems[index];
        }
    }
    if (!problem.empty()) {
        LogError(kCannotStart + problem + ".");
        ok = false;
        return Text(m_failureTexts[2], kCreationFailed);
    }
    auto listener = std::make_shared<Korvante>(m_address, static_cast<uint32_t>(m_maxClients),
                                               m_observer, m_deviceList);
    const std::string wanted = m_address.host + ":" + std::to_string(m_address.port);
    if (!listener->IsValid()) {
        const int error = listener->GetSetupError();
        LogError(kCannotStart +
                 (error != 0 ? LineOfListenError(error) + "listening on " + wanted + " failed (" +
                                   std::strerror(error) + ")"
                             : std::string("its client table could not be made")) +
                 ".");
        ok = false;
        return Text(m_failureTexts[2], kCreationFailed);
    }
    // An address may be bound and still take no connection (the loopback network's broadcast
    // address): the server connects to itself once before it says it runs.
    const int unreachable =
        listener->CheckReachable(std::chrono::milliseconds(SocketBase::kConnectTimeoutMs));
    if (unreachable != 0) {
        LogError(kCannotStart + SettingsLineOf(0) + ": no client can connect to " + wanted + " (" +
                 std::strerror(unreachable) + ").");
        ok = false;
        return Text(m_failureTexts[2], kCreationFailed);
    }
    JoinListener();
    try {
        m_listenerThread = std::thread(ThreadEntry, std::shared_ptr<ThreadBase>(listener));
    } catch (const std::system_error&) {
        ok = false;
        return Text(m_failureTexts[3], kCouldNotStart);
    }
    ThreadName::Set(m_listenerThread, kListenerThread);
    ok = true;
    m_running = true;
    m_listener = listener;
    // The address and port the socket is bound to, as the system gives them back.
    const std::string host = SocketBase::HostText(listener->GetAddress(0));
    m_observer->GetPortManager().SetAddress(host);

    const std::string endpoint = host + ":" + std::to_string(listener->GetListeningPort(0));
    std::string state =
        m_stateTexts[0].empty() ? kRunning + endpoint : kPrefix + m_stateTexts[0] + " " + endpoint;
    if (m_dataPortStart != kDefaultDataPortStart) {
        state += " (" + (m_stateTexts[2].empty() ? std::string(kDataPortRange) : m_stateTexts[2]) +
                 " " + std::to_string(m_dataPortStart) + " - " +
                 std::to_string(m_dataPortStart + 99) + ")";
    }
    return state;
}

std::string Configurator::Stop() {
    auto listener = m_listener.lock();
    if (!m_running || !listener) {
        // A listener whose loop ended by itself leaves the server stopped, so it can start again.
        m_running = false;
        JoinListener();
        return Text(m_failureTexts[1], kNotRunning);
    }
    listener->Stop();
    listener.reset();
    m_running = false;
    // Every session ends before the USB session is restarted underneath it.
    JoinListener();
    m_observer->GetRetiredThreads().JoinAll();
    m_observer->Reset();
    m_observer->GetPortManager().SetAddress("");
    if (!m_deviceList->Reset()) {
        return Text(m_failureTexts[4], kUsbFailed);
    }
    m_deviceList->Rescan();
    return Text(m_stateTexts[1], kStopped);
}
