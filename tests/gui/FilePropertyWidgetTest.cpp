// The property view filled as its owners fill it: the dataset summary and what it takes out of
// the list it is handed, the dimension row and its short form beside camera streams, stream and
// extension rows, the parameter list with its UID row, a recording that failed to open, and
// which texts a language change translates again.
#include "GuiTestSupport.h"
#include "gui/FileText.h"
#include "gui/docks/FilePropertyWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStandardItemModel>
#include <QTextLayout>
#include <QTranslator>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

using Datasets = FilePropertyWidget::Datasets;
using Properties = FilePropertyWidget::Properties;
// Stands for an absent count. A dataset or stream given it shows no count. As the Mult passed with
// a camera stream, it drops Mult from the dimension row (NoMultWithStream gives "256 x 4").
constexpr uint32_t kNone = FilePropertyWidget::kNone;
// A row index as Caption, Value and RowShown count rows. A status view shows rows 0 and 1 only,
// and SetGeneral with an empty folder hides this row.
constexpr int kPathRow = 1;
// Holds the dimensions, e.g. "256 x 2 x 16" for N 256, NrChn 2 and Mult 16.
constexpr int kDimensionRow = 3;

// Texts of a model, depth first, children indented by two blanks; a second column after " | ".
QStringList Rows(const QStandardItemModel& model) {
    QStringList rows;
    // Held in a std::function so the lambda can call itself through the captured reference; a
    // plain lambda cannot name itself.
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex index = model.index(r, 0, parent);
            // Each level adds two blanks, so a stream's "Rate" row under "Front" reads "  Rate:
            // 25".
            QString text = QString(depth * 2, ' ') + index.data().toString();
            // Only a level with more than one column gets " | ", so parameter rows read like
            // "FuSca | 0.25" while single-column lists stay bare.
            if (model.columnCount(parent) > 1) {
                text += " | " + model.index(r, 1, parent).data().toString();
            }
            rows << text;
            // A row is added before its children are walked, so a parent always comes right before
            // its own rows.
            walk(index, depth + 1);
        }
    };
    walk(QModelIndex(), 0);
    return rows;
}

// One list handed to SetDatasets, the rows it must give, and the first name the list keeps
// afterwards.
struct DatasetCase {
    const char* name;
    Datasets datasets;
    QStringList rows;
    const char* firstLeft;  // first name left in the list afterwards
};

class DatasetSummaryTest : public ::testing::TestWithParam<DatasetCase> {};

TEST_P(DatasetSummaryTest, ChannelsBecomeOneRowAndLeaveTheList) {
    // A copy, since SetDatasets changes the list it is given and the parameter is shared by every
    // run.
    Datasets datasets = GetParam().datasets;
    FilePropertyWidget view("", "File-Info:", nullptr);
    view.SetDatasets(datasets);
    EXPECT_EQ(Rows(view.DatasetModel()), GetParam().rows);
    // Time datasets stay in the list though they are not shown: after FourChannels, "ChnTime" is
    // first; an emptied list is expected as "".
    EXPECT_EQ(datasets.empty() ? "" : datasets.front().name, GetParam().firstLeft);
    // A second view of the same list finds no channels any more.
    FilePropertyWidget second("", "File-Info:", nullptr);
    // Handing the same list over again checks that the channels were taken out, not just read.
    second.SetDatasets(datasets);
    // value(0) yields an empty string when there are no rows, so a view that adds no row fails
    // here too.
    EXPECT_EQ(Rows(second.DatasetModel()).value(0), "No channels found.");
}

