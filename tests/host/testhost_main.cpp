// Runs the real server core without the main window:
//   korvante-testhost [--workdir DIR] [--extensions DIR] [--video-class DIR]
//                     [--video-frames DIR] [--flir-library PATH] [--optris-wrapper PATH]
//                     [--video-port-start PORT] [--data-port-start PORT]
//                     [--extension-wait MS] [--stop-wait MS] [--raw-reports] [--no-tree-walk]
// Changes to DIR, starts the server from "Korvante.conf", prints the state text and what the
// window would show (the server log, the activities, the buffers) as lines a person follows, or
// with --raw-reports every report of the core as one tab-separated line, as the tests read them
// (debug values as "host:port"), and stops the server on SIGINT or SIGTERM; a stop that has not
// ended after 1.8 s ends the process without it (exit status 3; --stop-wait sets another bound,
// as tests on a loaded machine under the sanitizers need). At start it removes the run folders
// that ended servers left behind. The extensions folder is the one given (else the one beside
// the program). The camera options point the cameras at stand-ins: a video4linux class folder,
// image sequences FRAMES/videoN/0000.png ... read as USB camera N (in a loop: a camera keeps
// streaming), and the vendor libraries.
// Tests shorten the wait for an extension's first reply (default 4000 ms), and give test hosts
// running side by side data-port series beyond the five that "Korvante.conf" takes.
#include "access/PortManager.h"
#include "acquisition/CameraPlatform.h"
#include "acquisition/Capture.h"
#include "computation/DataExtension.h"
#include "computation/WindowHandler.h"
#include "core/KorvanteBase.h"
#include "core/ThreadBase.h"
#include "platform/DescriptorLimit.h"
#include "platform/ExtensionFolder.h"
#include "public/CameraHandler.h"
#include "public/Notifier.h"
#include "recording/guard/HdfVetting.h"
#include "sim/SequenceCamera.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The orderly stop joins every worker of the server. One inside a single long transform or
// file operation cannot be interrupted, so the stop gets this long (unless --stop-wait says
// otherwise) before the process ends without waiting for it.
std::chrono::milliseconds stopWait{1800};
constexpr int kStopOverdueStatus = 3;

void Usage(FILE* out) {
    std::fprintf(
        out,
        "usage: korvante-testhost [--workdir DIR] [--extensions DIR] "
        "[--video-class DIR] [--video-frames DIR] [--flir-library PATH] "
        "[--optris-wrapper PATH] [--video-port-start PORT] [--data-port-start PORT] "
        "[--extension-wait MS] [--stop-wait MS] [--raw-reports] [--no-tree-walk]\n"
        "The server without its window: runs in DIR (else the current folder), which\n"
        "holds its settings files (\"Korvante.conf\", \"KorvanteHdf.conf\", ...) and, unless a\n"
        "client sets another folder, its recordings. Prints the server log, the activities\n"
        "and the frame buffers as the window shows them (--raw-reports: every report of the\n"
        "core as a tab-separated line); SIGINT or SIGTERM stops it. --no-tree-walk, for\n"
        "tests: recordings reach the checker process without the server's own walk of\n"
        "their trees. --data-port-start, for tests side by side: the data ports' series\n"
        "starts there, also where \"Korvante.conf\" could not say so.\n");
}

