/*
 * Turns the attribute forms of AttributeText into field behaviour. Takes and Refusal build the
 * text of what a form accepts, Shown converts a stored value to the window's number format, and
 * Read converts typed text back to C-format numbers before AttributeText's Parse builds the value.
 * Rule and RuleRefusal state and check a computation parameter's rules from ParameterTable, using
 * the recording's channel count. Take chains Read, the empty-list check and RuleRefusal, and
 * writes the caller's value only when all three pass.
 */
#include "gui/dialogs/TypedValue.h"

#include "computation/ParameterTable.h"
#include "gui/AttributeText.h"
#include "gui/FileText.h"
#include "gui/WindowNumbers.h"
#include "gui/WindowReasonText.h"

#include <QCoreApplication>
#include <QStringList>

#include <limits>
#include <utility>
#include <vector>

namespace TypedValue {

namespace {

using namespace AttributeText;

// Translation context; the same text is spelled out in each QT_TRANSLATE_NOOP so lupdate finds it.
constexpr const char* kContext = "TypedValue";

QString Tr(const char* text) {
    return QCoreApplication::translate(kContext, text);
}

// Range text of an integer type. The least value is widened to int64_t and the largest to
// uint64_t, so both uint64_t's largest and every signed least fit; int32_t gives -2147483648 to
// 2147483647.
template <typename Integer>
QString Whole() {
    return WindowNumbers::Whole(
        WindowNumbers::Number(static_cast<int64_t>(std::numeric_limits<Integer>::min())),
        WindowNumbers::Number(static_cast<uint64_t>(std::numeric_limits<Integer>::max())));
}

// Range of a floating form, taken from the exact C text of its largest value; the least is the
// same text with a minus sign, and both are shown in the window's number format.
QString Number(const std::string& largest) {
    return WindowNumbers::Finite(WindowNumbers::Shown("-" + largest),
                                 WindowNumbers::Shown(largest));
}

// What one element (or the one value) of the shown form takes.
QString Element(int32_t shown, const ConfigData* like) {
    switch (shown) {
        case kInt:
        case kIntArray:
            return Whole<int32_t>();
        case kUint:
        case kUintArray:
            return Whole<uint32_t>();
        case kFloat:
        case kFloatArray:
            return Number(ExactFloat(std::numeric_limits<float>::max()));
        case kDouble:
        case kDoubleArray:
            return Number(ExactDouble(std::numeric_limits<double>::max()));
        case kInt64:
        case kInt64Array:
            return Whole<int64_t>();
        case kUint64:
        case kUint64Array:
            return Whole<uint64_t>();
        case kWhole:
        case kWholeArray: {
            // A whole numbers' form takes its range from `like`: no value gives Integer::kNone, a
            // value stored as kTypeUInt64 takes the uint64 range, and any other uses its own
            // integer type.
            const ConfigData::Integer integer = like == nullptr ? ConfigData::Integer::kNone
                                                : like->type == ConfigData::kTypeUInt64
                                                    ? ConfigData::Integer::kUInt64
                                                    : like->integer;
            return WindowNumbers::Whole(WindowNumbers::Number(ConfigData::IntegerLeast(integer)),
                                        WindowNumbers::Number(ConfigData::IntegerLargest(integer)));
        }
        // Every other form, the string one among them, takes any text.
        default:
            return Tr(QT_TRANSLATE_NOOP("TypedValue", "any text"));
    }
}

bool IsList(int32_t shown) {
    // A form counts as a list by how it is stored, so each form stored as one of the three array
    // types is split on ";".
    const int32_t storage = Storage(shown);
    return storage == ConfigData::kTypeIntArray || storage == ConfigData::kTypeDoubleArray ||
           storage == ConfigData::kTypeWholeArray;
}

// Forms of whole numbers only: their fields take no decimal sign and no exponent.
bool IsWhole(int32_t shown) {
    switch (shown) {
        case kInt:
        case kUint:
        case kInt64:
        case kUint64:
        case kIntArray:
        case kUintArray:
        case kInt64Array:
        case kUint64Array:
        case kWhole:
        case kWholeArray:
            return true;
        default:
            return false;
    }
}

}  // namespace

QString Takes(int32_t shown, const ConfigData* like) {
    // A list's text wraps the element's text, so it states each element's range.
    if (IsList(shown)) {
        return Tr(QT_TRANSLATE_NOOP("TypedValue", "values separated by \";\", each %1"))
            .arg(Element(shown, like));
    }
    return Element(shown, like);
}

QString Refusal(const QString& field, int32_t shown, const QString& bad, const ConfigData* like) {
    return WindowNumbers::Refusal(field, Takes(shown, like), bad);
}

QString Shown(const ConfigData& value, int32_t shown) {
    const std::string text = Format(value, shown);
    // Text forms are shown as stored; numbers go through the window's number format, and lists
    // element by element.
    if (shown == kString) {
        return QString::fromStdString(text);
    }
    return IsList(shown) ? WindowNumbers::ShownList(text) : WindowNumbers::Shown(text);
}

bool Read(const QString& field, int32_t shown, const QString& typed, ConfigData& value,
          QString& refusal, const ConfigData* like) {
    // Text takes no number conversion, and so none of the refusal naming below.
    if (shown == kString) {
        return Parse(shown, typed.toStdString(), value);
    }
    // The pieces as typed beside their C texts, to name a refused one as it was typed.
    std::vector<std::pair<QString, std::string>> pieces;
    const QStringList typedPieces =
        IsList(shown) ? typed.split(QLatin1Char(';')) : QStringList{typed};
    std::string text;
    for (const QString& piece : typedPieces) {
        std::string number;
        // Blank list pieces are skipped: "1;;2;" reads as the two elements 1 and 2.
        if (IsList(shown) && piece.trimmed().isEmpty()) {
            continue;
        }
        // Each piece is converted from the window's format to C text, with the whole-number flag
        // from IsWhole; a refusal quotes the trimmed piece.
        if (!WindowNumbers::Read(piece, number, IsWhole(shown))) {
            refusal = Refusal(field, shown, piece.trimmed(), like);
            return false;
        }
        pieces.emplace_back(piece.trimmed(), number);
        text += (text.empty() ? "" : ";") + number;
    }
    std::string bad;
    // Parse checks the joined C text against the form's range. The piece it names is reported as
    // the user typed it, so "3,5e38" typed for a float in a comma-decimal language is quoted
    // rather than its C text "3.5e38"; the C text is used when no piece matches.
    if (!Parse(shown, text, value, &bad, like)) {
        QString named = QString::fromStdString(bad);
        for (const auto& [asTyped, number] : pieces) {
            if (number == bad) {
                named = asTyped;
                break;
            }
        }
        refusal = Refusal(field, shown, named, like);
        return false;
    }
    return true;
}

QString Rule(const std::string& name, int32_t channels) {
    // Unknown names give no rule text.
    const ConfigParameter* row = ParameterTable::Find(name);
    if (row == nullptr) {
        return QString();
    }
    QStringList rules;
    // The count rule comes first, then the value rule; an empty rule adds no line.
    for (const Reason& rule :
         {ParameterTable::CountRule(*row, channels), ParameterTable::Rule(*row)}) {
        if (!rule.Empty()) {
            rules << WindowReasonText::Words(rule);
        }
    }
    return rules.join(QLatin1Char('\n'));
}

QString RuleRefusal(const std::string& name, const ConfigData& value, int32_t channels) {
    const ConfigParameter* row = ParameterTable::Find(name);
    if (row == nullptr) {
        return QString();
    }
    // Too few elements first: the level misses such an array before it reads an element.
    const bool array = value.type == row->value.type && value.type == ConfigData::kTypeDoubleArray;
    Reason refused = array ? ParameterTable::RefusalOfCount(*row, value.count, channels) : Reason{};
    if (refused.Empty()) {
        refused = ParameterTable::Refusal(*row, value);
    }
    if (refused.Empty()) {
        return QString();
    }
    // A level that takes its default for a value it does not take (Thres_Old) refuses nothing.
    if (row->rule.kind == ParameterRule::Kind::kUnit) {
        return Tr(QT_TRANSLATE_NOOP("TypedValue",
                                    "%1: every replay would take its default %2 instead."))
            .arg(WindowReasonText::Words(refused), WindowNumbers::Number(row->value.doubleValue));
    }
    return Tr(QT_TRANSLATE_NOOP("TypedValue", "%1: every replay would refuse it."))
        .arg(WindowReasonText::Words(refused));
}

bool Take(const std::string& name, int32_t shown, const QString& typed, int32_t channels,
          ConfigData& value, QString& refusal, const ConfigData* like) {
    // The field is named as the file's name is shown, for every refusal below.
    const QString field = FileText::Shown(name);
    // Read fills a local value, so the caller's value is written only after every check passes.
    ConfigData read;
    if (!Read(field, shown, typed, read, refusal, like)) {
        return false;
    }
    // An array row without a rule on its count takes none (TT_Areas: no areas).
    const ConfigParameter* row = ParameterTable::Find(name);
    const bool none = row != nullptr && row->value.type == ConfigData::kTypeDoubleArray &&
                      read.type == ConfigData::kTypeDoubleArray && !row->rule.perChannel;
    // Any other empty list is refused like an empty field, with nothing quoted.
    if (IsList(shown) && read.count == 0 && !none) {
        refusal = Refusal(field, shown, QString(), like);
        return false;
    }
    // On success RuleRefusal returns empty, which also leaves refusal empty for the caller.
    refusal = RuleRefusal(name, read, channels);
    if (!refusal.isEmpty()) {
        return false;
    }
    value = read;
    return true;
}

}  // namespace TypedValue
