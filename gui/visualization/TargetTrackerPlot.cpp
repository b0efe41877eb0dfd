/*
 * Draws a tracker's frames: a 12-byte header whose first word is the history length, then a fixed
 * number of track slots, then detection slots. The format's extra values give the slot counts, the
 * detection record width and optional areas. CheckFormat tests them once against the frame size,
 * and Take checks each frame's history length again before it reads. SlotFor binds track ids to
 * plot slots, and a slot is freed when a frame lacks its id. Fill draws on the back page, while
 * Follow only updates the bindings.
 */
#include "gui/visualization/TargetTrackerPlot.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const char* const kContext = "VisualizationWidget";
// The first 4 of the 12 header bytes hold the history length as a uint32.
constexpr uint64_t kHeaderBytes = 12;
// The fixed words of a track record are the id, x and y at 0 to 2 and the two sizes at 7 and 8;
// history x, y pairs start at word 9.
constexpr uint64_t kTrackBaseWords = 9;
constexpr int kSymbolSize = 8;
constexpr int kLineSymbolSize = 6;
constexpr double kPi = 3.14159265358979323846;

// memcpy reads a possibly unaligned float in host byte order; word counts 4-byte steps from at.
float WordAt(const uint8_t* at, uint64_t word) {
    float value;
    std::memcpy(&value, at + 4 * word, sizeof(value));
    return value;
}

// A count of the format: a whole number of slots an int holds, or -1.
int Count(double value) {
    // The value is truncated, so 3.7 gives 3, while NaN, -1 and 3e9 give -1.
    if (!std::isfinite(value) || value < 0.0 || value > std::numeric_limits<int32_t>::max()) {
        return -1;
    }
    return static_cast<int>(value);
}

// The six base colours of the wheel, and where a centre colour starts on it.
const int kBase[6][3] = {{1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}};

int WheelStart(Qt::GlobalColor colour) {
    switch (colour) {
        case Qt::green:
        case Qt::darkGreen:
            return 4;
        case Qt::blue:
        case Qt::darkBlue:
            return 2;
        case Qt::cyan:
        case Qt::darkCyan:
            return 3;
        case Qt::magenta:
        case Qt::darkMagenta:
            return 1;
        case Qt::yellow:
        case Qt::darkYellow:
            return 5;
        default:
            return 0;
    }
}

}  // namespace

TargetTrackerPlot::TargetTrackerPlot(const TargetOptions& options, const SourceFormat& format)
    : TargetPlot(options, format) {
    ReadFormatValues(format.extra);
}

void TargetTrackerPlot::ReadFormatValues(const std::vector<double>& e) {
    const size_t n = e.size();
    // With fewer than two values, every member stays as it was.
    if (n < 2) {
        return;
    }
    m_trackSlots = Count(e[0]);
    m_detectionSlots = Count(e[1]);
    size_t firstArea = 3;
    // The value count picks the layout. With n % 4 == 2 there are two counts and then areas, so n
    // = 6 is two counts and one area. Otherwise the third value is the record width, so n = 7 is
    // two counts, a width and one area.
    if (n % 4 == 2) {
        firstArea = 2;
        // A width of -1 means Take derives the width for each frame from the room after the
        // tracks.
        m_detectionWords = -1;
    } else if (n >= 3) {
        m_detectionWords = Count(e[2]);
    } else {
        m_trackSlots = 0;
        m_detectionSlots = 0;
        return;
    }
    // When any value is not a count, all three are set to zero and the error is kept for
    // CheckFormat.
    if (m_trackSlots < 0 || m_detectionSlots < 0 || (n % 4 != 2 && m_detectionWords < 0)) {
        m_formatError = "the tracker's slot counts are no counts";
        m_trackSlots = m_detectionSlots = m_detectionWords = 0;
        return;
    }
    // Values left over that cannot fill an area are ignored. An area with any non-finite bound is
    // dropped, so area numbers count kept areas only.
    for (size_t a = firstArea; a + 4 <= n; a += 4) {
        const Area area{e[a], e[a + 1], e[a + 2], e[a + 3]};
        if (std::isfinite(area.xMin) && std::isfinite(area.xMax) && std::isfinite(area.yMin) &&
            std::isfinite(area.yMax)) {
            m_areas.push_back(area);
        }
    }
}

