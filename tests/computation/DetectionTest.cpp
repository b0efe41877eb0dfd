// A detection's channel values: inline up to ChannelValues::kInline, on the heap beyond, with
// the same values through copies, moves and reuse either way.
#include <gtest/gtest.h>

#include <complex>
#include <utility>

#include "computation/Detection.h"

namespace {

using Complex = std::complex<float>;

// Builds count values (base + i) - (base + i)j, so each position has a distinct value that Holds
// can check.
ChannelValues Make(size_t count, float base) {
    ChannelValues v;
    for (size_t i = 0; i < count; ++i)
        v.emplace_back(base + i, -base - i);
    return v;
}

bool Holds(const ChannelValues& v, size_t count, float base) {
    if (v.size() != count) return false;
    for (size_t i = 0; i < count; ++i) {
        if (v[i] != Complex(base + i, -base - i)) return false;
    }
    return true;
}

class ChannelValuesSizes : public testing::TestWithParam<size_t> {};

TEST_P(ChannelValuesSizes, KeepTheirValuesThroughCopyMoveAndReuse) {
    // The sizes run below, at and above ChannelValues::kInline and up to 40, so every operation is
    // seen with both inline and heap storage.
    const size_t n = GetParam();
    ChannelValues a = Make(n, 1.0f);
    EXPECT_TRUE(Holds(a, n, 1.0f));
    EXPECT_EQ(a.empty(), n == 0);

    ChannelValues copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_NE(copy.data(), a.data());
    // When n is kInline, growing by one crosses from inline to heap storage.
    copy = Make(n + 1, 5.0f);
    EXPECT_TRUE(Holds(copy, n + 1, 5.0f));
    copy = a;
    EXPECT_EQ(copy, a);

    ChannelValues moved = std::move(copy);
    EXPECT_TRUE(Holds(moved, n, 1.0f));
    // A moved-from object is left empty.
    EXPECT_TRUE(copy.empty());
    // Forty values put target on the heap before the move replaces them.
    ChannelValues target = Make(40, 9.0f);
    target = std::move(moved);
    EXPECT_TRUE(Holds(target, n, 1.0f));
    EXPECT_TRUE(moved.empty());

    // Assigning from its own values (as a copy to itself does) keeps them.
    target.assign(target.data(), target.data() + target.size());
    EXPECT_TRUE(Holds(target, n, 1.0f));
    // self aliases target, so target = self is a true self-assignment.
    const ChannelValues& self = target;
    target = self;
    EXPECT_TRUE(Holds(target, n, 1.0f));

    // Cleared and refilled to the same size, the buffer stays where it was.
    const Complex* before = target.data();
    target.clear();
    EXPECT_TRUE(target.empty());
    // Resizing after clear to the same size keeps the data pointer, and so does assigning n
    // values.
    target.resize(n);
    EXPECT_EQ(target.data(), before);
    target.assign(a.data(), a.data() + a.size());
    EXPECT_EQ(target.data(), before);
    EXPECT_EQ(target, a);

    // The count-and-value form fills all n positions with the one value.
    target.assign(n, Complex(2.0f, 3.0f));
    for (const Complex& c : target)
        EXPECT_EQ(c, Complex(2.0f, 3.0f));
    EXPECT_EQ(target.end() - target.begin(), static_cast<ptrdiff_t>(n));
}

INSTANTIATE_TEST_SUITE_P(InlineAndHeap, ChannelValuesSizes,
                         testing::Values(size_t{0}, size_t{3}, ChannelValues::kInline,
                                         ChannelValues::kInline + 1, size_t{40}));

TEST(ChannelValues, ComparesSizeAndValues) {
    EXPECT_EQ(ChannelValues({{1, 2}, {3, 4}}), ChannelValues({{1, 2}, {3, 4}}));
    EXPECT_NE(ChannelValues({{1, 2}, {3, 4}}), ChannelValues({{1, 2}}));
    EXPECT_NE(ChannelValues({{1, 2}, {3, 4}}), ChannelValues({{1, 2}, {3, 5}}));
    // Default construction and an empty list compare equal.
    EXPECT_EQ(ChannelValues(), ChannelValues({}));
}

}  // namespace
