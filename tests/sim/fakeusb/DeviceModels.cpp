/*
 * Simulates the device end of USB bulk transfers for a data logger, a Plimsel device and other
 * listed devices, and parses the text lines that describe them. ParseDevice turns a line such as
 * "logger uid=1:2 fault=silent@0x9000" into a DeviceSpec, and DeviceModel::Make builds the
 * matching model from it. The bus passes each OUT transfer to Out, which routes command-endpoint
 * bytes through the model's Write into Command; Command applies any scripted fault and lets Answer
 * push replies onto m_replies. Each IN transfer goes to In, which first asks Stream for streamed
 * bytes and otherwise hands out the front queued reply packet by packet. The reply queue, stream
 * position and per-device stats persist across calls, so replies come out in the order their
 * commands arrived.
 */
#include "DeviceModels.h"

#include <libusb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace FakeUsb {

namespace {

// Identifiers ParseDevice gives each kind before reading its settings; vid= and pid= can override
// them.
constexpr uint16_t kLoggerVendor = 0x04B4;
constexpr uint16_t kLoggerProduct = 0x00F1;
constexpr uint16_t kPlimselVendor = 0x064B;
constexpr uint16_t kPlimselProduct = 0x7823;
// Size of the zero block a Plimsel model sends after the samples requested by 0x9032.
constexpr int kBlockBytes = 2048;
// Size of the logger's flash staging block: op 1 fills it piece by piece, and op 2 copies it whole
// into flash.
constexpr uint32_t kFlashBlock = 256;

// Decides whether a Plimsel OUT payload is a command or data for the previous command; only these
// code ranges count, and the other shape checks are in PlimselModel::Write.
bool IsCommandCode(uint16_t code) {
    return (code >= 0x6000 && code <= 0x7FFF) || (code >= 0x9000 && code <= 0x9FFF) ||
           (code >= 0x8FF0 && code <= 0x8FFF);
}

// A code is the little-endian 16 bits at the start of a frame; every caller has already made sure
// the frame has at least four bytes.
uint16_t CodeOf(const std::vector<uint8_t>& frame) {
    return static_cast<uint16_t>(frame[0] | (frame[1] << 8));
}

// The data logger: commands on OUT 0x02, replies on IN 0x82, frames on IN 0x81.
class LoggerModel : public DeviceModel {
public:
    explicit LoggerModel(const DeviceSpec& spec) : DeviceModel(spec) {
        // Flash starts erased, every byte 0xFF, at the size given by flash-size.
        m_flash.assign(spec.flashSize, 0xFF);
    }

    bool HasEndpoint(uint8_t endpoint) const override {
        return endpoint == 0x02 || endpoint == 0x82 || endpoint == 0x81;
    }
    uint8_t CommandEndpoint() const override { return 0x02; }
    uint8_t ReplyEndpoint() const override { return 0x82; }

    // The host's reader of the stream is gone (a server's buffer ended): the next read starts a
    // new stream as the device starts one, from a whole frame whose counter is 1. The scripted
    // breaks keep counting over the device's life.
    void ReaderGone(uint8_t endpoint) override {
        // Only the stream endpoint has state to reset; replies queued for 0x82 are unaffected.
        if (endpoint == 0x81) {
            m_counter = 1;
            m_position = 0;
        }
    }

protected:
    OutOutcome Write(const uint8_t* data, int length, DeviceStats& stats) override {
        // Anything shorter than one header word is accepted and dropped, with no reply and no
        // stats entry.
        if (length < 4) {
            return OutOutcome::Taken;  // not a frame: nothing to answer
        }
        return Command(std::vector<uint8_t>(data, data + length), stats);
    }

