#pragma once
// One line graph per receive channel: raw data (the samples of one sub-frame, divided by 16;
// sample 0 carries the frame counter and is not plotted) or range profiles (20·log10 of each
// complex value's magnitude, in dB; a channel's row of the sub-frame shown is read where the
// computation put it, sorted by channel or in chirp order). The value axis follows the data slowly:
// the first frame may set it directly; each later frame moves each end of the back page 5 % of the
// way to the frame's extreme, and the shown page 5 % further from there, and a refresh shows the
// shown page's range. The worker only computes that movement (Fill); the GUI thread applies it to
// the pages (Apply).
#include "gui/visualization/PlotType.h"

#include <QVector>

class ChannelGraphPlot : public PlotType {
public:
    enum class Kind { kRaw, kRangeProfile };

    ChannelGraphPlot(Kind kind, const SourceFormat& format);

    uint64_t UpdateBytes(const SourceFormat& format) const override;
    std::string CheckFormat(const SourceFormat& format) const override;
    void Setup(QCustomPlot& page0, QCustomPlot& page1, QComboBox& channels,
               const QList<QColor>& colours) override;
    bool Fill(QCustomPlot& back, const uint8_t* frame, int subFrame) override;
    void Apply(QCustomPlot& back, QCustomPlot& shown) override;
    bool SelectChannel(QCustomPlot& shown, QCustomPlot& other, int index) override;

    const QVector<double>& Keys() const { return m_keys; }

private:
    void FillRaw(QCustomPlot& back, const uint8_t* frame, double& minimum, double& maximum);
    void FillRangeProfile(QCustomPlot& back, const uint8_t* frame, int subFrame, double& minimum,
                          double& maximum);
    void Track(double value, double& minimum, double& maximum) const;

    Kind m_kind;
    SourceFormat m_format;
    QVector<double> m_keys;                 // shared by every graph of both pages
    std::vector<QVector<double>> m_values;  // one per channel, reused for every frame

    // Guarded by the window's plot mutex: what the fills since the last Apply did to the value
    // axis. A direct range replaces the base; each later frame multiplies the back page's range
    // by 0.95 and adds 0.05 of its extreme, so k frames give decay 0.95^k and the sums below; the
    // shown page takes one step more from there with the last frame's extremes.
    bool m_firstRange = true;
    bool m_filled = false;
    bool m_direct = false;
    double m_directLower = 0.0;
    double m_directUpper = 0.0;
    double m_decay = 1.0;
    double m_addLower = 0.0;
    double m_addUpper = 0.0;
    bool m_lastSmoothed = false;  // the last fill moved the range (it did not set it)
    double m_lastLower = 0.0;
    double m_lastUpper = 0.0;
    bool m_labelsDue = false;
};
