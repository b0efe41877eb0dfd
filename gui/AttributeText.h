#pragma once
// How the attribute and parameter dialogs show stored values as text and read typed text back,
// in the C number format every file keeps (the window shows and reads its own language's through
// WindowNumbers). A stored value is a 32-bit or 64-bit pattern, a text or an array of such
// patterns (its ConfigData type), or whole numbers of an integer type of their own (types 6 to
// 8); the shown type is the form the user sees and enters it in: one of the patterns' forms, or
// the whole numbers' own type. Numbers with a fraction are written with as many digits as
// reading them back needs, so a value saved unchanged keeps every bit. Plain functions, any
// thread.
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
    kWhole = 15,       // whole numbers of the value's own integer type (types 6 and 7) ...
    kWholeArray = 16,  // ... and an array of them (type 8)
};

// The type selector's text of a shown type; "" for an unknown code and for the whole numbers'
// forms, whose text is their value's own type: NameOf.
const char* Name(int32_t shown);
// The type selector's text of a shown type of this value: "int16", "uint64", "uint16_array" for
// the whole numbers' forms, else Name.
std::string NameOf(int32_t shown, const ConfigData& value);
// The form a stored value of type 6, 7 or 8 is shown in; -1 for any other.
int32_t WholeForm(const ConfigData& value);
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
// none). Numbers are decimal: whole ones digits with a sign, the others a finite decimal number
// ("2.5", "-1e-3"; not "nan", "inf" or "0x10") that does not read as 0 unless it is 0. False,
// with the value untouched, for a form that cannot be entered and for a text that is no value of
// the form (not a number of the form's kind, or beyond its range): `bad` (when given) then gets
// the text, or the array's first piece, that is none. A typed value is never taken as another.
// The whole numbers' forms take the integer type, and the type code and shape, of `like`.
bool Parse(int32_t shown, const std::string& text, ConfigData& value, std::string* bad = nullptr,
           const ConfigData* like = nullptr);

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
