#pragma once
// The server settings ("Korvante.conf" in the working folder) and the start and stop of the TCP
// server: the listener "Korvante" runs on its own thread while the server runs.
// Threading: GUI thread only; the listener is reached only through its thread-safe Stop.
#include "core/SocketAddress.h"

#include <istream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class DeviceList;
class Korvante;
class Observer;

// The five values of "Korvante.conf".
struct ServerSettings {
    std::string host = "127.0.0.1";
    int port = 8000;
    int maxClients = 5;
    bool autoStart = false;
    int dataPortStart = 6000;
    // For IP, Port and Max: why the server cannot start with the value of the file, naming the
    // line and the value as written; empty when it can (or the line is missing).
    std::string unusable[3];
    // One log line per line of the file that was not taken or that no listener can use, naming
    // the line and its value; empty when every value read can be used.
    std::vector<std::string> refusals;

    // Reads the lines by position; a missing line keeps its default. Numbers are decimal as the
    // file is written ("%d"), the whole value; a Port or Max that is no such number (or no int)
    // is held as 0 and cannot be started with.
    static ServerSettings Read(std::istream& in);
    std::string Write() const;
};

class Configurator {
public:
    static constexpr const char* kSettingsFile = "Korvante.conf";

    Configurator(Observer* observer, DeviceList* deviceList);
    virtual ~Configurator();
    Configurator(const Configurator&) = delete;
    Configurator& operator=(const Configurator&) = delete;

    void Load();
    void Save();

    std::string GetIp() const { return m_address.host; }
    int GetPort() const { return m_address.port; }
    int GetMaxClients() const { return m_maxClients; }
    bool GetAutoStart() const { return m_autoStart; }
    int GetDataPortStart() const { return m_dataPortStart; }

    bool SetServer(const std::string& host, int port, int maxClients);
    void SetAutoStart(bool on);
    void SetDataPortStart(int first);
    void SetFailureMessages(const std::string& alreadyRunning, const std::string& notRunning,
                            const std::string& creationFailed, const std::string& couldNotStart,
                            const std::string& usbFailed);
    // The running text stands before the address listened on, the data-port range text before
    // the range of data ports where they do not start at 6000; an empty text keeps the built-in.
    void SetStateMessages(const std::string& running, const std::string& stopped,
                          const std::string& dataPortRange);

    std::string Start(bool& ok);
    std::string Stop();

private:
    std::string Text(const std::string& replacement, const char* builtIn) const;
    void LogError(const std::string& text);
    void JoinListener();

    std::thread m_listenerThread;
    Observer* m_observer;      // not owned
    DeviceList* m_deviceList;  // not owned
    bool m_changed = false;
    SocketAddress m_address;
    int m_maxClients = 5;
    bool m_autoStart = false;
    int m_dataPortStart = 6000;
    bool m_running = false;
    std::weak_ptr<Korvante> m_listener;
    // Why the IP, Port and Max read from the file cannot be used, until a change replaces them.
    std::string m_unusable[3];
    std::string m_failureTexts[5];
    std::string m_stateTexts[3];
};
