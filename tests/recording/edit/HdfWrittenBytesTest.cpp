// What an edit wrote, kept for its reads: runs of writes that overlap, touch, cover and split one
// another read back as a plain copy of the file would, and a cut forgets what lies past it. A
// write that would keep more than the bound is refused and leaves what was kept.
#include "recording/edit/HdfWrittenBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// The same writes on a plain copy: its bytes and which of them were written.
struct Plain {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(4096, 0);
    std::vector<bool> written = std::vector<bool>(4096, false);

    uint64_t Size() const {
        uint64_t size = 0;
        for (const bool w : written) {
            size += w ? 1 : 0;
        }
        return size;
    }
    bool Covers(uint64_t offset, uint64_t count) const {
        for (uint64_t at = offset; at < offset + count; ++at) {
            if (!written[at]) {
                return false;
            }
        }
        return true;
    }
};

TEST(HdfWrittenBytesTest, ReadsBackWhatWasWrittenAsACopyOfTheFileWould) {
    std::mt19937 random(7);
    HdfWrittenBytes kept;
    Plain plain;
    auto below = [&](uint64_t bound) {
        return std::uniform_int_distribution<uint64_t>(0, bound - 1)(random);
    };
    for (int step = 0; step < 3000; ++step) {
        // Mostly short writes in a small space, so that they meet; now and then a cut.
        const uint64_t offset = below(3500);
        const uint64_t count = 1 + below(step % 50 == 0 ? 500 : 40);
        if (step % 97 == 96) {
            kept.Cut(offset);
            for (uint64_t at = offset; at < plain.written.size(); ++at) {
                plain.written[at] = false;
            }
        } else {
            std::vector<uint8_t> bytes(count);
            for (uint8_t& byte : bytes) {
                byte = static_cast<uint8_t>(below(256));
            }
            ASSERT_TRUE(kept.Keep(offset, count, bytes.data()));
            for (uint64_t i = 0; i < count; ++i) {
                plain.bytes[offset + i] = bytes[i];
                plain.written[offset + i] = true;
            }
        }
        ASSERT_EQ(kept.Size(), plain.Size()) << "step " << step;
        // A read anywhere: covered exactly where every byte was written, and patched with
        // exactly the written bytes.
        const uint64_t at = below(3600);
        const uint64_t length = 1 + below(300);
        ASSERT_EQ(kept.Covers(at, length), plain.Covers(at, length))
            << "step " << step << " at " << at << " length " << length;
        std::vector<uint8_t> read(length, 0xA5);
        kept.Patch(at, length, read.data());
        for (uint64_t i = 0; i < length; ++i) {
            const uint8_t expected = plain.written[at + i] ? plain.bytes[at + i] : 0xA5;
            ASSERT_EQ(read[i], expected) << "step " << step << " byte " << at + i;
        }
    }
}

TEST(HdfWrittenBytesTest, AWritePastTheBoundIsRefusedAndKeepsNothing) {
    constexpr uint64_t kMax = HdfWrittenBytes::kMaxBytes;
    HdfWrittenBytes kept;
    const std::vector<uint8_t> half(kMax / 2, 1);
    ASSERT_TRUE(kept.Keep(0, half.size(), half.data()));
    ASSERT_TRUE(kept.Keep(kMax, half.size() - 10, half.data()));
    const std::vector<uint8_t> more(20, 2);
    // Written again where it was: nothing more kept.
    EXPECT_TRUE(kept.Keep(100, more.size(), more.data()));
    // Past the bound, also when it would join two runs: refused, the runs as they were.
    EXPECT_FALSE(kept.Keep(kMax + half.size() - 10, more.size(), more.data()));
    const std::vector<uint8_t> joining(kMax / 2 + 10, 3);
    EXPECT_FALSE(kept.Keep(kMax / 2 - 5, joining.size(), joining.data()));
    EXPECT_FALSE(kept.Keep(UINT64_MAX - 5, more.size(), more.data()));
    EXPECT_EQ(kept.Size(), kMax - 10);
    EXPECT_FALSE(kept.Covers(kMax / 2, 1));
    EXPECT_TRUE(kept.Covers(kMax, half.size() - 10));
    // Exactly up to the bound.
    EXPECT_TRUE(kept.Keep(kMax + half.size() - 10, 10, more.data()));
    EXPECT_EQ(kept.Size(), kMax);
}

}  // namespace
