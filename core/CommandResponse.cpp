/*
 * Holds one reply at a time and serialises it into a frame. Each setter replaces the reply kind
 * and the fields that kind uses, Serialize reads only those fields, and the other fields keep
 * whatever an earlier setter left. Every reply except kFrame starts with a 4-byte header: the
 * reply type (low byte first), the length in words counting the header, and a status byte that is
 * kErrorStatus for errors and 0 otherwise. A kFrame reply is passed on as the bytes it points at.
 */
#include "core/CommandResponse.h"

#include <algorithm>
#include <cstring>

const char* const CommandResponse::kInvalidCommandText = "Invalid Command given.";
const char* const CommandResponse::kDeprecatedText = "Deprecated Command given.";
const char* const CommandResponse::kReplyTooLongText = "Reply too long for one frame.";

namespace {

enum ReplyType : uint16_t {
    kTypeError = 0,
    kTypeOk = 1,
    kTypeText = 2,
    kTypeValue = 3,
    kTypeBytes = 4,
    kTypeDouble = 5,
};

constexpr uint8_t kErrorStatus = 4;

void AppendHeader(std::string& frame, uint16_t type, int words, uint8_t status) {
    frame.push_back(static_cast<char>(type & 0xFF));
    frame.push_back(static_cast<char>(type >> 8));
    // words % 256 keeps the length in one byte.
    frame.push_back(static_cast<char>(words % 256));
    frame.push_back(static_cast<char>(status));
}

void AppendLittleEndian(std::string& frame, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        frame.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

void CommandResponse::SetOk() {
    m_kind = kOk;
    m_count = 0;
}

void CommandResponse::SetPaddedText(int kind, const std::string& text) {
    m_kind = kind;
    m_text = text;
    // Example: "abcde" takes 2 words and is padded with 3 spaces to 8 bytes; the header then says
    // 3 words.
    const int words = static_cast<int>((m_text.size() + 3) / 4);
    m_count = words % 256;
    m_text.resize(static_cast<std::size_t>(words) * 4, ' ');
}

void CommandResponse::SetError(const std::string& text) {
    // An error stays an error: a text too long for one frame is cut to what fits.
    if (text.size() > static_cast<std::size_t>(kMaxPayloadBytes)) {
        // The text is cut to kMaxPayloadBytes before it is padded.
        SetPaddedText(kError, text.substr(0, kMaxPayloadBytes));
        return;
    }
    SetPaddedText(kError, text);
}

void CommandResponse::SetInvalidCommand() {
    SetError(kInvalidCommandText);
}

void CommandResponse::SetDeprecated() {
    SetError(kDeprecatedText);
}

void CommandResponse::SetText(const std::string& text) {
    // A cut text would be a wrong answer given as a right one: refuse it instead.
    if (text.size() > static_cast<std::size_t>(kMaxPayloadBytes)) {
        SetError(kReplyTooLongText);
        return;
    }
    SetPaddedText(kText, text);
}

void CommandResponse::SetU32(uint32_t value) {
    m_kind = kValue;
    m_value = value;
    m_count = 1;
}

void CommandResponse::SetBytes(uint32_t count, const void* data) {
    if (count > static_cast<uint32_t>(kMaxPayloadBytes)) {
        SetError(kReplyTooLongText);
        return;
    }
    m_kind = kBytes;
    // Only the pointer is kept, so data must stay valid and unchanged until Serialize is called.
    m_data = static_cast<const uint8_t*>(data);
    m_count = static_cast<int>(count);
}

void CommandResponse::SetFrame(uint32_t count, const void* frame) {
    m_kind = kFrame;
    // The same pointer rule as SetBytes applies, with no size limit; count is the number of bytes
    // available at frame.
    m_data = static_cast<const uint8_t*>(frame);
    m_count = static_cast<int>(count);
}

void CommandResponse::SetDouble(double value) {
    m_kind = kDouble;
    m_number = value;
    m_count = 2;
}

std::string CommandResponse::Serialize() const {
    std::string frame;
    switch (m_kind) {
        case kFrame: {
            // The frame's own words byte gives its length, but never more than was received.
            if (m_data == nullptr || m_count <= 0) {
                return frame;
            }
            std::size_t length = static_cast<std::size_t>(m_count);
            // The words byte is read only when at least 3 bytes are present. Count 20 with words
            // byte 2 sends 8 bytes; count 4 with words byte 5 sends the 4 received bytes.
            if (m_count > 2) {
                length = std::min<std::size_t>(length, 4u * m_data[2]);
            }
            frame.assign(reinterpret_cast<const char*>(m_data), length);
            return frame;
        }
        case kOk:
            AppendHeader(frame, kTypeOk, m_count + 1, 0);
            return frame;
        case kError:
        case kText:
            frame.reserve(4 + m_text.size());
            AppendHeader(frame, m_kind == kError ? kTypeError : kTypeText, m_count + 1,
                         m_kind == kError ? kErrorStatus : 0);
            frame += m_text;
            return frame;
        case kValue:
            AppendHeader(frame, kTypeValue, m_count + 1, 0);
            AppendLittleEndian(frame, m_value, 4);
            return frame;
        case kBytes: {
            // Example: 5 bytes make 2 words. The 5 bytes are appended, then 3 zeros pad the frame
            // to 12 bytes.
            const int words = (m_count + 3) / 4;
            frame.reserve(4 + 4 * static_cast<std::size_t>(words));
            AppendHeader(frame, kTypeBytes, words + 1, 0);
            if (m_count > 0 && m_data != nullptr) {
                frame.append(reinterpret_cast<const char*>(m_data),
                             static_cast<std::size_t>(m_count));
            }
            // This also zero-fills the whole payload when m_data is null.
            frame.resize(4 + 4 * static_cast<std::size_t>(words), '\0');
            return frame;
        }
        case kDouble: {
            AppendHeader(frame, kTypeDouble, m_count + 1, 0);
            uint64_t bits = 0;
            // The double's bits are sent unchanged, low byte first, and count as 2 words.
            std::memcpy(&bits, &m_number, sizeof(bits));
            AppendLittleEndian(frame, bits, 8);
            return frame;
        }
        default:
            // An unknown kind serialises to an empty string.
            return frame;
    }
}