    void Answer(uint16_t code, const std::vector<uint8_t>& frame, DeviceStats& stats) override {
        switch (code) {
            case 0x9000: {
                // The header announces 32 words, that is 128 bytes: the header and the two version
                // words fill 12, and the resize pads the rest with zeros.
                std::vector<uint8_t> reply = Header(0x9000, 32);
                PutWord(reply, m_spec.cypressVersion);
                PutWord(reply, m_spec.fpgaVersion);
                reply.resize(128, 0);
                Queue(reply);
                return;
            }
            case 0x9024: {
                std::vector<uint8_t> reply = Header(0x9024, 11);
                // With uid-word0 set, its value takes the four bytes where the header would be.
                // Either way the reply is 44 bytes, with the UID words at bytes 36 to 43, low then
                // high.
                if (m_spec.uidWord0 >= 0) {
                    reply.clear();
                    PutWord(reply, static_cast<uint32_t>(m_spec.uidWord0));
                }
                reply.resize(36, 0);
                PutWord(reply, m_spec.uidLow);
                PutWord(reply, m_spec.uidHigh);
                Queue(reply);
                return;
            }
            case 0x8FFF:
                // Entering programming mode queues no reply; only the stats flag changes.
                stats.programmingMode = true;
                return;
            case 0x8FF0:
            case 0x8FF5:
                if (code == 0x8FF5) {
                    // An erase clears all of flash at once and arms the busy polls that 0x8FF3
                    // reports.
                    std::fill(m_flash.begin(), m_flash.end(), 0xFF);
                    m_pollsLeft = m_spec.erasePolls;
                }
                Queue(Header(code, 1));
                return;
            case 0x8FF3: {
                std::vector<uint8_t> reply = Header(0x8FF3, 2);
                // Reports busy (1) while polls remain, counting one down per query; with
                // erase-polls=2 the answers run 1, 1, 0, 0.
                PutWord(reply, m_pollsLeft > 0 ? 1u : 0u);
                if (m_pollsLeft > 0) {
                    --m_pollsLeft;
                }
                Queue(reply);
                return;
            }
            case 0x8FF4:
                // The flash op is carried out before the acknowledgement is queued, so a host that
                // has read the reply finds flash already changed.
                Flash(frame);
                Queue(Header(0x8FF4, 1));
                return;
            default:
                // Unknown commands get their own frame back as the reply.
                Queue(frame);
                return;
        }
    }

    // The stream is one run of bytes: frames as long as the reading transfer, cut where a
    // transfer is split and continued by the next.
    InOutcome Stream(uint8_t endpoint, uint8_t* buffer, int length, int& actual) override {
        // No data while nothing is streamed: wrong endpoint, a finished stream with no frame
        // part-sent, or a transfer too short for one word. Pending leaves the transfer waiting.
        if (endpoint != 0x81 || (m_spec.streamFrames == 0 && m_position == 0) || length < 2) {
            return InOutcome::Pending;
        }
        // Counts, from 1, only the transfers that get this far; stream-stall and stream-split are
        // numbered against this count.
        ++m_streamTransfers;
        if (m_spec.streamStall != 0 && m_streamTransfers == m_spec.streamStall) {
            return InOutcome::Pending;  // left to time out
        }
        int deliver = length;
        if (m_spec.streamSplit != 0 && m_streamTransfers % m_spec.streamSplit == 0) {
            // A split transfer gets half its length rounded down to an even number, e.g. 1024
            // gives 512, and the frame it cuts is finished by the next transfer.
            deliver = (length / 2) & ~1;
        }
        int done = 0;
        // Each pass writes little-endian 16-bit words whose value is the frame's counter plus the
        // word's index in the frame. With counter 1 and 8-byte frames, one frame carries 1, 2, 3,
        // 4 and the next 2, 3, 4, 5.
        while (done + 1 < deliver) {
            // The words up to the end of the current frame, in one tight run.
            const int run = std::min(deliver - done, length - m_position) / 2;
            const uint16_t first = static_cast<uint16_t>(m_counter + m_position / 2);
            for (int k = 0; k < run; ++k) {
                const uint16_t word = static_cast<uint16_t>(first + k);
                buffer[done + 2 * k] = static_cast<uint8_t>(word);
                buffer[done + 2 * k + 1] = static_cast<uint8_t>(word >> 8);
            }
            done += 2 * run;
            m_position += 2 * run;
            // For an odd length the last lone byte of a frame is never sent: the frame ends once
            // fewer than two bytes remain.
            if (m_position + 1 >= length) {
                m_position = 0;
                ++m_framesSent;
                // A dropped frame is one the device counted but never sent.
                const int steps = m_framesSent + 1 == m_spec.streamDrop ? 2 : 1;
                m_counter = static_cast<uint16_t>(m_counter + steps * m_spec.streamStep);
                // Decrements the model's own copy of the spec, so once it reaches 0 later reads
                // stay Pending; with -1 this never fires.
                if (m_spec.streamFrames > 0 && --m_spec.streamFrames == 0) {
                    break;
                }
            }
            // Stops a pass that could move nothing, so the loop always ends.
            if (run == 0) {
                break;
            }
        }
        actual = done;
        return InOutcome::Data;
    }

private:
    void Flash(const std::vector<uint8_t>& frame) {
        // A frame needs at least the header and the op word; shorter ones change nothing but are
        // still acknowledged by Answer.
        if (frame.size() < 8) {
            return;
        }
        const uint32_t op = Word(frame, 1);
        if (op == 1 && frame.size() >= 16) {
            const uint64_t offset = Word(frame, 2);
            const uint64_t count = Word(frame, 3);
            // Word 2 is the offset into the staging block and word 3 the byte count, with the data
            // from byte 16; writes outside the block or past the frame are dropped. Example:
            // offset 0, count 256 in a 272-byte frame fills the block.
            if (offset + count <= kFlashBlock && 16 + count <= frame.size()) {
                std::memcpy(m_block + offset, frame.data() + 16, count);
            }
        } else if (op == 2 && frame.size() >= 12) {
            const uint64_t address = Word(frame, 2);
            if (address + kFlashBlock <= m_flash.size()) {
                // Word 2 is the flash address; a block that would run past the end of flash is not
                // written, but the staging block is cleared either way.
                std::memcpy(m_flash.data() + address, m_block, kFlashBlock);
            }
            std::memset(m_block, 0, sizeof m_block);
        }
    }

