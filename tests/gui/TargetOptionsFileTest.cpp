// TargetOptions files: the 41 lines as written, the round trip, reading by position with its
// missing-line values and whole-record defaults, and what the writer refuses. Each test runs in
// a fresh working folder.
#include "gui/visualization/TargetOptionsFile.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads in binary mode so any "\r" bytes stay in the text, and comparisons see exactly the bytes
// the writer produced.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the text unchanged in binary mode, so the CRLF case reaches the reader with its carriage
// returns. The temporary stream is destroyed at the end of the statement, which flushes and closes
// the file before the reader opens it.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// std::getline splits on '\n' only, so any '\r' stays at the end of its line. A final newline adds
// no empty last element, so a 41-line file gives 41 strings and lines[i] is line i counted from
// zero.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Appends `end` after every line, including the last, so joining the split writer output with "\n"
// gives back the writer's text. Passing "\r\n" gives the same record with CRLF line ends.
std::string JoinLines(const std::vector<std::string>& lines, const char* end = "\n") {
    std::string text;
    for (const std::string& line : lines) {
        text += line + end;
    }
    return text;
}

// A record whose every stored field differs from the constructor's.
TargetOptions Changed() {
    // TargetSize and Path keep their constructed values; the tests below show the file stores
    // neither of them.
    TargetOptions o;
    o.MinX = -12.5;
    o.MaxX = 30.25;
    o.MinY = 1.5;
    o.MaxY = 44;
    o.VelocityThres = 0.75;
    o.HideSlow = false;
    o.ColorPosSlow = Qt::darkGreen;
    o.ColorPosFast = Qt::green;
    o.ColorNegSlow = Qt::darkMagenta;
    o.ColorNegFast = Qt::magenta;
    // All four fills are ssCircle, which the writer names "Outline", against the constructor's
    // "Filled".
    o.FillPosSlow = QCPScatterStyle::ssCircle;
    o.FillPosFast = QCPScatterStyle::ssCircle;
    o.FillNegSlow = QCPScatterStyle::ssCircle;
    o.FillNegFast = QCPScatterStyle::ssCircle;
    // The blanks in this path check that a value is read to the end of its line, not up to its
    // first space.
    o.Map = "maps/yard with blanks.png";
    o.Zoom = 17.5;
    o.mPerPx = 0.125f;
    o.Lat = 48.25f;
    o.Lng = 11.5f;
    o.UseGoogle = true;
    o.UseOSM = true;
    o.PosX = 320;
    o.PosY = -14;
    o.Orient = 90.0f;
    o.ValidTransform = true;
    o.Transform11 = 0.5f;
    o.Transform12 = 0.25f;
    o.Transform13 = 0.125f;
    o.Transform21 = -0.25f;
    o.Transform22 = 2.0f;
    o.Transform23 = 0.0625f;
    o.Transform31 = 3.5f;
    o.Transform32 = -4.25f;
    o.Transform33 = 1.5f;
    o.ShowAreas = true;
    o.LineColor = Qt::cyan;
    o.LineWidth = 5;
    o.CenterColor = Qt::darkCyan;
    o.CenterShape = QCPScatterStyle::ssTriangleInverted;
    o.DetectionsColor = Qt::yellow;
    o.DetectionsFill = QCPScatterStyle::ssDisc;
    return o;
}

// Writes the record to a scratch file and returns the bytes. Comparing two such texts compares
// every stored field at the writer's precision, which is how the tests check whole records.
// EXPECT_TRUE is used here because ASSERT_* cannot be used in a function that returns a value.
std::string TextOf(const TargetOptions& options) {
    EXPECT_TRUE(WriteTargetOptions("text-of.conf", options));
    return ReadText("text-of.conf");
}

