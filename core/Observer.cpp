/*
 * Implements the core's shared registry: device records gathered during scans, numbers handed to
 * live device handlers, and command texts read from a settings file. It also builds the entries of
 * the activity tree and Server Log, each as text plus kind, subtype and data type, and passes them
 * to the notifier. The constructor starts a window-handler thread whose handler it keeps only
 * weakly. The destructor joins retired threads, stops that handler and joins its thread, in that
 * order. Device records, device numbers and command texts each have their own mutex.
 */
#include "core/Observer.h"

#include "computation/WindowHandler.h"
#include "core/ClientHandler.h"
#include "core/ThreadBase.h"
#include "platform/SettingsLines.h"
#include "platform/ThreadName.h"
#include "public/DeviceHandlerBase.h"
#include "public/Levels.h"
#include "public/Notifier.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace {

// Entry kinds, subtypes and data types of the activity tree.
constexpr uint32_t kKindLog = 0;
constexpr uint32_t kKindClient = 1;
constexpr uint32_t kKindDevice = 2;
constexpr uint32_t kKindReplay = 3;
constexpr uint32_t kKindFile = 4;
constexpr uint32_t kKindRawData = 5;
constexpr uint32_t kKindExtension = 7;
constexpr uint32_t kKindRangeProfile = 8;  // 8 to 11: range profile to target tracker
constexpr uint32_t kKindExtensionReplay = 12;
// Subtypes tell how an entry of a kind came about: replayed, written, computed or through an
// extension.
constexpr uint32_t kSubNone = 0;
constexpr uint32_t kSubReplay = 3;
constexpr uint32_t kSubWritten = 4;
constexpr uint32_t kSubComputed = 5;
constexpr uint32_t kSubExtension = 7;
constexpr uint32_t kSubExtensionReplay = 12;
// kDataPortLevel marks a computed level's port, and a replay's data type tells the level stored in
// the file.
constexpr uint32_t kDataNone = 0;
constexpr uint32_t kDataReplay = 3;
constexpr uint32_t kDataWritten = 4;
constexpr uint32_t kDataPortLevel = 5;
constexpr uint32_t kDataStoredRangeProfile = 8;  // 8 to 11 by stored level
// Used for replays of recordings stored at level 0 or 1.
constexpr uint32_t kDataStoredRaw = 13;

using Levels::kExtensionName;
using Levels::kRawDataName;
const char* const kDisconnectClient = "Disconnect Client";
const char* const kWindowHandlerThread = "WindowHandler";

// Name of computation level 2 to 5.
std::string LevelName(int level) {
    return Levels::Name(static_cast<uint32_t>(level));
}

bool IsComputedLevel(int level) {
    return Levels::IsComputed(static_cast<uint32_t>(level));
}

// The name gets the recording extension and quotes: rec becomes "rec.h5", quotes included.
std::string Quoted(const std::string& name) {
    return "\"" + name + ".h5\"";
}

// PortText("X", 5001) gives "X Port 5001".
std::string PortText(const std::string& what, int port) {
    return what + " Port " + std::to_string(port);
}

}  // namespace

Observer::Observer(KorvantePublic::Notifier* notifier, HdfVetting::Vetter* vetting)
    : m_hdfManager(vetting != nullptr ? *vetting : HdfVetting::Process()), m_notifier(notifier) {
    // Command texts are read once here; a missing file leaves the map empty.
    ReadCommandTexts();
    // What an open of a recording leaves alone beside it is said in the Server Log.
    if (m_notifier != nullptr) {
        // The lambda copies the notifier pointer, not this.
        m_hdfManager.SetReport(
            [notifier = m_notifier](const std::string& text) { notifier->AddLogMessage(text); });
    }
    auto handler = std::make_shared<WindowHandler>();
    // The thread owns the handler through its shared_ptr and the observer keeps only a weak one,
    // so Stop in the destructor reaches it only while the thread still holds it.
    m_windowThread = std::thread(ThreadEntry, std::shared_ptr<ThreadBase>(handler));
    ThreadName::Set(m_windowThread, kWindowHandlerThread);
    m_windowHandler = handler;
}

