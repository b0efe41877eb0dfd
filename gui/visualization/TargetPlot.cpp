/*
 * Holds the setup shared by the target plots. The constructor copies the options and the source
 * format, then loads the map from that copy. SetupPage places the map on a page and sets its
 * labels, ranges and drag and zoom. After a fill marks the ranges due, Apply copies the map's
 * ranges onto both pages.
 */
#include "gui/visualization/TargetPlot.h"

#include <QComboBox>
#include <QCoreApplication>

namespace {

// The window's translation context: the combo entry belongs to its tool bar.
const char* const kContext = "VisualizationWidget";
const char* const kKeyLabel = "X (m)";
const char* const kValueLabel = "Y (m)";

}  // namespace

TargetPlot::TargetPlot(const TargetOptions& options, const SourceFormat& format)
    : m_options(options), m_format(format) {
    m_map.Load(m_options);
}

void TargetPlot::AddAllEntry(QComboBox& channels) const {
    channels.addItem(QCoreApplication::translate(kContext, "All"));
    // All channels are drawn together, so the combo holds only this entry and is disabled.
    channels.setEnabled(false);
}

void TargetPlot::SetupPage(QCustomPlot& page) const {
    m_map.Place(page);
    page.xAxis->setLabel(QString::fromLatin1(kKeyLabel));
    page.yAxis->setLabel(QString::fromLatin1(kValueLabel));
    page.xAxis->setRange(m_map.MinX(), m_map.MaxX());
    page.yAxis->setRange(m_map.MinY(), m_map.MaxY());
    page.setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
}

QCPCurve* TargetPlot::AddCurve(QCustomPlot& page, const QString& name,
                               QCPCurve::LineStyle lineStyle, const QPen& pen,
                               const QCPScatterStyle& symbol) {
    auto* curve = new QCPCurve(page.xAxis, page.yAxis);
    curve->setName(name);
    curve->setLineStyle(lineStyle);
    curve->setPen(pen);
    curve->setScatterStyle(symbol);
    curve->addToLegend();
    return curve;
}

QCPCurve* TargetPlot::Curve(QCustomPlot& page, int index) {
    // This is null when index names no plottable or the plottable is not a QCPCurve.
    return qobject_cast<QCPCurve*>(page.plottable(index));
}

bool TargetPlot::SelectChannel(QCustomPlot& /*shown*/, QCustomPlot& /*other*/, int /*index*/) {
    return false;
}

void TargetPlot::Apply(QCustomPlot& back, QCustomPlot& shown) {
    // Ranges are reset only once per drawn frame, so a drag or zoom lasts until the next fill.
    if (!m_rangesDue) {
        return;
    }
    for (QCustomPlot* page : {&back, &shown}) {
        page->xAxis->setRange(m_map.MinX(), m_map.MaxX());
        page->yAxis->setRange(m_map.MinY(), m_map.MaxY());
    }
    m_rangesDue = false;
}
