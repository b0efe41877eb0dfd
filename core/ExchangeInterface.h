#pragma once
// The transport as its users see it: a socket layout (kind), a valid flag that creators check
// before starting a thread, and the four exchange operations.

// The socket layouts; the numbers are the kinds' own.
enum class SocketKind : int {
    kNone = 0,
    kAcceptedConnection = 1,   // a client session's connection, filled by the listener
    kOutgoingConnection = 2,   // one connection made later with Connect (socket file sink)
    kListener = 3,             // one listening socket with a backlog (the server listener)
    kDataPortListener = 4,     // one listening socket with one peer (data port)
    kDataPortListeners = 5,    // one listening socket per address, one peer each
    kCommandAndListener = 6,   // not built: no component makes it
    kCommandAndListeners = 7,  // not built: no component makes it
    kDeviceConnections = 8,    // outgoing command and data connections (network board)
    kAcceptedWithAddress = 9,  // as an accepted connection, with the address length set
};

class ExchangeInterface {
public:
    ExchangeInterface() = default;
    virtual ~ExchangeInterface() = default;

    virtual bool WaitForClients() = 0;
    virtual bool Connect() = 0;
    virtual bool Receive(void* buffer, unsigned count) = 0;
    virtual bool Send(const void* buffer, int length) = 0;

    // False when construction failed; such an object is destroyed unused.
    bool IsValid() const { return m_valid; }
    SocketKind GetKind() const { return m_kind; }
    int GetCount() const { return m_count; }

protected:
    SocketKind m_kind = SocketKind::kNone;
    bool m_valid = true;
    // Listening (or connection) slots.
    int m_count = 0;
};
