#pragma once
// A file descriptor owned by one scope (or handed on to another): closed when it goes.
#include <unistd.h>

class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : m_descriptor(descriptor) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : m_descriptor(other.m_descriptor) {
        other.m_descriptor = -1;
    }
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            Close();
            m_descriptor = other.m_descriptor;
            other.m_descriptor = -1;
        }
        return *this;
    }
    int Get() const { return m_descriptor; }
    bool IsOpen() const { return m_descriptor >= 0; }
    // The descriptor handed to the caller, who closes it from now on; -1 when none is held.
    int Release() {
        const int descriptor = m_descriptor;
        m_descriptor = -1;
        return descriptor;
    }

private:
    void Close() {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }

    int m_descriptor;
};
