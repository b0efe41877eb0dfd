/*
 * Reads and writes the target options file through one table of field descriptors. Each Field
 * pairs a line's key, a value kind and a pointer to one TargetOptions member, and Fields() lists
 * them in file order. Reading walks that table by index against the file's lines: it takes the
 * value after each key, or the field's missing text when the file is shorter, and converts it with
 * Parse into a copy, so the caller's record changes only after every line has converted. Writing
 * formats each member with Format in the same order and hands the whole text to
 * DurableFile::Replace. Numbers use the C locale in both directions.
 */
#include "gui/visualization/TargetOptionsFile.h"

#include "gui/SettingsFile.h"
#include "platform/DurableFile.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// The kind picks the conversion and which member pointer of Field is used; kFill and kShape share
// the ScatterShape pointer but go through different name tables.
enum class Kind { kDouble, kFloat, kZoom, kInt, kBool, kColor, kFill, kShape, kText };

// One line of the file. `missing` is what a missing line gives, written as the file holds it.
struct Field {
    // The key keeps its trailing ": " and is written verbatim before each value; reading never
    // compares it.
    const char* key = nullptr;
    Kind kind = Kind::kText;
    const char* missing = "";
    double TargetOptions::*d = nullptr;  // also Zoom, which is read with float precision
    // Make sets only the one pointer that matches kind, and the others stay null, so Parse and
    // Format must use only the pointer their kind names.
    float TargetOptions::*f = nullptr;
    int32_t TargetOptions::*i = nullptr;
    bool TargetOptions::*b = nullptr;
    Qt::GlobalColor TargetOptions::*c = nullptr;
    QCPScatterStyle::ScatterShape TargetOptions::*s = nullptr;  // fills and the shape
    std::string TargetOptions::*t = nullptr;
};

// A line of `kind` read into and written from the member `slot` of a Field names.
template <typename Member>
Field Make(const char* key, Kind kind, const char* missing, Member Field::*slot, Member member) {
    Field field;
    field.key = key;
    field.kind = kind;
    field.missing = missing;
    // slot chooses which Field pointer is set. For example, &Field::d with &TargetOptions::MinX
    // stores the MinX pointer in d.
    field.*slot = member;
    return field;
}

Field Double(const char* key, double TargetOptions::*member, const char* missing) {
    return Make(key, Kind::kDouble, missing, &Field::d, member);
}

// Zoom keeps the double pointer but is its own kind: it is parsed through a float and written with
// six fixed decimals, unlike kDouble.
Field Zoom(const char* key, double TargetOptions::*member, const char* missing) {
    return Make(key, Kind::kZoom, missing, &Field::d, member);
}

Field Float(const char* key, float TargetOptions::*member, const char* missing) {
    return Make(key, Kind::kFloat, missing, &Field::f, member);
}

Field Int(const char* key, int32_t TargetOptions::*member, const char* missing) {
    return Make(key, Kind::kInt, missing, &Field::i, member);
}

Field Bool(const char* key, bool TargetOptions::*member, const char* missing) {
    return Make(key, Kind::kBool, missing, &Field::b, member);
}

// The missing text "Black" is not in kColors, so colorFromName turns a missing colour line into
// Qt::black.
Field Color(const char* key, Qt::GlobalColor TargetOptions::*member) {
    return Make(key, Kind::kColor, "Black", &Field::c, member);
}

Field Symbol(const char* key, Kind kind, QCPScatterStyle::ScatterShape TargetOptions::*member,
             const char* missing) {
    return Make(key, kind, missing, &Field::s, member);
}

// A missing text line reads as an empty string.
Field Text(const char* key, std::string TargetOptions::*member) {
    return Make(key, Kind::kText, "", &Field::t, member);
}

