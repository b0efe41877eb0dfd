/*
 * Draws one frame as one graph per channel on two QCustomPlot pages. Raw mode plots the 16-bit
 * samples at the start of the frame; range mode plots the dB magnitude of the complex float points
 * of one chosen sub-frame. CheckFormat tells whether a format's byte counts hold what is read, and
 * Setup builds the graphs, combo entries and keys and must run before any Fill. Each Fill writes
 * the back page's graphs and folds the frame's extremes into smoothing state. Apply then sets the
 * resulting y range, and the axis labels when due, on both pages and resets that state.
 */
#include "gui/visualization/ChannelGraphPlot.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QCoreApplication>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>

namespace {

// The window's translation context: the combo entries belong to its tool bar.
const char* const kContext = "VisualizationWidget";
const char* const kRawKeyLabel = "N";
const char* const kRangeKeyLabel = "R (m)";
const char* const kRangeValueLabel = "X (dBV)";
// Exponential smoothing of the y range: each step keeps 95 % of the old bound and adds 5 % of the
// frame's extreme.
constexpr double kKeep = 0.95;
constexpr double kFollow = 0.05;
constexpr double kRawScale = 0.0625;  // 12-bit samples in 16-bit words

std::string Describe(const SourceFormat& f) {
    return "N " + std::to_string(f.n) + ", NrChn " + std::to_string(f.nrChn) + ", Mult " +
           std::to_string(f.mult) + ", " + std::to_string(f.xCount) + " points, " +
           std::to_string(f.frameBytes) + " bytes";
}

}  // namespace

ChannelGraphPlot::ChannelGraphPlot(Kind kind, const SourceFormat& format)
    : m_kind(kind), m_format(format) {}

// A raw plot reads one sub-frame, so 65536 frame bytes with Mult 4 give 16384; with Mult 0 the
// whole frame counts.
uint64_t ChannelGraphPlot::UpdateBytes(const SourceFormat& format) const {
    if (m_kind == Kind::kRaw && format.mult != 0) {
        return format.frameBytes / format.mult;
    }
    return format.frameBytes;
}

std::string ChannelGraphPlot::CheckFormat(const SourceFormat& f) const {
    if (f.mult == 0) {
        return "no sub-frames per frame (" + Describe(f) + ")";
    }
    if (m_kind == Kind::kRaw) {
        // Each channel's graph reads samples 1 .. M - 1 of its N samples of one sub-frame.
        const uint64_t subFrame = f.frameBytes / f.mult;
        // Widened to 64 bits before multiplying. For example, N 256 and NrChn 4 need 2048 bytes of
        // the sub-frame, and xCount may not exceed N.
        if (uint64_t{f.n} * f.nrChn * 2 > subFrame || f.xCount > f.n) {
            return "the raw samples do not fit the sub-frame (" + Describe(f) + ")";
        }
        return {};
    }
    // Channel, sub-frame and point index pairs of 32-bit floats.
    if (uint64_t{f.nrChn} * f.mult * f.xCount * 8 > f.frameBytes) {
        return "the range profiles do not fit the frame (" + Describe(f) + ")";
    }
    return {};
}