std::string TargetTrackerPlot::CheckFormat(const SourceFormat& f) const {
    if (!m_formatError.empty()) {
        return m_formatError;
    }
    const std::string counts = " (" + std::to_string(m_trackSlots) + " tracks, " +
                               std::to_string(m_detectionSlots) + " detections of " +
                               std::to_string(m_detectionWords) + " words, " +
                               std::to_string(f.frameBytes) + " bytes)";
    // Without history, every slot needs its base record; the history length comes with each
    // frame and is checked there.
    const uint64_t tracksEnd =
        kHeaderBytes + 4 * kTrackBaseWords * uint64_t{static_cast<uint32_t>(m_trackSlots)};
    // With a per-frame width, detectionBytes is 0 and only the tracks are checked here. Division
    // avoids overflow: a 1000-byte frame with 10 tracks (372 bytes) and 4-word detections fits 628
    // / 16 = 39 detection slots.
    const auto detectionBytes = uint64_t{4} * static_cast<uint32_t>(std::max(0, m_detectionWords));
    if (tracksEnd > f.frameBytes ||
        (detectionBytes > 0 &&
         static_cast<uint64_t>(m_detectionSlots) > (f.frameBytes - tracksEnd) / detectionBytes)) {
        return "the tracker slots do not fit the frame" + counts;
    }
    // Widths 0, 1 and 3 are refused because DrawDetections reads x and y from a 2-word record, or
    // range and angle from words 0 and 3 of a wider one.
    if (m_detectionSlots > 0 && m_detectionWords >= 0 && m_detectionWords != 2 &&
        m_detectionWords < 4) {
        return "the tracker's detection records hold no position" + counts;
    }
    return {};
}

bool TargetTrackerPlot::BuildTrackColors() {
    m_trackColours.clear();
    // A colour table is built only when the centre and line colours are equal; otherwise each
    // track uses the option colours.
    if (m_options.CenterColor != m_options.LineColor || m_trackSlots <= 0) {
        return false;
    }
    int s = WheelStart(m_options.CenterColor);
    // steps is the number of colours per wheel edge. With 20 slots, steps is 4 and increment is
    // 63, and the table ends with 6 × 4 = 24 entries.
    const int steps = (m_trackSlots + 5) / 6;
    const int increment = 255 / steps;
    int current[3] = {kBase[s][0] * 255, kBase[s][1] * 255, kBase[s][2] * 255};
    const auto append = [&] {
        m_trackColours.emplace_back(std::clamp(current[0], 0, 255), std::clamp(current[1], 0, 255),
                                    std::clamp(current[2], 0, 255), 255);
    };
    append();
    for (int pass = 0; pass < 6; ++pass) {
        const int next = (s + 1) % 6;
        for (int i = pass == 0 ? 1 : 0; i < steps; ++i) {
            for (int c = 0; c < 3; ++c) {
                current[c] += (kBase[next][c] - kBase[s][c]) * increment;
            }
            append();
        }
        for (int c = 0; c < 3; ++c) {
            current[c] = kBase[next][c] * 255;
        }
        s = next;
    }
    return true;
}

int TargetTrackerPlot::ColourEntry(int slot) const {
    const int size = static_cast<int>(m_trackColours.size());
    if (size == 0) {
        return -1;
    }
    // Neighbouring slots land steps places apart: with steps 4 and size 24, slots 0, 1 and 2 take
    // entries 0, 4 and 8, and slot 6 returns to entry 0.
    const int steps = (m_trackSlots + 5) / 6;
    // c(0) = 0, c(k + 1) = (c(k) + steps) mod size.
    return static_cast<int>((int64_t{slot} * steps) % size);
}

