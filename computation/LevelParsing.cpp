/*
 * Carries out the number conversions and parameter lookups that the level parsers use. LevelReader
 * fetches a row's value through ConfigReader and accepts it only with the row's type; otherwise it
 * records the fallback it returns in its defaults map under the row's name. Checker and
 * NoteInvalid each keep only the first non-empty reason they are given, so later failures never
 * replace it.
 */
#include "computation/LevelParsing.h"

#include <climits>
#include <cmath>
#include <limits>

namespace LevelParsing {

double Nearest(double value) {
    return std::round(value);
}

int32_t SafeInt(double value) {
    // The bounds are exclusive and lie one beyond the int range, so 2147483647.5 passes and
    // truncates to INT_MAX. NaN fails both comparisons.
    const double low = static_cast<double>(INT_MIN) - 1.0;
    const double high = static_cast<double>(INT_MAX) + 1.0;
    if (!(value > low && value < high)) {
        return INT_MIN;
    }
    return static_cast<int32_t>(value);
}

int32_t Twice(int32_t value) {
    // The multiplication is done unsigned so that it wraps instead of overflowing: 0x40000000
    // doubles to the bit pattern 0x80000000.
    return static_cast<int32_t>(static_cast<uint32_t>(value) * 2u);
}

int64_t Product(std::initializer_list<int64_t> factors) {
    int64_t product = 1;
    for (int64_t factor : factors) {
        // Any zero or negative factor gives 0, but only if the loop reaches it. Saturation returns
        // at once, so {INT64_MAX, 2, 0} gives INT64_MAX.
        if (factor <= 0) {
            return 0;
        }
        if (product > INT64_MAX / factor) {
            return INT64_MAX;
        }
        product *= factor;
    }
    return product;
}

const std::string& RowName(Row row) {
    return ParameterTable::Get(row).name;
}

bool LevelReader::Has(Row row, ConfigData& value) {
    const ConfigParameter& parameter = ParameterTable::Get(row);
    ConfigData given;
    return m_reader.GetConfig(parameter.name, given) &&
           ParameterTable::OfRowType(parameter, given, value);
}

int32_t LevelReader::Int(Row row) {
    return Int(row, ParameterTable::Get(row).value.intValue);
}

int32_t LevelReader::Int(Row row, int32_t fallback) {
    ConfigData value;
    if (Has(row, value)) {
        return value.intValue;
    }
    ReportInt(row, fallback);
    return fallback;
}

double LevelReader::Double(Row row) {
    return Double(row, ParameterTable::Get(row).value.doubleValue);
}

double LevelReader::Double(Row row, double fallback) {
    ConfigData value;
    if (Has(row, value)) {
        return value.doubleValue;
    }
    // Starts from the table entry so the reported default keeps the row's type code, and only the
    // value is replaced. A later report of the same name overwrites it.
    ConfigData reported = ParameterTable::Get(row).value;
    reported.doubleValue = fallback;
    m_defaults[RowName(row)] = reported;
    return fallback;
}

void LevelReader::ReportInt(Row row, int32_t value) {
    ConfigData reported = ParameterTable::Get(row).value;
    reported.intValue = value;
    m_defaults[RowName(row)] = reported;
}

void LevelReader::Report(Row row) {
    m_defaults[RowName(row)] = ParameterTable::Get(row).value;
}

LevelReader::ArrayState LevelReader::Array(Row row, std::vector<double>& values) {
    ConfigData value;
    // Cleared first so that absent and malformed arrays leave values empty.
    values.clear();
    if (!Has(row, value)) {
        return ArrayState::kAbsent;
    }
    if (!value.IsWellFormedArray()) {
        NoteInvalid(
            Reason::Of<ReasonId::kArrayBytes>(RowName(row), value.count, value.data.size()));
        return ArrayState::kMalformed;
    }
    values = value.GetDoubles();
    return ArrayState::kPresent;
}

void LevelReader::NoteInvalid(const Reason& reason) {
    if (m_invalid.Empty()) {
        m_invalid = reason;
    }
}

void Checker::Require(bool ok, const Reason& reason) {
    if (!ok) {
        Merge(reason);
    }
}

void Checker::AtLeast(const char* name, int64_t value, int64_t minimum) {
    if (value < minimum) {
        Merge(Reason::Of<ReasonId::kAtLeast>(name, minimum, value));
    }
}

void Checker::Whole(Row row, int64_t value) {
    Merge(ParameterTable::RefusalOfWhole(ParameterTable::Get(row), value));
}

void Checker::Number(Row row, double value) {
    Merge(ParameterTable::RefusalOfNumber(ParameterTable::Get(row), value, false));
}

void Checker::NotZero(Row row, double value) {
    const ConfigParameter& parameter = ParameterTable::Get(row);
    // Only rows whose rule is kNotZero are checked here; a 0 on any other row is not refused by
    // this call.
    if (parameter.rule.kind == ParameterRule::Kind::kNotZero && value == 0.0) {
        Merge(Reason::Of<ReasonId::kNotZero>(parameter.name));
    }
}

void Checker::Merge(const Reason& reason) {
    if (!reason.Empty() && m_refusal.Empty()) {
        m_refusal = reason;
    }
}

}  // namespace LevelParsing
