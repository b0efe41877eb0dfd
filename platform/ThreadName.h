#pragma once
// Thread names as the system shows them ("ClientHandler", "UsbBufferHandlerQueue", ...).
// Linux keeps at most 15 characters of a thread name, so longer names are cut here, in one place.
#include <string>
#include <thread>

class ThreadName {
public:
    static constexpr std::size_t kMaxLength = 15;

    // The name as the platform stores it: the first 15 characters.
    static std::string Cut(const std::string& name);

    // Names a started thread; a thread that already ended is left alone.
    static void Set(std::thread& thread, const std::string& name);

    // Names the calling thread.
    static void SetCurrent(const std::string& name);

    // The calling thread's name; empty when the platform gives none.
    static std::string Current();
};