    uint8_t m_block[kFlashBlock] = {};
    uint32_t m_pollsLeft = 0;
    uint16_t m_counter = 1;  // a stream's first frame carries 1
    // Frames completed over the model's life; ReaderGone does not reset it, so stream-drop counts
    // across restarts.
    uint64_t m_framesSent = 0;
    int m_position = 0;  // bytes of the current frame already sent
    uint64_t m_streamTransfers = 0;
};

// The Plimsel device: 2048-byte blocks on OUT 0x01; replies and the stream on IN 0x81.
class PlimselModel : public DeviceModel {
public:
    using DeviceModel::DeviceModel;

    bool HasEndpoint(uint8_t endpoint) const override {
        return endpoint == 0x01 || endpoint == 0x81;
    }
    uint8_t CommandEndpoint() const override { return 0x01; }
    uint8_t ReplyEndpoint() const override { return 0x81; }

    void Reset() override {
        DeviceModel::Reset();
        m_frameBytesOwed = 0;
        m_blockOwed = false;
    }

protected:
    OutOutcome Write(const uint8_t* data, int length, DeviceStats& stats) override {
        if (length < 2) {
            return OutOutcome::Taken;
        }
        // The first two bytes give the payload length, little-endian; a declared length beyond
        // what arrived is cut to the bytes actually sent.
        const int declared = data[0] | (data[1] << 8);
        const int payloadBytes = std::min(declared, length - 2);
        std::vector<uint8_t> payload(data + 2, data + 2 + payloadBytes);
        // A payload is taken as a command only when its header is sane: byte 3 zero, a word count
        // of at least 1 whose bytes fit, and a command code. Anything else is data.
        if (payload.size() >= 4 && payload[3] == 0 && payload[2] >= 1 &&
            4u * payload[2] <= payload.size() && IsCommandCode(CodeOf(payload))) {
            // A new command starts a fresh lastData, so it holds only the data that followed the
            // latest command.
            stats.lastData.clear();
            return Command(payload, stats);
        }
        // Data for the last command: the echo reply waiting to be read grows by it.
        stats.lastData.insert(stats.lastData.end(), payload.begin(), payload.end());
        // Data joins the echo reply only while none of it has been sent. Byte 2 becomes the new
        // word count capped at 255, e.g. an 8-byte echo plus 2048 data bytes gives 2056/4 = 514,
        // written as 255.
        if (!m_replies.empty() && m_replies.back().echo && m_replies.back().sent == 0) {
            std::vector<uint8_t>& echo = m_replies.back().bytes;
            echo.insert(echo.end(), payload.begin(), payload.end());
            echo[2] = static_cast<uint8_t>(std::min<size_t>(255, echo.size() / 4));
        }
        return OutOutcome::Taken;
    }

