#pragma once
// The reference the range-Doppler benchmarks measure the plot window against: a plain
// QCustomPlot program's drawing of one map, the channels' coherent average in dB, written the
// obvious way (the standard library's magnitude and log10 per cell, straight into the colour
// map's cells, the colours rescaled to the data) on one 800 x 600 page. Header-only.
#include <qcustomplot.h>

#include <complex>
#include <cstdint>
#include <utility>

class PlainColorMap {
public:
    PlainColorMap(int keys, int values) : m_keys(keys), m_values(values) {
        m_page.resize(800, 600);
        m_page.yAxis->setRangeReversed(true);
        m_map = new QCPColorMap(m_page.xAxis, m_page.yAxis);
        m_map->data()->setSize(keys, values);
        m_map->data()->setRange(QCPRange(0, keys), QCPRange(0, values));
        m_map->setGradient(QCPColorGradient::gpJet);
        m_page.xAxis->setRange(0, keys);
        m_page.yAxis->setRange(0, values);
    }

    QCustomPlot& Page() { return m_page; }

    // The cells of a frame that holds nrChn maps of complex pairs, channel after channel.
    void Draw(const uint8_t* frame, int nrChn) {
        const auto* z = reinterpret_cast<const std::complex<float>*>(frame);
        const size_t cells = static_cast<size_t>(m_keys) * m_values;
        QCPColorMapData& data = *m_map->data();
        for (int j = 0; j < m_values; ++j) {
            for (int i = 0; i < m_keys; ++i) {
                const size_t k = static_cast<size_t>(j) * m_keys + i;
                std::complex<float> sum;
                for (int c = 0; c < nrChn; ++c) {
                    sum += z[c * cells + k];
                }
                const std::complex<float> average = sum / static_cast<float>(nrChn);
                data.setCell(i, j, 20.0f * std::log10(std::abs(average)));
            }
        }
        m_map->rescaleDataRange(true);
    }

    // The largest cell: (velocity bin, range bin).
    std::pair<int, int> Peak() const { return PeakOf(*m_map); }

    static std::pair<int, int> PeakOf(const QCPColorMap& map) {
        QCPColorMapData& data = *map.data();
        std::pair<int, int> peak(0, 0);
        double largest = data.cell(0, 0);
        for (int j = 0; j < data.valueSize(); ++j) {
            for (int i = 0; i < data.keySize(); ++i) {
                if (data.cell(i, j) > largest) {
                    largest = data.cell(i, j);
                    peak = {i, j};
                }
            }
        }
        return peak;
    }

private:
    int m_keys;
    int m_values;
    QCustomPlot m_page;
    QCPColorMap* m_map = nullptr;
};
