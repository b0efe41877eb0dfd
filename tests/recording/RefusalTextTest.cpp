// Sizes in a refusal as a user reads them: two file sizes in their own units with one decimal,
// more where they would read the same, bytes where even three do not tell them apart; bounds in
// whole binary units.
#include "recording/RefusalText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RefusalTextTest, SizesOfACutFileReadApart) {
    struct Case {
        uint64_t end;
        uint64_t said;
        const char* words;
    };
    const Case cases[] = {
        {1500000, 2700000, "it ends at 1.5 MB where its superblock says 2.7 MB."},
        {812, 2700000, "it ends at 812 bytes where its superblock says 2.7 MB."},
        {2700000, 2740000, "it ends at 2.70 MB where its superblock says 2.74 MB."},
        {2700000, 2700300, "it ends at 2700000 bytes where its superblock says 2700300 bytes."},
        {6045, 12091, "it ends at 6.0 kB where its superblock says 12.1 kB."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RefusalText::Reason({RecordingRefusal::Kind::kCutShort, c.end, c.said}), c.words);
    }
}

TEST(RefusalTextTest, BoundsAreWholeBinaryUnits) {
    EXPECT_EQ(RefusalText::Words(RefusalText::Bound(uint64_t{1} << 20)), "1 MiB");
    EXPECT_EQ(RefusalText::Words(RefusalText::Bound(uint64_t{64} << 10)), "64 KiB");
    EXPECT_EQ(RefusalText::Words(RefusalText::Bound(uint64_t{256} << 20)), "256 MiB");
    EXPECT_EQ(RefusalText::Words(RefusalText::Bound(1000)), "1000 bytes");
}

TEST(RefusalTextTest, OnlyAKnownReasonFollowsTheColon) {
    EXPECT_EQ(RefusalText::CouldNotOpen("r.h5", {}), "File r.h5 couldn't be opened.");
    EXPECT_EQ(RefusalText::CouldNotOpen("r.h5", {RecordingRefusal::Kind::kNotHdf5}),
              "File r.h5 couldn't be opened: it is not an HDF5 file.");
    EXPECT_EQ(RefusalText::CouldNotOpen(
                  "r.h5", {RecordingRefusal::Kind::kText, 0, 0, "an edit of it was cut off."}),
              "File r.h5 couldn't be opened: an edit of it was cut off.");
}

// Reasons that name what passed a bound, or what an attribute is where a recording holds text.
TEST(RefusalTextTest, BoundsAndFormsAreNamed) {
    using Kind = RecordingRefusal::Kind;
    EXPECT_EQ(RefusalText::Reason({Kind::kHeaderBlock, uint64_t{1} << 20}),
              "it holds an object header block larger than a recording's may: 1 MiB.");
    EXPECT_EQ(RefusalText::Reason({Kind::kTextAttribute, 0, 0, "Korvante_Version"}),
              "Korvante_Version is text of variable length; a recording holds it as fixed-length "
              "text.");
    EXPECT_EQ(RefusalText::Reason({Kind::kTextAttribute, 1, 0, "Korvante_Version"}),
              "Korvante_Version is of another type; a recording holds it as fixed-length text.");
}

}  // namespace