Observer::~Observer() {
    // Threads that still finish their owner's destruction call into the managers and the
    // notifier: they end first.
    m_retiredThreads.JoinAll();
    if (auto handler = m_windowHandler.lock()) {
        // Stop is called before the join; a system_error from join is swallowed so the destructor
        // does not throw.
        handler->Stop();
    }
    if (m_windowThread.joinable()) {
        try {
            m_windowThread.join();
        } catch (const std::system_error&) {
        }
    }
}

void Observer::ClearDevices() {
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    m_devices.clear();
}

void Observer::AddUsbDevice(uint32_t vendorId, uint32_t productId, uint32_t index, uint32_t speed,
                            uint32_t serialIndex, uint32_t uidHigh, uint32_t uidLow,
                            uint32_t cypressVersion, uint32_t fpgaVersion,
                            const std::weak_ptr<KorvantePublic::DeviceHandlerBase>& handler) {
    // USB records keep cypressVersion and end with true; records from AddPlimselDevice put 0 there
    // and end with false.
    DeviceRecord record{vendorId, productId,      index,       speed,   serialIndex, uidHigh,
                        uidLow,   cypressVersion, fpgaVersion, handler, true};
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    m_devices.push_back(record);
}

void Observer::AddPlimselDevice(uint32_t vendorId, uint32_t productId, uint32_t index,
                                uint32_t speed, uint32_t serialIndex, uint32_t uidHigh,
                                uint32_t uidLow, uint32_t version,
                                const std::weak_ptr<KorvantePublic::DeviceHandlerBase>& handler) {
    DeviceRecord record{vendorId, productId, index,   speed,   serialIndex, uidHigh,
                        uidLow,   0,         version, handler, false};
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    m_devices.push_back(record);
}

void Observer::GetDevices(std::vector<DeviceRecord>& devices) const {
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    // Copied under the lock, so the caller gets a snapshot that later scans do not change.
    devices = m_devices;
}

void Observer::Reset() {
    ClearDevices();
}

uint32_t Observer::AssignDeviceNumber(const std::shared_ptr<DeviceHandler>& device) {
    std::lock_guard<std::mutex> lock(m_numberMutex);
    // Numbers of destroyed handlers are free again, but only after the counter wrapped.
    for (auto it = m_deviceNumbers.begin(); it != m_deviceNumbers.end();) {
        it = it->second.expired() ? m_deviceNumbers.erase(it) : std::next(it);
    }
    // Numbers run upward from the counter and never include 0: at 0xFFFFFFFF that number is
    // returned and the counter wraps to 1. A number still held by a live handler fails emplace,
    // and the next one is tried.
    for (;;) {
        uint32_t number = m_nextDeviceNumber++;
        if (m_nextDeviceNumber == 0) {
            m_nextDeviceNumber = 1;
        }
        if (number != 0 && m_deviceNumbers.emplace(number, device).second) {
            return number;
        }
    }
}

std::shared_ptr<DeviceHandler> Observer::FindDevice(uint32_t number) const {
    std::lock_guard<std::mutex> lock(m_numberMutex);
    auto it = m_deviceNumbers.find(number);
    // An unknown number and one whose handler is gone both give nullptr.
    return it == m_deviceNumbers.end() ? nullptr : it->second.lock();
}

void Observer::ReleaseDeviceNumber(uint32_t number) {
    std::lock_guard<std::mutex> lock(m_numberMutex);
    // Releasing a number not in the map does nothing.
    m_deviceNumbers.erase(number);
}

void Observer::ClosePort(uint64_t key) {
    // Keys are resolved by the notifier; a key with no device does nothing, and for StopReplay and
    // DisconnectClient neither does a client that is not a ClientHandler.
    if (auto device = m_notifier->GetDevice(key)) {
        device->CloseDataPort();
    }
}

void Observer::CloseFile(uint64_t key) {
    // CloseFile's result is discarded; no failure is reported here.
    if (auto device = m_notifier->GetDevice(key)) {
        (void)device->CloseFile();
    }
}

void Observer::StopReplay(uint64_t key) {
    auto client = std::dynamic_pointer_cast<ClientHandler>(m_notifier->GetClient(key));
    if (client) {
        client->StopReplay();
    }
}

void Observer::DisconnectClient(uint64_t key) {
    auto client = std::dynamic_pointer_cast<ClientHandler>(m_notifier->GetClient(key));
    if (client) {
        client->Stop();
    }
}

