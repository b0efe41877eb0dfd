/*
 * Flashes two S-record files into the device. Run opens the device and parses and arranges both
 * files before touching the flash. It then sends programming mode, reset, erase (polled until the
 * device reports not busy), block programming and reset release, each as a command frame from
 * SendFrame followed by a reply read into m_reply. Every step reports through Progress or Info,
 * and the first failing step ends the job through one exit that restores the data timeout and
 * unlocks the device. Pauses wait on m_wake, so Stop cuts them short and fails the step in
 * progress.
 */
#include "acquisition/UsbDeviceUpdater.h"

#include <algorithm>
#include <fstream>

#include "acquisition/UsbDeviceHandler.h"
#include "core/CommandReceiver.h"
#include "core/Observer.h"
#include "public/Notifier.h"

namespace {

constexpr uint16_t kProgrammingMode = 0x8FFF;
constexpr uint16_t kReset = 0x8FF0;
constexpr uint16_t kErase = 0x8FF5;
constexpr uint16_t kEraseStatus = 0x8FF3;
constexpr uint16_t kFlashBlock = 0x8FF4;
constexpr uint32_t kLoad = 1;
constexpr uint32_t kProgram = 2;
// The longer timeout covers the whole job, the shorter one applies from the start of programming;
// Run puts the device's own value back at the end.
constexpr uint32_t kJobDataTimeoutMs = 2000;
constexpr uint32_t kProgramDataTimeoutMs = 1000;
// Blocks between two progress reports; the others get an info text.
constexpr uint32_t kReportEvery = 500;

constexpr const char* kParsing = "Parsing SRec-File...";
constexpr const char* kSettingProgrammingMode = "Setting Programming Mode...";
constexpr const char* kSettingReset = "Setting Reset...";
constexpr const char* kErasing = "Erasing Flash...";
constexpr const char* kProgramming = "Programming Flash...";
constexpr const char* kClearingReset = "Clearing Reset...";
constexpr const char* kVerifying = "Verifying ...";
constexpr const char* kStopped = "Flashing stopped.";

// Any character other than a hexadecimal digit of either case gives -1, which makes HexByte fail.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads `at` and `at + 1` without a bounds check, so callers check the line length first. Example:
// "3F" gives 3 << 4 | 15 = 63.
bool HexByte(const std::string& line, size_t at, uint8_t& value) {
    const int high = HexDigit(line[at]);
    const int low = HexDigit(line[at + 1]);
    if (high < 0 || low < 0) {
        return false;
    }
    value = static_cast<uint8_t>(high << 4 | low);
    return true;
}

// One S3 line (line end removed): its address and data bytes, the checksum verified.
bool ParseS3(const std::string& line, uint32_t& address, std::string& data) {
    uint8_t count = 0;
    // The count byte covers the four address bytes, the data and the checksum, so 5 means no data;
    // the size check of 4 guards the two characters read here.
    if (line.size() < 4 || !HexByte(line, 2, count) || count < 5) {
        return false;
    }
    const size_t dataBytes = count - 5u;
    // "S3", count and address take 12 characters, the checksum 2 and each data byte 2. A count of
    // 0x15 (21) means 16 data bytes and a line of exactly 46 characters, so every later HexByte
    // stays inside the line.
    if (line.size() != 14 + 2 * dataBytes) {
        return false;
    }
    uint32_t sum = count;
    address = 0;
    for (size_t i = 0; i < 4; ++i) {
        uint8_t byte = 0;
        if (!HexByte(line, 4 + 2 * i, byte)) {
            return false;
        }
        // The address is big-endian: the first pair is its highest byte.
        address = address << 8 | byte;
        sum += byte;
    }
    data.resize(dataBytes);
    for (size_t i = 0; i < dataBytes; ++i) {
        uint8_t byte = 0;
        if (!HexByte(line, 12 + 2 * i, byte)) {
            return false;
        }
        data[i] = static_cast<char>(byte);
        sum += byte;
    }
    uint8_t checksum = 0;
    if (!HexByte(line, 12 + 2 * dataBytes, checksum)) {
        return false;
    }
    // The checksum is the one's complement of the low byte of the sum of count, address and data
    // bytes; a 32-bit sum of at most 255 bytes cannot overflow.
    return static_cast<uint8_t>(~sum & 0xFF) == checksum;
}

// End of a range rounded up to whole blocks, in 64 bits so a range near the top of the address
// space cannot wrap. Example: start 0x1000 with 300 bytes takes 2 blocks and ends at 0x1200.
uint64_t PaddedEnd(const UsbDeviceUpdater::Range& range) {
    const uint64_t blocks =
        (range.bytes.size() + UsbDeviceUpdater::kBlockBytes - 1) / UsbDeviceUpdater::kBlockBytes;
    return uint64_t{range.start} + blocks * UsbDeviceUpdater::kBlockBytes;
}

}  // namespace

