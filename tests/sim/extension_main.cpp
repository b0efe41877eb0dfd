// korvante-extension: the test extension program. Installed as "KorvanteExtension" in a test's
// extensions folder, it is started by the server with the extension command line and plays the
// scenario its library's name chooses (see sim/ExtensionSim.h). It speaks the extension side of
// the link: its reply goes to the socket "TALVO_KORVANTE_MSG_<id>" in the folder named by
// KORVANTE_RUN_DIR as {u64 dwData, u32 length, bytes}; its blocks go through the semaphore
// "/TALVO_KORVANTE_SEM_<id>_<kind>" and the shared memory "/TALVO_KORVANTE_FILE_<id>_<kind>"
// ({u8 kind, u8 ready, block}), which it creates. The client of B[0] must come from the address
// in KORVANTE_CLIENT_HOST, or from this computer when that is empty.
#include "sim/ExtensionSim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using ExtensionSim::Scenario;

std::string IdText(uint64_t id) {
    return std::to_string(static_cast<long long>(id));
}

bool WriteAll(int fd, const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        ssize_t n = ::send(fd, bytes, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t length) {
    auto* bytes = static_cast<uint8_t*>(data);
    while (length > 0) {
        ssize_t n = ::recv(fd, bytes, length, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Sends one message to the source's window; the connection stays open until the process ends.
int SendReply(uint64_t id, uint64_t dwData, const std::vector<uint8_t>& data) {
    const char* folder = std::getenv("KORVANTE_RUN_DIR");
    if (!folder) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = std::string(folder) + "/TALVO_KORVANTE_MSG_" + IdText(id);
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return -1;
    }
    std::vector<uint8_t> message(12 + data.size());
    for (int i = 0; i < 8; ++i)
        message[static_cast<size_t>(i)] = static_cast<uint8_t>(dwData >> (8 * i));
    const auto length = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i)
        message[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
    if (!data.empty()) std::memcpy(message.data() + 12, data.data(), data.size());
    return WriteAll(fd, message.data(), message.size()) ? fd : -1;
}

int ConnectTcp(const SocketAddress& endpoint) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(endpoint.port));
    if (fd < 0 || ::inet_pton(AF_INET, endpoint.host.c_str(), &address.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return -1;
    }
    return fd;
}

int ListenTcp(const SocketAddress& endpoint) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(endpoint.port));
    if (fd < 0 || ::inet_pton(AF_INET, endpoint.host.c_str(), &address.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        return -1;
    }
    return fd;
}

// Whether a peer accepted on the endpoint it listens on may stay: the server's rule for the
// ports it serves itself. With the client's address given (KORVANTE_CLIENT_HOST) only a peer
// from it; else only a process on this computer (a loopback peer, or one from the endpoint's
// own address).
bool PeerAllowed(int socket, const SocketAddress& endpoint, const std::string& clientHost) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    char text[INET_ADDRSTRLEN] = {};
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET ||
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text) == nullptr) {
        return false;
    }
    if (!clientHost.empty()) {
        return clientHost == text;
    }
    const bool loopback = (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
    return loopback || endpoint.host == text;
}

// Takes a pending peer of the listener when it may stay (see PeerAllowed); -1 otherwise.
int AcceptClient(int listener, const SocketAddress& endpoint) {
    const int client = ::accept(listener, nullptr, nullptr);
    const char* host = std::getenv("KORVANTE_CLIENT_HOST");
    if (client >= 0 && !PeerAllowed(client, endpoint, host ? host : "")) {
        ::close(client);  // refused at once; the endpoint waits for its client
        return -1;
    }
    return client;
}

struct Channel {
    sem_t* semaphore = SEM_FAILED;
    uint8_t* view = nullptr;
    size_t blockBytes = 0;
};

// Creates the channel of one kind; memoryBytes is what the shared memory really holds.
bool CreateChannel(uint64_t id, uint32_t kind, size_t blockBytes, size_t memoryBytes,
                   Channel& channel) {
    const std::string suffix = IdText(id) + "_" + std::to_string(kind);
    const std::string semName = "/TALVO_KORVANTE_SEM_" + suffix;
    const std::string memName = "/TALVO_KORVANTE_FILE_" + suffix;
    channel.semaphore = ::sem_open(semName.c_str(), O_CREAT, 0600, 1);
    int fd = ::shm_open(memName.c_str(), O_CREAT | O_RDWR, 0600);
    if (channel.semaphore == SEM_FAILED || fd < 0 ||
        ::ftruncate(fd, static_cast<off_t>(memoryBytes)) != 0) {
        return false;
    }
    void* view = ::mmap(nullptr, memoryBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED) return false;
    channel.view = static_cast<uint8_t*>(view);
    channel.blockBytes = blockBytes;
    return true;
}