    void Answer(uint16_t code, const std::vector<uint8_t>& frame, DeviceStats&) override {
        switch (code) {
            case 0x900E: {
                std::vector<uint8_t> reply = Header(0x900E, 2);
                // Two words in all: the header and the version.
                PutWord(reply, m_spec.version);
                Queue(reply);
                return;
            }
            case 0x9030: {
                std::vector<uint8_t> reply = Header(0x9030, 4);
                // The header counts four words: itself, uidHigh, uidLow and a zero word, 16 bytes.
                PutWord(reply, m_spec.uidHigh);
                PutWord(reply, m_spec.uidLow);
                PutWord(reply, 0);
                Queue(reply);
                return;
            }
            case 0x9032:
                if (frame.size() >= 16) {
                    // Word 3 is the sample count and each sample takes two bytes; one zero block
                    // follows the samples. No reply is queued for this command.
                    m_frameBytesOwed = 2ull * Word(frame, 3);
                    m_blockOwed = true;
                }
                return;
            default:
                // Echoes the first 4*frame[2] bytes, which Write already checked fit in the frame,
                // and marks the reply so later data writes can extend it.
                Queue(std::vector<uint8_t>(frame.begin(), frame.begin() + 4 * frame[2]), true);
                return;
        }
    }

    InOutcome Stream(uint8_t endpoint, uint8_t* buffer, int length, int& actual) override {
        // The stream shares 0x81 with replies, and In falls back to the reply queue only when this
        // returns Pending, so owed samples and the block go out before any queued reply.
        if (endpoint != 0x81) {
            return InOutcome::Pending;
        }
        if (m_frameBytesOwed > 0) {
            // Samples count up from m_sample across requests and transfers, low byte first.
            // Example: 6 bytes owed and 4-byte transfers give 0,0,1,0 and then 2,0.
            actual = static_cast<int>(std::min<uint64_t>(m_frameBytesOwed, length));
            for (int i = 0; i < actual; ++i) {
                const uint64_t sample = m_sample + i / 2;
                buffer[i] = static_cast<uint8_t>(i % 2 == 0 ? sample : sample >> 8);
            }
            m_sample += actual / 2;
            m_frameBytesOwed -= actual;
            return InOutcome::Data;
        }
        if (m_blockOwed) {
            m_blockOwed = false;
            // The block goes out in one transfer of at most 2048 bytes; a shorter transfer ends it
            // and the rest is never sent.
            actual = std::min(length, kBlockBytes);
            std::memset(buffer, 0, actual);
            return InOutcome::Data;
        }
        return InOutcome::Pending;
    }

private:
    uint64_t m_frameBytesOwed = 0;
    // Not cleared by Reset, so samples keep counting over the device's life.
    uint64_t m_sample = 0;
    bool m_blockOwed = false;
};

// Any other device: listed on the bus, no endpoints.
class OtherModel : public DeviceModel {
public:
    using DeviceModel::DeviceModel;
    // With no endpoints every OUT is taken and ignored, and every IN stays pending.
    bool HasEndpoint(uint8_t) const override { return false; }
    uint8_t CommandEndpoint() const override { return 0; }
    uint8_t ReplyEndpoint() const override { return 0; }

protected:
    OutOutcome Write(const uint8_t*, int, DeviceStats&) override { return OutOutcome::Taken; }
    void Answer(uint16_t, const std::vector<uint8_t>&, DeviceStats&) override {}
};

// Base 0 lets strtoull read 0x-prefixed hex, 0-prefixed octal and decimal; the whole text must be
// consumed, so "12x" fails.
bool ParseNumber(const std::string& text, uint64_t& value, int base = 0) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, base);
    return end != nullptr && *end == '\0';
}

// Maps a setting's name to the libusb error code stored in openError or claimError; unknown names
// fail.
bool ParseError(const std::string& text, int& code) {
    static const struct {
        const char* name;
        int code;
    } kErrors[] = {{"io", LIBUSB_ERROR_IO},
                   {"invalid-param", LIBUSB_ERROR_INVALID_PARAM},
                   {"access", LIBUSB_ERROR_ACCESS},
                   {"no-device", LIBUSB_ERROR_NO_DEVICE},
                   {"not-found", LIBUSB_ERROR_NOT_FOUND},
                   {"busy", LIBUSB_ERROR_BUSY},
                   {"timeout", LIBUSB_ERROR_TIMEOUT},
                   {"pipe", LIBUSB_ERROR_PIPE},
                   {"no-mem", LIBUSB_ERROR_NO_MEM},
                   {"not-supported", LIBUSB_ERROR_NOT_SUPPORTED},
                   {"other", LIBUSB_ERROR_OTHER}};
    for (const auto& error : kErrors) {
        if (text == error.name) {
            code = error.code;
            return true;
        }
    }
    return false;
}