// One line per report: the operation, then its arguments, separated by tabs.
class PrintingNotifier : public KorvantePublic::Notifier {
public:
    void AddClient(uint64_t key, const std::shared_ptr<ThreadBase>&) override {
        Print("AddClient", {std::to_string(key)});
    }
    void RemoveClient(uint64_t key) override { Print("RemoveClient", {std::to_string(key)}); }
    void AddDevice(const std::shared_ptr<KorvantePublic::DeviceHandlerBase>& device) override {
        Print("AddDevice", {std::to_string(reinterpret_cast<uint64_t>(device.get()))});
    }
    void RemoveDevice(uint64_t key) override { Print("RemoveDevice", {std::to_string(key)}); }
    void AddActivity(uint64_t parentKey, uint64_t key, const std::string& text, uint32_t kind,
                     uint32_t subtype, uint32_t dataType) override {
        Print("AddActivity",
              {std::to_string(parentKey), std::to_string(key), text, std::to_string(kind),
               std::to_string(subtype), std::to_string(dataType)});
    }
    void RemoveActivity(uint64_t key) override { Print("RemoveActivity", {std::to_string(key)}); }
    void AddLogMessage(const std::string& text) override { Print("AddLogMessage", {text}); }
    void AddLogHighlight(const std::string& text) override { Print("AddLogHighlight", {text}); }
    void AddLogError(const std::string& text) override { Print("AddLogError", {text}); }
    void UpdateFlashProgress(std::thread::id, const std::string& text, int progress) override {
        Print("UpdateFlashProgress", {text, std::to_string(progress)});
    }
    void UpdateFlashInfo(std::thread::id, const std::string& text) override {
        Print("UpdateFlashInfo", {text});
    }
    void EndProgress(std::thread::id, bool success, int minutes, int seconds,
                     KorvantePublic::UpdaterState state) override {
        Print("EndProgress", {success ? "true" : "false", std::to_string(minutes),
                              std::to_string(seconds), std::to_string(state)});
    }
    void AddBuffer(uint64_t key, const std::string& name, uint32_t n, uint32_t nrChn, uint32_t mult,
                   uint32_t capacity, uint32_t usbNrTx) override {
        Print("AddBuffer",
              {std::to_string(key), name, std::to_string(n), std::to_string(nrChn),
               std::to_string(mult), std::to_string(capacity), std::to_string(usbNrTx)});
    }
    void SetBufferDataAvailable(uint64_t key, uint32_t frames) override {
        Print("SetBufferDataAvailable", {std::to_string(key), std::to_string(frames)});
    }
    void SetBufferActivity(uint64_t key, uint32_t packets) override {
        Print("SetBufferActivity", {std::to_string(key), std::to_string(packets)});
    }
    void RemoveBuffer(uint64_t key) override { Print("RemoveBuffer", {std::to_string(key)}); }
    void SetBufferFrameError(uint64_t key, const std::string& text) override {
        Print("SetBufferFrameError", {std::to_string(key), text});
    }
    void UpdateHdfPath(const std::string& path) override { Print("UpdateHdfPath", {path}); }
    void UpdateHdfTime(bool flag) override { Print("UpdateHdfTime", {Flag(flag)}); }
    void UpdateHdfVideo(bool flag) override { Print("UpdateHdfVideo", {Flag(flag)}); }
    void UpdateDPVideo(bool flag) override { Print("UpdateDPVideo", {Flag(flag)}); }
    void UpdateDPLog(bool flag, const std::string& fileName, uint32_t level) override {
        Print("UpdateDPLog", {Flag(flag), fileName, std::to_string(level)});
    }
    void UpdateCameras() override { Print("UpdateCameras", {}); }
    void AddCamera(const std::shared_ptr<KorvantePublic::CameraHandler>& camera) override {
        Print("AddCamera", {std::to_string(camera ? camera->GetId() : 0)});
    }
    void HideOptrisCamera(uint32_t cameraId) override {
        Print("HideOptrisCamera", {std::to_string(cameraId)});
    }

    void AddDebugNode(uint64_t parentKey, uint64_t nodeKey, const std::string& name,
                      const DebugValueList& values) override {
        Print("AddDebugNode",
              {std::to_string(parentKey), std::to_string(nodeKey), name, Values(values)});
    }
    void AddDebugValues(const DebugValue& node, const std::string& name,
                        const DebugValueList& values) override {
        Print("AddDebugValues", {Value(node), name, Values(values)});
    }
    void RemoveDebugNode(uint64_t nodeKey) override {
        Print("RemoveDebugNode", {std::to_string(nodeKey)});
    }

    void Print(const char* op, std::initializer_list<std::string> args) {
        std::string line = op;
        for (const std::string& arg : args) {
            line += '\t';
            for (char c : arg) {
                line += c == '\n' ? std::string("\\n") : std::string(1, c);
            }
        }
        line += '\n';
        std::lock_guard<std::mutex> lock(m_mutex);
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }

private:
    static std::string Flag(bool flag) { return flag ? "true" : "false"; }
    static std::string Value(const DebugValue& value) {
        return value.name + ":" + std::to_string(value.value);
    }
    static std::string Values(const DebugValueList& values) {
        std::string text;
        for (const DebugValue& value : values) {
            text += (text.empty() ? "" : " ") + Value(value);
        }
        return text;
    }

    std::mutex m_mutex;
};

