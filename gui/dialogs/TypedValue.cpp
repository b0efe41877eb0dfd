#include "gui/dialogs/TypedValue.h"

#include "gui/AttributeText.h"

#include <QCoreApplication>

#include <limits>

namespace TypedValue {

namespace {

using namespace AttributeText;

constexpr const char* kContext = "TypedValue";

QString Tr(const char* text) {
    return QCoreApplication::translate(kContext, text);
}

template <typename Integer>
QString Whole() {
    return Tr(QT_TRANSLATE_NOOP("TypedValue", "a whole number from %1 to %2"))
        .arg(QString::number(std::numeric_limits<Integer>::min()),
             QString::number(std::numeric_limits<Integer>::max()));
}

QString Number(const std::string& largest) {
    return Tr(QT_TRANSLATE_NOOP("TypedValue", "a number from %1 to %2"))
        .arg(QString::fromStdString("-" + largest), QString::fromStdString(largest));
}

// What one element (or the one value) of the shown form takes.
QString Element(int32_t shown) {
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
        default:
            return Tr(QT_TRANSLATE_NOOP("TypedValue", "any text"));
    }
}

}  // namespace

QString Takes(int32_t shown) {
    const int32_t storage = Storage(shown);
    if (storage == ConfigData::kTypeIntArray || storage == ConfigData::kTypeDoubleArray) {
        return Tr(QT_TRANSLATE_NOOP("TypedValue", "values separated by \";\", each %1"))
            .arg(Element(shown));
    }
    return Element(shown);
}

QString Refusal(const QString& field, int32_t shown, const std::string& bad) {
    if (bad.empty()) {
        return Tr(QT_TRANSLATE_NOOP("TypedValue", "%1 takes %2: the field is empty."))
            .arg(field, Takes(shown));
    }
    return Tr(QT_TRANSLATE_NOOP("TypedValue", "%1 takes %2: \"%3\" is not such a value."))
        .arg(field, Takes(shown), QString::fromStdString(bad));
}

}  // namespace TypedValue