void TargetTrackerPlot::Setup(QCustomPlot& page0, QCustomPlot& page1, QComboBox& channels,
                              const QList<QColor>& /*colours*/) {
    AddAllEntry(channels);
    if (m_trackSlots == 0) {
        // No slots: no plottables and no map item, but the axes of a ground plane.
        for (QCustomPlot* page : {&page0, &page1}) {
            page->xAxis->setRange(m_map.MinX(), m_map.MaxX());
            page->yAxis->setRange(m_map.MinY(), m_map.MaxY());
        }
        return;
    }
    // Every slot starts free. The pages are kept so that Take can clear both of them.
    m_slots.assign(static_cast<size_t>(m_trackSlots), Slot());
    m_pages = {&page0, &page1};
    const bool table = BuildTrackColors();
    const TargetOptions& o = m_options;
    const auto text = [](const char* name) { return QCoreApplication::translate(kContext, name); };
    // Plottables are ordered per page: detections at 0, then for slot k the box at 3k+1, track at
    // 3k+2 and target at 3k+3, then the areas. DrawTrack and Take index by this order.
    for (QCustomPlot* page : {&page0, &page1}) {
        SetupPage(*page);
        AddCurve(*page, text("Detections"), QCPCurve::lsNone, QPen(),
                 QCPScatterStyle(o.DetectionsFill, QColor(o.DetectionsColor), QColor(Qt::white),
                                 kSymbolSize));
        for (int k = 0; k < m_trackSlots; ++k) {
            const QColor line =
                table ? m_trackColours[static_cast<size_t>(ColourEntry(k))] : QColor(o.LineColor);
            const QColor centre = table ? line : QColor(o.CenterColor);
            const QString number = QString::number(k);
            AddCurve(*page, text("Bounding Box ") + number, QCPCurve::lsLine, QPen(Qt::black, 1),
                     QCPScatterStyle(QCPScatterStyle::ssNone, kLineSymbolSize));
            AddCurve(*page, text("Track ") + number, QCPCurve::lsLine,
                     QPen(QBrush(line), o.LineWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin),
                     QCPScatterStyle(QCPScatterStyle::ssNone, kLineSymbolSize));
            AddCurve(*page, text("Target ") + number, QCPCurve::lsNone, QPen(),
                     QCPScatterStyle(o.CenterShape, centre, QColor(Qt::white), kSymbolSize));
        }
        if (o.ShowAreas) {
            for (size_t a = 0; a < m_areas.size(); ++a) {
                QCPCurve* curve = AddCurve(
                    *page, text("Area ") + QString::number(a), QCPCurve::lsLine, QPen(Qt::black, 1),
                    QCPScatterStyle(QCPScatterStyle::ssNone, kLineSymbolSize));
                const Area& r = m_areas[a];
                // Five points close the rectangle back at its first corner, and keys 0 to 4 fix
                // the order in which they are drawn.
                curve->addData({0, 1, 2, 3, 4}, {r.xMin, r.xMin, r.xMax, r.xMax, r.xMin},
                               {r.yMin, r.yMax, r.yMax, r.yMin, r.yMin}, true);
            }
        }
    }
}

std::vector<int> TargetTrackerPlot::SlotIds() const {
    std::vector<int> ids;
    for (const Slot& slot : m_slots) {
        ids.push_back(slot.free ? -1 : slot.id);
    }
    return ids;
}

// An existing binding wins, so a track keeps its slot and colour across frames. Otherwise the
// first free slot is taken; -1 means every slot is in use, and the caller skips the track.
int TargetTrackerPlot::SlotFor(int id) {
    for (size_t k = 0; k < m_slots.size(); ++k) {
        if (!m_slots[k].free && m_slots[k].id == id) {
            return static_cast<int>(k);
        }
    }
    for (size_t k = 0; k < m_slots.size(); ++k) {
        if (m_slots[k].free) {
            m_slots[k].id = id;
            m_slots[k].free = false;
            return static_cast<int>(k);
        }
    }
    return -1;
}

