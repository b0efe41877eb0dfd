#include "public/ConfigData.h"

#include <cstring>

ConfigData ConfigData::Int(int32_t value) {
    ConfigData result;
    result.type = kTypeInt;
    result.intValue = value;
    return result;
}

ConfigData ConfigData::Text(const std::string& value) {
    ConfigData result;
    result.type = kTypeText;
    result.data = value;
    return result;
}

ConfigData ConfigData::Double(double value) {
    ConfigData result;
    result.type = kTypeDouble;
    result.doubleValue = value;
    return result;
}

ConfigData ConfigData::IntArray(const std::vector<int32_t>& values) {
    ConfigData result;
    result.type = kTypeIntArray;
    if (!values.empty()) {
        result.data.assign(reinterpret_cast<const char*>(values.data()), values.size() * 4);
    }
    result.count = static_cast<uint32_t>(values.size());
    return result;
}

ConfigData ConfigData::DoubleArray(const std::vector<double>& values) {
    ConfigData result;
    result.type = kTypeDoubleArray;
    if (!values.empty()) {
        result.data.assign(reinterpret_cast<const char*>(values.data()), values.size() * 8);
    }
    result.count = static_cast<uint32_t>(values.size());
    return result;
}

ConfigData ConfigData::UInt64(uint64_t value) {
    ConfigData result;
    result.type = kTypeUInt64;
    result.u64Value = value;
    return result;
}

uint32_t ConfigData::ElementSize(int32_t type) {
    if (type == kTypeIntArray) {
        return 4;
    }
    if (type == kTypeDoubleArray) {
        return 8;
    }
    return 0;
}

bool ConfigData::IsWellFormedArray() const {
    const uint64_t elementSize = ElementSize(type);
    return elementSize != 0 && static_cast<uint64_t>(count) * elementSize == data.size();
}

std::vector<double> ConfigData::GetDoubles() const {
    std::vector<double> values;
    if (type == kTypeDoubleArray && IsWellFormedArray() && count > 0) {
        values.resize(count);
        std::memcpy(values.data(), data.data(), data.size());
    }
    return values;
}

std::vector<int32_t> ConfigData::GetInts() const {
    std::vector<int32_t> values;
    if (type == kTypeIntArray && IsWellFormedArray() && count > 0) {
        values.resize(count);
        std::memcpy(values.data(), data.data(), data.size());
    }
    return values;
}