// Timing is copied from the default here, so SetDefaultTiming affects only jobs built later;
// SetTiming overrides it for this job.
UsbDeviceUpdater::UsbDeviceUpdater(Observer* registry, std::shared_ptr<UsbDeviceHandler> device,
                                   std::string firstFile, std::string secondFile, bool lock)
    : m_registry(registry),
      m_device(std::move(device)),
      m_firstFile(std::move(firstFile)),
      m_secondFile(std::move(secondFile)),
      m_lock(lock),
      m_timing(DefaultTiming()) {}

UsbDeviceUpdater::~UsbDeviceUpdater() = default;

namespace {

std::mutex g_defaultTimingMutex;
UsbDeviceUpdater::Timing g_defaultTiming;  // guarded by g_defaultTimingMutex

}  // namespace

UsbDeviceUpdater::Timing UsbDeviceUpdater::DefaultTiming() {
    std::lock_guard<std::mutex> lock(g_defaultTimingMutex);
    return g_defaultTiming;
}

void UsbDeviceUpdater::SetDefaultTiming(const Timing& timing) {
    std::lock_guard<std::mutex> lock(g_defaultTimingMutex);
    g_defaultTiming = timing;
}

void UsbDeviceUpdater::SetTiming(const Timing& timing) {
    m_timing = timing;
}

// Notifying under m_waitMutex keeps a Pause that has just checked IsStopped from missing the
// wakeup before it starts waiting.
void UsbDeviceUpdater::Stop() {
    ThreadBase::Stop();
    std::lock_guard<std::mutex> lock(m_waitMutex);
    m_wake.notify_all();
}

// A stop ends the wait early; the result tells callers whether the whole pause passed without one.
bool UsbDeviceUpdater::Pause(std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> lock(m_waitMutex);
    m_wake.wait_for(lock, pause, [this] { return IsStopped(); });
    return !IsStopped();
}

// Without a registry or notifier the report is dropped and the job runs the same.
void UsbDeviceUpdater::Progress(std::thread::id job, const std::string& text, int percent) {
    if (m_registry != nullptr && m_registry->GetNotifier() != nullptr) {
        m_registry->GetNotifier()->UpdateFlashProgress(job, text, percent);
    }
}

void UsbDeviceUpdater::Info(std::thread::id job, const std::string& text) {
    if (m_registry != nullptr && m_registry->GetNotifier() != nullptr) {
        m_registry->GetNotifier()->UpdateFlashInfo(job, text);
    }
}

void UsbDeviceUpdater::Run() {
    const std::thread::id job = std::this_thread::get_id();
    if (!m_device) {
        SetState(kOpenFailed);
        return;
    }
    // An already open device is used as it is; otherwise there is one Open attempt.
    if (!m_device->IsOpen() && !m_device->Open()) {
        SetState(kOpenFailed);
        return;
    }
    // The device's own timeout is kept so finish can restore it.
    const uint32_t dataTimeout = m_device->GetUsbDataTimeout();
    m_device->SetUsbDataTimeout(kJobDataTimeoutMs, true);
    if (m_lock) {
        m_device->LockDevice();
    }
    // Every way out restores the timeout and releases the lock.
    auto finish = [&](State state) {
        m_device->SetUsbDataTimeout(dataTimeout, false);
        if (m_lock) {
            m_device->UnlockDevice();
        }
        // Only failures after a stop get the stopped text; a stop that lands after the last step
        // still ends in success.
        if (state != kSuccess && IsStopped()) {
            Info(job, kStopped);
        }
        SetState(state);
    };

    Progress(job, kParsing, 0);
    std::vector<Range> ranges(2);
    std::vector<Range> arranged;
    // Both files are parsed and arranged before any command is sent, so a bad file leaves the
    // flash untouched.
    if (!ParseSRecFile(m_secondFile, ranges[0]) || !ParseSRecFile(m_firstFile, ranges[1]) ||
        !ArrangeRanges(ranges, arranged)) {
        finish(kFileInvalid);
        return;
    }
    Progress(job, kSettingProgrammingMode, 1);
    // There is no stop check here: a stop during its pause makes SetProgrammingMode fail, which
    // ends in kResetFailed.
    if (!SetProgrammingMode()) {
        finish(kResetFailed);
        return;
    }
    Progress(job, kSettingReset, 2);
    if (IsStopped() || !SetReset()) {
        finish(kResetFailed);
        return;
    }
    Progress(job, kErasing, 3);
    if (IsStopped() || !EraseFlash()) {
        finish(kEraseFailed);
        return;
    }
    Progress(job, kProgramming, 8);
    // From here every frame and reply uses the shorter timeout.
    m_device->SetUsbDataTimeout(kProgramDataTimeoutMs, false);
    if (!ProgramFlash(job, arranged)) {
        finish(kProgramFailed);
        return;
    }
    Progress(job, kClearingReset, 96);
    // There is no stop check here, so a stop after the last block still releases the reset.
    if (!ClearReset()) {
        finish(kResetFailed);
        return;
    }
    // Verifying is reported, but no step follows before success.
    Progress(job, kVerifying, 97);
    finish(kSuccess);
}

