/*
 * Plots detection lists as points on the ground plane, one curve per velocity class. Setup builds
 * the same curves on both pages in class order, leaving out the slow ones under HideSlow. Fill
 * walks the frame's fixed-size records on the worker thread and adds each detection to the back
 * page's curve of its class. While collecting, Fill adds to the page without clearing it, and
 * Apply moves the shown page's points into the back page and into the collected points before the
 * base Apply runs.
 */
#include "gui/visualization/DetectionListPlot.h"

#include <QCoreApplication>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

namespace {

// Must match the context literal of the QT_TRANSLATE_NOOP marks in Setup, or translate finds no
// translation for the curve names.
const char* const kContext = "VisualizationWidget";

enum CurveClass { kSlowPositive, kSlowNegative, kFastPositive, kFastNegative };

// Reads the 4-byte float at word index word of a record in native byte order; memcpy needs no
// alignment of record.
float WordAt(const uint8_t* record, int word) {
    float value;
    std::memcpy(&value, record + 4 * word, sizeof(value));
    return value;
}

// The same 4 bytes as raw bits, so the end test matches only an all-zero pattern (a -0.0f word
// does not end the walk).
uint32_t BitsAt(const uint8_t* record, int word) {
    uint32_t bits;
    std::memcpy(&bits, record + 4 * word, sizeof(bits));
    return bits;
}

}  // namespace

DetectionListPlot::DetectionListPlot(const TargetOptions& options, const SourceFormat& format)
    : TargetPlot(options, format) {}

std::string DetectionListPlot::CheckFormat(const SourceFormat& /*format*/) const {
    // The walk reads whole records only, at most as many as the frame holds.
    return {};
}

// With HideSlow the curves are only the two fast classes, so index 0 maps to kFastPositive; an
// index outside the page's curves gives black.
Qt::GlobalColor DetectionListPlot::CurveColour(int index) const {
    const Qt::GlobalColor slowOrFast[] = {m_options.ColorPosSlow, m_options.ColorNegSlow,
                                          m_options.ColorPosFast, m_options.ColorNegFast};
    const int first = m_options.HideSlow ? kFastPositive : kSlowPositive;
    return index >= 0 && index < TargetCurves() ? slowOrFast[first + index] : Qt::black;
}

void DetectionListPlot::Setup(QCustomPlot& page0, QCustomPlot& page1, QComboBox& channels,
                              const QList<QColor>& /*colours*/) {
    AddAllEntry(channels);
    struct Style {
        const char* name;
        Qt::GlobalColor colour;
        QCPScatterStyle::ScatterShape fill;
        int size;
    };
    const TargetOptions& o = m_options;
    // Indexed by CurveClass; moving targets are drawn one size larger than slow ones.
    const Style styles[] = {
        {QT_TRANSLATE_NOOP("VisualizationWidget", "Slow Targets (positive Velocity)"),
         o.ColorPosSlow, o.FillPosSlow, o.TargetSize},
        {QT_TRANSLATE_NOOP("VisualizationWidget", "Slow Targets (negative Velocity)"),
         o.ColorNegSlow, o.FillNegSlow, o.TargetSize},
        {QT_TRANSLATE_NOOP("VisualizationWidget", "Moving Targets (positive Velocity)"),
         o.ColorPosFast, o.FillPosFast, o.TargetSize + 1},
        {QT_TRANSLATE_NOOP("VisualizationWidget", "Moving Targets (negative Velocity)"),
         o.ColorNegFast, o.FillNegFast, o.TargetSize + 1},
    };
    for (QCustomPlot* page : {&page0, &page1}) {
        SetupPage(*page);
        // Skipping the slow classes here keeps a page's plottable order equal to the index that
        // Fill and CurveColour compute.
        for (int c = o.HideSlow ? kFastPositive : kSlowPositive; c <= kFastNegative; ++c) {
            const Style& s = styles[c];
            AddCurve(*page, QCoreApplication::translate(kContext, s.name), QCPCurve::lsNone,
                     QPen(s.colour),
                     QCPScatterStyle(s.fill, QColor(s.colour), QColor(Qt::white), s.size));
        }
    }
}

