#pragma once
// What a field of the attribute and parameter dialogs takes, and why a text typed into it is
// refused, in the window's language. The forms are those of AttributeText. GUI thread only.
#include <QString>

#include <cstdint>
#include <string>

namespace TypedValue {

// What a field of the shown form takes: "a whole number from -2147483648 to 2147483647", ...
QString Takes(int32_t shown);

// Why the field `field`, of the shown form, refuses what was typed: `bad` is the text, or an
// array's first piece, that is no value of the form (AttributeText::Parse).
QString Refusal(const QString& field, int32_t shown, const std::string& bad);

}  // namespace TypedValue
