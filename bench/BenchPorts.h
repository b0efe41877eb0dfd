#pragma once
// What the benchmarks of devices and their ports share: the network board simulator opened as a
// device, with its data ports in a series of their own; the time each frame arrives in the
// device's ring; and a client that reads a port's blocks whole over loopback. Header-only: a
// benchmark program is one source file.
#include <sys/socket.h>
#include <sys/types.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "acquisition/BufferHandler.h"
#include "acquisition/SocketDeviceHandler.h"
#include "bench/BenchTimes.h"
#include "core/Observer.h"
#include "public/VisualizationNotifier.h"
#include "sim/BoardSim.h"
#include "support/QuietNotifier.h"
#include "support/TestHost.h"

namespace BenchPorts {

// The frames a benchmark device's ring holds.
constexpr uint32_t kRingSlots = 64;

// The started board opened as a device of the registry, with the board's N, NrChn and Mult and
// a ring of kRingSlots frames; empty when it did not open.
inline std::shared_ptr<SocketDeviceHandler> OpenBoard(const BoardSim& board, Observer& registry) {
    auto device = std::make_shared<SocketDeviceHandler>(
        "127.0.0.1", static_cast<uint32_t>(board.GetCommandPort()),
        static_cast<uint32_t>(board.GetDataPort()), &registry);
    device->SetSelf(device);
    if (!device->Open()) {
        return nullptr;
    }
    const BoardSim::Settings& settings = board.GetSettings();
    device->SetConfig("N", ConfigData::Int(static_cast<int32_t>(settings.n)));
    device->SetConfig("NrChn", ConfigData::Int(static_cast<int32_t>(settings.nrChn)));
    device->SetMult(settings.mult);
    device->SetBufferSize(kRingSlots);
    return device;
}

// A board streaming over loopback, a registry and the board opened as its device, whose ports
// listen on 127.0.0.1 in a data-port series no other process holds. The device stops before the
// board goes.
class BoardRig {
public:
    bool Start(const BoardSim::Settings& settings) {
        m_board = std::make_unique<BoardSim>(settings);
        if (!m_board->Start()) {
            return false;
        }
        m_registry.GetPortManager().SetAddress("127.0.0.1");
        m_registry.GetPortManager().SetDataPortStart(
            static_cast<uint32_t>(TestHost::FreeDataPortSeries()));
        m_device = OpenBoard(*m_board, m_registry);
        return m_device != nullptr;
    }
    ~BoardRig() {
        if (m_device) {
            m_device->StopAll();
        }
    }
    SocketDeviceHandler& Device() { return *m_device; }
    Observer& Registry() { return m_registry; }

private:
    QuietNotifier m_notifier;
    Observer m_registry{&m_notifier};
    std::unique_ptr<BoardSim> m_board;
    std::shared_ptr<SocketDeviceHandler> m_device;
};

inline int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Registered on the ring as its viewer: the ring tells it in PutFrame, so it notes when each
// frame arrived (NowNs), up to kStamps frames; a client that receives the frames gives their
// latencies, from the ring's PutFrame to its receive.
class ArrivalClock : public VisualizationNotifier {
public:
    static constexpr size_t kStamps = size_t{1} << 20;
    ArrivalClock() : m_stamps(kStamps) { m_latencies.reserve(kStamps); }
    void SourceClosed() override {}
    void Notify() override {
        const size_t index = m_count.fetch_add(1, std::memory_order_relaxed);
        if (index < m_stamps.size()) {
            m_stamps[index] = NowNs();
        }
    }
    // The client received the block that frame `index` ends at NowNs() `received`; counted
    // where the frame's arrival was noted. The client's thread only.
    void Received(size_t index, int64_t received) {
        if (index < m_stamps.size() && m_stamps[index] != 0) {
            m_latencies.push_back(static_cast<double>(received - m_stamps[index]) / 1000.0);
        }
    }
    // The counters p50_us and p99_us of the latencies received; none without any.
    void SetLatencyCounters(benchmark::State& state) {
        BenchTimes::Percentiles(state, m_latencies, "p50_us", "p99_us");
    }

private:
    std::vector<int64_t> m_stamps;
    std::atomic<size_t> m_count{0};
    std::vector<double> m_latencies;  // microseconds
};

// Registers the clock on the device's ring, then starts the ring's next run (unlimited) as soon
// as its last one has ended, so that arrival i of the clock is frame i of that run.
inline void RestartClocked(SocketDeviceHandler& device,
                           const std::shared_ptr<ArrivalClock>& clock) {
    if (auto buffer = device.GetLiveAccess().GetBuffer().lock()) {
        buffer->SetNotifier(clock);
    }
    // The buffer turns idle right after its last frame; until then a restart is refused.
    while (!device.RestartTransfers(0).empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Reads one block of block.size() bytes whole from a port's client; false when the stream ended.
inline bool ReceiveBlock(int socket, std::vector<uint8_t>& block) {
    return ::recv(socket, block.data(), block.size(), MSG_WAITALL) ==
           static_cast<ssize_t>(block.size());
}

}  // namespace BenchPorts