// The 41 lines in file order.
const std::vector<Field>& Fields() {
    using T = TargetOptions;
    // The vector is built once, on the first call. Its order is the file's line order, so
    // inserting or reordering an entry changes which line every later member reads from files
    // already written.
    static const std::vector<Field> fields = {
        Double("Targets-MinX: ", &T::MinX, "-20"),
        Double("Targets-MaxX: ", &T::MaxX, "20"),
        Double("Targets-MinY: ", &T::MinY, "0"),
        Double("Targets-MaxY: ", &T::MaxY, "20"),
        Double("Targets-Velocity-Thres: ", &T::VelocityThres, "1"),
        Bool("Targets-Hide-Slow: ", &T::HideSlow, "yes"),
        Color("Targets-Color-PosSlow: ", &T::ColorPosSlow),
        Color("Targets-Color-PosFast: ", &T::ColorPosFast),
        Color("Targets-Color-NegSlow: ", &T::ColorNegSlow),
        Color("Targets-Color-NegFast: ", &T::ColorNegFast),
        Symbol("Targets-Fill-PosSlow: ", Kind::kFill, &T::FillPosSlow, "Filled"),
        Symbol("Targets-Fill-PosFast: ", Kind::kFill, &T::FillPosFast, "Filled"),
        Symbol("Targets-Fill-NegSlow: ", Kind::kFill, &T::FillNegSlow, "Filled"),
        Symbol("Targets-Fill-NegFast: ", Kind::kFill, &T::FillNegFast, "Filled"),
        Text("Targets-Map: ", &T::Map),
        Float("Targets-mPerPx: ", &T::mPerPx, "1"),
        Int("Targets-PosX: ", &T::PosX, "0"),
        Int("Targets-PosY: ", &T::PosY, "0"),
        Float("Targets-Orient: ", &T::Orient, "0"),
        Bool("Targets-UseGoogle: ", &T::UseGoogle, "no"),
        Bool("Targets-UseOSM: ", &T::UseOSM, "no"),
        Zoom("Targets-Zoom: ", &T::Zoom, "0"),
        Float("Targets-Lat: ", &T::Lat, "0"),
        Float("Targets-Lng: ", &T::Lng, "0"),
        Bool("Targets-ValidTransform: ", &T::ValidTransform, "no"),
        Float("Targets-Transform11: ", &T::Transform11, "1"),
        Float("Targets-Transform12: ", &T::Transform12, "0"),
        Float("Targets-Transform13: ", &T::Transform13, "0"),
        Float("Targets-Transform21: ", &T::Transform21, "0"),
        Float("Targets-Transform22: ", &T::Transform22, "1"),
        Float("Targets-Transform23: ", &T::Transform23, "0"),
        Float("Targets-Transform31: ", &T::Transform31, "0"),
        Float("Targets-Transform32: ", &T::Transform32, "0"),
        Float("Targets-Transform33: ", &T::Transform33, "1"),
        Bool("Tracker-ShowAreas: ", &T::ShowAreas, "no"),
        Color("Tracker-Line-Color: ", &T::LineColor),
        Int("Tracker-Line-Width: ", &T::LineWidth, "3"),
        Color("Tracker-Center-Color: ", &T::CenterColor),
        Symbol("Tracker-Center-Shape: ", Kind::kShape, &T::CenterShape, "Cross"),
        Color("Tracker-Detections-Color: ", &T::DetectionsColor),
        Symbol("Tracker-Detections-Fill: ", Kind::kFill, &T::DetectionsFill, "Filled"),
    };
    return fields;
}