// What a person follows in the window, one line each: the server log (errors marked), the
// activities as they come and go (named by their path in the activity tree), the frame buffers,
// jobs and the settings clients change. Reports of every frame and the extension debug tree,
// which the window shows only on request, are left out.
class ReadableNotifier : public KorvantePublic::Notifier {
public:
    void AddActivity(uint64_t parentKey, uint64_t key, const std::string& text, uint32_t, uint32_t,
                     uint32_t) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_activities[key] = Activity{parentKey, text};
        Put("Activity: " + PathOf(key));
    }
    void RemoveActivity(uint64_t key) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_activities.count(key) != 0) {
            Put("Activity ended: " + PathOf(key));
            Forget(key);
        }
    }
    void AddLogMessage(const std::string& text) override { Line(text); }
    void AddLogHighlight(const std::string& text) override { Line(text); }
    void AddLogError(const std::string& text) override { Line("Error: " + text); }
    void UpdateFlashProgress(std::thread::id, const std::string& text, int progress) override {
        Line("Job: " + text + " (" + std::to_string(progress) + " %)");
    }
    void UpdateFlashInfo(std::thread::id, const std::string& text) override {
        Line("Job: " + text);
    }
    void EndProgress(std::thread::id, bool success, int minutes, int seconds,
                     KorvantePublic::UpdaterState) override {
        char taken[32];
        std::snprintf(taken, sizeof taken, "%d:%02d", minutes, seconds);
        Line(std::string("Job ") + (success ? "succeeded" : "failed") + " after " + taken);
    }
    void AddBuffer(uint64_t key, const std::string& name, uint32_t n, uint32_t nrChn, uint32_t mult,
                   uint32_t capacity, uint32_t usbNrTx) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_buffers[key] = name;
        Put("Buffer \"" + name + "\" opened: N x NrChn x Mult [UsbNrTx] " + std::to_string(n) +
            " x " + std::to_string(nrChn) + " x " + std::to_string(mult) + " [" +
            std::to_string(usbNrTx) + "], " + std::to_string(capacity) + " frames");
        // A buffer may be started, and say so, before it is announced.
        const auto early = m_earlyActivity.find(key);
        if (early != m_earlyActivity.end()) {
            Put("Buffer " + BufferName(key) + ": " + early->second);
            m_earlyActivity.erase(early);
        }
    }
    void SetBufferDataAvailable(uint64_t, uint32_t) override {}
    void SetBufferActivity(uint64_t key, uint32_t packets) override {
        const std::string activity = packets == kIdle ? std::string("Idle")
                                     : packets == 0
                                         ? std::string("Active (unlimited)")
                                         : "Active (" + std::to_string(packets) + " packets)";
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_buffers.count(key) == 0) {
            m_earlyActivity[key] = activity;
            return;
        }
        Put("Buffer " + BufferName(key) + ": " + activity);
    }
    void RemoveBuffer(uint64_t key) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        Put("Buffer " + BufferName(key) + " closed");
        m_buffers.erase(key);
        m_earlyActivity.erase(key);
    }
    void SetBufferFrameError(uint64_t key, const std::string& text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        Put("Buffer " + BufferName(key) + ": frame counter expected [received] " + text);
    }
    void UpdateHdfPath(const std::string& path) override { Line("Recording folder: " + path); }
    void UpdateHdfTime(bool flag) override { Line("Time stamp in file names: " + YesNo(flag)); }
    void UpdateHdfVideo(bool flag) override { Line("Video in recordings: " + YesNo(flag)); }
    void UpdateDPVideo(bool flag) override { Line("Video in data ports: " + YesNo(flag)); }
    void UpdateDPLog(bool flag, const std::string& fileName, uint32_t level) override {
        Line("Data-port log: " +
             (flag ? "yes (" + fileName + ".h5, level " + std::to_string(level) + ")" : "no"));
    }
    void UpdateCameras() override { Line("Camera selection changed"); }

private:
    struct Activity {
        uint64_t parent = 0;
        std::string text;
    };
    static constexpr uint32_t kIdle = 0xFFFFFFFFu;

    static std::string YesNo(bool flag) { return flag ? "yes" : "no"; }

    // The entry's texts from the tree's top down, " > " between them (m_mutex held).
    std::string PathOf(uint64_t key) const {
        std::string path;
        for (int depth = 0; depth < 16; ++depth) {
            const auto found = m_activities.find(key);
            if (found == m_activities.end()) {
                break;
            }
            path = path.empty() ? found->second.text : found->second.text + " > " + path;
            key = found->second.parent;
        }
        return path;
    }
    // The entry and everything below it, as the window's tree drops them (m_mutex held).
    void Forget(uint64_t key) {
        m_activities.erase(key);
        std::vector<uint64_t> children;
        for (const auto& entry : m_activities) {
            if (entry.second.parent == key) {
                children.push_back(entry.first);
            }
        }
        for (uint64_t child : children) {
            Forget(child);
        }
    }
    std::string BufferName(uint64_t key) const {
        const auto found = m_buffers.find(key);
        return "\"" + (found != m_buffers.end() ? found->second : std::string()) + "\"";
    }
    void Line(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        Put(text);
    }
    // A text of several lines goes on indented (m_mutex held).
    static void Put(const std::string& text) {
        std::string line;
        for (char c : text) {
            line += c == '\n' ? std::string("\n  ") : std::string(1, c);
        }
        while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) {
            line.pop_back();
        }
        line += '\n';
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }

    std::mutex m_mutex;
    std::map<uint64_t, Activity> m_activities;
    std::map<uint64_t, std::string> m_buffers;
    // The latest state of each buffer not announced yet, printed once it is.
    std::map<uint64_t, std::string> m_earlyActivity;
};