bool DetectionListPlot::Fill(QCustomPlot& back, const uint8_t* frame, int /*subFrame*/) {
    const int curves = TargetCurves();
    // A page without all its curves (Setup not run on it) is left alone and reported as not
    // plotted.
    if (back.plottableCount() < curves) {
        return false;
    }
    if (m_collecting) {
        ++m_framesSinceRefresh;
    } else {
        // Outside collecting each frame replaces the page; the collected points from earlier
        // refreshes are dropped too.
        for (int c = 0; c < curves; ++c) {
            Curve(back, c)->data()->clear();
        }
        m_collected.clear();
    }
    const uint64_t recordBytes = RecordBytes();
    // Whole records only, e.g. nrChn 4 gives 52-byte records and a 530-byte frame 10 records;
    // trailing bytes are ignored.
    const uint64_t records = m_format.frameBytes / recordBytes;
    const double threshold = m_options.VelocityThres;
    for (uint64_t r = 0; r < records; ++r) {
        const uint8_t* record = frame + r * recordBytes;
        // A record whose first three words are all zero bits ends the list; the records after it
        // are not read.
        if (BitsAt(record, 0) == 0 && BitsAt(record, 1) == 0 && BitsAt(record, 2) == 0) {
            break;
        }
        const float range = WordAt(record, 0);
        const double velocity = WordAt(record, 1);
        // Word 2 is only part of the end test; the angle is taken in radians by sin and cos.
        const float angle = WordAt(record, 3);
        int curveClass;
        // E.g. threshold 0.5: 0.7 is moving positive, 0.5 and 0.0 slow positive, -0.5 slow
        // negative, -0.7 moving negative.
        if (velocity > threshold) {
            curveClass = kFastPositive;
        } else if (velocity >= 0.0) {
            curveClass = kSlowPositive;
        } else if (velocity >= -threshold) {
            curveClass = kSlowNegative;
        } else if (velocity < -threshold) {
            curveClass = kFastNegative;
        } else {
            continue;  // not a number: no class
        }
        const bool slow = curveClass == kSlowPositive || curveClass == kSlowNegative;
        if (slow && m_options.HideSlow) {
            continue;
        }
        // Under HideSlow only the fast classes remain, and subtracting kFastPositive gives 0 or 1,
        // their positions on the page.
        const int index = m_options.HideSlow ? curveClass - kFastPositive : curveClass;
        // An angle of 0 lies along y, and positive angles lie toward positive x.
        const float x = range * std::sin(angle);
        const float y = range * std::cos(angle);
        const QPointF point = m_map.Map(x, y);
        Curve(back, index)->addData(point.x(), point.y());
    }
    // Set, and true returned, even when no detection was added, e.g. when the first record already
    // ends the list.
    m_rangesDue = true;
    return true;
}

void DetectionListPlot::SetCollecting(bool collecting) {
    m_collecting = collecting;
    // Only starting resets the counts; stopping keeps CollectedFrames and the points of the last
    // refresh.
    if (collecting) {
        m_collectedFrames = 0;
        m_framesSinceRefresh = 0;
    }
}

void DetectionListPlot::CopyPageGraph(QCPCurve& back, QCPCurve& shown, Qt::GlobalColor colour) {
    // Every point of the back curve, so a point collected in an earlier frame is not added again.
    std::set<std::pair<double, double>> present;
    // Seeding the set with the back curve makes a shown point already on the back page count as
    // present; duplicates within the shown curve are also added only once.
    for (auto it = back.data()->constBegin(); it != back.data()->constEnd(); ++it) {
        present.emplace(it->key, it->value);
    }
    for (auto it = shown.data()->constBegin(); it != shown.data()->constEnd(); ++it) {
        if (!present.emplace(it->key, it->value).second) {
            continue;
        }
        back.addData(it->key, it->value);
        // Only points new to the back curve enter m_collected, with the curve's colour stored as
        // its integer enum value.
        m_collected.push_back({it->key, it->value, static_cast<int32_t>(colour)});
    }
}

void DetectionListPlot::Apply(QCustomPlot& back, QCustomPlot& shown) {
    if (m_collecting) {
        // Rebuilt from nothing at each refresh by the CopyPageGraph calls below.
        m_collected.clear();
        const int curves = TargetCurves();
        // Bounded by both pages' plottable counts, so a page that lacks curves is not indexed past
        // its end.
        for (int c = 0; c < curves && c < back.plottableCount() && c < shown.plottableCount();
             ++c) {
            CopyPageGraph(*Curve(back, c), *Curve(shown, c), CurveColour(c));
            // Its points now live on the back page, so the shown page is left empty.
            Curve(shown, c)->data()->clear();
        }
        // Fill counted the frames added since the last refresh; they count as collected only once
        // a refresh has gathered them.
        m_collectedFrames += m_framesSinceRefresh;
        m_framesSinceRefresh = 0;
    }
    TargetPlot::Apply(back, shown);
}
