#pragma once
// The device side of the fake bus: what one data logger or Plimsel device does with the bytes of
// a bulk transfer, and its scripted faults. Called by the bus with the bus mutex held.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "FakeUsb.h"

namespace FakeUsb {

enum class Kind { Logger, Plimsel, Other };

enum class FaultKind { Unplug, UnplugBeforeReply, Lost, Silent, ShortReply, EmptyReply };

struct Fault {
    FaultKind kind;
    uint16_t code;
    uint32_t bytes = 0;  // ShortReply: the bytes left
};

// One device as the description gives it.
struct DeviceSpec {
    Kind kind = Kind::Other;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t speed = 3;
    uint8_t serialIndex = 3;
    uint32_t uidHigh = 0;
    uint32_t uidLow = 0;
    uint32_t cypressVersion = 0x00020000;
    uint32_t fpgaVersion = 0x00010000;
    uint32_t version = 0x00010000;
    int openError = 0;
    int claimError = 0;
    std::vector<Fault> faults;
    int64_t uidWord0 = -1;  // logger: word 0 of the UID reply in place of its header
    uint32_t erasePolls = 0;
    uint16_t streamStep = 1;    // the counter's step per frame: the Mult the device is set to
    uint64_t streamDrop = 0;    // the n-th frame (from 1) is lost: the counter skips one step
    int64_t streamFrames = -1;  // -1: the stream never ends
    uint32_t streamSplit = 0;   // every n-th stream transfer brings half its length
    uint32_t streamStall = 0;   // the n-th stream transfer (from 1) gets nothing: it times out
    uint32_t flashSize = 0x100000;
};

// Parses one description line; false with a reason in `error`.
bool ParseDevice(const std::string& line, DeviceSpec& spec, std::string& error);

// What became of an OUT transfer.
enum class OutOutcome {
    Taken,     // the device took the bytes
    NoDevice,  // the device is gone: the transfer ends "no device"
    Lost,      // the device is gone and the transfer never completes
};

// What an IN transfer gets.
enum class InOutcome {
    Data,      // `actual` bytes (possibly 0)
    Pending,   // nothing to send yet
    Overflow,  // the device had more than the transfer holds
    NoDevice,  // the device is gone
};

class DeviceModel {
public:
    explicit DeviceModel(const DeviceSpec& spec) : m_spec(spec) {}
    virtual ~DeviceModel() = default;

    static std::unique_ptr<DeviceModel> Make(const DeviceSpec& spec);

    virtual bool HasEndpoint(uint8_t endpoint) const = 0;
    // The endpoints whose transfers count as command writes and reply reads.
    virtual uint8_t CommandEndpoint() const = 0;
    virtual uint8_t ReplyEndpoint() const = 0;

    OutOutcome Out(uint8_t endpoint, const uint8_t* data, int length, DeviceStats& stats);
    InOutcome In(uint8_t endpoint, uint8_t* buffer, int length, int& actual);
    virtual void Reset();
    // The host freed the last transfer it had read the IN endpoint with.
    virtual void ReaderGone(uint8_t /*endpoint*/) {}
    std::vector<uint8_t> ReadFlash(uint32_t address, uint32_t length) const;

protected:
    struct Reply {
        std::vector<uint8_t> bytes;
        bool echo = false;   // Plimsel: data blocks are appended to it
        int64_t cutTo = -1;  // a short-reply fault: the bytes sent
        size_t sent = 0;     // bytes already delivered
    };

    // A bulk OUT on the model's command endpoint.
    virtual OutOutcome Write(const uint8_t* data, int length, DeviceStats& stats) = 0;
    // Bytes the model streams on an IN endpoint other than the reply endpoint.
    virtual InOutcome Stream(uint8_t endpoint, uint8_t* buffer, int length, int& actual);

    // One command frame: applies the command's fault, then lets Answer queue the reply.
    OutOutcome Command(const std::vector<uint8_t>& frame, DeviceStats& stats);
    virtual void Answer(uint16_t code, const std::vector<uint8_t>& frame, DeviceStats& stats) = 0;
    void Queue(std::vector<uint8_t> bytes, bool echo = false);

    static uint32_t Word(const std::vector<uint8_t>& frame, size_t index);
    static void PutWord(std::vector<uint8_t>& out, uint32_t value);
    static std::vector<uint8_t> Header(uint16_t code, uint8_t words);

    DeviceSpec m_spec;
    std::deque<Reply> m_replies;
    const Fault* m_fault = nullptr;  // the fault of the command being answered
    bool m_goneBeforeReply = false;
    std::vector<uint8_t> m_flash;
};

}  // namespace FakeUsb
