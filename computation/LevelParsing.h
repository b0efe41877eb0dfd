#pragma once
// Lookup and check rules the ConfigurationBase level parsers and client readers share: safe
// number conversions, a reader that applies the lookup rule and collects the defaults it takes,
// and a checker that keeps the first refused value with its reason.
#include "computation/ParameterTable.h"
#include "public/ConfigData.h"
#include "public/ConfigReader.h"
#include "public/Levels.h"
#include "public/Reason.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace LevelParsing {

using Row = ParameterTable::Row;

// Frames and FFT sizes are handed around as int; every product is checked against this.
constexpr int64_t kMaxBytes = INT32_MAX;

// Nearest integer, halves away from zero.
double Nearest(double value);

// Truncation to int; NaN and values outside the int range give INT_MIN, which every bin rule
// treats as out of range.
int32_t SafeInt(double value);

// Twice a count, wrapped into int32 without undefined behaviour.
int32_t Twice(int32_t value);

// Product of non-negative factors, saturated so that it never overflows.
int64_t Product(std::initializer_list<int64_t> factors);

const std::string& RowName(Row row);

// Reads parameters of one level by the lookup rule and collects the defaults it takes.
class LevelReader {
public:
    explicit LevelReader(ConfigReader& reader) : m_reader(reader) {}

    // Present only with the row's type code.
    bool Has(Row row, ConfigData& value);

    int32_t Int(Row row);
    int32_t Int(Row row, int32_t fallback);
    double Double(Row row);
    double Double(Row row, double fallback);
    void ReportInt(Row row, int32_t value);
    void Report(Row row);

    enum class ArrayState { kAbsent, kMalformed, kPresent };

    // An array of doubles; present only when its element count and bytes agree. A present
    // array whose count and bytes disagree is noted as a malformed parameter.
    ArrayState Array(Row row, std::vector<double>& values);

    void NoteInvalid(const Reason& reason);

    const Reason& Invalid() const { return m_invalid; }
    ParameterMap& Defaults() { return m_defaults; }

private:
    ConfigReader& m_reader;
    ParameterMap m_defaults;
    Reason m_invalid;
};

// First failing rule wins; each rule names the parameter and the value it refuses.
class Checker {
public:
    void Require(bool ok, const Reason& reason);
    // A value that is no row's (N, NrChn, the Mult a range profile takes).
    void AtLeast(const char* name, int64_t value, int64_t minimum);
    // The row's rule (ParameterTable) on a whole number, or on a number, its refusal of 0 aside:
    // NotZero says that one.
    void Whole(Row row, int64_t value);
    void Number(Row row, double value);
    void NotZero(Row row, double value);
    // A block of `bytes` a level would size, named by the form `id`.
    template <ReasonId id>
    void Bytes(int64_t bytes) {
        if (bytes > kMaxBytes) {
            Merge(Reason::Of<id>(bytes));
        }
    }
    void Merge(const Reason& reason);

    bool Failed() const { return !m_refusal.Empty(); }
    const Reason& Refusal() const { return m_refusal; }

private:
    Reason m_refusal;
};

}  // namespace LevelParsing