TEST(TargetOptionsFileTest, TheConstructorRecordIsWrittenAsFortyOneLinesInFileOrder) {
    // The file order is not the field order: mPerPx comes before PosX, and Zoom, Lat and Lng come
    // after UseOSM. The map line keeps its blank after the colon even when the value is empty.
    const std::string expected =
        "Targets-MinX: -20\nTargets-MaxX: 20\nTargets-MinY: 0\nTargets-MaxY: 20\n"
        "Targets-Velocity-Thres: 1\nTargets-Hide-Slow: yes\n"
        "Targets-Color-PosSlow: DarkBlue\nTargets-Color-PosFast: Blue\n"
        "Targets-Color-NegSlow: DarkRed\nTargets-Color-NegFast: Red\n"
        "Targets-Fill-PosSlow: Filled\nTargets-Fill-PosFast: Filled\n"
        "Targets-Fill-NegSlow: Filled\nTargets-Fill-NegFast: Filled\nTargets-Map: \n"
        "Targets-mPerPx: 0.597164\nTargets-PosX: 0\nTargets-PosY: 0\n"
        "Targets-Orient: 0.000000\nTargets-UseGoogle: no\nTargets-UseOSM: no\n"
        "Targets-Zoom: 18.000000\nTargets-Lat: 0.000000\nTargets-Lng: 0.000000\n"
        "Targets-ValidTransform: no\nTargets-Transform11: 1.000000\n"
        "Targets-Transform12: 0.000000\nTargets-Transform13: 0.000000\n"
        "Targets-Transform21: 0.000000\nTargets-Transform22: 1.000000\n"
        "Targets-Transform23: 0.000000\nTargets-Transform31: 0.000000\n"
        "Targets-Transform32: 0.000000\nTargets-Transform33: 1.000000\n"
        "Tracker-ShowAreas: no\nTracker-Line-Color: Red\nTracker-Line-Width: 3\n"
        "Tracker-Center-Color: Red\nTracker-Center-Shape: Plus\n"
        "Tracker-Detections-Color: Blue\nTracker-Detections-Fill: Outline\n";
    EXPECT_EQ(TextOf(TargetOptions()), expected);
    // Six significant digits for the ranges, six decimals for the floats.
    TargetOptions rounded;
    // With six significant digits, -20.123456789 is written as -20.1235 and 1234567 switches to
    // exponent form, 1.23457e+06.
    rounded.MinX = -20.123456789;
    rounded.MaxX = 1234567;
    // With six decimals, 0.0000004 rounds to 0.000000. Qt::white has no name in the colour table,
    // so it is written as "Black".
    rounded.Transform12 = 0.0000004f;
    rounded.ColorPosSlow = Qt::white;
    const std::vector<std::string> lines = SplitLines(TextOf(rounded));
    // ASSERT here, so the indexing below cannot go past the end. Index 6 is Color-PosSlow and
    // index 26 is Transform12.
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_EQ(lines[0], "Targets-MinX: -20.1235");
    EXPECT_EQ(lines[1], "Targets-MaxX: 1.23457e+06");
    EXPECT_EQ(lines[6], "Targets-Color-PosSlow: Black");
    EXPECT_EQ(lines[26], "Targets-Transform12: 0.000000");
}

TEST(TargetOptionsFileTest, ARecordReadsBackWithItsOwnSizeAndTheFilesPath) {
    const TargetOptions written = Changed();
    ASSERT_TRUE(WriteTargetOptions("set.targetconf", written));
    // No temporaries are left beside the written file, as reported by TestPaths::TemporariesOf.
    EXPECT_EQ(TestPaths::TemporariesOf("set.targetconf"), std::vector<std::string>{});
    TargetOptions read;
    // Both fields are preset on purpose. TargetSize must survive the read because it is not
    // stored. Path must be replaced by the path that was read.
    read.TargetSize = 9;
    read.Path = "elsewhere.conf";
    ReadTargetOptions("set.targetconf", read);
    EXPECT_EQ(read.TargetSize, 9);
    EXPECT_EQ(read.Path, "set.targetconf");
    EXPECT_EQ(read.Map, "maps/yard with blanks.png");
    EXPECT_EQ(read.Zoom, 17.5);
    EXPECT_EQ(read.CenterShape, QCPScatterStyle::ssTriangleInverted);
    EXPECT_EQ(read.PosY, -14);
    // Compares every stored field at once, after the spot checks above.
    EXPECT_EQ(TextOf(read), TextOf(written));
}

