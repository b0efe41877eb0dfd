/*
 * Sends commands to the device as fixed 2048-byte blocks and reads each reply as a single transfer
 * that must be exactly one whole frame. Write and Read check their arguments and take the command
 * gate when asked. They then hand off to WriteBlock and ReadBlock, which share the one block
 * buffer under the block mutex. ReadUid and ReadVersion build their own command frames and call
 * Write and Read without the gate flag, while SendData is the gated path for outside callers.
 */
#include "acquisition/PlimselDeviceHandler.h"

#include <cstring>

#include "acquisition/BufferHandler.h"
#include "acquisition/PlimselBufferHandler.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "core/CommandReceiver.h"

namespace {

// Capacity of the reply buffers used by ReadVersion and ReadUid; ReadBlock rejects any reply
// longer than this.
constexpr size_t kReplyRequest = 128;
constexpr size_t kVersionReplyMin = 8;  // word 1 must have arrived
// ReadBlock accepts only replies of whole words, so this means at least 16 bytes, enough for words
// 1 and 2.
constexpr size_t kUidReplyMin = 13;     // more than 12 bytes

}  // namespace

PlimselDeviceHandler::PlimselDeviceHandler(const UsbDeviceInfo& identity, Observer* registry,
                                           DeviceList* deviceList)
    : UsbDeviceHandler(identity, registry, deviceList, kPlimselDevice) {}

PlimselDeviceHandler::~PlimselDeviceHandler() = default;

int PlimselDeviceHandler::Write(uint32_t length, const uint8_t* data, bool lock) {
    // Both checks run before the gate is taken, so a rejected payload never waits for the device;
    // 10 bytes fail the word check and 2048 bytes the limit.
    if (length > static_cast<uint32_t>(kPayloadLimit) || length % 4 != 0) {
        return 0;
    }
    CommandGate gate(*this, lock);
    return WriteBlock(length, data);
}

int PlimselDeviceHandler::WriteBlock(uint32_t length, const uint8_t* data) {
    std::lock_guard<std::mutex> block(m_blockMutex);
    // The whole payload area is cleared first, so bytes left from a longer earlier block never
    // follow a shorter payload.
    std::memset(m_block + 2, 0, kPayloadLimit);
    // The length goes in little-endian: an 8-byte payload gives 0x08 then 0x00.
    m_block[0] = static_cast<uint8_t>(length);
    m_block[1] = static_cast<uint8_t>(length >> 8);
    if (length > 0) {
        std::memcpy(m_block + 2, data, length);
    }
    const int sent = TransferOut(kBlockBytes, m_block);
    // Only a full block counts as sent; an empty payload sent in full returns 0, which still
    // equals its requested length.
    return sent == kBlockBytes ? static_cast<int>(length) : sent;
}

bool PlimselDeviceHandler::Read(size_t& length, uint8_t* buffer, bool lock) {
    // `length` is the caller's capacity; a capacity above one block is refused.
    if (length > static_cast<size_t>(kBlockBytes)) {
        return false;
    }
    if (m_liveAccess.IsBufferActiveOn(m_identity.readEndpoint)) {
        return false;  // the stream owns the endpoint
    }
    CommandGate gate(*this, lock);
    return ReadBlock(length, buffer);
}

bool PlimselDeviceHandler::ReadBlock(size_t& length, uint8_t* buffer) {
    std::lock_guard<std::mutex> block(m_blockMutex);
    size_t received = kBlockBytes;
    if (!TransferIn(received, m_block)) {
        return false;
    }
    // The frame's words byte is looked at only when a header arrived.
    const size_t reply = received >= 4 ? 4u * m_block[2] : 0;
    // A word count of 3 means a 12-byte reply: exactly 12 bytes must have arrived and the caller
    // must have room for them; a count of 0 always fails.
    if (reply == 0 || reply != received || reply > length) {
        return false;
    }
    // The copy keeps the whole frame, header included.
    std::memcpy(buffer, m_block, reply);
    length = reply;
    return true;
}

void PlimselDeviceHandler::ReadVersion() {
    uint8_t command[8];
    BuildCommandFrame(0, PlimselCommand::kVersion, nullptr, 1, command, sizeof command);
    if (Write(sizeof command, command, false) != static_cast<int>(sizeof command)) {
        return;
    }
    uint8_t reply[kReplyRequest];
    size_t length = sizeof reply;
    if (!Read(length, reply, false) || length < kVersionReplyMin) {
        return;
    }
    m_version = CommandCodec::ReplyWord(reply, 1);
}

void PlimselDeviceHandler::ReadUid() {
    // Five reserved payload words, all zero; the reply carries UID high and low in words 1, 2.
    uint8_t command[24];
    // Six words in all, the header word and five payload words, hence 24 bytes.
    BuildCommandFrame(0, PlimselCommand::kUid, nullptr, 5, command, sizeof command);
    uint8_t reply[kReplyRequest];
    size_t length = sizeof reply;
    if (Write(sizeof command, command, false) != static_cast<int>(sizeof command) ||
        !Read(length, reply, false) || length < kUidReplyMin) {
        LogError(kUidNotRead);
        return;
    }
    const uint32_t high = CommandCodec::ReplyWord(reply, 1);
    const uint32_t low = CommandCodec::ReplyWord(reply, 2);
    SetUidValues(high, low);
    // The UID words are stored as signed config values, so a word with its top bit set shows up
    // negative.
    SetConfig(kUidHighName, ConfigData::Int(static_cast<int32_t>(high)));
    SetConfig(kUidLowName, ConfigData::Int(static_cast<int32_t>(low)));
    ReadVersion();
    // Set only once the UID was read; a failed read leaves it unset, while a failed version read
    // does not prevent it.
    m_uidKnown = true;
}

std::string PlimselDeviceHandler::SendData(const std::string& header, const std::string& payload) {
    const auto* headerBytes = reinterpret_cast<const uint8_t*>(header.data());
    const auto* payloadBytes = reinterpret_cast<const uint8_t*>(payload.data());
    // Header and payload each take the gate for their own block; an empty payload still sends a
    // block whose length is 0.
    if (Write(static_cast<uint32_t>(header.size()), headerBytes, true) !=
        static_cast<int>(header.size())) {
        return {};
    }
    if (Write(static_cast<uint32_t>(payload.size()), payloadBytes, true) !=
        static_cast<int>(payload.size())) {
        return {};
    }
    uint8_t reply[kBlockBytes];
    size_t length = sizeof reply;
    if (!Read(length, reply, true)) {
        return {};
    }
    // The returned text includes the frame's header bytes.
    return std::string(reinterpret_cast<const char*>(reply), length);
}

std::shared_ptr<BufferHandler> PlimselDeviceHandler::CreateBufferHandler(BufferSettings& settings) {
    UsbAccess* access = Access();
    if (access == nullptr) {
        return nullptr;
    }
    auto buffer = std::make_shared<PlimselBufferHandler>(
        settings, GetRegistry(), this, access, m_identity.dataEndpoint, access->dataTimeout.load());
    // A buffer whose transfers cannot be set up is dropped here, and the caller gets no buffer.
    if (!buffer->AllocateTransfers()) {
        return nullptr;
    }
    return buffer;
}
