// Sending frames to one loopback peer: SocketBase::Send beside plain send() of the same bytes.
// A reader thread drains the peer, as a client of a data port would.
#include "bench/BenchMain.h"
#include "core/SocketBase.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

int ConnectTo(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket >= 0 &&
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// A plain listening socket on an ephemeral loopback port; the accepted end and its peer.
bool PlainPair(int& server, int& client) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return false;
    }
    client = ConnectTo(ntohs(address.sin_port));
    server = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    return client >= 0 && server >= 0;
}

// Reads and drops everything until the connection ends.
class Drain {
public:
    explicit Drain(int socket) : m_socket(socket), m_thread([this] { Run(); }) {}
    ~Drain() {
        ::shutdown(m_socket, SHUT_RDWR);
        m_thread.join();
        ::close(m_socket);
    }

private:
    void Run() {
        std::vector<char> buffer(1 << 20);
        while (::recv(m_socket, buffer.data(), buffer.size(), 0) > 0) {
        }
    }
    int m_socket;
    std::thread m_thread;
};

void SocketBaseSend(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    SocketBase port(SocketKind::kDataPortListener, SocketAddress{"127.0.0.1", 0});
    auto accepted = std::async(std::launch::async, [&] { return port.WaitForClients(); });
    const int peer = ConnectTo(port.GetListeningPort());
    if (!port.IsValid() || peer < 0 || !accepted.get()) {
        state.SkipWithError("no loopback data port");
        return;
    }
    port.SetConnected(true);
    Drain drain(peer);
    const std::vector<char> frame(size, 'r');
    for (auto _ : state) {
        if (!port.Send(frame.data(), static_cast<int>(frame.size()))) {
            state.SkipWithError("send failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void PlainSend(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    int server = -1;
    int client = -1;
    if (!PlainPair(server, client)) {
        state.SkipWithError("no loopback connection");
        return;
    }
    Drain drain(client);
    const std::vector<char> frame(size, 'r');
    for (auto _ : state) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t sent = ::send(server, frame.data() + done, size - done, MSG_NOSIGNAL);
            if (sent <= 0) {
                state.SkipWithError("send failed");
                break;
            }
            done += static_cast<std::size_t>(sent);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    ::close(server);
}

}  // namespace

BENCHMARK(PlainSend)->Arg(2 << 10)->Arg(32 << 10)->Arg(512 << 10)->UseRealTime();
BENCHMARK(SocketBaseSend)->Arg(2 << 10)->Arg(32 << 10)->Arg(512 << 10)->UseRealTime();

int main(int argc, char** argv) {
    return BenchMain::Run(argc, argv);
}
