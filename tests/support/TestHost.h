#pragma once
// The real server as a client meets it: build/bin/korvante-testhost started in a fresh working
// folder with its own "Korvante.conf", its report lines drained from standard output by a thread
// of its own (a streaming server reports every fill level and must never block on a full pipe),
// and a command client that frames requests and reads whole replies over 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/SharedConstants.h"
#include "support/WireBytes.h"

namespace TestHost {

using WireBytes::Bytes;

// Payload words in order.
Bytes Words(std::initializer_list<uint32_t> values);
// The little-endian word at a byte offset of a reply.
uint32_t WordAt(const Bytes& bytes, std::size_t offset);

// A reply frame's header: type, status and its length in words.
constexpr std::size_t kReplyHeader = 4;
// The reply frames a client sees.
Bytes OkReply();
Bytes ErrorReply(const std::string& text);
Bytes ValueReply(uint32_t value);
Bytes TextReply(const std::string& text);

// The wall clock in ms since the epoch, as the server stamps frames.
uint64_t NowMs();

// The payload of Create File (0x6145): kind, the name's length and bytes, packets, frame limit,
// padded with zeros to whole words.
Bytes CreateFilePayload(const std::string& name, uint32_t packets = 0, uint32_t limit = 0,
                        uint32_t kind = 0);

// The payload of "open by type" for a network board on 127.0.0.1 with these command and data
// ports (the board simulator's).
Bytes OpenBoardPayload(int commandPort, int dataPort);

// What a port-opening reply tells the client: its port, the block size, Mult (chirps per block)
// and the video stream count; otherwise the error text without its padding.
struct PortReply {
    bool ok = false;
    uint32_t port = 0;
    uint32_t frameSize = 0;
    uint32_t mult = 0;
    uint32_t videoCount = 0;
    std::string error;
};
PortReply ParsePortReply(const Bytes& reply);

// What a replay reply tells the client: its port, the block size, Mult, the level, the camera
// stream count and the bytes of result information after them; otherwise the error text.
struct ReplayReply {
    bool ok = false;
    uint32_t port = 0;
    uint32_t frameSize = 0;
    uint32_t mult = 0;
    uint32_t level = 0;
    uint32_t cameras = 0;
    std::size_t infoBytes = 0;
    std::vector<float> info;  // those bytes as the floats of the level's axis description
    std::string error;
};
ReplayReply ParseReplayReply(const Bytes& reply);

// One of the five first data ports the server takes (6000 to 6400) whose ten-number series
// (start, +10, ... +90) is free now, held for this process until it ends (a lock file per
// series, one for every user: TestPaths::OpenLockFile), so test programs side by side, of any
// user, never share a series; waits when all five are held, throws when none of their lock
// files can be used.
int FreeDataPortSeries();
// The first of the extra series below.
constexpr int kExtraSeriesFirst = 10000;
// One of twenty data series of the test hosts' own (10000, 10100, ... 10900 and 12000, ...
// 12900), beyond the five the server's settings take, free now and held for this process until
// it ends as FreeDataPortSeries holds its own; waits when all twenty are held. Host::Start gives
// the host such a series in place of its settings file's (--data-port-start). For tests that
// never read the setting, so that many hosts (the fuzz tests' shards) run side by side.
int FreeExtraDataPortSeries();
// The video series (internal ports, camera ports) that goes with a data series: 7000 for 6000,
// 7100 for 6100 and so on (11000 for 10000). A test host started on a data series uses it, so
// test programs that run side by side never bind each other's internal ports; both functions
// above check both series.
inline int VideoPortStart(int dataPortStart) {
    return dataPortStart + 1000;
}

// How long a host may take to end after SIGTERM (a sanitizer build checks for leaks first).
constexpr int kStopWaitMs = 60000;
// The host's own bound for its orderly stop (--stop-wait, in ms): generous, as a loaded machine
// needs; a test of the overdue stop passes its own.
inline constexpr const char* kHostStopWait = "30000";

class Host {
public:
    Host() = default;
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Writes "Korvante.conf" (127.0.0.1, the listener port, Max 4 or the count set, the data-port
    // start, 6000 for an extra series, which the host is given with --data-port-start) into a
    // fresh folder and starts the host there, with its temporary files (TMPDIR)
    // there too; succeeds once it printed its state line ("Korvante State: ..."). The folder
    // goes when the host is stopped or killed, or with the Host.
    // Further arguments go to the host after its working folder (camera stand-ins).
    ::testing::AssertionResult Start(int listenPort, int dataPortStart,
                                     const std::vector<std::string>& extraArguments = {});
    // "NAME=value" entries for the next Start; each replaces the variable of that name in the
    // environment the host inherits (a preloaded fake bus, for one).
    void SetEnvironment(const std::vector<std::string>& entries) { m_environment = entries; }
    // The text of "Korvante.conf" for the next Start, in place of the one Start writes.
    void SetSettings(const std::string& text) { m_settings = text; }
    // The most clients the next Start lets in at once.
    void SetMaxClients(int count) { m_maxClients = count; }
    // The user the next Start runs the host as (with that group, and no others) in place of this
    // process's, which must be root; the host's folder is given to that user.
    void SetUser(uid_t user, gid_t group) {
        m_asUser = true;
        m_user = user;
        m_group = group;
    }
    // Waits until the output holds the text; fails after the timeout.
    ::testing::AssertionResult WaitForOutput(const std::string& text,
                                             int timeoutMs = WaitBound::kServerMs);
    std::string Output();
    // Stops the host with SIGTERM and removes its folders; its exit status (0 when it ended
    // cleanly and no sanitizer complained), -1 when it did not exit normally. A host still
    // running after timeoutMs is killed, the test fails saying so and -2 is returned.
    int Stop(int timeoutMs = kStopWaitMs);
    // Ends the host with SIGKILL (no clean-up of any kind runs) and removes its folders; true
    // when it was reaped.
    bool Kill();
    int GetListenPort() const { return m_listenPort; }
    int GetDataPortStart() const { return m_dataPortStart; }
    pid_t GetPid() const { return m_pid; }

private:
    // After the host ended: the rest of its output is read, the reader ends, the folders go.
    void Finish();

    pid_t m_pid = -1;
    int m_maxClients = 4;
    bool m_asUser = false;
    uid_t m_user = 0;
    gid_t m_group = 0;
    int m_listenPort = 0;
    int m_dataPortStart = 0;
    std::vector<std::string> m_environment;
    std::string m_settings;  // empty: Start writes its own
    std::string m_folder;    // the host's working folder and its TMPDIR
    std::thread m_reader;
    int m_wake[2] = {-1, -1};  // ends the reader once the host is gone
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_output;  // guarded by m_mutex
};

// One command connection.
class Client {
public:
    Client() = default;
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connect(int port);
    // Sends one command and reads its whole reply frame; empty on a transport failure or when
    // no whole reply came within timeoutMs.
    Bytes Command(uint16_t code, const Bytes& payload = {}, int timeoutMs = WaitBound::kServerMs);
    // Repeats a query until it answers finished (OK); fails once it answers anything but
    // running (value 1), or after timeoutMs.
    ::testing::AssertionResult WaitUntilFinished(uint16_t code, const Bytes& payload = {},
                                                 int timeoutMs = WaitBound::kServerMs);
    void Close();
    int GetSocket() const { return m_socket; }

private:
    int m_socket = -1;
};

// What a recording that a server may still be writing holds on disk, read by h5py (its writer
// puts every frame there at least once a second): a dataset's rows and, for a one-dimensional
// dataset such as "ChnTime", its last value; rows -1 while it cannot be read.
struct RecordedRows {
    int64_t rows = -1;
    uint64_t last = 0;
};
RecordedRows ReadRecordedRows(const std::string& file, const std::string& dataset);
// Waits until the recording holds at least `rows` rows of `dataset` on disk, the last of them
// above `lastAbove` (a one-dimensional dataset); fails after timeoutMs saying what it held.
::testing::AssertionResult WaitForRecordedRows(const std::string& file, const std::string& dataset,
                                               int64_t rows, uint64_t lastAbove = 0,
                                               int timeoutMs = WaitBound::kServerMs);

// A data connection to 127.0.0.1:port made from the local address `from`; -1 on failure.
int ConnectFrom(const std::string& from, int port);
// Reads exactly `bytes`; false on close, error or after timeoutMs without data.
bool ReadExact(int socket, uint8_t* out, std::size_t bytes, int timeoutMs = WaitBound::kServerMs);
// True when the peer closes the connection (after any bytes still pending) within timeoutMs.
bool WaitForClose(int socket, int timeoutMs = WaitBound::kServerMs);

}  // namespace TestHost
