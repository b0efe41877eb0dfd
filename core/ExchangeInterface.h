#pragma once
// The transport as its users see it: a socket layout (kind), a valid flag that creators check
// before starting a thread, and the four exchange operations.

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
    int GetKind() const { return m_kind; }
    int GetCount() const { return m_count; }

protected:
    int m_kind = 0;
    bool m_valid = true;
    // Listening (or connection) slots.
    int m_count = 0;
};