void TargetTrackerPlot::DrawTrack(QCustomPlot& back, int slot, const uint8_t* record,
                                  uint64_t history) {
    const double x = WordAt(record, 1);
    const double y = WordAt(record, 2);
    QCPCurve& target = *Curve(back, 3 * slot + 3);
    QCPCurve& track = *Curve(back, 3 * slot + 2);
    QCPCurve& box = *Curve(back, 3 * slot + 1);
    const QPointF centre = m_map.Map(x, y);
    target.addData(centre.x(), centre.y());
    for (uint64_t p = 0; p < history; ++p) {
        const float hx = WordAt(record, kTrackBaseWords + 2 * p);
        const float hy = WordAt(record, kTrackBaseWords + 2 * p + 1);
        // A (0, 0) history point ends the history, so no later pair is drawn.
        if (hx == 0.0f && hy == 0.0f) {
            break;
        }
        const QPointF point = m_map.Map(hx, hy);
        track.addData(point.x(), point.y());
    }
    // A size that is not above 0 has no ellipse (its points would be infinite or not numbers).
    const float sizeX = WordAt(record, 7);
    const float sizeY = WordAt(record, 8);
    if (!(sizeX > 0.0f) || !(sizeY > 0.0f) || !std::isfinite(sizeX) || !std::isfinite(sizeY)) {
        return;
    }
    // The radius is 1 / √size, so a size of 4 gives 0.5. Each ellipse point goes through Map, so
    // the ellipse turns with the map.
    const double radiusX = 1.0 / std::sqrt(static_cast<double>(sizeX));
    const double radiusY = 1.0 / std::sqrt(static_cast<double>(sizeY));
    for (int j = 0; j < kEllipsePoints; ++j) {
        // The angle steps by 10 degrees (2π / 36), rounded through a float.
        const double theta = static_cast<float>(j * 2.0 * kPi / 36.0);
        const QPointF point =
            m_map.Map(x + std::cos(theta) * radiusX, y + std::sin(theta) * radiusY);
        box.addData(point.x(), point.y());
    }
}

void TargetTrackerPlot::DrawDetections(QCustomPlot& back, const uint8_t* first, uint64_t words) {
    QCPCurve& detections = *Curve(back, 0);
    for (int d = 0; d < m_detectionSlots; ++d) {
        const uint8_t* record = first + uint64_t{4} * words * d;
        float x;
        float y;
        // Two words are x and y. Wider records take the range from word 0 and the angle from word
        // 3, in radians from +y: a range of 10 at π/6 gives x 5 and y 8.66.
        if (words == 2) {
            x = WordAt(record, 0);
            y = WordAt(record, 1);
            // A (0, 0) record ends the detection list.
            if (x == 0.0f && y == 0.0f) {
                break;
            }
        } else {
            const float range = WordAt(record, 0);
            const float angle = WordAt(record, 3);
            if (range == 0.0f && angle == 0.0f) {
                break;
            }
            x = range * std::sin(angle);
            y = range * std::cos(angle);
        }
        const QPointF point = m_map.Map(x, y);
        detections.addData(point.x(), point.y());
    }
}

bool TargetTrackerPlot::Fill(QCustomPlot& back, const uint8_t* frame, int /*subFrame*/) {
    // Fewer than two plottables means Setup added none, so the frame is not read.
    return back.plottableCount() >= 2 && Take(frame, &back);
}

void TargetTrackerPlot::Follow(const uint8_t* frame) {
    // Frames that are not drawn still update the id bindings, so tracks keep their slots when
    // drawing resumes.
    Take(frame, nullptr);
}

PlotSlots TargetTrackerPlot::Slots() const {
    PlotSlots ids;
    for (const Slot& slot : m_slots) {
        ids.push_back(slot.free ? std::nullopt : std::optional<int>(slot.id));
    }
    return ids;
}

