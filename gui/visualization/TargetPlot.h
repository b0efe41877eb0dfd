#pragma once
// What the detection-list and tracker plots share: the window's copy of the target options, the
// ground plane with its map (TargetMap), the "All" channel entry, and the axes. A fill leaves the
// ranges due; Apply sets them on both pages on the GUI thread, so the worker touches no axis.
#include "gui/visualization/PlotType.h"
#include "gui/visualization/TargetMap.h"
#include "gui/visualization/TargetOptions.h"

#include <qcustomplot.h>

class TargetPlot : public PlotType {
public:
    TargetPlot(const TargetOptions& options, const SourceFormat& format);

    bool ShowsFrameNumber() const override { return false; }
    bool SelectChannel(QCustomPlot& shown, QCustomPlot& other, int index) override;
    void Apply(QCustomPlot& back, QCustomPlot& shown) override;

    // The map, its placement and the map transform (changed only under the plot mutex).
    TargetMap& Map() { return m_map; }
    const TargetOptions& Options() const { return m_options; }

protected:
    // The "All" entry, the map behind the targets, the axes: done for both types the same way.
    void SetupPage(QCustomPlot& page) const;
    void AddAllEntry(QComboBox& channels) const;
    // A curve on the page's axes, entered in the (hidden) legend.
    static QCPCurve* AddCurve(QCustomPlot& page, const QString& name,
                              QCPCurve::LineStyle lineStyle, const QPen& pen,
                              const QCPScatterStyle& symbol);
    static QCPCurve* Curve(QCustomPlot& page, int index);

    TargetOptions m_options;
    SourceFormat m_format;
    TargetMap m_map;
    bool m_rangesDue = false;  // guarded by the window's plot mutex
};
