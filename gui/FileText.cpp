#include "gui/FileText.h"

#include <QChar>
#include <QTextCodec>
#include <QTextDocument>
#include <QVector>

#include <algorithm>

namespace FileText {

namespace {

constexpr int kShownCharacters = 512;
constexpr uint kFirstStrongIsolate = 0x2068;
constexpr uint kPopDirectionalIsolate = 0x2069;

// A character that would break the line or set the direction of the text around it.
bool Escaped(uint code) {
    switch (QChar::category(code)) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            break;
    }
    switch (QChar::direction(code)) {
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return true;
        default:
            break;
    }
    // The marks: left-to-right, right-to-left, Arabic letter.
    return code == 0x200E || code == 0x200F || code == 0x061C;
}

// A character that makes the neutral characters beside it run right to left.
bool RightToLeft(uint code) {
    const QChar::Direction direction = QChar::direction(code);
    return direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN;
}

QString Code(uint code) {
    return code < 0x100
               ? QStringLiteral("\\x") + QString::number(code, 16).toUpper().rightJustified(2, '0')
               : QStringLiteral("\\u") + QString::number(code, 16).toUpper().rightJustified(4, '0');
}

}  // namespace

QString Shown(const std::string& bytes) {
    size_t size = std::min(bytes.size(), static_cast<size_t>(kShownCharacters) * 4);
    // Not inside a character: continuation bytes are 10xxxxxx.
    while (size < bytes.size() && size > 0 &&
           (static_cast<unsigned char>(bytes[size]) & 0xC0) == 0x80) {
        --size;
    }
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    QString text = utf8->toUnicode(bytes.data(), static_cast<int>(size), &state);
    if (state.invalidChars != 0) {
        text = QString::fromLatin1(bytes.data(), static_cast<int>(size));
    }
    if (size < bytes.size() || text.size() > kShownCharacters) {
        // Not between the halves of a character beyond the first 65536.
        const bool split =
            text.size() > kShownCharacters && text.at(kShownCharacters).isLowSurrogate();
        text = text.left(kShownCharacters - (split ? 1 : 0)) + QChar(0x2026);
    }
    return OneLine(text);
}

QString OneLine(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    bool rightToLeft = false;
    for (const uint code : text.toUcs4()) {
        if (Escaped(code)) {
            shown += Code(code);
        } else {
            shown += QString::fromUcs4(&code, 1);
            rightToLeft = rightToLeft || RightToLeft(code);
        }
    }
    if (rightToLeft) {
        shown = QString::fromUcs4(&kFirstStrongIsolate, 1) + shown +
                QString::fromUcs4(&kPopDirectionalIsolate, 1);
    }
    return shown;
}

QString Tip(const QString& text) {
    // The test Qt applies to a tool tip's text.
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

}  // namespace FileText