std::string Observer::GetCommandText(int32_t code) const {
    std::lock_guard<std::mutex> lock(m_commandMutex);
    auto it = m_commandTexts.find(code);
    // An unknown code gives an empty string.
    return it == m_commandTexts.end() ? std::string() : it->second;
}

std::map<int32_t, std::string> Observer::ParseCommandTexts(std::istream& in) {
    std::map<int32_t, std::string> texts;
    std::string line;
    while (SettingsLines::Next(in, line)) {
        // Each line is a hex code, a blank and the text: "1A Start replay" maps 26 to "Start
        // replay". A line without a blank uses the whole line as both code and text, so "FF" maps
        // 255 to "FF".
        size_t blank = line.find(' ');
        std::string codeText = blank == std::string::npos ? line : line.substr(0, blank);
        std::string text = blank == std::string::npos ? line : line.substr(blank + 1);
        int32_t code;
        try {
            // stoi reads the leading hex digits and stops at the first other character, so "1AZ"
            // still gives 26; a line with no leading hex digit, or one that overflows int, throws
            // and is skipped.
            code = std::stoi(codeText, nullptr, 16);
        } catch (const std::exception&) {
            continue;
        }
        // emplace keeps the first text for a code, so a later duplicate line is ignored.
        texts.emplace(code, text);
    }
    return texts;
}

void Observer::ReadCommandTexts() {
    std::ifstream in;
    if (!SettingsLines::Open(kCommandTextFile, in)) {
        return;
    }
    // Parsing happens outside the lock and the finished map is moved in under it, so readers never
    // see a half-filled map.
    auto texts = ParseCommandTexts(in);
    std::lock_guard<std::mutex> lock(m_commandMutex);
    m_commandTexts = std::move(texts);
}

void Observer::AddActivity(uint64_t parent, uint64_t key, const std::string& text, uint32_t kind,
                           uint32_t subtype, uint32_t dataType) {
    m_notifier->AddActivity(parent, key, text, kind, subtype, dataType);
}

void Observer::AddClientActivity(uint64_t key, const std::string& address) {
    AddActivity(0, key, "Client " + address, kKindClient, kSubNone, kDataNone);
}

void Observer::AddDeviceActivity(uint64_t parent, uint64_t key, int index, uint32_t uidHigh,
                                 uint32_t uidLow) {
    std::string text = "Device " + std::to_string(index);
    // The UID is shown only when either half is nonzero. For index 3, halves 0x12 and 0xAB give
    // "Device 3 (00000012000000AB)"; the buffer holds the 16 hex digits and the terminator.
    if (uidHigh != 0 || uidLow != 0) {
        char uid[17];
        std::snprintf(uid, sizeof uid, "%08X%08X", uidHigh, uidLow);
        text += std::string(" (") + uid + ")";
    }
    AddActivity(parent, key, text, kKindDevice, kSubNone, kDataNone);
}

void Observer::AddDataPortActivity(uint64_t parent, uint64_t key, int port) {
    AddActivity(parent, key, "Data-Port " + std::to_string(port), kKindRawData, kSubNone,
                kDataNone);
}

void Observer::AddRangeProfilePortActivity(uint64_t parent, uint64_t key, int port) {
    // Only the range-profile port gets kSubComputed and kDataPortLevel here; the other level ports
    // use kSubNone, while AddLevelPortActivity gives the former to any computed level.
    AddActivity(parent, key, PortText(LevelName(2), port), kKindRangeProfile, kSubComputed,
                kDataPortLevel);
}

void Observer::AddRangeDopplerPortActivity(uint64_t parent, uint64_t key, int port) {
    AddActivity(parent, key, PortText(LevelName(3), port), kKindRangeProfile + 1, kSubNone,
                kDataNone);
}

void Observer::AddDetectionListPortActivity(uint64_t parent, uint64_t key, int port) {
    AddActivity(parent, key, PortText(LevelName(4), port), kKindRangeProfile + 2, kSubNone,
                kDataNone);
}

void Observer::AddTargetTrackerPortActivity(uint64_t parent, uint64_t key, int port) {
    AddActivity(parent, key, PortText(LevelName(5), port), kKindRangeProfile + 3, kSubNone,
                kDataNone);
}

void Observer::AddExtensionPortActivity(uint64_t parent, uint64_t key, int port) {
    AddActivity(parent, key, PortText(kExtensionName, port), kKindExtension, kSubNone, kDataNone);
}