// Reads kind@code, e.g. "short:8@0x9000" makes a ShortReply fault that cuts the reply to command
// 0x9000 to 8 bytes. The code must fit in 16 bits.
bool ParseFault(const std::string& text, Fault& fault) {
    const size_t at = text.find('@');
    uint64_t code = 0;
    if (at == std::string::npos || !ParseNumber(text.substr(at + 1), code) || code > 0xFFFF) {
        return false;
    }
    fault.code = static_cast<uint16_t>(code);
    const std::string kind = text.substr(0, at);
    if (kind == "unplug") {
        fault.kind = FaultKind::Unplug;
    } else if (kind == "unplug-reply") {
        fault.kind = FaultKind::UnplugBeforeReply;
    } else if (kind == "lost") {
        fault.kind = FaultKind::Lost;
    } else if (kind == "silent") {
        fault.kind = FaultKind::Silent;
    } else if (kind == "empty") {
        fault.kind = FaultKind::EmptyReply;
    } else if (kind.rfind("short:", 0) == 0) {
        uint64_t bytes = 0;
        if (!ParseNumber(kind.substr(6), bytes) || bytes > 0xFFFF) {
            return false;
        }
        fault.kind = FaultKind::ShortReply;
        fault.bytes = static_cast<uint32_t>(bytes);
    } else {
        return false;
    }
    return true;
}

// Both halves are hex, with or without 0x, high before the colon, e.g. "1a:ff".
bool ParseUid(const std::string& text, uint32_t& high, uint32_t& low) {
    const size_t colon = text.find(':');
    uint64_t h = 0;
    uint64_t l = 0;
    if (colon == std::string::npos || !ParseNumber(text.substr(0, colon), h, 16) ||
        !ParseNumber(text.substr(colon + 1), l, 16) || h > 0xFFFFFFFFu || l > 0xFFFFFFFFu) {
        return false;
    }
    high = static_cast<uint32_t>(h);
    low = static_cast<uint32_t>(l);
    return true;
}

}  // namespace

// Kind::Other, and any other value, gets OtherModel.
std::unique_ptr<DeviceModel> DeviceModel::Make(const DeviceSpec& spec) {
    switch (spec.kind) {
        case Kind::Logger:
            return std::make_unique<LoggerModel>(spec);
        case Kind::Plimsel:
            return std::make_unique<PlimselModel>(spec);
        default:
            return std::make_unique<OtherModel>(spec);
    }
}

OutOutcome DeviceModel::Out(uint8_t endpoint, const uint8_t* data, int length, DeviceStats& stats) {
    // Writes to any endpoint other than the command endpoint succeed and are dropped.
    if (endpoint != CommandEndpoint()) {
        return OutOutcome::Taken;
    }
    return Write(data, length, stats);
}

InOutcome DeviceModel::In(uint8_t endpoint, uint8_t* buffer, int length, int& actual) {
    actual = 0;
    // After an unplug-reply fault only reply reads fail; a logger's stream endpoint keeps serving
    // until the bus unplugs the device.
    if (endpoint == ReplyEndpoint() && m_goneBeforeReply) {
        return InOutcome::NoDevice;
    }
    InOutcome streamed = Stream(endpoint, buffer, length, actual);
    // Streamed data, a stream error, reads on other endpoints and an empty queue all return
    // Stream's outcome unchanged.
    if (streamed != InOutcome::Pending || endpoint != ReplyEndpoint() || m_replies.empty()) {
        return streamed;
    }
    // The reply goes out in packets of the link's size; a packet that does not fit the
    // transfer's room is an overflow, a short packet ends the transfer.
    Reply& reply = m_replies.front();
    // A short-reply cut is applied once, at the reply's first read, and never lengthens a reply.
    if (reply.cutTo >= 0 && static_cast<size_t>(reply.cutTo) < reply.bytes.size()) {
        reply.bytes.resize(static_cast<size_t>(reply.cutTo));
    }
    reply.cutTo = -1;
    // Packet size is 1024 at SuperSpeed and above, 512 below.
    const size_t packet = m_spec.speed >= LIBUSB_SPEED_SUPER ? 1024 : 512;
    size_t got = 0;
    for (;;) {
        // Example at high speed with a 1500-byte reply and 1024-byte transfers: the first gets
        // 512+512 and stops full, the next gets the last 476 and ends the reply. With 1000-byte
        // transfers the second packet does not fit, and the whole reply is dropped as an overflow.
        const size_t size = std::min(packet, reply.bytes.size() - reply.sent);
        if (size > static_cast<size_t>(length) - got) {
            m_replies.pop_front();
            return InOutcome::Overflow;
        }
        // An empty reply, as the empty fault queues, completes at once with 0 bytes.
        if (size > 0) {
            std::memcpy(buffer + got, reply.bytes.data() + reply.sent, size);
        }
        got += size;
        reply.sent += size;
        if (reply.sent == reply.bytes.size()) {
            m_replies.pop_front();
            break;
        }
        if (got == static_cast<size_t>(length)) {
            break;
        }
    }
    actual = static_cast<int>(got);
    return InOutcome::Data;
}