bool UsbDeviceUpdater::ParseSRecFile(const std::string& path, Range& range) {
    // The range is reset first, so a failed parse leaves no data from an earlier call.
    range = Range();
    std::ifstream file(path);
    if (!file) {
        return false;
    }
    bool found = false;
    uint64_t next = 0;  // the address that follows the last record
    std::string line;
    std::string data;
    while (std::getline(file, line)) {
        // A line ending in CR LF loses its CR, so ParseS3's exact length check holds for both line
        // endings.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() >= 2 && line[0] == 'S' && (line[1] == '1' || line[1] == '2')) {
            return false;  // data this job would not write
        }
        // Every line that is not S1, S2 or S3 is skipped.
        if (line.compare(0, 2, "S3") != 0) {
            continue;
        }
        uint32_t address = 0;
        if (!ParseS3(line, address, data)) {
            return false;
        }
        if (!found) {
            range.start = address;
            next = address;
            found = true;
        } else if (address != next) {
            return false;
        }
        next += data.size();
        // next may reach exactly 2^32, a range ending at the top of the 32-bit space; anything
        // past it fails.
        if (next > uint64_t{0xFFFFFFFF} + 1) {
            return false;
        }
        range.bytes += data;
    }
    // A file with only empty S3 records sets found but holds no bytes, and fails.
    return found && !range.bytes.empty();
}

bool UsbDeviceUpdater::ArrangeRanges(std::vector<Range> ranges, std::vector<Range>& arranged) {
    arranged.clear();
    // ranges is a copy, so sorting leaves the caller's vector as it was passed.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const Range& a, const Range& b) { return a.start < b.start; });
    for (Range& range : ranges) {
        if (!arranged.empty()) {
            Range& last = arranged.back();
            const uint64_t lastEnd = uint64_t{last.start} + last.bytes.size();
            // Example: last at 0x1000 with 300 bytes ends at 0x112C, so a range starting at 0x1100
            // overlaps and fails.
            if (range.start < lastEnd) {
                return false;  // two files claim the same bytes
            }
            // With the same last, PaddedEnd is 0x1200. A range at 0x1180 is appended after 84
            // (0x1180 - 0x112C) bytes of 0xFF, so the block at 0x1100 is programmed only once; a
            // range at 0x1200 stays separate. Later ranges are checked against the joined range.
            if (range.start < PaddedEnd(last)) {
                // The padding of the last block would cover these bytes: one range, the gap
                // left erased.
                last.bytes.append(static_cast<size_t>(range.start - lastEnd), '\xFF');
                last.bytes += range.bytes;
                continue;
            }
        }
        arranged.push_back(std::move(range));
    }
    return true;
}

bool UsbDeviceUpdater::SendFrame(uint16_t code, const std::vector<uint32_t>& words,
                                 const uint8_t* data, uint32_t dataBytes) {
    // Each word goes out little-endian, four bytes each, followed by the raw data.
    std::vector<uint8_t> payload;
    for (uint32_t word : words) {
        for (int i = 0; i < 4; ++i) {
            payload.push_back(static_cast<uint8_t>(word >> (8 * i)));
        }
    }
    payload.insert(payload.end(), data, data + dataBytes);
    std::vector<uint8_t> frame(payload.size() + 4);
    // The count passed is payload bytes divided by four: three words with 96 data bytes pass 27.
    // The frame counts as sent only when BuildCommandFrame fills the buffer exactly (payload plus
    // four bytes) and Write takes every byte.
    const uint32_t length =
        BuildCommandFrame(0, code, payload.data(), static_cast<uint8_t>(payload.size() / 4),
                          frame.data(), static_cast<int>(frame.size()));
    return length == frame.size() &&
           m_device->Write(length, frame.data(), false) == static_cast<int>(length);
}