void ChannelGraphPlot::Setup(QCustomPlot& page0, QCustomPlot& page1, QComboBox& channels,
                             const QList<QColor>& colours) {
    const int nrChn = static_cast<int>(m_format.nrChn);
    // Raw mode skips sample 0, so xCount 256 gives 255 points, and an xCount below 2 gives none.
    const int points = m_kind == Kind::kRaw
                           ? (m_format.xCount >= 2 ? static_cast<int>(m_format.xCount) - 1 : 0)
                           : static_cast<int>(m_format.xCount);
    channels.addItem(QCoreApplication::translate(kContext, "All"));
    QCustomPlot* pages[2] = {&page0, &page1};
    for (int p = 0; p < 2; ++p) {
        QCustomPlot& page = *pages[p];
        for (int c = 0; c < nrChn; ++c) {
            const QString name = QCoreApplication::translate(kContext, "Channel %1").arg(c + 1);
            if (QCPGraph* graph = page.addGraph()) {
                graph->setName(name);
                // More channels than colours: the colours repeat.
                graph->setPen(QPen(colours.value(c % std::max(1, colours.size()))));
                graph->addToLegend();
            }
            // Combo entries come from page 0 only, so each channel is listed once, after All at
            // index 0.
            if (p == 0) {
                channels.addItem(name);
            }
        }
        page.xAxis->setRange(m_format.xMin, m_format.xMax);
        page.yAxis->setRange(m_format.yMin, m_format.yMax);
        page.setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    }
    m_values.assign(static_cast<size_t>(nrChn), QVector<double>(points));
    m_keys.resize(points);
    for (int k = 0; k < points; ++k) {
        // Raw keys are sample numbers counted from xMin + 1. Range keys are spread evenly: xMin 0,
        // xMax 10 and 250 points give steps of 0.04, so the last key is 9.96, below xMax.
        m_keys[k] = m_kind == Kind::kRaw
                        ? m_format.xMin + k + 1
                        : m_format.xMin + k * (m_format.xMax - m_format.xMin) / points;
    }
}

// Because of the else-if, a value that raises the maximum is not tested against the minimum. Both
// bounds start at 0 in Fill, so the tracked range always contains 0, and a NaN fails both tests.
void ChannelGraphPlot::Track(double value, double& minimum, double& maximum) const {
    if (value > maximum) {
        maximum = value;
    } else if (value < minimum && value >= std::numeric_limits<double>::lowest()) {
        // The minus infinity of a zero magnitude never becomes the minimum.
        minimum = value;
    }
}

void ChannelGraphPlot::FillRaw(QCustomPlot& back, const uint8_t* frame, double& minimum,
                               double& maximum) {
    const int points = m_keys.size();
    for (size_t c = 0; c < m_values.size(); ++c) {
        QVector<double>& values = m_values[c];
        // Channel c starts c * N * 2 bytes into the frame; memcpy reads each sample without
        // needing alignment.
        const uint8_t* channel = frame + c * m_format.n * 2;
        for (int k = 0; k < points; ++k) {
            int16_t sample;
            std::memcpy(&sample, channel + (static_cast<size_t>(k) + 1) * 2, sizeof(sample));
            // Point k plots sample k + 1; for example, a sample of 1600 becomes 100.
            values[k] = sample * kRawScale;
            Track(values[k], minimum, maximum);
        }
        if (QCPGraph* graph = back.graph(static_cast<int>(c))) {
            graph->setData(m_keys, values, true);
        }
    }
}

void ChannelGraphPlot::FillRangeProfile(QCustomPlot& back, const uint8_t* frame, int subFrame,
                                        double& minimum, double& maximum) {
    const int points = m_keys.size();
    const auto s = static_cast<size_t>(subFrame);
    for (size_t c = 0; c < m_values.size(); ++c) {
        QVector<double>& values = m_values[c];
        // The rows as the computation wrote them: sorted by channel, or chirp after chirp.
        const size_t row =
            m_format.rowsSortedByChannel ? c * m_format.mult + s : s * m_format.nrChn + c;
        const size_t first = row * points;
        for (int k = 0; k < points; ++k) {
            float pair[2];
            std::memcpy(pair, frame + (first + static_cast<size_t>(k)) * 8, sizeof(pair));
            const float magnitude = std::abs(std::complex<float>(pair[0], pair[1]));
            // 20 log10 of the magnitude: 1 gives 0 dB, 0.1 gives -20 dB, and 0 gives minus
            // infinity, which Track skips.
            values[k] = static_cast<double>(20.0f * std::log10(magnitude));
            Track(values[k], minimum, maximum);
        }
        if (QCPGraph* graph = back.graph(static_cast<int>(c))) {
            graph->setData(m_keys, values, true);
        }
    }
}

