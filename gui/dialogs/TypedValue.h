#pragma once
// What a field of the attribute and parameter dialogs takes, how it shows a stored value and
// reads what was typed, and why a text typed into it is refused, in the window's language. The
// forms are those of AttributeText; numbers are shown and read in the number format of the
// window's language (WindowNumbers), the file keeping its own. A field of a computation
// parameter takes what the parameter's level takes, by the rule the levels refuse by
// (ParameterTable). GUI thread only.
#include "public/ConfigData.h"

#include <QString>

#include <cstdint>
#include <string>

namespace TypedValue {

// What a field of the shown form takes: "a whole number from -2147483648 to 2147483647", ...;
// `like`: the value whose integer type a whole numbers' form takes.
QString Takes(int32_t shown, const ConfigData* like = nullptr);

// Why the field `field`, of the shown form, refuses what was typed: `bad` is the text, or an
// array's first piece, that is no value of the form, as typed.
QString Refusal(const QString& field, int32_t shown, const QString& bad,
                const ConfigData* like = nullptr);

// The stored value in the shown form, as the field shows it.
QString Shown(const ConfigData& value, int32_t shown);

// The value of the shown form that `typed` is; false, with the value untouched and `refusal`
// saying why (Refusal), for a text that is none.
bool Read(const QString& field, int32_t shown, const QString& typed, ConfigData& value,
          QString& refusal, const ConfigData* like = nullptr);

// For a computation parameter (ParameterTable) of a recording of `channels` channels: its
// level's rules as the field states them, one a line, and why its level refuses `value`, as a
// line of the dialog ("Range_NFFT must be at least 1 (is 0): every replay would refuse it.");
// empty where there is no rule, no such parameter, or the level takes the value.
QString Rule(const std::string& name, int32_t channels);
QString RuleRefusal(const std::string& name, const ConfigData& value, int32_t channels);

// What the field of the attribute `name` (as the file holds it) takes of `typed` in the shown
// form, in a recording of `channels` channels: Read, then an empty list refused as an empty field
// of one value is (no reader takes an array of no elements), unless the attribute is a parameter
// whose level takes none, then RuleRefusal.
bool Take(const std::string& name, int32_t shown, const QString& typed, int32_t channels,
          ConfigData& value, QString& refusal, const ConfigData* like = nullptr);

}  // namespace TypedValue
