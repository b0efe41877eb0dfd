/*
 * Test support that runs the server binary as a child process and talks to it as a client does.
 * FreeDataPortSeries and FreeExtraDataPortSeries pick a port series once per process, holding it
 * with an flock on a shared lock file. Host::Start writes the settings into a fresh folder, spawns
 * the host with stdout on a pipe, and returns once the state line is out. A reader thread appends
 * that output to m_output under m_mutex until Stop or Kill calls Finish, which wakes and joins it
 * and removes the folder. Client::Command frames requests, and the Parse functions and reply
 * builders decode or reproduce reply frames.
 */
#include "support/TestHost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/CommandResponse.h"
#include "support/Loopback.h"
#include "support/TestPaths.h"
#include "support/Watchdog.h"

// The process's inherited environment, copied into the host's environment by Start after the
// entries the test set itself.
extern char** environ;

namespace TestHost {

// Builds a payload with one word per value, in the order given, each written by
// WireBytes::PutWord.
Bytes Words(std::initializer_list<uint32_t> values) {
    Bytes bytes;
    for (uint32_t value : values) {
        WireBytes::PutWord(bytes, value);
    }
    return bytes;
}

// Assembles the word little-endian, so bytes 01 02 00 00 at the offset give 0x201; offset + 3 must
// lie inside `bytes`, as nothing is checked.
uint32_t WordAt(const Bytes& bytes, std::size_t offset) {
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

namespace {

// Uses the server's own serialization, so tests can compare whole reply frames byte for byte with
// what the server sends.
Bytes Serialized(const CommandResponse& reply) {
    const std::string bytes = reply.Serialize();
    return Bytes(bytes.begin(), bytes.end());
}

// Probes a loopback port by binding it and closing the socket at once; the answer holds only for
// that moment.
bool PortIsFree(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // As the server binds: connections of earlier ports that linger closing do not count.
    const int reuse = 1;
    if (socket >= 0) {
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    }
    // A socket that could not be created counts as a port in use.
    const bool free =
        socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (socket >= 0) {
        ::close(socket);
    }
    return free;
}

}  // namespace

// Uses the system clock, not the steady one, so the value can be compared with stamps the server
// writes.
uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

Bytes CreateFilePayload(const std::string& name, uint32_t packets, uint32_t limit, uint32_t kind) {
    Bytes payload = Words({kind, static_cast<uint32_t>(name.size())});
    payload.insert(payload.end(), name.begin(), name.end());
    payload = WireBytes::Concat(payload, Words({packets, limit}));
    // For name "ab": kind 4 + length 4 + name 2 + packets 4 + limit 4 = 18 bytes, padded to (18 +
    // 3) / 4 * 4 = 20; only the end is padded, so the words after the name need not be aligned.
    payload.resize((payload.size() + 3) / 4 * 4, 0);  // commands travel in whole words
    return payload;
}

// Each reply builder fills a CommandResponse and serializes it, giving exactly the frame the
// server would send for that outcome.
Bytes OkReply() {
    CommandResponse reply;
    reply.SetOk();
    return Serialized(reply);
}

Bytes ErrorReply(const std::string& text) {
    CommandResponse reply;
    reply.SetError(text);
    return Serialized(reply);
}

Bytes TextReply(const std::string& text) {
    CommandResponse reply;
    reply.SetText(text);
    return Serialized(reply);
}

Bytes ValueReply(uint32_t value) {
    CommandResponse reply;
    reply.SetU32(value);
    return Serialized(reply);
}

namespace {

// Formats as four upper-case hex digits, so 0x6145 gives "0x6145"; eight chars hold the six plus
// the terminator.
std::string Hex(uint16_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", code);
    return text;
}

// The text of a reply frame; texts travel padded to whole words.
std::string ErrorText(const Bytes& reply) {
    // Skips the four header bytes; callers ensure the reply is longer than that. When the text is
    // all spaces or NULs, find_last_not_of gives npos, npos + 1 wraps to 0, and the whole text is
    // erased.
    std::string text(reply.begin() + 4, reply.end());
    text.erase(text.find_last_not_of(std::string(" \0", 2)) + 1);
    return text;
}

}  // namespace

// The leading word 1, then the address text as WireBytes::PutText lays it out with 16, then the
// two ports as words.
Bytes OpenBoardPayload(int commandPort, int dataPort) {
    Bytes open = WireBytes::Word(1);
    WireBytes::PutText(open, "127.0.0.1", 16);
    return WireBytes::Concat(
        open, Words({static_cast<uint32_t>(commandPort), static_cast<uint32_t>(dataPort)}));
}

PortReply ParsePortReply(const Bytes& reply) {
    PortReply result;
    // Success needs exactly 20 bytes, the header plus four words, and a first byte of 4. A reply
    // of four bytes or fewer, such as the empty one Command returns on a transport failure, leaves
    // ok false and error empty.
    if (reply.size() == 20 && reply[0] == 4) {
        result.ok = true;
        result.port = WordAt(reply, 4);
        result.frameSize = WordAt(reply, 8);
        result.mult = WordAt(reply, 12);
        result.videoCount = WordAt(reply, 16);
    } else if (reply.size() > 4) {
        result.error = ErrorText(reply);
    }
    return result;
}

ReplayReply ParseReplayReply(const Bytes& reply) {
    ReplayReply result;
    // Success needs at least the header and five words. Any bytes after offset 24 are result
    // information, copied as whole floats: a 34-byte reply gives infoBytes 10 and two floats, and
    // its last two bytes are not copied.
    if (reply.size() >= 24 && reply[0] == 4) {
        result.ok = true;
        result.port = WordAt(reply, 4);
        result.frameSize = WordAt(reply, 8);
        result.mult = WordAt(reply, 12);
        result.level = WordAt(reply, 16);
        result.cameras = WordAt(reply, 20);
        result.infoBytes = reply.size() - 24;
        result.info.resize(result.infoBytes / 4);
        std::memcpy(result.info.data(), reply.data() + 24, result.info.size() * 4);
    } else if (reply.size() > 4) {
        result.error = ErrorText(reply);
    }
    return result;
}

namespace {

// The first of `starts` (beginning at a place the process id picks) whose series (start, +10,
// ... +90, and its video series) is free now, held through a lock file per series until the
// process ends, so test processes of any program, user or test run never share one; a series
// with a number in use by anything else is skipped. While every series is held, whichever frees
// first is taken (each holder keeps its series until it ends). Throws when no series' lock file
// can be used.
int HoldFreeSeries(const std::vector<int>& starts, const std::string& what) {
    // Spreads processes over the starts: pid 12347 with five starts gives 12347 % 5 = 2, so 6200
    // is tried first, then 6300, 6400, 6000 and 6100.
    const size_t first = static_cast<size_t>(::getpid()) % starts.size();
    // The series' lock, held for this process: its file, or -1 (held by another process, or its
    // file cannot be used, `unusable` saying why).
    const auto lockSeries = [](int start, std::string& unusable) {
        // One lock file per series start, named after it, at a path TestPaths::SharedLockPath
        // gives so that every user's processes find the same file.
        const int file = TestPaths::OpenLockFile(
            TestPaths::SharedLockPath("korvante-test-series-" + std::to_string(start) + ".lock"),
            unusable);
        if (file < 0) {
            return -1;
        }
        int result;
        // LOCK_NB makes a lock held by another process fail at once rather than block; only an
        // interrupted call is retried.
        do {
            result = ::flock(file, LOCK_EX | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        // Closing the descriptor drops this process's claim on the file, so the next process can
        // take the series.
        if (result != 0) {
            ::close(file);
            return -1;
        }
        return file;  // kept open, the lock lasts as long as the process
    };
    // Checks twenty ports: for start 6100 these are 6100, 6110 ... 6190 and 7100, 7110 ... 7190.
    const auto seriesIsFree = [](int start) {
        for (int i = 0; i < 10; ++i) {
            if (!PortIsFree(start + 10 * i) || !PortIsFree(VideoPortStart(start) + 10 * i)) {
                return false;
            }
        }
        return true;
    };
    // Created on the first round in which no series was free, and kept until the function returns
    // or throws.
    std::unique_ptr<Watchdog::Wait> waiting;
    for (;;) {
        std::string unusable;
        size_t unusables = 0;
        // Each round tries every start once, from `first` onwards, wrapping around.
        for (size_t attempt = 0; attempt < starts.size(); ++attempt) {
            const int start = starts[(first + attempt) % starts.size()];
            std::string why;
            const int file = lockSeries(start, why);
            // The lock is taken before the ports are checked, so no other test process checks the
            // same series at the same time. A series whose ports are busy is released again.
            if (file >= 0 && seriesIsFree(start)) {
                return start;
            }
            if (file >= 0) {
                ::close(file);
            }
            // `why` is filled only through OpenLockFile. A failed flock leaves it empty, so such a
            // series counts as held, not as unusable.
            if (!why.empty()) {
                unusable = why;
                ++unusables;
            }
        }
        // Throws only when every start's lock file was unusable in the same round; a mix of held
        // and unusable series keeps waiting.
        if (unusables == starts.size()) {
            throw std::runtime_error("no " + what + ": " + unusable);
        }
        if (!waiting) {
            waiting = std::make_unique<Watchdog::Wait>(
                what + ", all held by other test processes" +
                (unusable.empty() ? "" : " or unusable (" + unusable + ")"));
        }
        // Waits 100 ms between rounds; a holder frees its series only when its process ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

int FreeDataPortSeries() {
    // The server's settings take only these five starts.
    static std::mutex mutex;
    // Cached for the process, so every call returns the same series. 0 can serve as "none yet"
    // because no start is 0. If HoldFreeSeries throws, it stays 0 and the next call tries again.
    static int held = 0;
    // Makes concurrent first calls from several threads choose a single series between them.
    std::lock_guard<std::mutex> lock(mutex);
    if (held == 0) {
        held = HoldFreeSeries({6000, 6100, 6200, 6300, 6400}, "a data-port series");
    }
    return held;
}

int FreeExtraDataPortSeries() {
    static std::mutex mutex;
    static int held = 0;
    std::lock_guard<std::mutex> lock(mutex);
    if (held == 0) {
        std::vector<int> starts;
        // Twenty starts: 10000 ... 10900 and 12000 ... 12900. The 11000 block is left out because
        // it is the video series of the first block (VideoPortStart adds 1000), and the second
        // block's video series is 13000 ... 13900.
        for (int thousand : {kExtraSeriesFirst, kExtraSeriesFirst + 2000}) {
            for (int start = thousand; start < thousand + 1000; start += 100) {
                starts.push_back(start);
            }
        }
        held = HoldFreeSeries(starts, "an extra data-port series");
    }
    return held;
}

// Stops a host that is still running, waiting up to kStopWaitMs after SIGTERM, then removes its
// folder.
Host::~Host() {
    Stop();
}

namespace {
// Start searches the host's output for this text, followed by a newline, to know the listener is
// up.
const char* const kStateLine = "Korvante State: ";
const char* const kProgram = "korvante-testhost";
}  // namespace

::testing::AssertionResult Host::Start(int listenPort, int dataPortStart,
                                       const std::vector<std::string>& extraArguments) {
    // Recorded before Stop, which leaves these two fields alone, so the getters report the new
    // host.
    m_listenPort = listenPort;
    m_dataPortStart = dataPortStart;
    // A host of an earlier Start ends first; its folder goes.
    Stop();
    m_folder = TestPaths::MakeTempDir("korvante-host");
    // An extra series is not one the settings file takes: the host is given it in place of the
    // file's.
    const bool extra = dataPortStart >= kExtraSeriesFirst;
    std::ofstream conf(m_folder + "/Korvante.conf");
    if (m_settings.empty()) {
        // An extra series writes 6000 here; its real start reaches the host as --data-port-start
        // below.
        conf << "IP: 127.0.0.1\nPort: " << listenPort << "\nMax: " << m_maxClients
             << "\nAuto-Start: no\n"
             << "DataPort-Start: " << (extra ? 6000 : dataPortStart) << "\n";
    } else {
        // Custom settings are written as given, so the listener and data-port values passed to
        // Start do not appear in the file. The video port start argument is still derived from
        // dataPortStart.
        conf << m_settings;
    }
    // Closing flushes the file before it is handed to another user and before the host reads it.
    conf.close();
    // Only for SetUser: the host, running as that user, gets ownership of its folder and settings
    // file.
    if (m_asUser && (::chown(m_folder.c_str(), m_user, m_group) != 0 ||
                     ::chown((m_folder + "/Korvante.conf").c_str(), m_user, m_group) != 0)) {
        return ::testing::AssertionFailure()
               << m_folder << " could not be given to user " << m_user;
    }
    int out[2];
    // Both pipes are close-on-exec. dup2 gives the child's fd 1 without that flag, so the pipe's
    // write end survives exec only as stdout.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        return ::testing::AssertionFailure() << "no pipe for " << kProgram;
    }
    const std::string program = TestPaths::BinPath(kProgram);
    // argv below points into these strings, which stay alive until the spawn returns.
    std::vector<std::string> args = {program, "--workdir", m_folder, "--raw-reports",
                                     "--video-port-start",
                                     std::to_string(VideoPortStart(dataPortStart)),
                                     // An extension that answers, or an orderly stop, is never
                                     // given up on a loaded machine; a test of a silent
                                     // extension or of the overdue stop passes its own bound.
                                     "--extension-wait", "30000", "--stop-wait",
                                     kHostStopWait};
    if (extra) {
        args.insert(args.end(), {"--data-port-start", std::to_string(dataPortStart)});
    }
    args.insert(args.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    for (auto& arg : args) {
        // execve and posix_spawn take non-const char*, hence data(); a null pointer ends the list.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // The host's run folder and whatever else it keeps in TMPDIR go when its folder goes, also
    // after a SIGKILL. Its working folder is its TMPDIR too: the run folder's socket names must
    // stay within the 107 characters a socket path may have.
    std::vector<std::string> environment = m_environment;
    // Tells whether an entry already in `environment` starts with this "NAME=" prefix. Entries
    // from SetEnvironment come first and therefore win over TMPDIR=m_folder and over inherited
    // ones.
    const auto own = [&](const std::string& name) {
        return std::any_of(environment.begin(), environment.end(),
                           [&](const std::string& entry) { return entry.rfind(name, 0) == 0; });
    };
    if (!own("TMPDIR=")) {
        environment.push_back("TMPDIR=" + m_folder);
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // An inherited entry without '=' gives npos + 1 = 0 and an empty prefix. Every string
        // starts with that, and `environment` always holds a TMPDIR entry, so such entries are
        // dropped.
        if (!own(text.substr(0, text.find('=') + 1))) {
            environment.push_back(text);
        }
    }
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // An error number, 0 once the child exists.
    int spawned = 0;
    if (m_asUser) {
        // fork is used here because the child must change user before exec. It drops supplementary
        // groups and sets the gid while still root, since after setuid that would no longer be
        // permitted.
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            // When any step or execve fails, the child exits with 127 without running the parent's
            // exit handlers. The parent still sees success, and the state-line wait below then
            // fails.
            if (::setgroups(0, nullptr) == 0 && ::setgid(m_group) == 0 && ::setuid(m_user) == 0) {
                ::execve(program.c_str(), argv.data(), envp.data());
            }
            ::_exit(127);
        }
        spawned = m_pid < 0 ? errno : 0;
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
    }
    ::close(out[1]);
    if (spawned != 0) {
        // After a failed spawn m_wake stays open; a later Finish closes it.
        m_pid = -1;
        ::close(out[0]);
        return ::testing::AssertionFailure() << program << " could not be started";
    }
    // The reader thread owns the pipe's read end and closes it when it ends. Every chunk is
    // appended under m_mutex, and waiters are notified.
    m_reader = std::thread([this, fd = out[0]] {
        char chunk[4096];
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        bool ending = false;
        for (;;) {
            // Once woken, what the host left in the pipe is read without waiting.
            const int ready = ::poll(fds, ending ? 1 : 2, ending ? 0 : -1);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            // A result of 0 can only come from the zero-timeout poll after the wake-up: the pipe
            // is empty, so the reader ends. Any other poll error ends it too.
            if (ready <= 0) {
                break;
            }
            // No event on the output pipe means the wake pipe fired. From then on only the output
            // pipe is polled.
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                ending = true;  // the wake-up
                continue;
            }
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            // End of file, once every holder of the write end has closed it, or a read error ends
            // the reader.
            if (n <= 0) {
                break;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_output.append(chunk, static_cast<std::size_t>(n));
            m_changed.notify_all();
        }
        ::close(fd);
    });
    // Reports (devices found on the bus, for one) can come before the state line; the listener
    // is up only once the state line is out.
    const Watchdog::Wait wait(std::string(kProgram) + "'s state line");
    std::unique_lock<std::mutex> lock(m_mutex);
    // Waits until the state line is complete, up to and including its newline. On failure the host
    // keeps running until Stop, Kill or the destructor ends it.
    if (!m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
            const std::size_t state = m_output.find(kStateLine);
            return state != std::string::npos && m_output.find('\n', state) != std::string::npos;
        })) {
        return ::testing::AssertionFailure()
               << kProgram << " printed no state line within 20 s; its output:\n"
               << m_output;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Host::WaitForOutput(const std::string& text, int timeoutMs) {
    // Searches the whole output since Start, so text printed before this call counts as well.
    const Watchdog::Wait wait(std::string(kProgram) + " to print \"" + text + "\"");
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return m_output.find(text) != std::string::npos; })) {
        return ::testing::AssertionFailure()
               << kProgram << " did not print \"" << text << "\" within " << timeoutMs << " ms";
    }
    return ::testing::AssertionSuccess();
}

std::string Host::Output() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_output;
}

// Returns -1 when no host is running, but Finish still runs. Otherwise the result is the exit
// status for a normal exit, -1 when a signal ended the host, and -2 when it had to be killed after
// the deadline.
int Host::Stop(int timeoutMs) {
    int result = -1;
    if (m_pid > 0) {
        const Watchdog::Wait wait(std::string(kProgram) + " to end after SIGTERM");
        ::kill(m_pid, SIGTERM);
        int status = 0;
        pid_t ended = 0;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Polls every 5 ms, so the 60000 ms default allows about 12000 checks before SIGKILL.
        while ((ended = ::waitpid(m_pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (ended == m_pid) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            ADD_FAILURE() << kProgram << " did not end within " << timeoutMs
                          << " ms of SIGTERM and was killed";
            result = -2;
        }
        // Cleared, so a second Stop, a Kill or the destructor leaves the reaped process id alone.
        m_pid = -1;
    }
    Finish();
    return result;
}

bool Host::Kill() {
    bool killed = false;
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        // True only when the host was reaped and ended by a signal; a host that had already exited
        // on its own gives false.
        killed = ::waitpid(m_pid, &status, 0) == m_pid && WIFSIGNALED(status);
        m_pid = -1;
    }
    Finish();
    return killed;
}

void Host::Finish() {
    // A child the host left running (an extension process after a SIGKILL) may hold the pipe
    // open for good: the reader is woken instead of waiting for the pipe's end.
    if (m_wake[1] >= 0) {
        // The byte is written before the join, which could otherwise wait for good on a pipe a
        // leftover child keeps open. The (void)! discards write's result.
        char byte = 0;
        (void)!::write(m_wake[1], &byte, 1);
    }
    if (m_reader.joinable()) {
        m_reader.join();
    }
    // Finish can run again safely: the closed wake pipe, the joined reader and the cleared folder
    // make each later step do nothing.
    for (int& fd : m_wake) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (!m_folder.empty()) {
        // Failures to remove the folder are ignored rather than thrown.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        m_folder.clear();
    }
}

Client::~Client() {
    Close();
}

// Any earlier connection is closed first; a negative descriptor from Loopback::ConnectTo means no
// connection.
bool Client::Connect(int port) {
    Close();
    m_socket = Loopback::ConnectTo(port);
    return m_socket >= 0;
}

void Client::Close() {
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

Bytes Client::Command(uint16_t code, const Bytes& payload, int timeoutMs) {
    const Watchdog::Wait wait("the reply to command " + Hex(code));
    // Header: the code's low and high bytes, then the frame length in words counting the header,
    // then 0. A 20-byte payload gives 20 / 4 + 1 = 6. The payload must be whole words, at most 254
    // of them, to fit the byte.
    Bytes frame = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8),
                   static_cast<uint8_t>(payload.size() / 4 + 1), 0};
    frame.insert(frame.end(), payload.begin(), payload.end());
    if (!Loopback::WriteAll(m_socket, frame.data(), frame.size())) {
        return {};
    }
    Bytes reply(4);
    // A failed send or a missing or partial reply both give an empty result.
    if (!ReadExact(m_socket, reply.data(), 4, timeoutMs)) {
        return {};
    }
    // Byte 2 is the reply's length in words: 5 means 20 bytes, 16 of them still to read. A length
    // of 0 resizes to empty, which looks the same as a failure.
    reply.resize(4u * reply[2]);
    if (reply.size() > 4 && !ReadExact(m_socket, reply.data() + 4, reply.size() - 4, timeoutMs)) {
        return {};
    }
    return reply;
}

::testing::AssertionResult Client::WaitUntilFinished(uint16_t code, const Bytes& payload,
                                                     int timeoutMs) {
    // Each query waits up to Command's default bound, so one stalled query can run past timeoutMs.
    const Watchdog::Wait wait("query " + Hex(code) + " to answer finished");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const Bytes reply = Command(code, payload);
        // Whole frames are compared. An empty reply from a transport failure matches neither
        // frame, so it fails at once.
        if (reply == OkReply()) {
            return ::testing::AssertionSuccess();
        }
        if (reply != ValueReply(1)) {
            return ::testing::AssertionFailure()
                   << "query " << Hex(code) << " answered " << ::testing::PrintToString(reply)
                   << " instead of running (value 1) or finished (OK)";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ::testing::AssertionFailure()
           << "query " << Hex(code) << " still answered running after " << timeoutMs << " ms";
}

RecordedRows ReadRecordedRows(const std::string& file, const std::string& dataset) {
    int status = -1;
    // Runs the script through a shell with stderr merged into the captured text. Any error output
    // therefore breaks the "rows last" parse below, as does a nonzero status; both give rows -1
    // and last 0.
    const std::string output = TestPaths::RunCapture(
        TestPaths::Python() + " " + TestPaths::SourcePath("tests/recording/recording_rows.py") +
            " '" + file + "' '" + dataset + "' 2>&1",
        &status);
    RecordedRows held;
    if (status != 0 || std::sscanf(output.c_str(), "%" SCNd64 " %" SCNu64, &held.rows,
                                   &held.last) != 2) {
        held = RecordedRows{};
    }
    return held;
}

::testing::AssertionResult WaitForRecordedRows(const std::string& file,
                                               const std::string& dataset, int64_t rows,
                                               uint64_t lastAbove, int timeoutMs) {
    const std::string what = std::to_string(rows) + " rows of " + dataset +
                             (lastAbove > 0 ? ", the last above " + std::to_string(lastAbove)
                                            : std::string()) +
                             " in " + file;
    const Watchdog::Wait wait(what);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Reads at least once even when timeoutMs is 0, then every 50 ms. lastAbove 0 skips the check
    // on the last value.
    for (;;) {
        const RecordedRows held = ReadRecordedRows(file, dataset);
        if (held.rows >= rows && (lastAbove == 0 || held.last > lastAbove)) {
            return ::testing::AssertionSuccess();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return ::testing::AssertionFailure()
                   << "waited " << timeoutMs << " ms in vain for " << what << ": it held "
                   << held.rows << " rows, the last " << held.last;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int ConnectFrom(const std::string& from, int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return -1;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The connection's source is `from`, with a port the kernel picks because sin_port stays 0.
    local.sin_addr.s_addr = inet_addr(from.c_str());
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(socket, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// timeoutMs bounds each wait for data, not the whole read, so data that trickles in can take
// longer. A peer that closes (recv gives 0) gives false.
bool ReadExact(int socket, uint8_t* out, std::size_t bytes, int timeoutMs) {
    std::size_t got = 0;
    while (got < bytes) {
        pollfd wait = {socket, POLLIN, 0};
        if (::poll(&wait, 1, timeoutMs) <= 0) {
            return false;
        }
        const ssize_t n = ::recv(socket, out + got, bytes - got, 0);
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Discards whatever data is still pending. Unlike ReadExact, the deadline covers the whole wait.
bool WaitForClose(int socket, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t sink[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd wait = {socket, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        const ssize_t n = ::recv(socket, sink, sizeof sink, 0);
        // A recv error such as a reset counts as closed, just as an orderly close does.
        if (n <= 0) {
            return true;
        }
    }
}

}  // namespace TestHost
