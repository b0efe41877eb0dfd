/*
 * Builds typed parameter values through one factory per type code, and answers the byte sizes and
 * value ranges of the integer types that recordings use. Arrays keep their elements as raw
 * host-order bytes in data, with count alongside. Every accessor first checks that the byte length
 * matches count times the element size, and returns an empty or zero result otherwise.
 */
#include "public/ConfigData.h"

#include <cstdint>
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
        // Copies size times 4 raw bytes in host byte order; an empty vector leaves data empty with
        // count 0, which GetInts later returns as an empty vector.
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

// The bits are stored unchanged, so a signed caller must already have sign-extended them, as
// WholeAt does.
ConfigData ConfigData::Whole(Integer integer, uint64_t bits, bool scalar) {
    ConfigData result;
    result.type = kTypeWhole;
    result.integer = integer;
    result.u64Value = bits;
    result.scalar = scalar;
    return result;
}

// Bytes and count are taken as given; only IsWellFormedArray later checks that they agree with the
// integer type's size.
ConfigData ConfigData::WholeArray(Integer integer, const std::string& bytes, uint32_t count) {
    ConfigData result;
    result.type = kTypeWholeArray;
    result.integer = integer;
    result.data = bytes;
    result.count = count;
    return result;
}

uint32_t ConfigData::IntegerSize(Integer integer) {
    switch (integer) {
        case Integer::kInt8:
        case Integer::kUInt8:
            return 1;
        case Integer::kInt16:
        case Integer::kUInt16:
            return 2;
        case Integer::kInt32:
        case Integer::kUInt32:
            return 4;
        case Integer::kInt64:
        case Integer::kUInt64:
            return 8;
        case Integer::kNone:
            break;
    }
    return 0;
}

bool ConfigData::IntegerSigned(Integer integer) {
    return integer == Integer::kInt8 || integer == Integer::kInt16 || integer == Integer::kInt32 ||
           integer == Integer::kInt64;
}

// For kInt16 bits is 16, giving -(1 << 15) = -32768; kInt64 returns INT64_MIN directly, because
// negating 1 << 63 would overflow.
int64_t ConfigData::IntegerLeast(Integer integer) {
    const uint32_t bits = 8 * IntegerSize(integer);
    if (!IntegerSigned(integer) || bits == 0) {
        return 0;
    }
    return bits == 64 ? INT64_MIN : -(int64_t{1} << (bits - 1));
}

uint64_t ConfigData::IntegerLargest(Integer integer) {
    // For kInt16 bits is 15, giving 32767; kUInt64 gives 64 and takes the UINT64_MAX branch,
    // because a shift by 64 is undefined.
    const uint32_t bits = 8 * IntegerSize(integer) - (IntegerSigned(integer) ? 1 : 0);
    if (IntegerSize(integer) == 0) {
        return 0;
    }
    return bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
}

uint32_t ConfigData::ElementBytes() const {
    return type == kTypeWholeArray ? IntegerSize(integer) : ElementSize(type);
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
    const uint64_t elementSize = ElementBytes();
    // Count is widened to 64 bits so the product cannot wrap; for example, 3 doubles need exactly
    // 24 bytes, and any other length is refused.
    return elementSize != 0 && static_cast<uint64_t>(count) * elementSize == data.size();
}

std::vector<double> ConfigData::GetDoubles() const {
    std::vector<double> values;
    // The count > 0 test keeps memcpy away from an empty buffer; a mismatched length yields an
    // empty vector rather than a partial one.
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

uint64_t ConfigData::WholeAt(uint32_t i) const {
    const uint32_t size = IntegerSize(integer);
    if (type != kTypeWholeArray || size == 0 || !IsWellFormedArray() || i >= count) {
        return 0;
    }
    uint64_t bits = 0;
    std::memcpy(&bits, data.data() + static_cast<size_t>(i) * size, size);
    // Little-endian bytes of the element, widened with its sign.
    if (IntegerSigned(integer) && size < 8 && (bits >> (8 * size - 1)) != 0) {
        bits |= ~uint64_t{0} << (8 * size);
    }
    return bits;
}
