#pragma once
// Real TCP connections on 127.0.0.1 for socket tests: a connected pair of descriptors over an
// ephemeral port, plain client connects, and blocking helpers to write or read raw bytes.
#include <cstddef>
#include <string>
#include <vector>

namespace Loopback {

struct Pair {
    int server = -1;  // the accepted end
    int client = -1;  // the connecting end
};

// A connected pair over 127.0.0.1; both ends blocking. Throws on failure.
Pair MakePair();

// A port on 127.0.0.1 that was free a moment ago, for servers that take their port from a
// settings file rather than binding port 0 themselves.
int FreePort();

// A blocking client connected to 127.0.0.1:port; -1 on failure.
int ConnectTo(int port);

// Writes all bytes (blocking); false on error.
bool WriteAll(int socket, const void* bytes, std::size_t length);
bool WriteAll(int socket, const std::string& bytes);

// Reads exactly length bytes (blocking, up to timeoutMs per wait); false on error, close or
// timeout.
bool ReadExactly(int socket, void* bytes, std::size_t length, int timeoutMs = 10000);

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