// `name` becomes the test-name suffix, `file` builds the bytes written to case.conf, and `check`
// inspects the record read from them.
struct ReadCase {
    const char* name;
    std::function<std::string()> file;
    std::function<void(const TargetOptions&)> check;
};

// The lines of the changed record, edited by one step.
std::function<std::string()> Edited(const std::function<void(std::vector<std::string>&)>& edit,
                                    const char* end = "\n") {
    // Captures a copy of the edit function, so the returned lambda stays valid after Edited
    // returns. `end` points at a string literal, so it lives as long as the program.
    return [edit, end] {
        // The lines are rebuilt from the changed record on every call, so each case starts from
        // the same 41 lines and edits only its own.
        std::vector<std::string> lines = SplitLines(TextOf(Changed()));
        edit(lines);
        return JoinLines(lines, end);
    };
}

// A rejected file resets the whole record to the constructor's, including Path
// "TargetOptions.conf" and TargetSize 5. The 5 shows it is a reset, because the test presets
// TargetSize to 7 before reading.
void ExpectDefaults(const TargetOptions& read) {
    EXPECT_EQ(TextOf(read), TextOf(TargetOptions()));
    EXPECT_EQ(read.Path, "TargetOptions.conf");
    EXPECT_EQ(read.TargetSize, 5);
}

// Every stored field comes back as written, and Path becomes the file just read.
void ExpectChanged(const TargetOptions& read) {
    EXPECT_EQ(TextOf(read), TextOf(Changed()));
    EXPECT_EQ(read.Path, "case.conf");
}

class TargetOptionsReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TargetOptionsReadTest, ReadsByPosition) {
    WriteText("case.conf", GetParam().file());
    TargetOptions read;
    // Preset to 7 so the checks can tell "left alone" (7) from "reset to the constructor's record"
    // (5).
    read.TargetSize = 7;
    ReadTargetOptions("case.conf", read);
    GetParam().check(read);
}

