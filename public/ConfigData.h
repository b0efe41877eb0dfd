#pragma once
// Typed value of one named parameter or file attribute. A plain value: copied freely, no
// shared state, so any thread may hold its own copy.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ConfigData {
    static constexpr int32_t kTypeInt = 1;
    static constexpr int32_t kTypeText = 2;
    static constexpr int32_t kTypeDouble = 3;
    static constexpr int32_t kTypeIntArray = 4;
    static constexpr int32_t kTypeDoubleArray = 5;
    static constexpr int32_t kTypeUInt64 = 6;

    int32_t type = 0;
    // Bytes of a text, or the elements of an array back to back (doubles as 8-byte IEEE 754).
    std::string data;
    int32_t intValue = 0;
    // The 8-byte value: a double, or the unsigned 64-bit value of type 6.
    union {
        double doubleValue = 0.0;
        uint64_t u64Value;
    };
    // Element count of an array.
    uint32_t count = 0;
    std::string displayText;

    static ConfigData Int(int32_t value);
    static ConfigData Text(const std::string& value);
    static ConfigData Double(double value);
    static ConfigData IntArray(const std::vector<int32_t>& values);
    static ConfigData DoubleArray(const std::vector<double>& values);
    static ConfigData UInt64(uint64_t value);

    // Bytes one element of an array type takes (4 or 8); 0 for scalar types.
    static uint32_t ElementSize(int32_t type);
    // True for an array whose byte string holds exactly count elements.
    bool IsWellFormedArray() const;
    // Elements of an array of doubles (or of 32-bit integers); empty when not well formed.
    std::vector<double> GetDoubles() const;
    std::vector<int32_t> GetInts() const;
};

// Ordered map from parameter (or attribute) name to its value.
using ParameterMap = std::map<std::string, ConfigData>;
