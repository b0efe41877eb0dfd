// Sending frames to one loopback peer: SocketBase::Send beside plain send() of the same bytes.
// A reader thread drains the peer, as a client of a data port would.
#include "bench/BenchMain.h"
#include "core/SocketBase.h"
#include "support/Loopback.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Reads and drops everything until the connection ends.
class Drain {
public:
    // m_socket is declared before m_thread, so it is set before the thread starts and Run reads
    // it; swapping the two fields would start the reader on an unset descriptor.
    explicit Drain(int socket) : m_socket(socket), m_thread([this] { Run(); }) {}
    ~Drain() {
        ::shutdown(m_socket, SHUT_RDWR);
        m_thread.join();
        ::close(m_socket);
    }

private:
    void Run() {
        // One MiB per read, twice the largest frame the benchmarks send.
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
    // WaitForClients blocks until the peer connects, so it runs on its own thread while this one
    // connects; get() below waits for its result.
    auto accepted = std::async(std::launch::async, [&] { return port.WaitForClients(); });
    const int peer = Loopback::ConnectTo(port.GetListeningPort());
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
    // Counts only the iterations run: 1000 iterations of 32 KiB frames report 32768000 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void PlainSend(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    Loopback::Pair pair;
    try {
        pair = Loopback::MakePair();
    } catch (const std::runtime_error&) {
        state.SkipWithError("no loopback connection");
        return;
    }
    Drain drain(pair.client);
    const std::vector<char> frame(size, 'r');
    for (auto _ : state) {
        if (!Loopback::WriteAll(pair.server, frame.data(), size)) {
            state.SkipWithError("send failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    ::close(pair.server);
}

}  // namespace

// Frame sizes of 2, 32 and 512 KiB; real time is reported because the reader thread and the kernel
// do part of the work outside this thread's CPU time.
BENCHMARK(PlainSend)->Arg(2 << 10)->Arg(32 << 10)->Arg(512 << 10)->UseRealTime();
BENCHMARK(SocketBaseSend)->Arg(2 << 10)->Arg(32 << 10)->Arg(512 << 10)->UseRealTime();

int main(int argc, char** argv) {
    return BenchMain::Run(argc, argv);
}
