/*
 * Turns reasons into the server's English words. Fill walks a reason's form, putting each
 * argument's words in for its "%n" and filling a carried reason by calling itself. Sizes and Bound
 * pick units for byte counts, and Words prints them. Name shortens names from a file to one
 * printable line. NotOpened puts the file-not-opened lead in front of a reason, and CouldNotOpen
 * fills the result.
 */
#include "public/ServerReasonText.h"

#include "platform/SettingsLines.h"

#include <cstdio>

namespace ServerReasonText {

namespace {

using Unit = Reason::Unit;
using Size = Reason::Size;

struct Step {
    uint64_t bytes;
    Unit unit;
};

// Largest unit first, so the first step a count reaches is the largest unit it holds at least one
// of.
constexpr Step kDecimal[] = {{1000000000, Unit::kGB}, {1000000, Unit::kMB}, {1000, Unit::kKB}};
constexpr Step kBinary[] = {{uint64_t{1} << 30, Unit::kGiB},
                            {uint64_t{1} << 20, Unit::kMiB},
                            {uint64_t{1} << 10, Unit::kKiB}};

Size InBytes(uint64_t bytes) {
    return Size{static_cast<double>(bytes), 0, Unit::kBytes};
}

Size Decimal(uint64_t bytes, int decimals) {
    for (const Step& step : kDecimal) {
        // E.g. 1500000 bytes gives 1.5 MB with one decimal; anything under 1000 falls through to
        // plain bytes.
        if (bytes >= step.bytes) {
            return Size{static_cast<double>(bytes) / static_cast<double>(step.bytes), decimals,
                        step.unit};
        }
    }
    return InBytes(bytes);
}

std::string ArgumentWords(const ReasonArgument& argument) {
    switch (argument.kind) {
        case ReasonArgument::Kind::kText:
            return argument.text;
        case ReasonArgument::Kind::kNumber:
            return std::to_string(argument.number);
        case ReasonArgument::Kind::kSize:
            return Words(argument.size);
        case ReasonArgument::Kind::kReason:
            return argument.reason.empty() ? std::string() : Fill(argument.reason.front());
    }
    return std::string();
}

// The bytes of the character at `at`: a UTF-8 sequence whole, else one byte.
size_t CharacterBytes(const std::string& text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // Bytes 0xC0, 0xC1, 0xF5 and above, and stray continuation bytes count as one byte.
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 1;
    // A sequence cut off by the end of the text counts as one byte.
    if (length > text.size() - at) {
        return 1;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

}  // namespace

void Sizes(uint64_t a, uint64_t b, Size& first, Size& second) {
    // E.g. 1234567 and 1239999: one decimal gives 1.2 MB for both, two give 1.23 MB and 1.24 MB,
    // so it stops there. Equal counts never differ and end in bytes.
    for (int decimals = 1; decimals <= 3; ++decimals) {
        first = Decimal(a, decimals);
        second = Decimal(b, decimals);
        if (Words(first) != Words(second)) {
            return;
        }
    }
    first = InBytes(a);
    second = InBytes(b);
}

Size Bound(uint64_t bytes) {
    for (const Step& step : kBinary) {
        // E.g. 65536 is too small for MiB and divides by 1024, giving 64 KiB; 1536 divides by no
        // step and stays 1536 bytes.
        if (bytes >= step.bytes && bytes % step.bytes == 0) {
            return Size{static_cast<double>(bytes / step.bytes), 0, step.unit};
        }
    }
    return InBytes(bytes);
}

std::string Words(const Size& size) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f %s", size.decimals, size.value, UnitName(size.unit));
    return text;
}

std::string Fill(const Reason& reason) {
    std::string filled;
    for (const char* at = ReasonForms::Of(reason.id).english; *at != '\0'; ++at) {
        // Other characters map to an index past the arguments and are copied; a "%n" with no nth
        // argument is copied as it stands.
        const size_t index = at[0] == '%' && at[1] >= '1' && at[1] <= '9'
                                 ? static_cast<size_t>(at[1] - '1')
                                 : reason.arguments.size();
        if (index < reason.arguments.size()) {
            filled += ArgumentWords(reason.arguments[index]);
            // Skips the digit of the place just filled.
            ++at;
        } else {
            filled += *at;
        }
    }
    return filled;
}

std::string Name(const std::string& name) {
    constexpr size_t kShown = 100;
    const std::string shown = SettingsLines::Printable(name);
    if (shown.size() <= kShown) {
        return shown;
    }
    // Cut after the last whole character that fits: an escape is never split, nor are the bytes
    // of one UTF-8 character.
    std::string cut;
    // Walks the original name a character at a time and escapes each one alone, so the cut falls
    // between whole escapes.
    for (size_t at = 0; at < name.size();) {
        const size_t length = CharacterBytes(name, at);
        const std::string character = SettingsLines::Printable(name.substr(at, length));
        if (cut.size() + character.size() > kShown) {
            break;
        }
        cut += character;
        at += length;
    }
    return cut + "...";
}

Reason NotOpened(const std::string& path, const Reason& why) {
    // That this process writes or edits the recording is said whole: the file itself is not
    // refused.
    if (why.id == ReasonId::kStillWritten || why.id == ReasonId::kBeingEdited) {
        return why;
    }
    // The path alone when no reason is known, else the path with the reason carried as an
    // argument.
    return why.Empty() ? Reason::Of<ReasonId::kFileNotOpened>(path)
                       : Reason::Of<ReasonId::kFileNotOpenedBecause>(path, why);
}

std::string CouldNotOpen(const std::string& path, const Reason& why) {
    return Fill(NotOpened(path, why));
}

}  // namespace ServerReasonText