// Channels Chn1 to Chn4 with one shared count make "Chn1 - Chn4 (1000 Frames)". Other datasets get
// "(N Entries)", or no count with kNone. Names ending in "Time" or "Time_ms" are not listed. The
// lambda names each run after its case.
INSTANTIATE_TEST_SUITE_P(
    Lists, DatasetSummaryTest,
    ::testing::Values(
        DatasetCase{"FourChannels",
                    {{"Chn1", 1000}, {"Chn2", 1000}, {"Chn3", 1000}, {"Chn4", 1000},
                     {"ChnTime", 1000}},
                    {"Chn1 - Chn4 (1000 Frames)"},
                    "ChnTime"},
        DatasetCase{"OneChannel", {{"Chn1", 1000}, {"ChnTime", 1000}}, {"Chn1 (1000 Frames)"},
                    "ChnTime"},
        DatasetCase{"OneChannelNoCount", {{"Chn1", kNone}}, {"Chn1"}, ""},
        DatasetCase{"NoChannels",
                    {{"Extension_RangeProfile1", 7}, {"Front", 5}, {"FrontTime_ms", 5},
                     {"Unknown", kNone}},
                    {"No channels found.", "Extension_RangeProfile1 (7 Entries)",
                     "Front (5 Entries)", "Unknown"},
                    "Extension_RangeProfile1"},
        DatasetCase{"Empty", {}, {"No channels found."}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Mult -1 is kept as a value: without streams it shows "256 x 4 x -1".
Properties Dimensions(int n, int nrChn, int mult) {
    return {{"N", ConfigData::Int(n)},
            {"NrChn", ConfigData::Int(nrChn)},
            {"Mult", ConfigData::Int(mult)},
            {"Version", ConfigData::Text("3.0.0")}};
}

// Every stream is 640 x 480 with 3 channels and type "USB"; only name, frames and rate vary.
VisualizationProperties::CameraStream Stream(const char* name, uint32_t frames, uint32_t rate) {
    VisualizationProperties::CameraStream stream;
    stream.name = name;
    stream.frameCount = frames;
    stream.cols = 640;
    stream.rows = 480;
    stream.channels = 3;
    stream.typeName = "USB";
    stream.rate = rate;
    return stream;
}

struct DimensionCase {
    const char* name;
    Properties properties;
    std::vector<VisualizationProperties::CameraStream> streams;
    uint32_t mult;
    QString caption;
    QString value;
    QStringList cameraRows;
};

class DimensionRowTest : public ::testing::TestWithParam<DimensionCase> {};

TEST_P(DimensionRowTest, MultBesideCameraStreams) {
    FilePropertyWidget view("", "Buffer-Info:", nullptr);
    // The folder is empty, so the path row must stay hidden (checked last).
    view.SetGeneral("rec.h5", "", GetParam().properties);
    // The rate row is rate times Mult: FramesPerImage has rate 2 and Mult 16, giving "Rate (in
    // Frms): 32" and a name row "Front  (60 Frames)". With kNone the rate shows as given ("Rate:
    // 25") and the caption loses Mult.
    view.SetCameraStreams(GetParam().streams, GetParam().mult);
    EXPECT_EQ(view.Caption(kDimensionRow), GetParam().caption);
    EXPECT_EQ(view.Value(kDimensionRow), GetParam().value);
    EXPECT_EQ(Rows(view.CameraModel()), GetParam().cameraRows);
    EXPECT_FALSE(view.RowShown(kPathRow));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DimensionRowTest,
    ::testing::Values(
        DimensionCase{"AllThree", Dimensions(256, 4, 16), {}, 16, "N x NrChn x Mult:",
                      "256 x 4 x 16", {"No camera streams found."}},
        DimensionCase{"NoN",
                      {{"NrChn", ConfigData::Int(4)}, {"Mult", ConfigData::Int(16)}},
                      {},
                      16,
                      "N x NrChn x Mult:",
                      "4 x 16",
                      {"No camera streams found."}},
        DimensionCase{"NoMultWithStream",
                      Dimensions(256, 4, -1),
                      {Stream("Front", kNone, 25)},
                      kNone,
                      "N x NrChn:",
                      "256 x 4",
                      {"Front", "  Rate: 25", "  Format: 640 x 480 (3 Channels)", "  Type: USB"}},
        DimensionCase{"NoMultWithoutStreams", Dimensions(256, 4, -1), {}, kNone,
                      "N x NrChn x Mult:", "256 x 4 x -1", {"No camera streams found."}},
        DimensionCase{"FramesPerImage",
                      Dimensions(256, 4, 16),
                      {Stream("Front", 60, 2)},
                      16,
                      "N x NrChn x Mult:",
                      "256 x 4 x 16",
                      {"Front  (60 Frames)", "  Rate (in Frms): 32",
                       "  Format: 640 x 480 (3 Channels)", "  Type: USB"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no frames the name row has no count, and a record without size, path or parameters shows
// only its split row. A size of 256 shows as "Bytes/Entry: 512", split 4 as "yes". Only the two
// values held are listed, numbered from 0 and written shortest ("-2").
TEST(FilePropertyWidgetTest, ExtensionRowsShowOnlyWhatTheRecordHolds) {
    VisualizationProperties::ComputedData bare;
    bare.name = "Extension_Bare";
    bare.frameCount = 0;
    VisualizationProperties::ComputedData full;
    full.name = "Extension_RangeProfile";
    full.frameCount = 12;
    full.size = 256;
    full.split = 4;
    full.path = "/Range";
    full.parameters = {1.5, -2.0};
    full.parameterCount = 5;  // claims more than it holds
    FilePropertyWidget view("", "File-Info:", nullptr);
    view.SetExtensions({bare, full});
    EXPECT_EQ(Rows(view.ExtensionModel()),
              QStringList({"Extension_Bare", "  Split by Channel? no",
                           "Extension_RangeProfile (12 Entries)", "  Bytes/Entry: 512",
                           "  Path: /Range", "  Split by Channel? yes", "  Parameters:",
                           "    0: 1.5", "    1: -2"}));
    FilePropertyWidget empty("", "File-Info:", nullptr);
    // An empty list still gives one placeholder row.
    empty.SetExtensions({});
    EXPECT_EQ(Rows(empty.ExtensionModel()), QStringList({"No extensions found."}));
}

TEST(FilePropertyWidgetTest, ParametersStartWithTheUidRow) {
    // Uid_High 26 and Uid_Low 43 become one row of two 8-digit hex halves, "0000001A" then
    // "0000002B", and are not listed again by themselves.
    Properties parameters = {{"Uid_High", ConfigData::Int(26)},
                             {"Uid_Low", ConfigData::Int(43)},
                             {"CalRe", ConfigData::DoubleArray({1.0, 2.0})},
                             {"FuSca", ConfigData::Double(0.25)},
                             {"Kind", ConfigData::Text("board")},
                             {"NrFrms", ConfigData::Int(-7)},
                             {"Start", ConfigData::UInt64(5)}};
    FilePropertyWidget view("", "File-Info:", nullptr);
    view.SetParameters(parameters);
    // A 64-bit array is its stored integers, and the doubles they are the bits of.
    EXPECT_EQ(Rows(view.ParameterModel()),
              QStringList({"UID | 0000001A0000002B",
                           "CalRe | [ 4607182418800017408, 4611686018427387904 ]",
                           "CalRe (as double) | [ 1, 2 ]", "FuSca | 0.25", "Kind | board",
                           "NrFrms | -7", "Start | 5"}));
    FilePropertyWidget halfUid("", "File-Info:", nullptr);
    // With only one half present, and that one -1, the UID row stays with an empty value, and
    // Uid_High is not listed.
    halfUid.SetParameters({{"Uid_High", ConfigData::Int(-1)}});
    EXPECT_EQ(Rows(halfUid.ParameterModel()), QStringList({"UID | "}));
}

// Builds a value by hand so its count can differ from its bytes: count copies of the first `size`
// bytes of bits, 4 for an int array and 8 for any other type.
ConfigData Repeated(int32_t type, uint32_t count, uint64_t bits) {
    ConfigData value;
    value.type = type;
    value.count = count;
    const size_t size = type == ConfigData::kTypeIntArray ? 4 : 8;
    for (uint32_t i = 0; i < count; ++i) {
        value.data.append(reinterpret_cast<const char*>(&bits), size);
    }
    return value;
}

// Whatever a file holds, each text the view makes is short: long texts are cut, a double is
// written in its shortest exact form, an array shows its first values and its count.
TEST(FilePropertyWidgetTest, ParameterTextsAreBoundedWhateverTheValue) {
    const double largest = std::numeric_limits<double>::max();
    uint64_t lowestBits = 0;
    const double lowest = -largest;
    // The bits of -max read as a signed 64-bit integer give -4503599627370497, the value the raw
    // row of "Bits" must show.
    std::memcpy(&lowestBits, &lowest, 8);
    ConfigData torn = ConfigData::IntArray({1, 2});
    // Only two ints are stored, so the row lists those two and drops the count suffix.
    torn.count = 1000000;  // claims more than its bytes hold
    // Twelve values: the row shows the first eight, an ellipsis and "(12 values)".
    const ConfigData counting = ConfigData::IntArray(
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    // The as-double row for 1000 copies of -max: eight values in shortest exact form, then the
    // ellipsis and the count.
    const std::string eightLowest = [] {
        std::string text = "[ ";
        for (int i = 0; i < 8; ++i) {
            text += "-1.7976931348623157e+308, ";
        }
        return text + "\u2026 ] (1000 values)";
    }();
    // The last case cuts a 3000-character name and a 100000-character text to 512 characters each,
    // each followed by an ellipsis.
    const std::pair<Properties, QStringList> cases[] = {
        {{{"Huge", ConfigData::Double(largest)}}, {"Huge | 1.7976931348623157e+308"}},
        {{{"Small", ConfigData::Double(-123456.5)}}, {"Small | -123456.5"}},
        {{{"Grid", counting}},
         {QString::fromUtf8("Grid | [ 0, 1, 2, 3, 4, 5, 6, 7, \u2026 ] (12 values)")}},
        {{{"Torn", torn}}, {"Torn | [ 1, 2 ]"}},
        {{{"Bits", Repeated(ConfigData::kTypeDoubleArray, 1000, lowestBits)}},
         {QString::fromUtf8("Bits | [ -4503599627370497, -4503599627370497, -4503599627370497, "
                            "-4503599627370497, -4503599627370497, -4503599627370497, "
                            "-4503599627370497, -4503599627370497, \u2026 ] (1000 values)"),
          "Bits (as double) | " + QString::fromUtf8(eightLowest.c_str())}},
        {{{std::string(3000, 'n'), ConfigData::Text(std::string(100000, 't'))}},
         {QString(512, 'n') + QChar(0x2026) + " | " + QString(512, 't') + QChar(0x2026)}},
    };
    for (const auto& [parameters, rows] : cases) {
        FilePropertyWidget view("", "File-Info:", nullptr);
        view.SetParameters(parameters);
        // mid(1) skips the UID row, which starts every parameter list, even one with no Uid
        // entries.
        EXPECT_EQ(Rows(view.ParameterModel()).mid(1), rows);
    }
}

TEST(FilePropertyWidgetTest, StatusViewShowsNameFolderAndTheReadersText) {
    // The name given here, not the "a.h5" passed to SetStatus, is what GetName returns.
    FilePropertyWidget view("/rec/a.h5", "File-Info:", nullptr);
    view.SetStatus("a.h5", "/rec",
                   {{"Name", ConfigData::Text("a.h5")},
                    {"Status", ConfigData::Text("File couldn't be opened.")}});
    EXPECT_EQ(view.GetName(), "/rec/a.h5");
    // Of the six rows only name and folder stay shown.
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(view.RowShown(row), row <= kPathRow) << row;
    }
    EXPECT_EQ(view.Value(kPathRow), "/rec");
    // The reader's "Status" text takes the dataset list's place as its only row.
    EXPECT_EQ(Rows(view.DatasetModel()), QStringList({"File couldn't be opened."}));
}

// Whether the last `tail` characters of a row, laid out left to right as the view draws it,
// read left to right and stand right of everything before them.
bool TailReadsLeftToRight(const QString& row, int tail) {
    QTextLayout layout(row);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A width this large keeps the whole row on one line, so every cursor position is compared on
    // the same line.
    line.setLineWidth(100000);
    layout.endLayout();
    const int start = row.size() - tail;
    qreal before = 0;
    // The rightmost x of any cursor before the tail; the tail must not start left of it.
    for (int i = 0; i < start; ++i) {
        before = std::max(before, line.cursorToX(i));
    }
    if (line.cursorToX(start) < before) {
        return false;
    }
    for (int i = start; i < row.size(); ++i) {
        // Each step in the tail must move right; a character laid out right to left would make x
        // fall. For "Front  (8 Frames)", tail 12 covers "  (8 Frames)".
        if (line.cursorToX(i) >= line.cursorToX(i + 1)) {
            return false;
        }
    }
    return true;
}

// Names a file holds stay on their line and in their place: a control, a line or paragraph break
// and a character that sets the direction of text show as their code, and a name of
// right-to-left letters or Arabic digits is kept apart (U+2068 ... U+2069), so the view's own
// words after it ("(8 Frames)", "(5 Entries)", "(as double)") read left to right behind it.
TEST(FilePropertyWidgetTest, NamesFromTheFileTurnNoWordsOfTheViewAround) {
    // U+2068 opens an isolate that takes its direction from its first strong letter; U+2069 closes
    // it.
    const QString isolate = QString::fromUtf8("\u2068");
    const QString end = QString::fromUtf8("\u2069");
    const struct {
        const char* what;
        std::string name;
        QString shown;
    } names[] = {
        {"right-to-left override", "Front\u202E\nBack", "Front\\u202E\\x0ABack"},
        {"right-to-left mark", "Front\u200F", "Front\\u200F"},
        {"line separator", "Front\u2028Back", "Front\\u2028Back"},
        {"isolate left open", "\u2067Front", "\\u2067Front"},
        {"carriage return and tab", "Front\r\tBack", "Front\\x0D\\x09Back"},
        {"Hebrew letters", "\u05DE\u05E6\u05DC\u05DE\u05D4",
         isolate + QString::fromUtf8("\u05DE\u05E6\u05DC\u05DE\u05D4") + end},
        {"Arabic digit", "Front\u0663", isolate + QString::fromUtf8("Front\u0663") + end},
        {"plain", "Front", "Front"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.what);
        FilePropertyWidget view("", "File-Info:", nullptr);
        view.SetGeneral("a.h5", "", Dimensions(256, 4, 16));
        // Chn1 is taken as the channel summary, so the name under test lands in the dataset list's
        // second row.
        Datasets datasets = {{"Chn1", 10}, {n.name, 5}};
        view.SetDatasets(datasets);
        VisualizationProperties::CameraStream stream = Stream("", 8, 2);
        stream.name = n.name;
        view.SetCameraStreams({stream}, 16);
        VisualizationProperties::ComputedData extension;
        extension.name = n.name;
        extension.frameCount = 5;
        view.SetExtensions({extension});
        // A double array makes the parameter list give a "(as double)" row; with the UID row
        // first, it is row 2.
        const ConfigData bits = ConfigData::DoubleArray({0.5});
        view.SetParameters({{n.name, bits}});

        const QString camera = view.CameraModel().item(0)->text();
        const QString dataset = view.DatasetModel().item(1)->text();
        const QString result = view.ExtensionModel().item(0)->text();
        const QString asDouble = view.ParameterModel().item(2, 0)->text();
        // Camera name rows put two blanks before the count, the other lists one.
        EXPECT_EQ(camera, n.shown + "  (8 Frames)");
        EXPECT_EQ(dataset, n.shown + " (5 Entries)");
        EXPECT_EQ(result, n.shown + " (5 Entries)");
        EXPECT_EQ(asDouble, n.shown + " (as double)");
        EXPECT_TRUE(TailReadsLeftToRight(camera, 12)) << camera.toStdString();
        EXPECT_TRUE(TailReadsLeftToRight(dataset, 11)) << dataset.toStdString();
        EXPECT_TRUE(TailReadsLeftToRight(result, 11)) << result.toStdString();
        EXPECT_TRUE(TailReadsLeftToRight(asDouble, 12)) << asDouble.toStdString();
    }
}

// A tool tip shows a text as written: Qt reads one that looks like markup (a tag it knows, "&lt;"
// on its first line) as markup, so such a text goes to it as markup that shows every character,
// its lines and blanks; any other goes as it is.
TEST(FilePropertyWidgetTest, ToolTipsShowTextsAsWritten) {
    const struct {
        QString text;
        bool markup;  // Qt would read it as markup
    } cases[] = {
        {"<b>x</b>.h5 cannot be read: File /rec/<b>x</b>.h5 couldn't be opened.", true},
        {"a &lt; b.h5 cannot be read", true},
        {"  <i>two\nlines</i>  and   blanks & \"quotes\" ", true},
        {"<!DOCTYPE html><p>x</p>", true},
        {"5 < 6 and 6 > 5 &amp; more", false},
        {"plain.h5 cannot be read: it is not an HDF5 file.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Checks the table against Qt's own test first, so a wrong "markup" flag stops the case
        // before Tip is judged.
        ASSERT_EQ(Qt::mightBeRichText(c.text), c.markup);
        const QString tip = FileText::Tip(c.text);
        // Whether or not Tip changed it, the text the tip shows, as TipText reads it, must equal
        // the original.
        EXPECT_EQ(GuiTest::TipText(tip), c.text);
        if (!c.markup) {
            // A text Qt would not take as markup goes to the tip unchanged.
            EXPECT_EQ(tip, c.text);
        }
    }
}

// Marks every text of the view's context, so a test sees which texts were translated again.
class MarkingTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int n) const override {
        // An empty result counts as no translation, so texts of other contexts keep their source.
        if (QString::fromLatin1(context) != "FilePropertyWidget") {
            return QString();
        }
        QString text = "#" + QString::fromUtf8(source);
        // A plural call carries a count in n; "%n" is filled with it as Qt does, and n below 0
        // means no count.
        return n >= 0 ? text.replace("%n", QString::number(n)) : text;
    }
    bool isEmpty() const override { return false; }
};

TEST(FilePropertyWidgetTest, LanguageChangeTranslatesListRowsButNotSummaries) {
    FilePropertyWidget view("", "File-Info:", nullptr);
    Datasets datasets = {{"Chn1", 10}, {"Chn2", 10}, {"Front", 3}};
    view.SetGeneral("a.h5", "", Dimensions(256, 4, 16));
    view.SetDatasets(datasets);
    view.SetCameraStreams({Stream("Front", 3, 2)}, 16);
    VisualizationProperties::ComputedData extension;
    extension.name = "Extension_RangeProfile";
    extension.frameCount = 12;
    extension.size = 256;
    view.SetExtensions({extension});
    view.SetParameters({{"FuSca", ConfigData::Double(0.25)}});

    MarkingTranslator marks;
    QCoreApplication::installTranslator(&marks);
    // Installing a translator posts a language change; delivering it now lets the view translate
    // again before its rows are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    const QStringList datasetRows = Rows(view.DatasetModel());
    const QStringList cameraRows = Rows(view.CameraModel());
    const QStringList extensionRows = Rows(view.ExtensionModel());
    const QStringList parameterRows = Rows(view.ParameterModel());
    const QString caption = view.Caption(0);
    const QString dimensionCaption = view.Caption(kDimensionRow);
    // Taken out again and the change delivered, so the view returns to its source texts, as the
    // last check confirms.
    QCoreApplication::removeTranslator(&marks);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);

    EXPECT_EQ(caption, "#Name:");
    // The dimension caption is not marked, though the "Name:" caption is.
    EXPECT_EQ(dimensionCaption, "N x NrChn x Mult:");
    // Dataset summaries are not marked, while camera and extension rows, "no" included, are, and
    // parameter rows are left as they are.
    EXPECT_EQ(datasetRows, QStringList({"Chn1 - Chn2 (10 Frames)", "Front (3 Entries)"}));
    EXPECT_EQ(cameraRows,
              QStringList({"#Front  (3 Frames)", "  #Rate (in Frms): 32",
                           "  #Format: 640 x 480 (3 Channels)", "  #Type: USB"}));
    EXPECT_EQ(extensionRows, QStringList({"#Extension_RangeProfile (12 Entries)",
                                          "  #Bytes/Entry: 512", "  #Split by Channel? #no"}));
    EXPECT_EQ(parameterRows, QStringList({"UID | ", "FuSca | 0.25"}));
    // With the translator gone, the extension rows read unmarked again.
    EXPECT_EQ(Rows(view.ExtensionModel()).value(1), "  Bytes/Entry: 512");
}

}  // namespace
