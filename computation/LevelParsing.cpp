#include "computation/LevelParsing.h"

#include <climits>
#include <cmath>
#include <limits>

namespace LevelParsing {

double Nearest(double value) {
    return std::round(value);
}

int32_t SafeInt(double value) {
    const double low = static_cast<double>(INT_MIN) - 1.0;
    const double high = static_cast<double>(INT_MAX) + 1.0;
    if (!(value > low && value < high)) {
        return INT_MIN;
    }
    return static_cast<int32_t>(value);
}

int32_t Twice(int32_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) * 2u);
}

std::string Text(int64_t value) {
    return std::to_string(value);
}

int64_t Product(std::initializer_list<int64_t> factors) {
    int64_t product = 1;
    for (int64_t factor : factors) {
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
    if (!m_reader.GetConfig(parameter.name, value)) {
        return false;
    }
    return value.type == parameter.value.type;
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
    values.clear();
    if (!Has(row, value)) {
        return ArrayState::kAbsent;
    }
    if (!value.IsWellFormedArray()) {
        NoteInvalid(RowName(row) + " holds " + Text(value.count) + " elements but " +
                    Text(static_cast<int64_t>(value.data.size())) + " data bytes");
        return ArrayState::kMalformed;
    }
    values = value.GetDoubles();
    return ArrayState::kPresent;
}

void LevelReader::NoteInvalid(const std::string& reason) {
    if (m_invalid.empty()) {
        m_invalid = reason;
    }
}

void Checker::Require(bool ok, const std::string& reason) {
    if (!ok && m_reason.empty()) {
        m_reason = reason;
    }
}

void Checker::AtLeast(const char* name, int64_t value, int64_t minimum) {
    Require(value >= minimum,
            std::string(name) + " must be at least " + Text(minimum) + " (is " + Text(value) + ")");
}

void Checker::Finite(const std::string& name, double value) {
    Require(std::isfinite(value), name + " is not a finite number");
}

void Checker::FloatRange(const std::string& name, double value) {
    Require(std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max(),
            name + " is outside the single-precision range");
}

void Checker::Bytes(const std::string& what, int64_t bytes) {
    Require(bytes <= kMaxBytes, what + " of " + Text(bytes) + " bytes is too large");
}

void Checker::Merge(const std::string& reason) {
    if (!reason.empty()) {
        Require(false, reason);
    }
}

}  // namespace LevelParsing
