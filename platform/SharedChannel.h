#pragma once
// One shared-memory channel of an extension process, in place of a named semaphore and file
// mapping: a POSIX semaphore (sem_open) that both sides hold while they touch the view, and a
// POSIX shared-memory object (shm_open + mmap). The extension process creates both; the server
// only opens them, and removes the names when the extension stops.
// Threading: one owner thread at a time (the caller's lock).
#include <cstddef>
#include <cstdint>
#include <string>

#include <semaphore.h>

class SharedChannel {
public:
    SharedChannel() = default;
    ~SharedChannel();
    SharedChannel(SharedChannel&& other) noexcept;
    SharedChannel& operator=(SharedChannel&& other) noexcept;
    SharedChannel(const SharedChannel&) = delete;
    SharedChannel& operator=(const SharedChannel&) = delete;

    // Opens the semaphore and the shared memory by name and maps viewBytes from offset 0. The
    // object's size is checked first: one smaller than the view is refused (touching a mapping
    // beyond its object is a fault, not an error), as is one owned by another user. On failure
    // nothing stays open and *error (when given) says why.
    bool Open(const std::string& semaphoreName, const std::string& memoryName, size_t viewBytes,
              std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return m_view != nullptr; }

    // Waits at most milliseconds for the semaphore; true when taken.
    bool Wait(int milliseconds);
    void Post();

    uint8_t* GetView() const { return m_view; }
    size_t GetSize() const { return m_size; }

    // Removes both names (a missing name is no error).
    static void Unlink(const std::string& semaphoreName, const std::string& memoryName);

private:
    sem_t* m_semaphore = nullptr;
    uint8_t* m_view = nullptr;
    size_t m_size = 0;
};