InOutcome DeviceModel::Stream(uint8_t, uint8_t*, int, int&) {
    return InOutcome::Pending;
}

// Only the reply queue is cleared; flash, stream state and the unplug-before-reply flag survive.
void DeviceModel::Reset() {
    m_replies.clear();
}

std::vector<uint8_t> DeviceModel::ReadFlash(uint32_t address, uint32_t length) const {
    // Bytes beyond the model's flash read as 0xFF; only the logger model fills m_flash, so other
    // kinds always return 0xFF bytes.
    std::vector<uint8_t> bytes(length, 0xFF);
    for (uint64_t i = 0; i < length; ++i) {
        if (address + i < m_flash.size()) {
            bytes[i] = m_flash[address + i];
        }
    }
    return bytes;
}

OutOutcome DeviceModel::Command(const std::vector<uint8_t>& frame, DeviceStats& stats) {
    const uint16_t code = CodeOf(frame);
    m_fault = nullptr;
    // The first fault listed for the code wins, and faults are never used up: every command with
    // that code meets it again.
    for (const Fault& fault : m_spec.faults) {
        if (fault.code == code) {
            m_fault = &fault;
            break;
        }
    }
    // Unplug and lost faults return before the command is recorded in stats, unlike the faults
    // below.
    if (m_fault != nullptr && m_fault->kind == FaultKind::Unplug) {
        return OutOutcome::NoDevice;
    }
    if (m_fault != nullptr && m_fault->kind == FaultKind::Lost) {
        return OutOutcome::Lost;
    }
    stats.commands.push_back(code);
    stats.lastFrame = frame;
    if (m_fault != nullptr && m_fault->kind == FaultKind::UnplugBeforeReply) {
        m_goneBeforeReply = true;
        return OutOutcome::Taken;
    }
    if (m_fault != nullptr && m_fault->kind == FaultKind::Silent) {
        return OutOutcome::Taken;
    }
    if (m_fault != nullptr && m_fault->kind == FaultKind::EmptyReply) {
        Queue({});
        return OutOutcome::Taken;
    }
    Answer(code, frame, stats);
    // m_fault stays set during Answer so that Queue can apply a short-reply cut; it is cleared
    // afterwards.
    m_fault = nullptr;
    return OutOutcome::Taken;
}

void DeviceModel::Queue(std::vector<uint8_t> bytes, bool echo) {
    Reply reply;
    reply.bytes = std::move(bytes);
    reply.echo = echo;
    // Only the cut length is recorded here; In applies it when the reply is first read.
    if (m_fault != nullptr && m_fault->kind == FaultKind::ShortReply) {
        reply.cutTo = m_fault->bytes;
    }
    m_replies.push_back(std::move(reply));
}

// The index counts four-byte words from the start of the frame, the header being word 0; a word
// beyond the frame reads as 0.
uint32_t DeviceModel::Word(const std::vector<uint8_t>& frame, size_t index) {
    const size_t at = 4 * index;
    if (at + 4 > frame.size()) {
        return 0;
    }
    return static_cast<uint32_t>(frame[at]) | static_cast<uint32_t>(frame[at + 1]) << 8 |
           static_cast<uint32_t>(frame[at + 2]) << 16 | static_cast<uint32_t>(frame[at + 3]) << 24;
}