void PrintLine(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// Runs the stop; when it has not returned within stopWait, says so on standard error and ends
// the process at once, leaving the workers the stop still waits for.
template <typename Stop>
void StopWithin(Stop stop) {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::thread watch([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!changed.wait_for(lock, stopWait, [&] { return done; })) {
            std::fprintf(stderr, "korvante-testhost: the server did not stop within %lld ms\n",
                         static_cast<long long>(stopWait.count()));
            std::_Exit(kStopOverdueStatus);
        }
    });
    stop();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    changed.notify_all();
    watch.join();
}

// The program's limits, without the walk of a recording's trees (--no-tree-walk).
class WithoutTreeWalk : public HdfVetting::Limits {
public:
    bool Walks() const override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
    CameraPlatform cameras = CameraPlatform::Default();
    uint32_t videoPortStart = 0;  // 0: the server's own series
    int dataPortStart = 0;        // 0: the settings file's
    bool rawReports = false;
    bool treeWalk = true;
    // The machine's cameras are never used by the test host.
    cameras.videoClassRoot.clear();
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--video-class") == 0 && hasValue) {
            cameras.videoClassRoot = argv[++i];
        } else if (std::strcmp(argv[i], "--video-frames") == 0 && hasValue) {
            const std::string frames = argv[++i];
            cameras.openCapture = [frames](int32_t index) {
                // PNG images, or the PPM images the test support writes.
                return SequenceCamera::Open(frames + "/video" + std::to_string(index));
            };
        } else if (std::strcmp(argv[i], "--flir-library") == 0 && hasValue) {
            cameras.flirLibrary = argv[++i];
        } else if (std::strcmp(argv[i], "--optris-wrapper") == 0 && hasValue) {
            cameras.optrisWrapper = argv[++i];
        } else if (std::strcmp(argv[i], "--workdir") == 0 && hasValue) {
            const char* folder = argv[++i];
            if (chdir(folder) != 0) {
                std::fprintf(stderr, "korvante-testhost: cannot change to %s: %s\n", folder,
                             std::strerror(errno));
                return 2;
            }
        } else if (std::strcmp(argv[i], "--extensions") == 0 && i + 1 < argc) {
            ExtensionFolder::Set(argv[++i]);
        } else if (std::strcmp(argv[i], "--video-port-start") == 0 && hasValue) {
            videoPortStart = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--data-port-start") == 0 && hasValue) {
            dataPortStart = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--stop-wait") == 0 && hasValue) {
            stopWait = std::chrono::milliseconds(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--extension-wait") == 0 && hasValue) {
            DataExtension::SetReplyWait(
                std::chrono::milliseconds(std::strtoul(argv[++i], nullptr, 10)));
        } else if (std::strcmp(argv[i], "--raw-reports") == 0) {
            rawReports = true;
        } else if (std::strcmp(argv[i], "--no-tree-walk") == 0) {
            treeWalk = false;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage(stdout);
            return 0;
        } else {
            Usage(stderr);
            return 2;
        }
    }
    CameraPlatform::SetCurrent(cameras);
    // As the program does: recordings, ports and clients each hold descriptors.
    DescriptorLimit::RaiseToHard();

    // Every thread of the core inherits this mask, so the signals reach only sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    WindowHandler::RemoveOrphanedRunFolders();
    PrintingNotifier raw;
    ReadableNotifier readable;
    KorvantePublic::Notifier* notifier =
        rawReports ? static_cast<KorvantePublic::Notifier*>(&raw) : &readable;
    const WithoutTreeWalk withoutTreeWalk;
    HdfVetting::Vetter vetter(withoutTreeWalk);
    std::shared_ptr<KorvanteBase> core =
        std::make_shared<KorvanteBase>(notifier, treeWalk ? nullptr : &vetter);
    if (videoPortStart != 0) {
        core->GetObserver().GetPortManager().SetVideoPortStart(videoPortStart);
    }
    if (dataPortStart != 0) {
        core->SetDataPortStart(dataPortStart);
    }
    bool ok = false;
    PrintLine(core->StartServer(ok));
    if (!ok) {
        return 1;
    }
    int signal = 0;
    sigwait(&signals, &signal);
    StopWithin([&core] {
        PrintLine(core->StopServer());
        // The last owner joins what is left of the server.
        core.reset();
    });
    return 0;
}
