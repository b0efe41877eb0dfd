#pragma once
// Helpers of the gui tests: wait on the real Qt event loop for a condition, with a bound that
// fails saying where it waited (never a fixed sleep); a client's command frames over loopback;
// another program's lock on a file; and the one fixture of the window on the real core
// (CoreWindow): a fresh working folder, the window made by the program's own core factory, the
// board simulator and a client, as the window tests and the screenshot program drive them.
#include "access/PortManager.h"
#include "acquisition/CameraPlatform.h"
#include "core/KorvanteBase.h"
#include "core/Observer.h"
#include "gui/Gui.h"
#include "gui/ServerStateBar.h"
#include "gui/dialogs/BaseDialog.h"
#include "sim/BoardSim.h"
#include "support/Loopback.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"
#include "support/Watchdog.h"
#include "support/WireBytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QStringList>
#include <QTextDocument>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace GuiTest {

// Processes events until done() holds or timeoutMs passed; fails naming the caller's line when
// the time ran out. The watchdog lists the wait while it lasts.
inline ::testing::AssertionResult WaitFor(const std::function<bool()>& done, int timeoutMs = 20000,
                                          const char* file = __builtin_FILE(),
                                          int line = __builtin_LINE()) {
    const std::string site = Watchdog::Site(file, line);
    const Watchdog::Wait wait("the condition of " + site);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            if (done()) {
                break;
            }
            return ::testing::AssertionFailure()
                   << "waited " << timeoutMs << " ms in vain for the condition of " << site;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return ::testing::AssertionSuccess();
}

// Waits until the window's work on recordings (reads for its dialogs and properties, saves,
// settling, opening a recording's plot window, making a conversion) is done and each result is
// shown: a plot window or error it opened is there, a dialog it opened has been answered and
// closed.
inline ::testing::AssertionResult WorkDone(Gui& gui, const char* file = __builtin_FILE(),
                                           int line = __builtin_LINE()) {
    const RecordingJobs* jobs = gui.findChild<RecordingJobs*>();
    if (jobs == nullptr) {
        return ::testing::AssertionFailure() << "the window holds no RecordingJobs";
    }
    return WaitFor([jobs] { return jobs->Idle(); }, 20000, file, line);
}

// Whether the window's work on recordings is done (its results handed back).
inline bool Idle(Gui& gui) {
    const RecordingJobs* jobs = gui.findChild<RecordingJobs*>();
    return jobs != nullptr && jobs->Idle();
}

// Waits, inside a dialog's answer, until the dialog's save is done.
inline ::testing::AssertionResult SaveDone(const BaseDialog& dialog,
                                           const char* file = __builtin_FILE(),
                                           int line = __builtin_LINE()) {
    return WaitFor([&dialog] { return !dialog.IsBusy(); }, 20000, file, line);
}

// What a tool tip (or a label that reads its text as Qt guesses) shows of `tip`: its text as
// markup where Qt takes it for markup, else as it is.
inline QString TipText(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// The messages Qt writes (warnings and the like, from any thread) while it lives.
class QtMessages {
public:
    QtMessages() {
        Current() = this;
        m_previous = qInstallMessageHandler(&QtMessages::Take);
    }
    ~QtMessages() {
        qInstallMessageHandler(m_previous);
        Current() = nullptr;
    }
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    QStringList Lines() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    static std::atomic<QtMessages*>& Current() {
        static std::atomic<QtMessages*> current{nullptr};
        return current;
    }
    static void Take(QtMsgType, const QMessageLogContext&, const QString& text) {
        if (QtMessages* messages = Current()) {
            std::lock_guard<std::mutex> lock(messages->m_mutex);
            messages->m_lines << text;
        }
    }

    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// Lets the event loop run for a while (refreshes, paints), whatever happens.
inline void Pass(int ms, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    (void)WaitFor([] { return false; }, ms, file, line);
}

// A reply's text for a failure message: its payload, or what came instead of a reply.
inline std::string ReplyText(const std::string& reply) {
    if (reply.empty()) {
        return "(no reply: the connection failed or no answer came in time)";
    }
    return reply.size() > 4 ? reply.substr(4) : "(a reply without payload)";
}

inline std::string Word(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

// Sends one command frame (the payload is whole words) and returns its reply frame, "" when
// the connection failed.
inline std::string Command(int socket, uint16_t code, const std::string& payload) {
    std::string frame = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8),
                         static_cast<char>(payload.size() / 4 + 1), 0};
    frame += payload;
    if (!Loopback::WriteAll(socket, frame)) {
        return {};
    }
    std::string reply(4, '\0');
    if (!Loopback::ReadExactly(socket, reply.data(), 4)) {
        return {};
    }
    reply.resize(4u * static_cast<uint8_t>(reply[2]));
    if (reply.size() > 4 && !Loopback::ReadExactly(socket, reply.data() + 4, reply.size() - 4)) {
        return {};
    }
    return reply;
}

// A command payload: the words, then a text padded with blanks to whole words.
inline std::string WithName(const std::string& words, const std::string& name) {
    std::string payload = words + name;
    payload.resize((payload.size() + 3) / 4 * 4, ' ');
    return payload;
}

// The little-endian word at a byte offset of a reply; 0 beyond its end.
inline uint32_t WordAt(const std::string& reply, size_t offset) {
    uint32_t value = 0;
    if (offset + 4 <= reply.size()) {
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<uint32_t>(static_cast<uint8_t>(reply[offset + i])) << (8 * i);
        }
    }
    return value;
}

