#pragma once
// The reply to one client command while it is built, and its reply frame: type (2 bytes),
// length in words including the header, status (4 for errors), payload padded to whole words.
// One per client session, overwritten by every command; not shared between threads.
// A reply never goes out malformed: an error text longer than one frame can carry is cut to
// 1016 bytes, and a text or byte array that long is answered with the error kReplyTooLongText.
#include <cstdint>
#include <string>

class CommandResponse {
public:
    enum Kind : int {
        kOk = 0,
        kError = 1,
        kText = 2,
        kValue = 3,
        kBytes = 4,
        kFrame = 5,
        kDouble = 6,
    };

    static const char* const kInvalidCommandText;
    static const char* const kDeprecatedText;
    static const char* const kReplyTooLongText;
    static constexpr int kMaxPayloadBytes = 1016;

    CommandResponse() = default;

    void SetOk();
    void SetError(const std::string& text);
    void SetInvalidCommand();
    void SetDeprecated();
    void SetText(const std::string& text);
    void SetU32(uint32_t value);
    // The bytes are not copied; they must stay valid until Serialize.
    void SetBytes(uint32_t count, const void* data);
    // A complete frame (a device's reply), sent unchanged; not copied either.
    void SetFrame(uint32_t count, const void* frame);
    void SetDouble(double value);

    std::string Serialize() const;

    int GetKind() const { return m_kind; }
    const std::string& GetText() const { return m_text; }
    uint32_t GetValue() const { return m_value; }
    double GetNumber() const { return m_number; }
    const uint8_t* GetData() const { return m_data; }
    int GetCount() const { return m_count; }

private:
    void SetPaddedText(int kind, const std::string& text);

    int m_kind = kOk;
    std::string m_text;
    uint32_t m_value = 0;
    double m_number = 0.0;
    const uint8_t* m_data = nullptr;
    int m_count = 0;
};