const ReadCase kReadCases[] = {
    {"EmptyFileGivesEveryMissingLineValue", [] { return std::string(); },
     [](const TargetOptions& o) {
         // A missing line gives its own fallback value, not the constructor's value. For example,
         // ColorPosFast becomes black instead of Blue, mPerPx 1 instead of 0.597164, Zoom 0
         // instead of 18, and CenterShape ssCross instead of ssPlus. TargetSize stays 7 and Path
         // is still set.
         EXPECT_EQ(o.MinX, -20.0);
         EXPECT_TRUE(o.HideSlow);
         EXPECT_EQ(o.ColorPosFast, Qt::black);
         EXPECT_EQ(o.FillNegSlow, QCPScatterStyle::ssDisc);
         EXPECT_EQ(o.mPerPx, 1.0f);
         EXPECT_EQ(o.Zoom, 0.0);
         EXPECT_EQ(o.Lat, 0.0f);
         EXPECT_EQ(o.LineWidth, 3);
         EXPECT_EQ(o.CenterShape, QCPScatterStyle::ssCross);
         EXPECT_EQ(o.DetectionsFill, QCPScatterStyle::ssDisc);
         EXPECT_EQ(o.Transform11, 1.0f);
         EXPECT_EQ(o.TargetSize, 7);
         EXPECT_EQ(o.Path, "case.conf");
     }},
    {"ThirtyFourLinesKeepWhatTheyHold", Edited([](auto& lines) { lines.resize(34); }),
     [](const TargetOptions& o) {
         EXPECT_EQ(o.Transform33, 1.5f);
         EXPECT_EQ(o.Map, "maps/yard with blanks.png");
         EXPECT_FALSE(o.ShowAreas);
         EXPECT_EQ(o.LineColor, Qt::black);
         EXPECT_EQ(o.LineWidth, 3);
         EXPECT_EQ(o.CenterColor, Qt::black);
         EXPECT_EQ(o.CenterShape, QCPScatterStyle::ssCross);
         EXPECT_EQ(o.DetectionsColor, Qt::black);
         EXPECT_EQ(o.DetectionsFill, QCPScatterStyle::ssDisc);
     }},
    {"CrLfLinesReadAsLf", Edited([](auto&) {}, "\r\n"), ExpectChanged},
    {"NonNumericGivesTheDefaultRecord",
     Edited([](auto& lines) { lines[16] = "Targets-PosX: left"; }), ExpectDefaults},
    {"EmptyNumberGivesTheDefaultRecord", Edited([](auto& lines) { lines[0] = "Targets-MinX: "; }),
     ExpectDefaults},
    {"NanGivesTheDefaultRecord",
     Edited([](auto& lines) { lines[25] = "Targets-Transform11: nan"; }), ExpectDefaults},
    {"InfinityGivesTheDefaultRecord", Edited([](auto& lines) { lines[1] = "Targets-MaxX: -inf"; }),
     ExpectDefaults},
    {"FloatOutOfRangeGivesTheDefaultRecord",
     Edited([](auto& lines) { lines[15] = "Targets-mPerPx: 1e39"; }), ExpectDefaults},
    {"IntOutOfRangeGivesTheDefaultRecord",
     Edited([](auto& lines) { lines[36] = "Tracker-Line-Width: 3000000000"; }), ExpectDefaults},
    {"TextAfterANumberIsIgnored", Edited([](auto& lines) { lines[16] = "Targets-PosX: 12px"; }),
     [](const TargetOptions& o) { EXPECT_EQ(o.PosX, 12); }},
    {"YesIsComparedExactly", Edited([](auto& lines) {
         // Only the exact text "yes" reads as true. A capital letter, or a trailing blank as on
         // the next line, makes the flag false.
         lines[5] = "Targets-Hide-Slow: Yes";
         lines[24] = "Targets-ValidTransform: yes ";
     }),
     [](const TargetOptions& o) {
         EXPECT_FALSE(o.HideSlow);
         EXPECT_FALSE(o.ValidTransform);
     }},
    {"ALineWithoutBlankIsTheValue", Edited([](auto& lines) { lines[14] = "plain.png"; }),
     [](const TargetOptions& o) { EXPECT_EQ(o.Map, "plain.png"); }},
    {"KeysAreNotCompared", Edited([](auto& lines) { std::swap(lines[0], lines[1]); }),
     [](const TargetOptions& o) {
         // Values are taken by position, not by key. After the swap, the first line's value 30.25
         // goes to MinX even though its key says MaxX.
         EXPECT_EQ(o.MinX, 30.25);
         EXPECT_EQ(o.MaxX, -12.5);
     }},
    {"AMapWithControlCharactersIsNoMap",
     Edited([](auto& lines) { lines[14] = "Targets-Map: a\tb.png"; }),
     [](const TargetOptions& o) {
         // Unlike a bad number, a map value with a control character clears only the map. The rest
         // of the record stays as written, shown here by PosX keeping 320.
         EXPECT_TRUE(o.Map.empty());
         EXPECT_EQ(o.PosX, 320);
     }},
};

// Uses each case's name as the test-name suffix. gtest requires these suffixes to be unique and to
// contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TargetOptionsReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TargetOptionsFileTest, AFileThatCannotBeOpenedLeavesTheRecordAlone) {
    // A directory with a file-like name, so opening it as a file fails even though the path
    // exists.
    std::filesystem::create_directory("folder.conf");
    // A missing file, a directory and an empty path each leave every field unchanged, including
    // Path.
    for (const char* path : {"missing.conf", "folder.conf", ""}) {
        TargetOptions read = Changed();
        read.Path = "kept.conf";
        ReadTargetOptions(path, read);
        EXPECT_EQ(TextOf(read), TextOf(Changed())) << path;
        EXPECT_EQ(read.Path, "kept.conf") << path;
    }
}

