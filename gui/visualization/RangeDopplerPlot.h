#pragma once
// Range-Doppler maps: one colour map per receive channel and one of the channels' coherent
// average (the combo's "All", shown first), velocity across, range growing downwards, the
// magnitude in dB as colour. The worker turns a frame into the cells of new map data before
// it takes the window's locks (Prepare); under the locks the back page's maps only take that
// data over (Fill). A source without channels has nothing to average: it gets no map at all.
#include "gui/visualization/PlotType.h"

#include <array>
#include <memory>
#include <vector>

class QCPColorMap;
class QCPColorMapData;

class RangeDopplerPlot : public PlotType {
public:
    explicit RangeDopplerPlot(const SourceFormat& format);
    ~RangeDopplerPlot() override;

    std::string CheckFormat(const SourceFormat& format) const override;
    void Setup(QCustomPlot& page0, QCustomPlot& page1, QComboBox& channels,
               const QList<QColor>& colours) override;
    void Prepare(const uint8_t* frame, int subFrame) override;
    bool Fill(QCustomPlot& back, const uint8_t* frame, int subFrame) override;
    void Apply(QCustomPlot& back, QCustomPlot& shown) override;
    bool SelectChannel(QCustomPlot& shown, QCustomPlot& other, int index) override;

    // The maps of a page: 0 the average, c + 1 channel c. Empty without channels.
    const std::vector<QCPColorMap*>& Maps(int page) const { return m_maps[page != 0 ? 1 : 0]; }

private:
    // The value of a cell: 20·log10 of the magnitude, in single precision; 0 for a zero
    // magnitude (minus infinity).
    static float Decibels(float re, float im);
    void Track(size_t map, float value);
    // The dB values of cells [first, last) of every map into m_decibels.
    void ComputeDecibels(const uint8_t* frame, size_t first, size_t last);

    // A thread is worth its start from this many cells on; more than a few gain little.
    static constexpr size_t kCellsPerThread = 65536;
    static constexpr size_t kMaxDecibelThreads = 4;

    SourceFormat m_format;
    size_t m_cells = 0;                     // velocity bins × range bins
    std::array<QCustomPlot*, 2> m_pages{};  // to tell which page Fill is handed
    std::array<std::vector<QCPColorMap*>, 2> m_maps;
    // Worker thread only: the cells of the newest frame, one map's data per map, made outside
    // the window's locks and handed to the back page's maps by Fill; each map's smallest and
    // largest value (NaN cells left out).
    std::vector<std::unique_ptr<QCPColorMapData>> m_next;
    std::vector<float> m_lowest;
    std::vector<float> m_highest;
    std::vector<float> m_decibels;  // map m's cell k at m · cells + k
};
