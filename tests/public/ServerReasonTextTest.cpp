// The server's words of a reason: sizes as a user reads them (two file sizes in their own units
// with one decimal, more where they would read the same, bytes where even three do not tell them
// apart; bounds in whole binary units), and every argument in its place, a reason carried by
// another included.
#include "public/ServerReasonText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ServerReasonTextTest, SizesOfACutFileReadApart) {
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
        Reason::Size end;
        Reason::Size said;
        ServerReasonText::Sizes(c.end, c.said, end, said);
        EXPECT_EQ(ServerReasonText::Fill(Reason::Of<ReasonId::kCutShort>(end, said)), c.words);
    }
}

TEST(ServerReasonTextTest, BoundsAreWholeBinaryUnits) {
    EXPECT_EQ(ServerReasonText::Words(ServerReasonText::Bound(uint64_t{1} << 20)), "1 MiB");
    EXPECT_EQ(ServerReasonText::Words(ServerReasonText::Bound(uint64_t{64} << 10)), "64 KiB");
    EXPECT_EQ(ServerReasonText::Words(ServerReasonText::Bound(uint64_t{256} << 20)), "256 MiB");
    EXPECT_EQ(ServerReasonText::Words(ServerReasonText::Bound(1000)), "1000 bytes");
}

TEST(ServerReasonTextTest, OnlyAKnownReasonFollowsTheColon) {
    EXPECT_EQ(ServerReasonText::CouldNotOpen("r.h5", {}), "File r.h5 couldn't be opened.");
    EXPECT_EQ(ServerReasonText::CouldNotOpen("r.h5", Reason::Of<ReasonId::kNotHdf5>()),
              "File r.h5 couldn't be opened: it is not an HDF5 file.");
    EXPECT_EQ(ServerReasonText::CouldNotOpen(
                  "r.h5", Reason::Of<ReasonId::kUndoFailed>("Input/output error")),
              "File r.h5 couldn't be opened: an edit or a checkpoint of it was cut short, and undoing it failed: "
              "Input/output error.");
}

// Reasons that name what passed a bound, or what an attribute is where a recording holds text;
// negative numbers as they are; names and reasons carried in their places whatever they hold.
TEST(ServerReasonTextTest, ArgumentsFillTheirPlaces) {
    const std::pair<Reason, const char*> cases[] = {
        {Reason::Of<ReasonId::kHeaderBlockBound>(ServerReasonText::Bound(uint64_t{1} << 20)),
         "it holds an object header block larger than a recording's may: 1 MiB."},
        {Reason::Of<ReasonId::kVariableText>("Korvante_Version"),
         "Korvante_Version is text of variable length; a recording holds it as an array of "
         "1-byte integers, one per character."},
        {Reason::Of<ReasonId::kOtherTextType>("Korvante_Version"),
         "Korvante_Version is of another type; a recording holds it as an array of 1-byte "
         "integers, one per character."},
        {Reason::Of<ReasonId::kGeometryValue>("Korvante_N", -16),
         "Korvante_N holds -16; a recording holds it as an array of one int32 of at least 1."},
        {Reason::Of<ReasonId::kSecondName>("a%2-journal", "%1"),
         "a%2-journal is in the way: it has a second name, %1; once that name is removed, the "
         "next open settles it."},
        {Reason::Of<ReasonId::kWriteFailedBecause>(
             Reason::Of<ReasonId::kSystemWords>("No space left on device")),
         "The parameters couldn't be written: No space left on device."},
    };
    for (const auto& [reason, words] : cases) {
        EXPECT_EQ(ServerReasonText::Fill(reason), words);
    }
    EXPECT_EQ(ServerReasonText::Fill(Reason{}), "");
}

// A name from a file is shown as one line of plain ASCII, and a long one is cut after its last
// whole character within 100: never inside an escape, nor between the bytes of one UTF-8
// character.
TEST(ServerReasonTextTest, LongNamesAreCutAfterWholeCharacters) {
    const auto a = [](size_t count) { return std::string(count, 'a'); };
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {a(100), a(100)},
        {a(101), a(100) + "..."},
        // A byte of another encoding, a newline and a NUL: each "\xHH" whole or not at all.
        {a(98) + "\xC3" + "b", a(98) + "..."},
        {a(96) + "\xC3" + "b", a(96) + "\\xC3..."},
        {a(97) + "\n" + "b", a(97) + "..."},
        {a(96) + "\n" + "b", a(96) + "\\x0A..."},
        {a(97) + std::string(1, '\0') + "b", a(97) + "..."},
        // A backslash or double quote is escaped by one more.
        {a(99) + "\"" + "b", a(99) + "..."},
        {a(98) + "\\" + "b", a(98) + "\\\\..."},
        // "é" is two bytes, two escapes: both, or neither.
        {a(94) + "\xC3\xA9" + "b", a(94) + "..."},
        {a(92) + "\xC3\xA9" + "b", a(92) + "\\xC3\\xA9..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServerReasonText::Name(c.name), c.shown) << c.shown;
    }
}

}  // namespace