void DeviceModel::PutWord(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// The word count is in four-byte words and includes the header itself.
std::vector<uint8_t> DeviceModel::Header(uint16_t code, uint8_t words) {
    return {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8), words, 0};
}

bool ParseDevice(const std::string& line, DeviceSpec& spec, std::string& error) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    // Clears the spec first, so nothing from an earlier use of it carries over.
    spec = DeviceSpec();
    if (kind == "logger") {
        spec.kind = Kind::Logger;
        spec.vendorId = kLoggerVendor;
        spec.productId = kLoggerProduct;
        // Loggers default to SuperSpeed, so their replies go out in 1024-byte packets; Plimsel
        // devices default to high speed and 512-byte packets.
        spec.speed = LIBUSB_SPEED_SUPER;
    } else if (kind == "plimsel") {
        spec.kind = Kind::Plimsel;
        spec.vendorId = kPlimselVendor;
        spec.productId = kPlimselProduct;
        spec.speed = LIBUSB_SPEED_HIGH;
    } else if (kind == "other") {
        spec.kind = Kind::Other;
    } else {
        error = "unknown device kind \"" + kind + "\"";
        return false;
    }
    std::string setting;
    // Settings are whitespace-separated key=value words; the first bad one stops parsing, and its
    // text goes into the error.
    while (words >> setting) {
        const size_t equals = setting.find('=');
        if (equals == std::string::npos) {
            error = "setting without a value: \"" + setting + "\"";
            return false;
        }
        const std::string key = setting.substr(0, equals);
        const std::string value = setting.substr(equals + 1);
        uint64_t number = 0;
        bool ok = true;
        if (key == "uid") {
            ok = ParseUid(value, spec.uidHigh, spec.uidLow);
        } else if (key == "open") {
            ok = ParseError(value, spec.openError);
        } else if (key == "claim") {
            ok = ParseError(value, spec.claimError);
        } else if (key == "fault") {
            Fault fault{};
            ok = ParseFault(value, fault);
            spec.faults.push_back(fault);
        } else if (key == "stream-frames") {
            ok = ParseNumber(value, number);
            // Sets the number of frames after which the stream ends; without this setting the
            // stream never ends.
            spec.streamFrames = static_cast<int64_t>(number);
        } else {
            // Every other key takes a number of up to 32 bits. A vid, pid, speed, serial,
            // stream-step or flash-size value beyond its own limit falls through to the last
            // branch and fails like an unknown key.
            ok = ParseNumber(value, number) && number <= 0xFFFFFFFFu;
            if (key == "vid" && number <= 0xFFFF) {
                spec.vendorId = static_cast<uint16_t>(number);
            } else if (key == "pid" && number <= 0xFFFF) {
                spec.productId = static_cast<uint16_t>(number);
            } else if (key == "speed" && number <= 0xFF) {
                spec.speed = static_cast<uint8_t>(number);
            } else if (key == "serial" && number <= 0xFF) {
                spec.serialIndex = static_cast<uint8_t>(number);
            } else if (key == "cypress") {
                spec.cypressVersion = static_cast<uint32_t>(number);
            } else if (key == "fpga") {
                spec.fpgaVersion = static_cast<uint32_t>(number);
            } else if (key == "version") {
                spec.version = static_cast<uint32_t>(number);
            } else if (key == "uid-word0") {
                spec.uidWord0 = static_cast<int64_t>(number);
            } else if (key == "erase-polls") {
                spec.erasePolls = static_cast<uint32_t>(number);
            } else if (key == "stream-split") {
                spec.streamSplit = static_cast<uint32_t>(number);
            } else if (key == "stream-stall") {
                spec.streamStall = static_cast<uint32_t>(number);
            } else if (key == "stream-drop") {
                spec.streamDrop = number;
            } else if (key == "stream-step" && number <= 0xFFFF) {
                spec.streamStep = static_cast<uint16_t>(number);
            } else if (key == "flash-size" && number <= 0x10000000) {
                spec.flashSize = static_cast<uint32_t>(number);
            } else {
                ok = false;
            }
        }
        if (!ok) {
            error = "bad setting \"" + setting + "\"";
            return false;
        }
    }
    return true;
}

}  // namespace FakeUsb