// The board simulator's frame format and pace.
inline BoardSim::Settings Board(uint32_t n, uint32_t nrChn, uint32_t mult, double frameRate) {
    BoardSim::Settings board;
    board.n = n;
    board.nrChn = nrChn;
    board.mult = mult;
    board.frameRate = frameRate;
    return board;
}

// Payload of "open the network board" for the simulator on 127.0.0.1.
inline std::string OpenBoardPayload(const BoardSim& board) {
    std::string host = "127.0.0.1";
    host.resize(16, ' ');
    return Word(1) + host + Word(static_cast<uint32_t>(board.GetCommandPort())) +
           Word(static_cast<uint32_t>(board.GetDataPort()));
}

inline const std::string& OkReply() {
    static const std::string ok("\x01\x00\x01\x00", 4);
    return ok;
}

// Another program holding a lock on a file (flock, as a server replaying it or an editor holds
// it): a child process that takes the lock and keeps it until Release.
class OtherProgramsLock {
public:
    OtherProgramsLock(const std::string& path, int operation) {
        int ready[2];
        int hold[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) {
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            // Only system calls here: the child of a program with threads. Its copy of the
            // parent's end would keep the pipe open.
            ::close(hold[1]);
            const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const char taken = file >= 0 && ::flock(file, operation) == 0 ? '1' : '0';
            char any;
            if (::write(ready[1], &taken, 1) == 1) {
                (void)!::read(hold[0], &any, 1);  // until the parent lets go
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        char taken = '0';
        m_held = m_child > 0 && ::read(ready[0], &taken, 1) == 1 && taken == '1';
        ::close(ready[0]);
    }
    ~OtherProgramsLock() { Release(); }
    OtherProgramsLock(const OtherProgramsLock&) = delete;
    OtherProgramsLock& operator=(const OtherProgramsLock&) = delete;

    bool Held() const { return m_held; }
    // The program lets go of the lock, and ends.
    void Release() {
        if (m_hold >= 0) {
            ::close(m_hold);
            m_hold = -1;
        }
        if (m_child > 0) {
            ::waitpid(m_child, nullptr, 0);
            m_child = -1;
        }
    }

private:
    pid_t m_child = -1;
    int m_hold = -1;
    bool m_held = false;
};

// The main window on the real core, in a fresh working folder that it enters and removes again.
// The core's cameras are the stand-ins the test names (none unless set), its data ports and
// internal ports a series no other test program holds.
class CoreWindow {
public:
    explicit CoreWindow(const std::string& prefix = "korvante-gui")
        : m_oldFolder(std::filesystem::current_path()),
          m_folder(TestPaths::MakeTempDir(prefix)),
          m_port(Loopback::FreePort()) {
        std::filesystem::current_path(m_folder);
        CameraPlatform cameras = CameraPlatform::Default();
        cameras.videoClassRoot.clear();
        m_cameras = cameras;
    }

    ~CoreWindow() {
        CloseClient();
        m_window.reset();
        m_board.reset();
        CameraPlatform::SetCurrent(CameraPlatform::Default());
        std::filesystem::current_path(m_oldFolder);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    CoreWindow(const CoreWindow&) = delete;
    CoreWindow& operator=(const CoreWindow&) = delete;

    // The cameras the core will find (set before Build).
    CameraPlatform& Cameras() { return m_cameras; }
    // What vets the core's recordings (set before Build; it outlives the window): the program's
    // vetter unless set.
    void VetThrough(HdfVetting::Vetter& vetting) { m_vetting = &vetting; }

    // Writes "Korvante.conf" (127.0.0.1, the listener port, Max 4, no auto-start, the first data
    // port: a free series when 0) and makes the window.
    Gui& Build(int dataPortStart = 0) {
        m_dataPortStart = dataPortStart != 0 ? dataPortStart : TestHost::FreeDataPortSeries();
        std::ofstream("Korvante.conf")
            << "IP: 127.0.0.1\nPort: " << m_port
            << "\nMax: 4\nAuto-Start: no\nDataPort-Start: " << m_dataPortStart << "\n";
        CameraPlatform::SetCurrent(m_cameras);
        const uint32_t videoStart =
            static_cast<uint32_t>(TestHost::VideoPortStart(m_dataPortStart));
        m_window = std::make_unique<Gui>([this, videoStart](KorvantePublic::Notifier* notifier) {
            auto core = std::make_shared<KorvanteBase>(notifier, m_vetting);
            core->GetObserver().GetPortManager().SetVideoPortStart(videoStart);
            m_recordings = &core->GetObserver().GetHdfManager();
            return std::shared_ptr<KorvantePublic::Base>(core);
        });
        return *m_window;
    }

    Gui& Window() { return *m_window; }
    // The recordings of the window's core (how it locks them, for one).
    HdfManager& Recordings() { return *m_recordings; }
    bool Built() const { return m_window != nullptr; }
    void DestroyWindow() { m_window.reset(); }
    const std::string& Folder() const { return m_folder; }
    int Port() const { return m_port; }
    int DataPortStart() const { return m_dataPortStart; }

    // Starts the server from the tool bar; succeeds when it runs.
    ::testing::AssertionResult Start() {
        m_window->ToolBar()->StartAction()->trigger();
        if (m_window->ToolBar()->StatusLabel() == nullptr) {
            return ::testing::AssertionFailure()
                   << "the server did not start on port " << m_port << ": "
                   << m_window->ToolBar()->ErrorLabel().text().toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    // A client connection to the server; -1 when it failed.
    int ConnectClient() {
        CloseClient();
        m_client = Loopback::ConnectTo(m_port);
        return m_client;
    }
    int Client() const { return m_client; }
    void CloseClient() {
        if (m_client >= 0) {
            ::close(m_client);
            m_client = -1;
        }
    }

    // Starts the board simulator with these settings.
    bool StartBoard(const BoardSim::Settings& settings = BoardSim::Settings()) {
        m_board = std::make_unique<BoardSim>(settings);
        return m_board->Start();
    }
    // Starts the board simulator unless it runs, connects the client unless it is connected,
    // and opens the board; true when the server answered OK.
    bool OpenBoard(const BoardSim::Settings& settings = BoardSim::Settings()) {
        if ((!m_board && !StartBoard(settings)) || (m_client < 0 && ConnectClient() < 0)) {
            return false;
        }
        return Command(0x6103, OpenBoardPayload(*m_board)) == OkReply();
    }
    BoardSim& Board() { return *m_board; }

    std::string Command(uint16_t code, const std::string& payload = std::string()) {
        return GuiTest::Command(m_client, code, payload);
    }
    bool SetInt(const std::string& name, uint32_t value) {
        return Command(0x6105, WireBytes::Str(WireBytes::ConfigPayload(ConfigWireType::kInt, name,
                                                                       WireBytes::Word(value)))) ==
               OkReply();
    }

private:
    std::filesystem::path m_oldFolder;
    std::string m_folder;
    int m_port = 0;
    int m_dataPortStart = 0;
    int m_client = -1;
    CameraPlatform m_cameras;
    std::unique_ptr<BoardSim> m_board;
    HdfManager* m_recordings = nullptr;
    HdfVetting::Vetter* m_vetting = nullptr;
    std::unique_ptr<Gui> m_window;
};

}  // namespace GuiTest