TEST(TargetOptionsFileTest, WhatCannotBeReadBackIsNotWrittenAndTheOldFileStays) {
    ASSERT_TRUE(WriteTargetOptions("kept.conf", Changed()));
    const std::string before = ReadText("kept.conf");
    TargetOptions newline = Changed();
    // A newline would split the map into two lines and shift every line after it, so the writer
    // refuses the record.
    newline.Map = "two\nlines.png";
    EXPECT_FALSE(WriteTargetOptions("kept.conf", newline));
    TargetOptions notANumber = Changed();
    // NaN and infinity are refused by the writer because the reader turns them into the default
    // record.
    notANumber.Transform21 = std::nanf("");
    EXPECT_FALSE(WriteTargetOptions("kept.conf", notANumber));
    TargetOptions infinite = Changed();
    infinite.MaxY = HUGE_VAL;
    EXPECT_FALSE(WriteTargetOptions("kept.conf", infinite));
    // After three refusals the old file is byte for byte the same, so each record is checked
    // before the file is touched.
    EXPECT_EQ(ReadText("kept.conf"), before);
    // A write into a folder that does not exist returns false instead of creating the folder.
    EXPECT_FALSE(WriteTargetOptions("no-such-folder/set.targetconf", Changed()));
    EXPECT_EQ(TestPaths::TemporariesOf("kept.conf"), std::vector<std::string>{});
}

TEST(TargetOptionsFileTest, NamesOfColoursFillsAndShapes) {
    const std::pair<const char*, Qt::GlobalColor> colours[] = {{"Red", Qt::red},
                                                               {"DarkRed", Qt::darkRed},
                                                               {"Green", Qt::green},
                                                               {"DarkGreen", Qt::darkGreen},
                                                               {"Blue", Qt::blue},
                                                               {"DarkBlue", Qt::darkBlue},
                                                               {"Yellow", Qt::yellow},
                                                               {"DarkYellow", Qt::darkYellow},
                                                               {"Cyan", Qt::cyan},
                                                               {"DarkCyan", Qt::darkCyan},
                                                               {"Magenta", Qt::magenta},
                                                               {"DarkMagenta", Qt::darkMagenta},
                                                               {"LightGray", Qt::lightGray},
                                                               {"Gray", Qt::gray},
                                                               {"DarkGray", Qt::darkGray},
                                                               {"Black", Qt::black}};
    for (const auto& [name, colour] : colours) {
        EXPECT_EQ(colorFromName(name), colour) << name;
        EXPECT_EQ(nameFromColor(colour), name) << name;
    }
    // Lookup is exact and case-sensitive: "red", an empty name and "Red " with a trailing blank
    // all give black, as an unknown name does.
    for (const char* other : {"Purple", "red", "", "Red "}) {
        EXPECT_EQ(colorFromName(other), Qt::black) << other;
    }
    // Colours outside the table are named "Black", so after a write and read they come back as
    // black.
    for (Qt::GlobalColor other : {Qt::white, Qt::transparent, Qt::color0, Qt::color1}) {
        EXPECT_EQ(nameFromColor(other), "Black");
    }
    // Only "Outline", spelt exactly, gives ssCircle; any other name gives ssDisc. In the other
    // direction, any shape except ssCircle is named "Filled".
    EXPECT_EQ(fillFromName("Outline"), QCPScatterStyle::ssCircle);
    EXPECT_EQ(fillFromName("Filled"), QCPScatterStyle::ssDisc);
    EXPECT_EQ(fillFromName("outline"), QCPScatterStyle::ssDisc);
    EXPECT_EQ(nameFromFill(QCPScatterStyle::ssCircle), "Outline");
    EXPECT_EQ(nameFromFill(QCPScatterStyle::ssStar), "Filled");
    const std::pair<const char*, QCPScatterStyle::ScatterShape> shapes[] = {
        {"Cross", QCPScatterStyle::ssCross},
        {"Plus", QCPScatterStyle::ssPlus},
        {"Square", QCPScatterStyle::ssSquare},
        {"Diamond", QCPScatterStyle::ssDiamond},
        {"Star", QCPScatterStyle::ssStar},
        {"Triangle", QCPScatterStyle::ssTriangle},
        {"TriangleInverted", QCPScatterStyle::ssTriangleInverted}};
    for (const auto& [name, shape] : shapes) {
        EXPECT_EQ(shapeFromName(name), shape) << name;
        EXPECT_EQ(nameFromShape(shape), name) << name;
    }
    // An unknown shape name gives ssCross, and a shape outside the table is named "Cross". The two
    // fallbacks make each other's round trip.
    EXPECT_EQ(shapeFromName("Circle"), QCPScatterStyle::ssCross);
    EXPECT_EQ(nameFromShape(QCPScatterStyle::ssDisc), "Cross");
}

}  // namespace
