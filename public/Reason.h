#pragma once
// Why something was refused, or what was noted of a recording, as data: the id of a form with the
// arguments that fill its "%1", "%2", ... in order. The forms, each with the context of its
// translation, are listed once (public/Reasons.inc); the server fills a reason's English form
// (ServerReasonText::Fill), the window the same form in its language (WindowReasonText::Words). A
// reason may carry another reason (a lead such as "Recording cannot be changed: %1"), numbers and
// sizes (each written in the number format of the language it is filled in), and texts shown as
// they are: names from a file (made safe to show by ServerReasonText::Name), users' names and the
// system's words. Nothing reads a filled text back to learn what it meant.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

enum class ReasonId : uint16_t {
    kNone,  // no reason
#define KORVANTE_REASON(id, form) id,
#include "public/Reasons.inc"
#undef KORVANTE_REASON
};

namespace ReasonForms {

struct Form {
    const char* context;  // of its translation
    const char* english;  // the server's words, "%1" ... for its arguments
};

// Each line of the list names its form as lupdate reads it, QT_TRANSLATE_NOOP(context, form);
// here that gives both (Qt's own macro, where a source has it, gives the form alone: it is set
// aside while the list is read, without Qt).
#pragma push_macro("QT_TRANSLATE_NOOP")
#undef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, form) \
    { context, form }
inline constexpr Form kForms[] = {
    {"", ""},
#define KORVANTE_REASON(id, form) form,
#include "public/Reasons.inc"
#undef KORVANTE_REASON
};
#undef QT_TRANSLATE_NOOP
#pragma pop_macro("QT_TRANSLATE_NOOP")
inline constexpr size_t kCount = sizeof kForms / sizeof kForms[0];

constexpr const Form& Of(ReasonId id) {
    return kForms[static_cast<size_t>(id)];
}

// The arguments a form takes: its highest "%n".
constexpr size_t Arity(const char* form) {
    size_t most = 0;
    for (const char* at = form; *at != '\0'; ++at) {
        if (at[0] == '%' && at[1] >= '1' && at[1] <= '9') {
            const size_t n = static_cast<size_t>(at[1] - '0');
            most = n > most ? n : most;
        }
    }
    return most;
}

constexpr size_t Arity(ReasonId id) {
    return Arity(Of(id).english);
}

}  // namespace ReasonForms

struct ReasonArgument;

struct Reason {
    // A size as it is shown: `value` with `decimals` decimals, then its unit.
    enum class Unit : uint8_t { kBytes, kKB, kMB, kGB, kKiB, kMiB, kGiB };
    struct Size {
        double value = 0;
        int decimals = 0;
        Unit unit = Unit::kBytes;
        bool operator==(const Size& other) const {
            return value == other.value && decimals == other.decimals && unit == other.unit;
        }
    };

    // The reason of `id`, filled by `arguments`: as many as its form takes, checked when built.
    template <ReasonId id, typename... Arguments>
    static Reason Of(const Arguments&... arguments);

    bool Empty() const { return id == ReasonId::kNone; }
    bool operator==(const Reason& other) const;
    bool operator!=(const Reason& other) const { return !(*this == other); }

    ReasonId id = ReasonId::kNone;
    std::vector<ReasonArgument> arguments;
};

// A unit's name as both languages write it; the window translates "bytes" alone.
constexpr const char* UnitName(Reason::Unit unit) {
    switch (unit) {
        case Reason::Unit::kBytes:
            return "bytes";
        case Reason::Unit::kKB:
            return "kB";
        case Reason::Unit::kMB:
            return "MB";
        case Reason::Unit::kGB:
            return "GB";
        case Reason::Unit::kKiB:
            return "KiB";
        case Reason::Unit::kMiB:
            return "MiB";
        case Reason::Unit::kGiB:
            return "GiB";
    }
    return "";
}

struct ReasonArgument {
    enum class Kind : uint8_t { kText, kNumber, kSize, kReason };

    // No argument yet: an empty text.
    ReasonArgument() = default;
    // Texts shown as they are.
    ReasonArgument(const std::string& text_) : text(text_) {}
    ReasonArgument(const char* text_) : text(text_) {}
    // Whole numbers (at most INT64_MAX).
    template <typename Number,
              std::enable_if_t<std::is_integral_v<Number> && !std::is_same_v<Number, bool> &&
                                   !std::is_same_v<Number, char>,
                               int> = 0>
    ReasonArgument(Number number_) : kind(Kind::kNumber), number(Clamped(number_)) {}
    ReasonArgument(const Reason::Size& size_) : kind(Kind::kSize), size(size_) {}
    ReasonArgument(const Reason& reason_) : kind(Kind::kReason), reason{reason_} {}

    bool Empty() const { return kind == Kind::kText && text.empty(); }
    bool operator==(const ReasonArgument& other) const {
        return kind == other.kind && text == other.text && number == other.number &&
               size == other.size && reason == other.reason;
    }

    Kind kind = Kind::kText;
    std::string text;
    int64_t number = 0;
    Reason::Size size;
    std::vector<Reason> reason;  // kReason: the one it carries

private:
    template <typename Number>
    static int64_t Clamped(Number number) {
        if constexpr (std::is_unsigned_v<Number>) {
            constexpr auto kMost = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
            const uint64_t value = number;
            return static_cast<int64_t>(value < kMost ? value : kMost);
        } else {
            return static_cast<int64_t>(number);
        }
    }
};

inline bool Reason::operator==(const Reason& other) const {
    return id == other.id && arguments == other.arguments;
}

template <ReasonId id, typename... Arguments>
Reason Reason::Of(const Arguments&... arguments) {
    static_assert(id != ReasonId::kNone, "no reason is built as one");
    static_assert(sizeof...(Arguments) == ReasonForms::Arity(id),
                  "a reason takes as many arguments as its form has places");
    Reason reason;
    reason.id = id;
    reason.arguments = {ReasonArgument(arguments)...};
    return reason;
}
