#pragma once
// Range-Doppler maps: one colour map per receive channel and one of the channels' coherent
// average (the combo's "All", shown first), velocity across, range growing downwards, the
// magnitude in dB as colour. Only the map the combo shows is computed per frame: the worker
// turns the frame into that map's cells before it takes the window's locks (Prepare), and under
// the locks the back page's map takes them over (Fill). Each page keeps the frame its maps were
// filled from, so a map chosen later is computed from the frame its page holds. A source
// without channels has nothing to average: it gets no map at all.
//
// Threads: the m_next* members and m_workScratch are the worker's alone; the pages' frames,
// which of their maps hold them and m_lockedScratch are guarded by the window's plot mutex
// (Fill, SelectChannel); m_shown is written under the plot mutex and read by Prepare without it.
#include "gui/visualization/PlotType.h"

#include <array>
#include <atomic>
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
    // Buffers of one map's computation, sized once.
    struct Scratch {
        std::vector<float> average;   // the channels' average, as complex pairs
        std::vector<float> decibels;  // the map's cells
    };

    // Map m of a frame (its complex pairs, channel after channel) into data; its smallest and
    // largest cell, NaN cells left out (lowest > highest when every cell is NaN).
    void ComputeMap(const float* frame, size_t map, Scratch& scratch, QCPColorMapData& data,
                    float& lowest, float& highest) const;
    // Under the plot mutex: map m of page p from the page's frame, unless it holds it already.
    void Bring(size_t page, size_t map);

    SourceFormat m_format;
    size_t m_cells = 0;                     // velocity bins × range bins
    std::array<QCustomPlot*, 2> m_pages{};  // to tell which page Fill is handed
    std::array<std::vector<QCPColorMap*>, 2> m_maps;
    std::atomic<size_t> m_shown{0};  // the map the combo shows

    // Worker thread only: the newest frame's complex pairs and the shown map's cells made from
    // it, kept across frames; m_nextMap is the map they belong to.
    std::vector<float> m_nextFrame;
    std::unique_ptr<QCPColorMapData> m_nextData;
    size_t m_nextMap = 0;
    bool m_nextReady = false;
    float m_nextLowest = 0.0f;
    float m_nextHighest = 0.0f;
    Scratch m_workScratch;

    // Guarded by the plot mutex: each page's frame (empty before its first) and which of the
    // page's maps show it.
    std::array<std::vector<float>, 2> m_pageFrames;
    std::array<std::vector<bool>, 2> m_current;
    Scratch m_lockedScratch;
};
