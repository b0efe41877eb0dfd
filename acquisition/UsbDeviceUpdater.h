#pragma once
// The firmware job of a USB data logger: reads two Motorola S-record files and writes them into
// the device's flash in 256-byte blocks, reporting each step and the progress to the notifier.
// Every record is checked (length, hexadecimal digits, checksum, address order) before anything
// is erased; each address range is programmed at its own address. The job can be stopped; a
// stopped job ends with the failure state of the step it was in.
// Threading: Run is the job's own thread; Stop may come from any thread and wakes its waits
// (m_waitMutex guards nothing but the wait).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/UpdaterBase.h"

class Observer;
class UsbDeviceHandler;

class UsbDeviceUpdater : public UpdaterBase {
public:
    // Job states besides success (0).
    static constexpr State kOpenFailed = static_cast<State>(1);
    static constexpr State kFileInvalid = static_cast<State>(2);
    static constexpr State kResetFailed = static_cast<State>(3);
    static constexpr State kEraseFailed = static_cast<State>(4);
    static constexpr State kProgramFailed = static_cast<State>(5);

    static constexpr uint32_t kBlockBytes = 256;

    // The device's pauses; tests shorten them.
    struct Timing {
        std::chrono::milliseconds programmingModeWait{1000};
        std::chrono::milliseconds erasePollInterval{5000};
        // The erase counts as failed when the device still reports it busy after this many
        // status polls (10 minutes with the interval above).
        uint32_t erasePollLimit = 120;
    };

    // One run of contiguous bytes from a file.
    struct Range {
        uint32_t start = 0;
        std::string bytes;
    };

    UsbDeviceUpdater(Observer* registry, std::shared_ptr<UsbDeviceHandler> device,
                     std::string firstFile, std::string secondFile, bool lock);
    ~UsbDeviceUpdater() override;

    // Set before the job's thread starts.
    void SetTiming(const Timing& timing);
    // The timing new jobs start with (the device's pauses unless a test shortened them); any
    // thread.
    static Timing DefaultTiming();
    static void SetDefaultTiming(const Timing& timing);

    void Run() override;
    void Stop() override;

    // The contiguous data records (S3) of a file, as one range; false when the file cannot be
    // read, holds a malformed record, a record whose checksum is wrong, a record that does not
    // follow the one before, a 16- or 24-bit data record (S1, S2), or no data record at all.
    static bool ParseSRecFile(const std::string& path, Range& range);
    // The ranges of both files in address order, joined where they touch (or lie within one
    // block of each other, the gap filled with the erased value 0xFF); false when they overlap.
    static bool ArrangeRanges(std::vector<Range> ranges, std::vector<Range>& arranged);

private:
    bool SendFrame(uint16_t code, const std::vector<uint32_t>& words, const uint8_t* data = nullptr,
                   uint32_t dataBytes = 0);
    // One reply read into m_reply; false when it fails; the bytes received in `length`.
    bool ReadReply(size_t& length);
    bool SetProgrammingMode();
    bool SetReset();
    bool ClearReset();
    bool EraseFlash();
    bool ProgramFlash(std::thread::id job, const std::vector<Range>& ranges);
    bool ProgramBlock(const uint8_t* block, uint32_t address);
    // Waits the pause unless stopped; false when stopped.
    bool Pause(std::chrono::milliseconds pause);
    void Progress(std::thread::id job, const std::string& text, int percent);
    void Info(std::thread::id job, const std::string& text);

    Observer* m_registry;  // not owned
    std::shared_ptr<UsbDeviceHandler> m_device;
    std::string m_firstFile;
    std::string m_secondFile;
    bool m_lock;
    Timing m_timing;
    uint8_t m_reply[128] = {};

    std::mutex m_waitMutex;
    std::condition_variable m_wake;  // Stop ends a pause
};
