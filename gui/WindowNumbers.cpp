/*
 * Converts numbers between the C form the program stores ("." as decimal, "-" as minus, "e" for
 * the exponent) and text in the window's locale, and words what number fields take and why a text
 * is refused. Shown turns C form into the locale's signs. Read turns typed text back into C form,
 * which ReadWhole parses with strtoll and ReadFinite parses through AttributeText. The locale is
 * read anew from the default QLocale on every call, so a changed default takes effect with the
 * next call.
 */
#include "gui/WindowNumbers.h"

#include "gui/AttributeText.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace WindowNumbers {

namespace {

// The context must match the QT_TRANSLATE_NOOP marks below, or the translations are not found.
QString Tr(const char* text) {
    return QCoreApplication::translate("WindowNumbers", text);
}

// The signs of the language's numbers (one character each where Qt has it so).
struct Signs {
    QChar decimal;
    QChar group;
    QChar minus;
    QChar plus;
};

Signs OfWindow() {
    const QLocale locale;
    return Signs{locale.decimalPoint(), locale.groupSeparator(), locale.negativeSign(),
                 locale.positiveSign()};
}

// ASCII digits only; digits of other scripts make a text unreadable.
bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The digits before the decimal sign: ungrouped, or 1 to 3 digits and then groups of three each
// after a group separator. Appends the digits to `out`; false for any other form.
bool ReadIntegerPart(const QString& text, int& at, const Signs& signs, std::string& out) {
    // Example with "," as the group sign: "12,345" reads as "12345"; "1234,567" fails because its
    // leading run has four digits, "12,34" because its group is short, and "1,2345" because a
    // digit follows the last group.
    const int first = at;
    while (at < text.size() && IsDigit(text[at])) {
        out += static_cast<char>(text[at].unicode());
        ++at;
    }
    const int leading = at - first;
    // When the group sign is also the decimal sign, grouping is off, and the sign is left for the
    // caller to read as the decimal sign.
    if (at >= text.size() || text[at] != signs.group || signs.group == signs.decimal) {
        return true;
    }
    // Grouped: the leading run is 1 to 3 digits, every group exactly 3.
    if (leading < 1 || leading > 3) {
        return false;
    }
    while (at < text.size() && text[at] == signs.group) {
        ++at;
        for (int i = 0; i < 3; ++i, ++at) {
            if (at >= text.size() || !IsDigit(text[at])) {
                return false;
            }
            out += static_cast<char>(text[at].unicode());
        }
    }
    return at >= text.size() || !IsDigit(text[at]);
}

}  // namespace

QString Shown(const std::string& number) {
    const Signs signs = OfWindow();
    QString shown = QString::fromStdString(number);
    // A text holding anything other than digits, ".", "-", "+", "e" and "E" is left as it is, and
    // so is an empty text.
    bool numeric = !shown.isEmpty();
    for (const QChar c : shown) {
        numeric =
            numeric && (IsDigit(c) || c == QLatin1Char('.') || c == QLatin1Char('-') ||
                        c == QLatin1Char('+') || c == QLatin1Char('e') || c == QLatin1Char('E'));
    }
    if (!numeric) {
        return shown;
    }
    // Example with "," as the decimal sign: "-1.5e-3" becomes "-1,5e-3", with the locale's minus;
    // "+" and "e" stay as they are.
    shown.replace(QLatin1Char('.'), signs.decimal);
    shown.replace(QLatin1Char('-'), signs.minus);
    return shown;
}

QString ShownList(const std::string& numbers) {
    QStringList shown;
    size_t start = 0;
    // The <= keeps a trailing empty piece: "1;" gives "1" and "", so the separators stay where
    // they were.
    while (start <= numbers.size()) {
        size_t end = numbers.find(';', start);
        if (end == std::string::npos) {
            end = numbers.size();
        }
        shown << Shown(numbers.substr(start, end - start));
        start = end + 1;
    }
    return shown.join(QLatin1Char(';'));
}

bool Read(const QString& typed, std::string& number, bool whole) {
    const Signs signs = OfWindow();
    const QString text = typed.trimmed();
    int at = 0;
    std::string out;
    // Both the locale's sign and the ASCII one are taken; a plus is dropped. In an English locale,
    // " -1,234.5e+3 " gives "-1234.5e3".
    if (at < text.size() && (text[at] == signs.minus || text[at] == QLatin1Char('-'))) {
        out += '-';
        ++at;
    } else if (at < text.size() && (text[at] == signs.plus || text[at] == QLatin1Char('+'))) {
        ++at;
    }
    const size_t sign = out.size();
    if (!ReadIntegerPart(text, at, signs, out)) {
        return false;
    }
    // Fraction digits with none before the decimal sign, as in ".5", are read; a lone sign or a
    // lone "." is not.
    const bool integerDigits = out.size() > sign;
    bool fractionDigits = false;
    // With `whole`, the decimal sign and the exponent are not read, so "1.5" fails at the end
    // check below.
    if (!whole && at < text.size() && text[at] == signs.decimal) {
        out += '.';
        ++at;
        while (at < text.size() && IsDigit(text[at])) {
            out += static_cast<char>(text[at].unicode());
            fractionDigits = true;
            ++at;
        }
    }
    if (!integerDigits && !fractionDigits) {
        return false;
    }
    if (!whole && at < text.size() &&
        (text[at] == QLatin1Char('e') || text[at] == QLatin1Char('E'))) {
        out += 'e';
        ++at;
        if (at < text.size() && (text[at] == signs.minus || text[at] == QLatin1Char('-'))) {
            out += '-';
            ++at;
        } else if (at < text.size() && (text[at] == signs.plus || text[at] == QLatin1Char('+'))) {
            ++at;
        }
        const size_t digits = out.size();
        while (at < text.size() && IsDigit(text[at])) {
            out += static_cast<char>(text[at].unicode());
            ++at;
        }
        // An "e" with no digits after it, as in "1e", is refused.
        if (out.size() == digits) {
            return false;
        }
    }
    // The whole trimmed text must be used up.
    if (at != text.size()) {
        return false;
    }
    number = out;
    return true;
}

