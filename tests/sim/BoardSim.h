#pragma once
// Simulator of the Halbrin2 network radar board on 127.0.0.1: a command port that takes one
// command frame per connection and answers it, and a data port that streams measurement
// frames. Runs its own threads; all settings are made before Start.
//
// Command replies (4-byte header: code low, code high, words incl. header, 0):
//   0x9000 version: 128 bytes, header 00 90 20 00; word 1 Cypress version, word 2 FPGA
//          version, the rest zero.
//   0x9013 UID: the command carries four payload words, all 0 (reserved). Reply 12 bytes,
//          header 13 90 03 00; word 1 UID high, word 2 UID low.
//   any other code: the frame is sent back as received (header words decide its length).
// Data frames: N * NrChn * Mult 16-bit samples; the first word is the running counter (1, then
// +Mult per frame, 16-bit wrap); word i is the counter + i (16-bit wrap) (FillFrame), unless
// the settings give the frames to stream (with or without the counter in the first word of each
// chirp of N * NrChn samples).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BoardSim {
public:
    // What the next command connections get instead of the normal reply.
    enum class CommandFault {
        None,
        OversizedReply,    // a well-formed reply frame of 255 words (1020 bytes)
        Silence,           // read the command, never answer, keep the connection open
        CloseMidFrame,     // send the first half of the reply, then close
        SlowReply,         // send the first half of the reply, the rest 200 ms later
        ShortReply,        // a well-formed reply one word shorter than normal
        JunkThenCutFrame,  // 600 junk bytes, half of a 255-word frame, then silence
    };

    struct Settings {
        uint32_t n = 64;
        uint32_t nrChn = 2;
        uint32_t mult = 4;
        uint32_t cypressVersion = 0x00010203;
        uint32_t fpgaVersion = 0x04050607;
        uint32_t uidHigh = 0x12345678;
        uint32_t uidLow = 0x9ABCDEF0;
        double frameRate = 0.0;      // frames per second; 0 = as fast as the reader takes them
        uint64_t frameCount = 0;     // frames to stream per data connection; 0 = unlimited
        int64_t dropFrame = -1;      // index of a frame that is skipped (its counter is lost)
        int64_t closeMidFrame = -1;  // index of a frame of which only half is sent, then close
        // When not empty: frame i of a data connection carries frames[i % size] (each of
        // N * NrChn * Mult samples, chirp-major) in place of the counter pattern, e.g. FMCW
        // frames with planted targets from FmcwFrameSimulator.
        std::vector<std::vector<int16_t>> frames;
        // When set and frames is empty: frame i of a data connection is makeFrame(i) (as frames),
        // made on the data thread as it is sent, e.g. a scene whose targets move.
        std::function<std::vector<int16_t>(uint64_t index)> makeFrame;
        // The running counter in the first sample of every chirp of those frames, as a real
        // board sends it: it counts chirps, so chirp s of a frame whose first chirp carries c
        // carries c + s (16-bit wrap). The range window weighs that sample next to nothing.
        bool counterInFrames = false;
        int commandPort = 0;  // 0 = an ephemeral port
        int dataPort = 0;
    };

    struct Command {
        uint16_t code = 0;
        std::vector<uint8_t> bytes;  // whole frame as received (header words decide the length)
    };

    BoardSim();
    explicit BoardSim(const Settings& settings);
    ~BoardSim();
    BoardSim(const BoardSim&) = delete;
    BoardSim& operator=(const BoardSim&) = delete;

    bool Start();
    void Stop();

    int GetCommandPort() const { return m_commandPort; }
    int GetDataPort() const { return m_dataPort; }
    const Settings& GetSettings() const { return m_settings; }
    uint32_t GetFrameBytes() const;

    // Applies to the next `count` commands (count < 0: until changed).
    void SetCommandFault(CommandFault fault, int count = 1);
    // The versions the next version replies carry.
    void SetVersions(uint32_t cypressVersion, uint32_t fpgaVersion);

    std::vector<Command> GetCommands() const;
    int GetCommandConnections() const;
    // True when every command connection was closed by the peer before the next one came.
    bool CommandConnectionsSequential() const;
    uint64_t GetFramesSent() const;
    int GetDataConnections() const;
    // Waits until at least `count` commands arrived; false on timeout.
    bool WaitForCommands(size_t count, int timeoutMs) const;
    // Waits until a data connection was closed by the peer or by a fault.
    bool WaitForDataClosed(int timeoutMs) const;

    // Frame content of the frame with the given counter (bytes must be even).
    static void FillFrame(uint16_t counter, uint8_t* out, size_t bytes);

private:
    void CommandLoop();
    void DataLoop();
    void ServeCommand(int fd);
    void StreamFrames(int fd);
    bool ReadExact(int fd, uint8_t* out, size_t bytes);
    // With endsWithPeer, a peer that has ended the connection (its FIN came) ends the send.
    bool SendAll(int fd, const uint8_t* data, size_t bytes, bool endsWithPeer = false);
    bool WaitReadable(int fd, int timeoutMs);

    Settings m_settings;
    int m_commandListen = -1;
    int m_dataListen = -1;
    int m_commandPort = 0;
    int m_dataPort = 0;
    int m_wakePipe[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_commandThread;
    std::thread m_dataThread;

    mutable std::mutex m_mutex;  // guards every field below
    mutable std::condition_variable m_changed;
    uint32_t m_cypressVersion = 0;
    uint32_t m_fpgaVersion = 0;
    CommandFault m_fault = CommandFault::None;
    int m_faultCount = 0;
    std::vector<Command> m_commands;
    int m_commandConnections = 0;
    bool m_sequential = true;
    bool m_commandOpen = false;
    uint64_t m_framesSent = 0;
    int m_dataConnections = 0;
    int m_dataClosed = 0;
};