void Observer::AddExtensionRangeProfilePortActivity(uint64_t parent, uint64_t key, int port) {
    // Extension ports of a level share the level's kind and are set apart by kSubExtension.
    AddActivity(parent, key, PortText(std::string(kExtensionName) + " " + LevelName(2), port),
                kKindRangeProfile, kSubExtension, kDataNone);
}

void Observer::AddExtensionRangeDopplerPortActivity(uint64_t parent, uint64_t key, int port) {
    AddActivity(parent, key, PortText(std::string(kExtensionName) + " " + LevelName(3), port),
                kKindRangeProfile + 1, kSubExtension, kDataNone);
}

void Observer::AddExtensionDetectionListPortActivity(uint64_t parent, uint64_t key, int port) {
    AddActivity(parent, key, PortText(std::string(kExtensionName) + " " + LevelName(4), port),
                kKindRangeProfile + 2, kSubExtension, kDataNone);
}

void Observer::AddExtensionTargetTrackerPortActivity(uint64_t parent, uint64_t key, int port) {
    AddActivity(parent, key, PortText(std::string(kExtensionName) + " " + LevelName(5), port),
                kKindRangeProfile + 3, kSubExtension, kDataNone);
}

void Observer::AddLevelPortActivity(int level, uint64_t parent, uint64_t key, int port) {
    // A non-computed level adds no entry; for level 4 the kind is kKindRangeProfile + 2, that is
    // 10.
    if (!IsComputedLevel(level)) {
        return;
    }
    AddActivity(parent, key, PortText(LevelName(level), port),
                kKindRangeProfile + static_cast<uint32_t>(level - 2), kSubComputed, kDataPortLevel);
}

void Observer::AddFileActivity(uint64_t parent, uint64_t key, const std::string& name) {
    AddActivity(parent, key, "Write " + Quoted(name), kKindFile, kSubNone, kDataNone);
}

void Observer::AddWriteRawDataActivity(uint64_t parent, uint64_t key, const std::string& name) {
    AddActivity(parent, key, std::string("Write ") + kRawDataName + " to " + Quoted(name),
                kKindRawData, kSubWritten, kDataNone);
}

void Observer::AddWriteRangeProfileActivity(uint64_t parent, uint64_t key,
                                            const std::string& name) {
    AddActivity(parent, key, "Write " + LevelName(2) + " to " + Quoted(name), kKindRangeProfile,
                kSubWritten, kDataWritten);
}

void Observer::AddWriteRangeDopplerActivity(uint64_t parent, uint64_t key,
                                            const std::string& name) {
    AddActivity(parent, key, "Write " + LevelName(3) + " to " + Quoted(name), kKindRangeProfile + 1,
                kSubWritten, kDataWritten);
}

void Observer::AddWriteDetectionListActivity(uint64_t parent, uint64_t key,
                                             const std::string& name) {
    AddActivity(parent, key, "Write " + LevelName(4) + " to " + Quoted(name), kKindRangeProfile + 2,
                kSubWritten, kDataWritten);
}

void Observer::AddWriteTargetTrackerActivity(uint64_t parent, uint64_t key,
                                             const std::string& name) {
    AddActivity(parent, key, "Write " + LevelName(5) + " to " + Quoted(name), kKindRangeProfile + 3,
                kSubWritten, kDataWritten);
}

void Observer::AddWriteExtensionActivity(uint64_t parent, uint64_t key, const std::string& name) {
    AddActivity(parent, key, std::string("Write ") + kExtensionName + " to " + Quoted(name),
                kKindExtension, kSubWritten, kDataWritten);
}

void Observer::AddWriteExtensionRangeProfileActivity(uint64_t parent, uint64_t key,
                                                     const std::string& name) {
    // The four extension write entries share one text and differ only in kind.
    AddActivity(parent, key, std::string("Write ") + kExtensionName + " to " + Quoted(name),
                kKindRangeProfile, kSubWritten, kDataWritten);
}

void Observer::AddWriteExtensionRangeDopplerActivity(uint64_t parent, uint64_t key,
                                                     const std::string& name) {
    AddActivity(parent, key, std::string("Write ") + kExtensionName + " to " + Quoted(name),
                kKindRangeProfile + 1, kSubWritten, kDataWritten);
}

