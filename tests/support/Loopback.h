#pragma once
// Real TCP connections on 127.0.0.1 for socket tests: a connected pair of descriptors over an
// ephemeral port, plain client connects, and blocking helpers to write or read raw bytes.
#include "support/SharedConstants.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace Loopback {

// The address every test server and client uses.
constexpr const char* kHost = "127.0.0.1";

struct Pair {
    int server = -1;  // the accepted end
    int client = -1;  // the connecting end
};

// A connected pair over 127.0.0.1; both ends blocking. Throws on failure.
Pair MakePair();

// A port on 127.0.0.1 that is free now and that no other test process hands out (its
// PortBlocks on the machine's lock file), for servers that take their port from a settings file
// rather than binding port 0 themselves.
int FreePort();

// Ports for test servers that no two holders ever both hand out, however long a server takes to
// bind its port: the range is split into blocks, a block belongs to one holder at a time (a byte
// of the lock file, locked while the holder lives) and a holder hands out ports of its own blocks
// only. The lock file is one for every user (TestPaths::OpenLockFile): test runs of all users on
// the machine share the ports.
// Threading: Next may be called from any thread.
class PortBlocks {
public:
    PortBlocks(const std::string& lockFile, int firstPort, int blockSize, int blocks);
    ~PortBlocks();
    PortBlocks(const PortBlocks&) = delete;
    PortBlocks& operator=(const PortBlocks&) = delete;

    // The next port of an own block that is free now; takes a block no holder has when the own
    // ones are used up. Throws when none is left, or when the lock file cannot be used.
    int Next();

private:
    bool TakeBlock();

    std::mutex m_mutex;  // guards every field below
    std::string m_unusable;  // why there is no m_file; declared first, as m_file's open sets it
    int m_file = -1;
    int m_firstPort;
    int m_blockSize;
    int m_blocks;
    int m_start;  // the first block looked at: spreads holders over the range
    std::vector<bool> m_taken;
    int m_block = -1;
    int m_next = 0;
};

// A blocking client connected to 127.0.0.1:port; -1 on failure.
int ConnectTo(int port);

// Writes all bytes (blocking); false on error.
bool WriteAll(int socket, const void* bytes, std::size_t length);
bool WriteAll(int socket, const std::string& bytes);

// Reads exactly length bytes (blocking, up to timeoutMs per wait); false on error, close or
// timeout.
bool ReadExactly(int socket, void* bytes, std::size_t length,
                 int timeoutMs = WaitBound::kInProcessMs);

// Resets the connection (RST) instead of the orderly close.
void Abort(int socket);
void Close(int socket);

// A listener on 127.0.0.1 whose accept queue is full, so a further connect gets no answer at
// all (the kernel keeps resending its request for minutes). Closes everything on destruction.
class FullListener {
public:
    FullListener();
    ~FullListener();
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
    int GetPort() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

// Bytes from a hex text such as "00 61 01 00".
std::string Bytes(const std::string& hex);

}  // namespace Loopback