bool UsbDeviceUpdater::ReadReply(size_t& length) {
    // length goes in as the capacity of m_reply (128 bytes) and comes back as the received count.
    length = sizeof m_reply;
    return m_device->Read(length, m_reply, false);
}

bool UsbDeviceUpdater::SetProgrammingMode() {
    // The device gets programmingModeWait before the next command; a stop during it fails the
    // step.
    return SendFrame(kProgrammingMode, {1}) && Pause(m_timing.programmingModeWait);
}

bool UsbDeviceUpdater::SetReset() {
    if (!SendFrame(kReset, {1})) {
        return false;
    }
    size_t length = 0;
    ReadReply(length);
    return true;
}

bool UsbDeviceUpdater::ClearReset() {
    size_t length = 0;
    return SendFrame(kReset, {0}) && ReadReply(length) && length > 0;
}

bool UsbDeviceUpdater::EraseFlash() {
    size_t length = 0;
    if (!SendFrame(kErase, {1}) || !ReadReply(length) || length == 0) {
        return false;
    }
    // m_reply is cleared so bytes left from the erase reply cannot be read as a status.
    std::fill(std::begin(m_reply), std::end(m_reply), 0);
    for (uint32_t poll = 0; poll < m_timing.erasePollLimit; ++poll) {
        if (!Pause(m_timing.erasePollInterval)) {
            return false;
        }
        // A status that cannot be asked is no proof of an erased flash.
        if (!SendFrame(kEraseStatus, {1}) || !ReadReply(length) || length == 0) {
            return false;
        }
        // Only an 8-byte reply carries the busy word (bytes 4 to 7, little-endian); other lengths
        // lead to the next poll. With the default timing, 120 polls 5 s apart allow 10 minutes.
        if (length == 8) {
            const uint32_t busy = m_reply[4] | m_reply[5] << 8 | m_reply[6] << 16 |
                                  static_cast<uint32_t>(m_reply[7]) << 24;
            if (busy == 0) {
                return true;
            }
            std::fill(std::begin(m_reply), std::end(m_reply), 0);
        }
    }
    return false;
}

bool UsbDeviceUpdater::ProgramBlock(const uint8_t* block, uint32_t address) {
    static constexpr struct {
        uint32_t offset;
        uint32_t count;
    } kLoads[] = {{0, 96}, {96, 96}, {192, 64}};
    size_t length = 0;
    for (const auto& load : kLoads) {
        if (!SendFrame(kFlashBlock, {kLoad, load.offset, load.count}, block + load.offset,
                       load.count) ||
            !ReadReply(length) || length == 0) {
            return false;
        }
    }
    return SendFrame(kFlashBlock, {kProgram, address}) && ReadReply(length) && length > 0;
}

bool UsbDeviceUpdater::ProgramFlash(std::thread::id job, const std::vector<Range>& ranges) {
    uint64_t blocks = 0;
    for (const Range& range : ranges) {
        // Each range counts its blocks rounded up, as in PaddedEnd.
        blocks += (range.bytes.size() + kBlockBytes - 1) / kBlockBytes;
    }
    // Reports come at blocks 0, 500, 1000, ...; the percent climbs from 8 towards 96.
    const uint64_t reports = blocks / kReportEvery;
    // Example: 1200 blocks give 2, so step is 44 and reports come at block 0 (8 %), 500 (52 %) and
    // 1000 (96 %). Fewer than 500 blocks give step 0 and a single report at 8 %.
    const double step = reports > 0 ? 88.0 / static_cast<double>(reports) : 0.0;
    double percent = 8.0;
    uint64_t k = 0;
    uint8_t block[kBlockBytes];
    for (const Range& range : ranges) {
        for (size_t offset = 0; offset < range.bytes.size(); offset += kBlockBytes, ++k) {
            // A stop ends programming between blocks, never inside one.
            if (IsStopped()) {
                return false;
            }
            const std::string text = "Programming Flash (" + std::to_string(k) + " of " +
                                     std::to_string(blocks) + ")...";
            if (k % kReportEvery == 0) {
                Progress(job, text, static_cast<int>(percent));
                percent += step;
            } else {
                Info(job, text);
            }
            // The last block of a range is padded with zero bytes.
            const size_t taken = std::min<size_t>(kBlockBytes, range.bytes.size() - offset);
            std::fill(std::begin(block), std::end(block), 0);
            std::copy_n(range.bytes.data() + offset, taken, block);
            // The block's address is the range start plus offset; it fits 32 bits because
            // ParseSRecFile keeps ranges within 2^32.
            if (!ProgramBlock(block, static_cast<uint32_t>(range.start + offset))) {
                return false;
            }
        }
    }
    return true;
}
