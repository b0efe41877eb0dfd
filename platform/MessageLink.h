#pragma once
// The message link between the server and its extension processes, in place of hidden message
// windows: one Unix-domain stream socket per window, in the server's private run folder. A
// message is {u64 dwData, u32 length, length bytes}, little-endian; a connection may carry any
// number of messages. Only peers of the server's own user are taken (SO_PEERCRED).
// Threading: a listener and its connections belong to one thread at a time (the caller's lock).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MessageLink {
public:
    static constexpr size_t kHeaderBytes = 12;
    // Larger messages are refused: the connection that sends one is closed.
    static constexpr uint32_t kMaxMessageBytes = 64 * 1024;
    // Further connections of one window are closed at once.
    static constexpr size_t kMaxConnections = 8;

    // One received message; data is valid only during the handler call.
    struct Message {
        uint64_t dwData = 0;
        uint32_t length = 0;
        const uint8_t* data = nullptr;
    };
    using Handler = std::function<void(const Message&)>;

    // The bytes of one message on the wire.
    static std::string Encode(uint64_t dwData, const void* data, uint32_t length);

    // Client side (the extension process): connects to the socket at path and sends one
    // message; the connection is left open in *socket (-1 when it failed) for further messages.
    static bool Send(const std::string& path, uint64_t dwData, const void* data, uint32_t length,
                     int* socket);
};

// The listening end of one window.
class MessageListener {
public:
    MessageListener() = default;
    ~MessageListener();
    MessageListener(MessageListener&& other) noexcept;
    MessageListener& operator=(MessageListener&& other) noexcept;
    MessageListener(const MessageListener&) = delete;
    MessageListener& operator=(const MessageListener&) = delete;

    // Binds and listens at path (an older socket file there is replaced); false on failure
    // (also for a path longer than a socket address holds).
    bool Create(const std::string& path);
    // Closes every connection and the listener and removes the socket file.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& GetPath() const { return m_path; }

    // Descriptors to wait on: the listener and every connection.
    void AppendDescriptors(std::vector<int>& fds) const;

    // Accepts pending peers and hands every whole message to handler; never blocks. Peers of
    // another user, oversized messages and closed or failed connections are dropped.
    void Serve(const MessageLink::Handler& handler);

    // Drops pending peers and open connections with whatever they sent.
    void Discard();

    size_t GetConnectionCount() const { return m_connections.size(); }

private:
    struct Connection {
        int fd = -1;
        std::vector<uint8_t> pending;
    };

    void AcceptPending(bool keep);
    // False when the connection has ended or broke the format.
    bool ReadConnection(Connection& connection, const MessageLink::Handler& handler);

    int m_fd = -1;
    std::string m_path;
    std::vector<Connection> m_connections;
};
