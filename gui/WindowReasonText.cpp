#include "gui/WindowReasonText.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

namespace WindowReasonText {

namespace {

// A refused edit lists this many of the changes still to be written, each name cut to this many
// characters.
constexpr int kListedChanges = 5;
constexpr int kListedNameCharacters = 40;

// The unit of sizes that a language may call otherwise; the others are written alike.
const char* const kBytes = QT_TRANSLATE_NOOP("Gui", "bytes");

// The language's number format, without separators between groups of digits: as the server
// writes whole numbers, so that the window's English reads as the server's.
QLocale NumberFormat() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString SizeWords(const Reason::Size& size) {
    const QString unit = size.unit == Reason::Unit::kBytes
                             ? QCoreApplication::translate("Gui", kBytes)
                             : QString::fromLatin1(UnitName(size.unit));
    return NumberFormat().toString(size.value, 'f', size.decimals) + QLatin1Char(' ') + unit;
}

QString ArgumentWords(const ReasonArgument& argument) {
    switch (argument.kind) {
        case ReasonArgument::Kind::kText:
            return QString::fromStdString(argument.text);
        case ReasonArgument::Kind::kNumber:
            return NumberFormat().toString(static_cast<qlonglong>(argument.number));
        case ReasonArgument::Kind::kSize:
            return SizeWords(argument.size);
        case ReasonArgument::Kind::kReason:
            return argument.reason.empty() ? QString() : Words(argument.reason.front());
    }
    return QString();
}

}  // namespace

QString Words(const Reason& reason) {
    if (reason.Empty()) {
        return QString();
    }
    const ReasonForms::Form& form = ReasonForms::Of(reason.id);
    const QString translated = QCoreApplication::translate(form.context, form.english);
    // In one pass: an argument may itself hold "%2".
    QString filled;
    for (int i = 0; i < translated.size(); ++i) {
        const int index = translated[i] == QLatin1Char('%') && i + 1 < translated.size()
                              ? translated[i + 1].digitValue() - 1
                              : -1;
        if (index >= 0 && static_cast<size_t>(index) < reason.arguments.size()) {
            filled += ArgumentWords(reason.arguments[static_cast<size_t>(index)]);
            ++i;
        } else {
            filled += translated[i];
        }
    }
    return filled;
}

QString Changes(const std::vector<std::string>& names) {
    QStringList listed;
    for (const std::string& name : names) {
        if (listed.size() == kListedChanges) {
            listed << QString(QChar(0x2026));
            break;
        }
        QString shown = QString::fromStdString(name);
        if (shown.size() > kListedNameCharacters) {
            shown = shown.left(kListedNameCharacters) + QChar(0x2026);
        }
        listed << shown;
    }
    return listed.join(QStringLiteral(", "));
}

}  // namespace WindowReasonText