// Puts one block once the server has taken the previous one.
void Deliver(Channel& channel, uint8_t kind, const std::vector<uint8_t>& block) {
    for (;;) {
        ::sem_wait(channel.semaphore);
        if (channel.view[1] == 0) {
            channel.view[0] = kind;
            std::memcpy(channel.view + 2, block.data(), std::min(block.size(), channel.blockBytes));
            channel.view[1] = 1;
            ::sem_post(channel.semaphore);
            return;
        }
        ::sem_post(channel.semaphore);
        timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
}

void Usage(FILE* out) {
    std::fprintf(
        out,
        "usage: korvante-extension ID HOST-A PORT-A COUNT-B [HOST-B PORT-B]... N NRCHN RECORDS\n"
        "       [HOST-C PORT-C [HOST-D PORT-D]... [ROWS COLS CHANNELS TYPE RATE NAME]...]\n"
        "       LIBRARY SELECTION COUNT [PARAMETER-BITS]... [false]\n"
        "The test extension: the server starts it, installed as \"KorvanteExtension\" in its\n"
        "extensions folder, with this command line (the camera part only with RECORDS 1 or\n"
        "more). It reads frames from A, answers through KORVANTE_RUN_DIR and plays the scenario\n"
        "that LIBRARY's name chooses: normal, patient, status4, silent, oversized, short,\n"
        "wrongkind, smallmemory or crash (any other name plays normal).\n");
}

[[noreturn]] void WaitToBeEnded() {
    for (;;)
        ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> items(argv, argv + argc);
    if (argc == 2 && (items[1] == "--help" || items[1] == "-h")) {
        Usage(stdout);
        return 0;
    }
    ExtensionSim::Arguments args;
    if (!ExtensionSim::Parse(items, args)) {
        std::fprintf(stderr, "korvante-extension: command line not understood\n");
        Usage(stderr);
        return 2;
    }
    const Scenario scenario = ExtensionSim::ScenarioOf(args.library);
    const uint32_t n = static_cast<uint32_t>(args.N);
    const uint32_t nrChn = static_cast<uint32_t>(args.NrChn);
    const size_t blockBytes = 2 * static_cast<size_t>(ExtensionSim::ChannelSize(n, nrChn));
    const auto kind = static_cast<uint8_t>(args.selection);
    const bool levelChannel = args.recordCount == 0 && kind >= 2 && kind <= 5;

    Channel channel;
    if (levelChannel) {
        const size_t memory = scenario == Scenario::SmallMemory ? blockBytes / 2 : blockBytes + 2;
        if (!CreateChannel(args.instanceId, kind, blockBytes, memory, channel)) {
            std::fprintf(stderr, "korvante-extension: channel not created\n");
            return 2;
        }
    }

    // A serving extension listens before it describes itself: the description is its word that
    // it is ready, and whoever the server hands the endpoint to next (the client, the next stage
    // of a chain, the server's own recording) connects once, at once.
    const bool serves = scenario == Scenario::Normal || scenario == Scenario::Oversized ||
                        scenario == Scenario::Patient;
    const int listener = serves && !args.listB.empty() ? ListenTcp(args.listB[0]) : -1;

    std::vector<uint8_t> description = ExtensionSim::Description(args);
    switch (scenario) {
        case Scenario::Status4:
            SendReply(args.instanceId, 1, {4, 0, 0, 0});
            WaitToBeEnded();
        case Scenario::Silent:
            WaitToBeEnded();
        case Scenario::Oversized: {
            ExtensionSim::Arguments many = args;
            many.cameras.assign(9, ExtensionSim::Camera{1, 2, 3, 4, 5, "Big"});
            description = ExtensionSim::Description(many);
            description[12] = 0xE8;  // 1000 outputs in use
            description[13] = 0x03;
            description.resize(3000, 0xEE);
            break;
        }
        case Scenario::Short:
            description.resize(8);
            break;
        default:
            break;
    }
    const int window =
        SendReply(args.instanceId, scenario == Scenario::WrongKind ? 7 : 0, description);
    if (window < 0) {
        std::fprintf(stderr, "korvante-extension: no window to answer\n");
        return 2;
    }
    if (scenario == Scenario::Crash) {
        return 3;
    }
    if (!serves) {
        WaitToBeEnded();
    }

    // Frames in from endpoint A, blocks out through the channel and to a client of B[0].
    int input = ConnectTcp(args.inputA);
    if (input < 0) {
        WaitToBeEnded();
    }
    int client = -1;
    if (scenario == Scenario::Patient && listener >= 0) {
        // Waits for its own client; other peers are closed as they come.
        for (int peers = 0; client < 0 && peers < 100; ++peers) {
            client = AcceptClient(listener, args.listB[0]);
        }
    }
    std::vector<uint8_t> frame(ExtensionSim::FrameBytes(n, nrChn));
    for (uint32_t counter = 1;; ++counter) {
        if (!ReadAll(input, frame.data(), frame.size())) {
            return 0;
        }
        std::vector<uint8_t> block = ExtensionSim::Block(counter, args.selection, frame);
        if (levelChannel) {
            Deliver(channel, kind, block);
        }
        if (listener >= 0 && client < 0) {
            pollfd pending{listener, POLLIN, 0};
            if (::poll(&pending, 1, 0) == 1) {
                client = AcceptClient(listener, args.listB[0]);
            }
        }
        if (client >= 0 && !WriteAll(client, block.data(), block.size())) {
            ::close(client);
            client = -1;
        }
    }
}