bool ChannelGraphPlot::Fill(QCustomPlot& back, const uint8_t* frame, int subFrame) {
    double minimum = 0.0;
    double maximum = 0.0;
    bool direct = false;
    if (m_kind == Kind::kRaw) {
        FillRaw(back, frame, minimum, maximum);
        direct = m_firstRange;
    } else {
        // A sub-frame outside 0 .. Mult - 1 returns false without touching the range state.
        if (subFrame < 0 || static_cast<uint32_t>(subFrame) >= m_format.mult) {
            return false;
        }
        FillRangeProfile(back, frame, subFrame, minimum, maximum);
        // Set directly only by a profile that never rises above 0 dB.
        direct = m_firstRange && minimum != maximum && maximum > -1e-6 && maximum < 1e-6;
    }
    // A direct range replaces whatever was accumulated since the last Apply and schedules the axis
    // labels.
    if (direct) {
        m_firstRange = false;
        m_direct = true;
        m_directLower = minimum;
        m_directUpper = maximum;
        m_decay = 1.0;
        m_addLower = 0.0;
        m_addUpper = 0.0;
        m_labelsDue = true;
        m_lastSmoothed = false;
    } else {
        // After n smoothed fills, m_decay is 0.95^n and the adds hold the weighted sums, so
        // Apply's decay * base + add equals n smoothing steps on the base range.
        m_decay *= kKeep;
        m_addLower = kKeep * m_addLower + kFollow * minimum;
        m_addUpper = kKeep * m_addUpper + kFollow * maximum;
        m_lastSmoothed = true;
        m_lastLower = minimum;
        m_lastUpper = maximum;
    }
    m_filled = true;
    return true;
}

void ChannelGraphPlot::Apply(QCustomPlot& back, QCustomPlot& shown) {
    if (!m_filled) {
        return;
    }
    // For example, a base upper of 10 and one fill with maximum 20 give 0.95 * 10 + 1 = 10.5, and
    // the extra step below gives 0.95 * 10.5 + 0.05 * 20 = 10.975.
    const QCPRange base = m_direct ? QCPRange(m_directLower, m_directUpper) : back.yAxis->range();
    QCPRange range(m_decay * base.lower + m_addLower, m_decay * base.upper + m_addUpper);
    // The back page's range after the fills; the page that shows is one step ahead of it.
    if (m_lastSmoothed) {
        range = QCPRange(kKeep * range.lower + kFollow * m_lastLower,
                         kKeep * range.upper + kFollow * m_lastUpper);
    }
    for (QCustomPlot* page : {&back, &shown}) {
        page->yAxis->setRange(range);
        // Labels are set only after a direct fill.
        if (m_labelsDue) {
            if (m_kind == Kind::kRaw) {
                page->xAxis->setLabel(QString::fromLatin1(kRawKeyLabel));
            } else {
                page->yAxis->setLabel(QString::fromLatin1(kRangeValueLabel));
                page->xAxis->setLabel(QString::fromLatin1(kRangeKeyLabel));
            }
        }
    }
    // With m_filled cleared, the next Apply changes nothing until another Fill.
    m_labelsDue = false;
    m_filled = false;
    m_direct = false;
    m_lastSmoothed = false;
    m_decay = 1.0;
    m_addLower = 0.0;
    m_addUpper = 0.0;
}

bool ChannelGraphPlot::SelectChannel(QCustomPlot& shown, QCustomPlot& other, int index) {
    // With no graphs yet (before Setup, or with NrChn 0) there is nothing to select. Index 0 shows
    // every graph and index i only graph i - 1, matching the combo built in Setup.
    if (shown.graphCount() == 0) {
        return false;
    }
    for (QCustomPlot* page : {&shown, &other}) {
        for (int c = 0; c < page->graphCount(); ++c) {
            page->graph(c)->setVisible(index == 0 || c == index - 1);
        }
    }
    return true;
}