void TargetTrackerPlot::RestoreSlots(const PlotSlots& ids) {
    for (size_t k = 0; k < m_slots.size(); ++k) {
        // An id past the end of the list, or an empty one, frees the slot. seen is cleared so the
        // next Take decides which slots stay.
        const bool held = k < ids.size() && ids[k].has_value();
        m_slots[k].free = !held;
        m_slots[k].id = held ? *ids[k] : -1;
        m_slots[k].seen = false;
    }
}

bool TargetTrackerPlot::Take(const uint8_t* frame, QCustomPlot* back) {
    // A smaller frame cannot hold the history word.
    if (m_format.frameBytes < kHeaderBytes) {
        return false;
    }
    // What this frame needs, in 64 bits and by division (a history length near 2^32 times the
    // slot count would not fit a product): header, the track slots with the frame's history
    // length, then the detection slots.
    const uint64_t size = m_format.frameBytes;
    uint32_t history;
    std::memcpy(&history, frame, sizeof(history));
    // A history of 5 gives 19 words, or 76 bytes per slot.
    const uint64_t recordWords = 2 * uint64_t{history} + kTrackBaseWords;
    const auto slotCount = static_cast<uint64_t>(m_trackSlots);
    // With 1000 bytes and a history of 5, at most 988 / 76 = 13 slots fit; more slots make the
    // whole frame refused and counted.
    if (slotCount > (size - kHeaderBytes) / (4 * recordWords)) {
        ++m_refused;
        return false;
    }
    const uint64_t tracksEnd = kHeaderBytes + 4 * recordWords * slotCount;
    const auto detections = static_cast<uint64_t>(m_detectionSlots);
    uint64_t words = m_detectionWords >= 0 ? static_cast<uint64_t>(m_detectionWords) : 0;
    if (m_detectionWords < 0 && detections > 0) {
        // With a per-frame width, the room is split evenly: 620 bytes left and 10 detection slots
        // give 620 / 40 = 15 words.
        words = (size - tracksEnd) / (4 * detections);
    }
    if (detections > 0 && words > 0 && detections > (size - tracksEnd) / (4 * words)) {
        ++m_refused;
        return false;
    }
    // A frame drawn replaces the targets of both pages: the shown page keeps none of the frame
    // before (every replot holds the plot mutex the fill runs under).
    for (size_t p = 0; back != nullptr && p < m_pages.size(); ++p) {
        // Only the detections and the three curves of each slot are cleared; the area curves after
        // them keep their rectangles.
        for (int c = 0; c < 1 + 3 * m_trackSlots; ++c) {
            Curve(*m_pages[p], c)->data()->clear();
        }
    }
    for (int r = 0; r < m_trackSlots; ++r) {
        const uint8_t* record = frame + kHeaderBytes + 4 * recordWords * static_cast<uint64_t>(r);
        const float x = WordAt(record, 1);
        const float y = WordAt(record, 2);
        // A (0, 0) centre ends the track list, and every slot not yet seen in this frame is freed
        // below.
        if (x == 0.0f && y == 0.0f) {
            break;
        }
        const float id = WordAt(record, 0);
        // The id is stored as a float and truncated, so 7.9 binds as 7.
        if (!std::isfinite(id) || std::fabs(id) >= 2147483648.0f) {
            continue;  // no id an int holds
        }
        const int slot = SlotFor(static_cast<int>(id));
        if (slot < 0) {
            continue;
        }
        m_slots[static_cast<size_t>(slot)].seen = true;
        if (back != nullptr) {
            DrawTrack(*back, slot, record, history);
        }
    }
    // A track missing from one frame loses its slot and may come back in another slot with another
    // colour.
    for (Slot& slot : m_slots) {
        if (!slot.seen) {
            slot.free = true;
            slot.id = -1;
        }
        slot.seen = false;
    }
    if (back == nullptr) {
        return true;
    }
    // Records that carry no position (1 or 3 words) are not read.
    if (m_detectionSlots > 0 && (words == 2 || words >= 4)) {
        DrawDetections(*back, frame + tracksEnd, words);
    }
    // The ranges are applied later by Apply on the GUI thread.
    m_rangesDue = true;
    return true;
}
