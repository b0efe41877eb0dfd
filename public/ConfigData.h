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
    // A recording's whole numbers of an integer type the codes above do not hold as itself: one
    // (7), its bits in the 8-byte value, sign-extended for a signed type; or several (8), back to
    // back in the data bytes at the type's own size. Never on the wire, never a computation
    // parameter.
    static constexpr int32_t kTypeWhole = 7;
    static constexpr int32_t kTypeWholeArray = 8;

    // The integer type of a whole number of type 7 or 8, as a recording holds it.
    enum class Integer : uint8_t {
        kNone,
        kInt8,
        kUInt8,
        kInt16,
        kUInt16,
        kInt32,
        kUInt32,
        kInt64,
        kUInt64
    };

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
    // Types 7 and 8: the integer type; and for type 7, whether the recording holds the number
    // without dimensions (an HDF5 scalar) rather than as an array of one.
    Integer integer = Integer::kNone;
    bool scalar = false;

    static ConfigData Int(int32_t value);
    static ConfigData Text(const std::string& value);
    static ConfigData Double(double value);
    static ConfigData IntArray(const std::vector<int32_t>& values);
    static ConfigData DoubleArray(const std::vector<double>& values);
    static ConfigData UInt64(uint64_t value);
    // A whole number of the integer type from its bits (two's complement, sign-extended).
    static ConfigData Whole(Integer integer, uint64_t bits, bool scalar);
    static ConfigData WholeArray(Integer integer, const std::string& bytes, uint32_t count);

    // Bytes one number of the integer type takes (0 for none), whether it has a sign, and its
    // least and largest value (as the bits of type 7 hold them).
    static uint32_t IntegerSize(Integer integer);
    static bool IntegerSigned(Integer integer);
    static int64_t IntegerLeast(Integer integer);
    static uint64_t IntegerLargest(Integer integer);

    // Bytes one element of an array type takes (4 or 8; type 8: its integer type's size); 0 for
    // scalar types.
    uint32_t ElementBytes() const;
    static uint32_t ElementSize(int32_t type);
    // True for an array whose byte string holds exactly count elements.
    bool IsWellFormedArray() const;
    // Elements of an array of doubles (or of 32-bit integers); empty when not well formed.
    std::vector<double> GetDoubles() const;
    std::vector<int32_t> GetInts() const;
    // Element i of a well-formed type-8 array as the bits type 7 holds.
    uint64_t WholeAt(uint32_t i) const;
};

// Ordered map from parameter (or attribute) name to its value.
using ParameterMap = std::map<std::string, ConfigData>;
