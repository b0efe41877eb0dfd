#pragma once
// How the attribute and parameter dialogs show stored values as text and read typed text back.
// A stored value is a 32-bit or 64-bit pattern, a text or an array of such patterns (its
// ConfigData type); the shown type is the form the user sees and enters it in. Numbers with a
// fraction are written with as many digits as reading them back needs, so a value saved
// unchanged keeps every bit. Plain functions, any thread.
#include "public/ConfigData.h"

#include <cstdint>
#include <string>

namespace AttributeText {

// The stored type of an attribute that holds no value this program reads (an element type
// our writers never write, or a dataspace that is not one-dimensional): it is shown as such and
// never edited.
constexpr int32_t kNoValueType = 0;

// Shown types, by their codes.
enum ShownType : int32_t {
    kString = 0,
    kInt = 1,
    kUint = 2,
    kFloat = 3,
    kDouble = 4,
    kInt64 = 5,
    kUint64 = 6,
    kArray32 = 7,  // a stored 32-bit array not yet given a form
    kIntArray = 8,
    kUintArray = 9,
    kFloatArray = 10,
    kArray64 = 11,  // a stored 64-bit array not yet given a form
    kInt64Array = 12,
    kUint64Array = 13,
    kDoubleArray = 14,
};

// The type selector's text of a shown type; "" for an unknown code.
const char* Name(int32_t shown);
// The shown type of a type selector text; -1 for any other text.
int32_t FromName(const std::string& name);
// The ConfigData type that stores values of a shown type; 0 for an unknown code.
int32_t Storage(int32_t shown);
// True for the forms a typed value can be entered in (every form but the two unformed arrays).
bool CanEnter(int32_t shown);

// The stored value in a shown form: the text, one number, or the elements joined by ";" (only
// as many as the byte string holds, whatever the count says).
std::string Format(const ConfigData& value, int32_t shown);
// A value of the shown form from typed text: a scalar is the whole text, white space around it
// aside; an array's elements are the pieces between ";", each such a text (empty pieces hold
// none). False, with the value untouched, for a form that cannot be entered and for a text that
// is no value of the form (not a number of the form's kind, or beyond its range): `bad` (when
// given) then gets the text, or the array's first piece, that is none. A typed value is never
// taken as another.
bool Parse(int32_t shown, const std::string& text, ConfigData& value, std::string* bad = nullptr);

// The shortest "%g" text that reads back as exactly this value.
std::string ExactDouble(double value);
std::string ExactFloat(float value);

// The first `first` elements of an array in a shown form ("%d", "%lld", or ExactDouble for
// doubles), as "[ a, b, c ]", or "[ a, b, c, … ]" when the array holds more: a few dozen
// characters per element at most, whatever the values.
std::string Preview(const ConfigData& value, int32_t shown, uint32_t first);
// How many elements of a shown array form the value's byte string holds, at most its count.
uint64_t HeldCount(const ConfigData& value, int32_t shown);

}  // namespace AttributeText