void Observer::AddWriteExtensionDetectionListActivity(uint64_t parent, uint64_t key,
                                                      const std::string& name) {
    AddActivity(parent, key, std::string("Write ") + kExtensionName + " to " + Quoted(name),
                kKindRangeProfile + 2, kSubWritten, kDataWritten);
}

void Observer::AddWriteExtensionTargetTrackerActivity(uint64_t parent, uint64_t key,
                                                      const std::string& name) {
    AddActivity(parent, key, std::string("Write ") + kExtensionName + " to " + Quoted(name),
                kKindRangeProfile + 3, kSubWritten, kDataWritten);
}

void Observer::AddLogActivity(uint64_t parent, uint64_t key, const std::string& name,
                              const std::string& levelText) {
    // An empty levelText leaves out the level word, giving "Log to" and the quoted name.
    std::string text =
        levelText.empty() ? "Log to " + Quoted(name) : "Log " + levelText + " to " + Quoted(name);
    AddActivity(parent, key, text, kKindLog, kSubNone, kDataNone);
}

void Observer::AddReplayActivity(uint64_t parent, uint64_t key, const std::string& name,
                                 int level) {
    std::string suffix;
    uint32_t kind = kKindReplay;
    // A computed level names itself and takes its level kind, level 3 giving kind 9. Level 6 or
    // above names the extension and is added under kKindReplay with kSubExtensionReplay. Any other
    // level gets plain kKindReplay and no suffix.
    if (IsComputedLevel(level)) {
        suffix = " (" + LevelName(level) + ")";
        kind = kKindRangeProfile + static_cast<uint32_t>(level - 2);
    } else if (level >= 6) {
        suffix = std::string(" (") + kExtensionName + ")";
    }
    std::string text = "Replay " + Quoted(name) + suffix;
    if (level >= 6) {
        AddActivity(parent, key, text, kKindReplay, kSubExtensionReplay, kDataReplay);
    } else {
        AddActivity(parent, key, text, kind, kSubReplay, kDataReplay);
    }
}

void Observer::AddReplayActivity(uint64_t parent, uint64_t key, const std::string& name,
                                 int requestedLevel, int storedLevel, bool withExtension) {
    std::string source;
    uint32_t dataType = kDataReplay;
    // The stored level picks the source text and data type: 0 or 1 give kDataStoredRaw, a computed
    // level L gives kDataStoredRangeProfile + L - 2, and anything else keeps kDataReplay with an
    // empty source.
    if (storedLevel == 0 || storedLevel == 1) {
        source = std::string("(") + kRawDataName + ")";
        dataType = kDataStoredRaw;
    } else if (IsComputedLevel(storedLevel)) {
        source = "(" + LevelName(storedLevel) + ")";
        dataType = kDataStoredRangeProfile + static_cast<uint32_t>(storedLevel - 2);
    }
    std::string conversion;
    uint32_t kind = kKindReplay;
    // The requested level picks the kind and conversion text the same way, level 5 giving kind 11.
    if (IsComputedLevel(requestedLevel)) {
        conversion = " as " + LevelName(requestedLevel);
        kind = kKindRangeProfile + static_cast<uint32_t>(requestedLevel - 2);
    } else if (requestedLevel >= 6) {
        conversion = std::string(" as ") + kExtensionName;
        kind = kKindExtensionReplay;
    }
    // The extension note is added only for requested levels up to 6.
    std::string extension = withExtension && requestedLevel <= 6 ? " with Extension" : "";
    std::string text = "Replay " + Quoted(name) + source + conversion + extension;
    // At level 6 or above the entry uses kKindExtensionReplay and kDataReplay, so the stored level
    // affects only the text.
    if (requestedLevel >= 6) {
        AddActivity(parent, key, text, kKindExtensionReplay, kSubReplay, kDataReplay);
    } else {
        AddActivity(parent, key, text, kind, kSubReplay, dataType);
    }
}

void Observer::RemoveClientActivity(uint64_t key, bool log) {
    m_notifier->RemoveActivity(key);
    // The disconnect line is written only when log is set.
    if (log) {
        m_notifier->AddLogMessage(kDisconnectClient);
    }
}

void Observer::RemoveReplayActivity(uint64_t key) {
    m_notifier->RemoveActivity(key);
}
