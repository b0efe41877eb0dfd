#include "gui/visualization/RangeDopplerPlot.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The window's translation context: the combo entries belong to its tool bar.
const char* const kContext = "VisualizationWidget";
const char* const kKeyLabel = "Velocity";
const char* const kValueLabel = "Range";

std::string Describe(const SourceFormat& f) {
    return "NrChn " + std::to_string(f.nrChn) + ", " + std::to_string(f.xCount) + " x " +
           std::to_string(f.yCount) + " cells, " + std::to_string(f.frameBytes) + " bytes";
}

double FromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint64_t ToBits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// 10·log10 of a normal positive power, to about one part in 1e16, so the float made of it is
// the one libm's log10 gives: the power is split into 2^e · m with m in [√½, √2), and
// ln m = 2·atanh(s), s = (m − 1)/(m + 1), |s| ≤ 0.172, is its series up to s^19. Plain
// arithmetic on the bits, without a call or a branch, so that a loop of it vectorises.
double TenLog10(double power) {
    constexpr uint64_t kOne = 0x3FF0000000000000;       // 1.0
    constexpr uint64_t kRootHalf = 0x3FE6A09E667F3BCD;  // √½
    constexpr uint64_t kTwoTo52 = 0x4330000000000000;   // 2^52
    constexpr double kLn2 = 0.69314718055994530942;
    constexpr double kTenOverLn10 = 4.34294481903251827651;
    const uint64_t bits = ToBits(power);
    const uint64_t biased = (bits + (kOne - kRootHalf)) >> 52;  // e + 1023
    const double m = FromBits(bits - (biased << 52) + kOne);
    const double e = FromBits(kTwoTo52 | biased) - (4503599627370496.0 + 1023.0);
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double series = 1.0 / 19.0;
    series = series * s2 + 1.0 / 17.0;
    series = series * s2 + 1.0 / 15.0;
    series = series * s2 + 1.0 / 13.0;
    series = series * s2 + 1.0 / 11.0;
    series = series * s2 + 1.0 / 9.0;
    series = series * s2 + 1.0 / 7.0;
    series = series * s2 + 1.0 / 5.0;
    series = series * s2 + 1.0 / 3.0;
    const double lnM = 2.0 * s + 2.0 * s * s2 * series;
    return (e * kLn2 + lnM) * kTenOverLn10;
}

// The value of each cell of `count` complex values (real, imaginary): 20·log10 of the
// magnitude as a float (10·log10 of the squared magnitude, squared in double so no float
// overflows), 0 where that is infinite (a zero magnitude, an infinite part), NaN from NaN.
void Decibels(const float* pairs, size_t count, float* out) {
    constexpr double kLargest = std::numeric_limits<double>::max();
    for (size_t k = 0; k < count; ++k) {
        const double re = pairs[2 * k];
        const double im = pairs[2 * k + 1];
        // A squared float is 0, a normal double, infinite or NaN: never subnormal.
        const double power = re * re + im * im;
        const auto value = static_cast<float>(TenLog10(power));
        const float other = power != power ? static_cast<float>(power) : 0.0f;
        out[k] = (power > 0.0) & (power <= kLargest) ? value : other;
    }
}

}  // namespace

RangeDopplerPlot::RangeDopplerPlot(const SourceFormat& format)
    : m_format(format), m_cells(size_t{format.xCount} * format.yCount) {}

RangeDopplerPlot::~RangeDopplerPlot() = default;

std::string RangeDopplerPlot::CheckFormat(const SourceFormat& f) const {
    if (f.xCount == 0 || f.yCount == 0) {
        return "the range-Doppler map has no cells (" + Describe(f) + ")";
    }
    // One complex pair of 32-bit floats per channel and cell.
    if (uint64_t{f.nrChn} * f.xCount * f.yCount * 8 > f.frameBytes) {
        return "the range-Doppler maps do not fit the frame (" + Describe(f) + ")";
    }
    return {};
}

void RangeDopplerPlot::Setup(QCustomPlot& page0, QCustomPlot& page1, QComboBox& channels,
                             const QList<QColor>&) {
    const int nrChn = static_cast<int>(m_format.nrChn);
    const int keys = static_cast<int>(m_format.xCount);
    const int values = static_cast<int>(m_format.yCount);
    const QCPRange keyRange(m_format.xMin, m_format.xMax);
    const QCPRange valueRange(m_format.yMin, m_format.yMax);
    channels.addItem(QCoreApplication::translate(kContext, "All"));
    m_pages = {&page0, &page1};
    for (int p = 0; p < 2; ++p) {
        QCustomPlot& page = *m_pages[static_cast<size_t>(p)];
        page.xAxis->setRange(keyRange);
        page.xAxis->setLabel(QString::fromLatin1(kKeyLabel));
        page.yAxis->setRangeReversed(true);
        page.yAxis->setRange(valueRange);
        page.yAxis->setLabel(QString::fromLatin1(kValueLabel));
        // Without channels there is no average either: no map at all.
        for (int m = 0; nrChn > 0 && m <= nrChn; ++m) {
            auto* map = new QCPColorMap(page.xAxis, page.yAxis);
            map->data()->setSize(keys, values);
            map->data()->setRange(keyRange, valueRange);
            map->setGradient(QCPColorGradient::gpJet);
            map->setVisible(m == 0);
            m_maps[static_cast<size_t>(p)].push_back(map);
            if (p == 0 && m > 0) {
                channels.addItem(QCoreApplication::translate(kContext, "Channel %1").arg(m));
            }
        }
        m_current[static_cast<size_t>(p)].assign(m_maps[static_cast<size_t>(p)].size(), false);
        auto* margins = new QCPMarginGroup(&page);
        page.axisRect()->setMarginGroup(QCP::msTop | QCP::msBottom, margins);
    }
    if (nrChn > 0) {
        m_nextData = std::make_unique<QCPColorMapData>(keys, values, keyRange, valueRange);
    }
}