// Numbers are read and written the same in every locale.
locale_t NumberLocale() {
    // The C locale is created once and kept. Both strtod_l and strtof_l use it, so "1.5" reads as
    // 1.5 even under a user locale with a decimal comma.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The number at the start of the text (leading white space skipped, the rest ignored); false
// when there is none, it is out of range, or it is not finite ("nan" and "inf" are no values).
bool ReadDouble(const std::string& text, double& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    // errno is reset so that any ERANGE seen afterwards comes from this call alone.
    errno = 0;
    value = strtod_l(start, &end, NumberLocale());
    // end == start means no number at all, for example "" or "abc". "12abc" reads as 12. "1e999"
    // overflows, sets ERANGE and is refused.
    return end != start && errno != ERANGE && std::isfinite(value);
}

bool ReadFloat(const std::string& text, float& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    // This applies the same rules at float range: "1e39" sets ERANGE and is refused, though a
    // double would hold it.
    value = strtof_l(start, &end, NumberLocale());
    return end != start && errno != ERANGE && std::isfinite(value);
}

bool ReadInt(const std::string& text, int32_t& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    // long may be wider than 32 bits, so the explicit range check is what refuses "3000000000"
    // when strtol itself accepts it.
    const long number = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

// Converts one value into its field of the record; false when a number does not convert.
bool Parse(const Field& field, const std::string& value, TargetOptions& record) {
    switch (field.kind) {
        case Kind::kDouble:
            // A failed read may already have stored a value in record; the caller then throws the
            // whole copy away.
            return ReadDouble(value, record.*field.d);
        case Kind::kZoom: {
            // Zoom gets a float's range check and precision and is then widened, so "18.5" stores
            // 18.5.
            float zoom = 0.0f;
            if (!ReadFloat(value, zoom)) {
                return false;
            }
            record.*field.d = zoom;
            return true;
        }
        case Kind::kFloat:
            return ReadFloat(value, record.*field.f);
        case Kind::kInt:
            return ReadInt(value, record.*field.i);
        case Kind::kBool:
            // Only exactly "yes" is true; "Yes" or "yes " reads as false.
            record.*field.b = value == "yes";
            return true;
        case Kind::kColor:
            record.*field.c = colorFromName(value);
            return true;
        case Kind::kFill:
            record.*field.s = fillFromName(value);
            return true;
        case Kind::kShape:
            record.*field.s = shapeFromName(value);
            return true;
        case Kind::kText:
            // A map path with control characters was not written by this program: no map.
            record.*field.t = SettingsFile::HasControlCharacters(value) ? std::string() : value;
            return true;
    }
    // This is reached only for a Kind value outside the listed cases.
    return false;
}

std::ostringstream NumberStream() {
    std::ostringstream out;
    // The classic locale makes << write '.' and no digit grouping, which matches the C-locale
    // reading.
    out.imbue(std::locale::classic());
    return out;
}

// The value as the file holds it; false when it could not be read back (see the header).
bool Format(const Field& field, const TargetOptions& record, std::string& text) {
    std::ostringstream out = NumberStream();
    switch (field.kind) {
        case Kind::kDouble:
            // Six significant digits in the shorter of fixed and exponent notation.
            out << record.*field.d;
            text = out.str();
            // text is set even for a non-finite number, but false makes WriteTargetOptions stop
            // before the file is replaced.
            return std::isfinite(record.*field.d);
        case Kind::kZoom:
            // These are fixed with six decimals, so 18.0 writes "18.000000". A float is widened
            // first, so its binary value is rounded to six places.
            out << std::fixed << std::setprecision(6) << record.*field.d;
            text = out.str();
            return std::isfinite(record.*field.d);
        case Kind::kFloat:
            out << std::fixed << std::setprecision(6) << static_cast<double>(record.*field.f);
            text = out.str();
            return std::isfinite(record.*field.f);
        case Kind::kInt:
            text = std::to_string(record.*field.i);
            return true;
        case Kind::kBool:
            text = record.*field.b ? "yes" : "no";
            return true;
        case Kind::kColor:
            text = nameFromColor(record.*field.c);
            return true;
        case Kind::kFill:
            text = nameFromFill(record.*field.s);
            return true;
        case Kind::kShape:
            text = nameFromShape(record.*field.s);
            return true;
        case Kind::kText:
            text = record.*field.t;
            return !SettingsFile::HasControlCharacters(text);
    }
    return false;
}

// The first match wins in both directions. Colours outside this table, such as Qt::black or
// Qt::white, are written as "Black" and read back as black.
const std::pair<const char*, Qt::GlobalColor> kColors[] = {
    {"Red", Qt::red},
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
};

// Shapes outside this table, including the fills' ssDisc and ssCircle, are written as "Cross".
const std::pair<const char*, QCPScatterStyle::ScatterShape> kShapes[] = {
    {"Cross", QCPScatterStyle::ssCross},
    {"Plus", QCPScatterStyle::ssPlus},
    {"Square", QCPScatterStyle::ssSquare},
    {"Diamond", QCPScatterStyle::ssDiamond},
    {"Star", QCPScatterStyle::ssStar},
    {"Triangle", QCPScatterStyle::ssTriangle},
    {"TriangleInverted", QCPScatterStyle::ssTriangleInverted},
};

}  // namespace

void ReadTargetOptions(const std::string& path, TargetOptions& options) {
    std::vector<std::string> lines;
    if (!SettingsFile::ReadLines(path, lines)) {
        return;
    }
    // read starts as a copy of the caller's record, so members the table does not list keep their
    // values.
    TargetOptions read = options;
    const std::vector<Field>& fields = Fields();
    for (size_t k = 0; k < fields.size(); ++k) {
        // Line k belongs to field k whatever its key says. A 20-line file takes fields 20 to 40
        // from their missing texts, starting with UseOSM as "no".
        const std::string value =
            k < lines.size() ? SettingsFile::ValueOf(lines[k]) : std::string(fields[k].missing);
        if (!Parse(fields[k], value, read)) {
            // The fallback is a fresh default record, so it drops the caller's TargetSize and Path
            // as well.
            options = TargetOptions();
            return;
        }
    }
    read.TargetSize = options.TargetSize;
    read.Path = path;
    options = std::move(read);
}

bool WriteTargetOptions(const std::string& path, const TargetOptions& options) {
    std::string text;
    for (const Field& field : Fields()) {
        std::string value;
        // One value that cannot be written ends the call before anything reaches the disk.
        if (!Format(field, options, value)) {
            return false;
        }
        // MinX at -20 gives the line "Targets-MinX: -20".
        text += field.key;
        text += value;
        text += '\n';
    }
    return DurableFile::Replace(path, text);
}

// The match is exact and case-sensitive: "red" gives black.
Qt::GlobalColor colorFromName(const std::string& name) {
    for (const auto& [text, color] : kColors) {
        if (name == text) {
            return color;
        }
    }
    return Qt::black;
}

std::string nameFromColor(Qt::GlobalColor color) {
    for (const auto& [text, value] : kColors) {
        if (color == value) {
            return text;
        }
    }
    return "Black";
}

QCPScatterStyle::ScatterShape fillFromName(const std::string& name) {
    // Any name but "Outline" gives ssDisc, so an empty or unknown fill reads as filled.
    return name == "Outline" ? QCPScatterStyle::ssCircle : QCPScatterStyle::ssDisc;
}

std::string nameFromFill(QCPScatterStyle::ScatterShape fill) {
    return fill == QCPScatterStyle::ssCircle ? "Outline" : "Filled";
}

// The match is exact and case-sensitive; the first entry is also the fallback.
QCPScatterStyle::ScatterShape shapeFromName(const std::string& name) {
    for (const auto& [text, shape] : kShapes) {
        if (name == text) {
            return shape;
        }
    }
    return QCPScatterStyle::ssCross;
}

std::string nameFromShape(QCPScatterStyle::ScatterShape shape) {
    for (const auto& [text, value] : kShapes) {
        if (shape == value) {
            return text;
        }
    }
    return "Cross";
}
