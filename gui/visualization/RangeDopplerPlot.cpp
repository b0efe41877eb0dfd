#include "gui/visualization/RangeDopplerPlot.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QCoreApplication>
#include <cmath>
#include <complex>
#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

namespace {

// The window's translation context: the combo entries belong to its tool bar.
const char* const kContext = "VisualizationWidget";
const char* const kKeyLabel = "Velocity";
const char* const kValueLabel = "Range";

std::string Describe(const SourceFormat& f) {
    return "NrChn " + std::to_string(f.nrChn) + ", " + std::to_string(f.xCount) + " x " +
           std::to_string(f.yCount) + " cells, " + std::to_string(f.frameBytes) + " bytes";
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
    channels.addItem(QCoreApplication::translate(kContext, "All"));
    m_pages = {&page0, &page1};
    for (int p = 0; p < 2; ++p) {
        QCustomPlot& page = *m_pages[static_cast<size_t>(p)];
        page.xAxis->setRange(m_format.xMin, m_format.xMax);
        page.xAxis->setLabel(QString::fromLatin1(kKeyLabel));
        page.yAxis->setRangeReversed(true);
        page.yAxis->setRange(m_format.yMin, m_format.yMax);
        page.yAxis->setLabel(QString::fromLatin1(kValueLabel));
        // Without channels there is no average either: no map at all.
        for (int m = 0; nrChn > 0 && m <= nrChn; ++m) {
            auto* map = new QCPColorMap(page.xAxis, page.yAxis);
            map->data()->setSize(keys, values);
            map->data()->setRange(QCPRange(m_format.xMin, m_format.xMax),
                                  QCPRange(m_format.yMin, m_format.yMax));
            map->setGradient(QCPColorGradient::gpJet);
            map->setVisible(m == 0);
            m_maps[static_cast<size_t>(p)].push_back(map);
            if (p == 0 && m > 0) {
                channels.addItem(QCoreApplication::translate(kContext, "Channel %1").arg(m));
            }
        }
        auto* margins = new QCPMarginGroup(&page);
        page.axisRect()->setMarginGroup(QCP::msTop | QCP::msBottom, margins);
    }
    if (nrChn > 0) {
        m_lowest.assign(static_cast<size_t>(nrChn) + 1, 0.0f);
        m_highest.assign(static_cast<size_t>(nrChn) + 1, 0.0f);
    }
}

float RangeDopplerPlot::Decibels(float re, float im) {
    // 10·log10 of the squared magnitude, squared in double so no float overflows: the same
    // float as 20·log10 of the magnitude, without the slower float hypotenuse.
    const double power = static_cast<double>(re) * re + static_cast<double>(im) * im;
    const auto v = static_cast<float>(10.0 * std::log10(power));
    return std::isinf(v) ? 0.0f : v;
}

void RangeDopplerPlot::Track(size_t map, float value) {
    // Comparisons with NaN fail: a NaN cell neither widens nor narrows the colour range.
    if (value < m_lowest[map]) {
        m_lowest[map] = value;
    }
    if (value > m_highest[map]) {
        m_highest[map] = value;
    }
}

void RangeDopplerPlot::Prepare(const uint8_t* frame, int) {
    const size_t nrChn = m_format.nrChn;
    m_next.clear();
    if (frame == nullptr || nrChn == 0) {
        return;
    }
    const size_t maps = nrChn + 1;
    m_decibels.resize(maps * m_cells);
    // The dB pass is most of a frame's cost: its cells are shared among a few threads, each
    // writing its own part of a plain array; the maps are filled from it on this thread.
    const size_t parts = std::min<size_t>(
        kMaxDecibelThreads,
        std::max<size_t>(1, std::min<size_t>(std::thread::hardware_concurrency(),
                                             maps * m_cells / kCellsPerThread)));
    std::vector<std::thread> helpers;
    for (size_t p = 1; p < parts; ++p) {
        helpers.emplace_back(&RangeDopplerPlot::ComputeDecibels, this, frame,
                             m_cells * p / parts, m_cells * (p + 1) / parts);
    }
    ComputeDecibels(frame, 0, m_cells / parts);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    const int keys = static_cast<int>(m_format.xCount);
    const int rows = static_cast<int>(m_format.yCount);
    const float inf = std::numeric_limits<float>::infinity();
    for (size_t m = 0; m < maps; ++m) {
        auto data = std::make_unique<QCPColorMapData>(keys, rows,
                                                      QCPRange(m_format.xMin, m_format.xMax),
                                                      QCPRange(m_format.yMin, m_format.yMax));
        m_lowest[m] = inf;
        m_highest[m] = -inf;
        const float* cell = m_decibels.data() + m * m_cells;
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < keys; ++i, ++cell) {
                data->setCell(i, j, static_cast<double>(*cell));
                Track(m, *cell);
            }
        }
        m_next.push_back(std::move(data));
    }
}

void RangeDopplerPlot::ComputeDecibels(const uint8_t* frame, size_t first, size_t last) {
    // Pair (c · My + j) · M + i is channel c, range bin j, velocity bin i: cell k = j · M + i
    // of channel c is pair c · cells + k. Map 0 is the average, map c + 1 channel c.
    const size_t nrChn = m_format.nrChn;
    const float channels = static_cast<float>(nrChn);
    for (size_t k = first; k < last; ++k) {
        float sumRe = 0.0f;
        float sumIm = 0.0f;
        for (size_t c = 0; c < nrChn; ++c) {
            float z[2];
            std::memcpy(z, frame + (c * m_cells + k) * sizeof(z), sizeof(z));
            sumRe += z[0];
            sumIm += z[1];
            m_decibels[(c + 1) * m_cells + k] = Decibels(z[0], z[1]);
        }
        m_decibels[k] = Decibels(sumRe / channels, sumIm / channels);
    }
}

bool RangeDopplerPlot::Fill(QCustomPlot& back, const uint8_t*, int) {
    const std::vector<QCPColorMap*>& maps = m_maps[&back == m_pages[1] ? 1 : 0];
    if (m_next.size() != maps.size() || maps.empty()) {
        return false;
    }
    for (size_t m = 0; m < maps.size(); ++m) {
        // The map takes the prepared cells over and frees its old ones.
        maps[m]->setData(m_next[m].release(), false);
        // The smallest to the largest cell, as a rescale to the data would find them.
        if (m_lowest[m] <= m_highest[m]) {
            maps[m]->setDataRange(QCPRange(m_lowest[m], m_highest[m]));
        }
    }
    m_next.clear();
    return true;
}

void RangeDopplerPlot::Apply(QCustomPlot&, QCustomPlot&) {
    // The maps keep the source's axes.
}

bool RangeDopplerPlot::SelectChannel(QCustomPlot&, QCustomPlot&, int index) {
    if (m_maps[0].empty()) {
        return false;
    }
    for (const std::vector<QCPColorMap*>& maps : m_maps) {
        for (size_t m = 0; m < maps.size(); ++m) {
            maps[m]->setVisible(static_cast<int>(m) == index);
        }
    }
    return true;
}