void RangeDopplerPlot::ComputeMap(const float* frame, size_t map, Scratch& scratch,
                                  QCPColorMapData& data, float& lowest, float& highest) const {
    // Pair (c · My + j) · M + i is channel c, range bin j, velocity bin i: cell k = j · M + i
    // of channel c is pair c · cells + k. Map 0 is the average, map c + 1 channel c.
    const size_t floats = 2 * m_cells;
    const float* pairs = frame + (map > 0 ? (map - 1) * floats : 0);
    if (map == 0) {
        // Summed channel by channel in channel order, as a sum per cell would add them.
        scratch.average.resize(floats);
        float* sum = scratch.average.data();
        std::memcpy(sum, frame, floats * sizeof(float));
        for (size_t c = 1; c < m_format.nrChn; ++c) {
            const float* channel = frame + c * floats;
            for (size_t k = 0; k < floats; ++k) {
                sum[k] += channel[k];
            }
        }
        const auto channels = static_cast<float>(m_format.nrChn);
        for (size_t k = 0; k < floats; ++k) {
            sum[k] /= channels;
        }
        pairs = sum;
    }
    scratch.decibels.resize(m_cells);
    Decibels(pairs, m_cells, scratch.decibels.data());
    lowest = std::numeric_limits<float>::infinity();
    highest = -lowest;
    const int keys = static_cast<int>(m_format.xCount);
    const int rows = static_cast<int>(m_format.yCount);
    const float* cell = scratch.decibels.data();
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < keys; ++i, ++cell) {
            data.setCell(i, j, static_cast<double>(*cell));
            // Comparisons with NaN fail: a NaN cell neither widens nor narrows the range.
            if (*cell < lowest) {
                lowest = *cell;
            }
            if (*cell > highest) {
                highest = *cell;
            }
        }
    }
}

void RangeDopplerPlot::Prepare(const uint8_t* frame, int) {
    m_nextReady = false;
    if (frame == nullptr || m_format.nrChn == 0) {
        return;
    }
    // The frame is kept (Fill hands it to the page) for a map chosen later.
    m_nextFrame.resize(2 * m_format.nrChn * m_cells);
    std::memcpy(m_nextFrame.data(), frame, m_nextFrame.size() * sizeof(float));
    m_nextMap = m_shown.load(std::memory_order_relaxed);
    ComputeMap(m_nextFrame.data(), m_nextMap, m_workScratch, *m_nextData, m_nextLowest,
               m_nextHighest);
    m_nextReady = true;
}

void RangeDopplerPlot::Bring(size_t page, size_t map) {
    if (map >= m_maps[page].size() || m_pageFrames[page].empty() || m_current[page][map]) {
        return;
    }
    QCPColorMap& target = *m_maps[page][map];
    float lowest;
    float highest;
    ComputeMap(m_pageFrames[page].data(), map, m_lockedScratch, *target.data(), lowest, highest);
    if (lowest <= highest) {
        target.setDataRange(QCPRange(lowest, highest));
    }
    m_current[page][map] = true;
}

bool RangeDopplerPlot::Fill(QCustomPlot& back, const uint8_t*, int) {
    const size_t page = &back == m_pages[1] ? 1 : 0;
    const std::vector<QCPColorMap*>& maps = m_maps[page];
    if (!m_nextReady || maps.empty()) {
        return false;
    }
    m_nextReady = false;
    // The page takes the frame over; its other maps hold an older one until they are chosen.
    m_pageFrames[page].swap(m_nextFrame);
    m_current[page].assign(maps.size(), false);
    QCPColorMap& map = *maps[m_nextMap];
    // Copied into the map's own cells: no allocation, and the prepared cells stay the worker's.
    map.setData(m_nextData.get(), true);
    // The smallest to the largest cell, as a rescale to the data would find them.
    if (m_nextLowest <= m_nextHighest) {
        map.setDataRange(QCPRange(m_nextLowest, m_nextHighest));
    }
    m_current[page][m_nextMap] = true;
    // A map chosen while the frame was prepared is made here.
    Bring(page, m_shown.load(std::memory_order_relaxed));
    return true;
}

void RangeDopplerPlot::Apply(QCustomPlot&, QCustomPlot&) {
    // The maps keep the source's axes.
}

bool RangeDopplerPlot::SelectChannel(QCustomPlot&, QCustomPlot&, int index) {
    if (m_maps[0].empty()) {
        return false;
    }
    if (index >= 0 && static_cast<size_t>(index) < m_maps[0].size()) {
        m_shown.store(static_cast<size_t>(index), std::memory_order_relaxed);
        Bring(0, static_cast<size_t>(index));
        Bring(1, static_cast<size_t>(index));
    }
    for (const std::vector<QCPColorMap*>& maps : m_maps) {
        for (size_t m = 0; m < maps.size(); ++m) {
            maps[m]->setVisible(static_cast<int>(m) == index);
        }
    }
    return true;
}