bool ReadList(const QString& typed, std::string& numbers, QString& bad, bool whole) {
    std::string read;
    for (const QString& piece : typed.split(QLatin1Char(';'))) {
        // Blank pieces are skipped, so "1;;2;" gives "1;2". `numbers` is set only when every piece
        // reads, and `bad` names the first piece that does not.
        if (piece.trimmed().isEmpty()) {
            continue;
        }
        std::string number;
        if (!Read(piece, number, whole)) {
            bad = piece.trimmed();
            return false;
        }
        read += (read.empty() ? "" : ";") + number;
    }
    numbers = read;
    return true;
}

bool ReadWhole(const QString& typed, int64_t least, int64_t most, int64_t& value) {
    std::string number;
    if (!Read(typed, number, true)) {
        return false;
    }
    char* end = nullptr;
    // errno is cleared first because strtoll sets it only on error. A number beyond the int64
    // range is refused, as is one outside least to most inclusive, e.g. "65,536" for a most of
    // 65535; `value` is left as it was on failure.
    errno = 0;
    const long long read = std::strtoll(number.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0' || read < least || read > most) {
        return false;
    }
    value = read;
    return true;
}

bool ReadFinite(const QString& typed, double& value) {
    std::string number;
    if (!Read(typed, number)) {
        return false;
    }
    ConfigData read;
    // Whether the C-form text stands as a double is decided by AttributeText::Parse.
    if (!AttributeText::Parse(AttributeText::kDouble, number, read)) {
        return false;
    }
    value = read.doubleValue;
    return true;
}

QString Examples(bool whole, bool negative) {
    const Signs signs = OfWindow();
    // In an English locale, a whole example gives "1,234 or 5" and otherwise "1,234.5 or 2.5e-3";
    // `negative` puts a minus before the first example.
    const QString grouped = (negative ? QString(signs.minus) : QString()) + QStringLiteral("1") +
                            signs.group + QStringLiteral("234");
    const QString second = whole ? QStringLiteral("5")
                                 : QStringLiteral("2") + signs.decimal + QStringLiteral("5e") +
                                       signs.minus + QStringLiteral("3");
    return Tr(QT_TRANSLATE_NOOP("WindowNumbers", "%1 or %2"))
        .arg(whole ? grouped : grouped + signs.decimal + QStringLiteral("5"), second);
}

QString Number(double value) {
    return Shown(AttributeText::ExactDouble(value));
}

QString Number(int64_t value) {
    return Shown(std::to_string(value));
}

QString Number(uint64_t value) {
    return Shown(std::to_string(value));
}

QString Number(float value) {
    return Shown(AttributeText::ExactFloat(value));
}

QString Whole(int64_t least, int64_t most) {
    return Whole(Number(least), Number(most));
}

QString Whole(const QString& least, const QString& most) {
    // A field that takes no number below 0 shows no minus in its examples.
    const bool negative = least.startsWith(OfWindow().minus) || least.startsWith(QLatin1Char('-'));
    return Tr(QT_TRANSLATE_NOOP("WindowNumbers", "a whole number from %1 to %2, written as %3"))
        .arg(least, most, Examples(true, negative));
}

QString Finite(const QString& least, const QString& most) {
    return Tr(QT_TRANSLATE_NOOP("WindowNumbers",
                                "a finite decimal number from %1 to %2, written as %3"))
        .arg(least, most, Examples());
}

QString Finite() {
    return Tr(QT_TRANSLATE_NOOP("WindowNumbers", "a finite decimal number, written as %1"))
        .arg(Examples());
}

QString Refusal(const QString& field, const QString& takes, const QString& typed) {
    const QString bad = typed.trimmed();
    // A blank text gets its own wording; otherwise the trimmed text is quoted.
    if (bad.isEmpty()) {
        return Tr(QT_TRANSLATE_NOOP("WindowNumbers", "%1 takes %2: the field is empty."))
            .arg(field, takes);
    }
    return Tr(QT_TRANSLATE_NOOP("WindowNumbers", "%1 takes %2: \"%3\" is not such a value."))
        .arg(field, takes, bad);
}

}  // namespace WindowNumbers
