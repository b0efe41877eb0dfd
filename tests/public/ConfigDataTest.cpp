/*
 * Checks that each ConfigData factory sets the type code and its matching value field, that an
 * array keeps its elements as raw bytes beside a separate element count, and that an array whose
 * count disagrees with its bytes reads as empty.
 */
#include "public/ConfigData.h"

#include <gtest/gtest.h>

namespace {

TEST(ConfigData, FactoriesFillTheTypedFields) {
    EXPECT_EQ(ConfigData::Int(-3).type, 1);
    EXPECT_EQ(ConfigData::Int(-3).intValue, -3);
    EXPECT_EQ(ConfigData::Text("abc").data, "abc");
    EXPECT_EQ(ConfigData::Double(2.5).doubleValue, 2.5);
    EXPECT_EQ(ConfigData::UInt64(1ull << 40).u64Value, 1ull << 40);
    const ConfigData array = ConfigData::DoubleArray({1.0, -2.0});
    EXPECT_EQ(array.type, 5);
    EXPECT_EQ(array.count, 2u);
    // Two doubles of 8 bytes give 16 bytes; the three int32 values below give 12.
    EXPECT_EQ(array.data.size(), 16u);
    EXPECT_EQ(array.GetDoubles(), (std::vector<double>{1.0, -2.0}));
    const ConfigData ints = ConfigData::IntArray({7, 8, 9});
    EXPECT_EQ(ints.data.size(), 12u);
    EXPECT_EQ(ints.GetInts(), (std::vector<int32_t>{7, 8, 9}));
    ConfigData copy = array;
    EXPECT_EQ(copy.GetDoubles(), array.GetDoubles());
}

TEST(ConfigData, ArraysWhoseCountAndBytesDisagreeReadAsEmpty) {
    ConfigData array = ConfigData::DoubleArray({1.0, 2.0, 3.0});
    // The bytes still hold three doubles (24 bytes), so a count of 4 would need 32.
    array.count = 4;
    EXPECT_FALSE(array.IsWellFormedArray());
    EXPECT_TRUE(array.GetDoubles().empty());
    // A smaller count fails too: count and bytes must agree exactly.
    array.count = 2;
    EXPECT_FALSE(array.IsWellFormedArray());
    // 0xFFFFFFFF elements of 8 bytes need more bytes than fit in 32 bits.
    array.count = 0xFFFFFFFFu;
    EXPECT_TRUE(array.GetDoubles().empty());
    EXPECT_FALSE(ConfigData::Int(1).IsWellFormedArray());
    // Zero elements and zero bytes agree, so an empty array is well formed.
    EXPECT_TRUE(ConfigData::DoubleArray({}).IsWellFormedArray());
}

}  // namespace
