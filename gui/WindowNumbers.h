#pragma once
// The one rule by which every field of the window reads and shows numbers: in the number format
// of the window's language (QLocale's default, which the language choice sets), so that a German
// window takes "3,5" and "1.000" (a thousand) and an English one "3.5" and "1,000". A number is
// read whole and strictly: an optional sign, digits (grouped by three with the language's group
// separator, or not grouped at all), the language's decimal sign with digits after it, an
// exponent ("e-3"); white space around it aside. Anything else is no number, never read as
// another: "3.5" in the German window, "0x10", "nan", "1e3" where a whole number is taken. What is
// read becomes the C text the rest of the program (and every file) uses. GUI thread only.
#include <QString>

#include <cstdint>
#include <string>

namespace WindowNumbers {

// A number's C text ("-1.5e-05", "1000", "nan") as the window's language writes it ("-1,5e-05"),
// without group separators; a text that is no number stays as it is.
QString Shown(const std::string& number);
// Every number of a list of them separated by ";" (an array's elements) so written.
QString ShownList(const std::string& numbers);

// A typed number as its C text ("1.000,5" in the German window gives "1000.5"); false, with the
// text left untouched, for a text that is no number by the rule. `whole`: only whole numbers
// (no decimal sign, no exponent).
bool Read(const QString& typed, std::string& number, bool whole = false);
// A list of numbers separated by ";" as the C text of its elements joined by ";" (empty pieces
// left out); false at the first piece that is no number, which `bad` then holds as typed.
bool ReadList(const QString& typed, std::string& numbers, QString& bad, bool whole = false);

// A typed whole number in [least, most]; false for anything else.
bool ReadWhole(const QString& typed, int64_t least, int64_t most, int64_t& value);
// A typed finite number; false for anything else (also for one too large for a double, or one
// not 0 that is so small it would read as 0).
bool ReadFinite(const QString& typed, double& value);

// Numbers of the window's language as examples of the form a field takes: "-1,234.5 or 2.5e-3"
// in the English window, "-1.234,5 oder 2,5e-3" in the German one; "-1,234 or 5" for whole
// numbers ("1,234 or 5" without `negative`).
QString Examples(bool whole = false, bool negative = true);

// A number in the window's language for a text the user reads: its shortest exact text, or a
// whole number, without group separators.
QString Number(double value);
QString Number(int64_t value);
QString Number(uint64_t value);
// A float's shortest exact text.
QString Number(float value);

// What a field takes, in the window's words: "a whole number from 1 to 2147483647, written as
// -1,234 or 5", "a finite decimal number from -10 to 10, written as -1,234.5 or 2.5e-3" (the
// bounds given as the window writes them).
QString Whole(int64_t least, int64_t most);
QString Whole(const QString& least, const QString& most);
QString Finite(const QString& least, const QString& most);
// "a finite decimal number, written as ...", without bounds.
QString Finite();
// Why the field `field`, which takes `takes`, refuses `typed`: "Step takes ...: "3.3" is not such
// a value.", or "...: the field is empty.".
QString Refusal(const QString& field, const QString& takes, const QString& typed);

}  // namespace WindowNumbers
