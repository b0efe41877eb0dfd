// The plot window's map adjustment: collecting detection frames over the map, the overlay that
// fits them by hand, discarding or applying the fitted transform; and the tool-bar set-up of the
// windows that draw targets.
#include "gui/Gui.h"
#include "gui/visualization/DetectionListPlot.h"
#include "gui/visualization/PlotTransformWidget.h"
#include "gui/visualization/TransformationWidget.h"
#include "gui/visualization/VisualizationWidget.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

// Visibility is that of the tool-bar action holding the widget, not of the widget itself. The
// first match decides, and a widget on no tool bar reads as hidden.
bool VisualizationWidget::ToolShown(QWidget* widget) const {
    for (QToolBar* bar : ToolBars()) {
        for (QAction* action : bar->actions()) {
            if (bar->widgetForAction(action) == widget) {
                return action->isVisible();
            }
        }
    }
    return false;
}

// Every action holding the widget is set, and then the bars are rewrapped because the set of shown
// tools changed.
void VisualizationWidget::ShowTool(QWidget* widget, bool visible) {
    for (QToolBar* bar : ToolBars()) {
        for (QAction* action : bar->actions()) {
            if (bar->widgetForAction(action) == widget) {
                action->setVisible(visible);
            }
        }
    }
    WrapToolBars();
}

void VisualizationWidget::SetupTargetControls() {
    if (m_targetPlot == nullptr) {
        return;
    }
    // Target windows step in entries, so the frame-number field is disabled.
    m_frameNumber->setEnabled(false);
    m_entryUnits = true;
    if (m_mode == kFile) {
        m_speedUnit->setText(tr(" Entries/s"));
        m_stepUnit->setText(tr(" Entries"));
    }
    // Only detection lists over a map offer the adjustment.
    m_mapValid = m_targetPlot->Map().HasMap();
    if (m_mapValid && m_detectionPlot != nullptr) {
        ShowTool(m_collectButton, true);
        ShowTool(m_collectedLabel, true);
    }
}

void VisualizationWidget::SetTargetCurvesVisible(bool visible) {
    QCustomPlot* shown = ShownPage();
    if (shown == nullptr || m_detectionPlot == nullptr) {
        return;
    }
    // Both pages: a frame filled before the adjustment began may still swap the pages.
    WithPlotLock([&] {
        for (QCustomPlot* page : m_pages) {
            // Only the first TargetCurves() plottables are touched, bounded by each page's
            // plottable count.
            for (int c = 0; c < m_detectionPlot->TargetCurves() && c < page->plottableCount();
                 ++c) {
                page->plottable(c)->setVisible(visible);
            }
        }
    });
    shown->replot(QCustomPlot::rpQueuedReplot);
}

// The button toggles. The first press starts collecting. The second press ends it, opens the
// adjustment overlay with the collected points and locks the play controls. It is ignored while
// adjusting or without a valid map.
void VisualizationWidget::collectFrames() {
    if (m_detectionPlot == nullptr || !m_mapValid || m_adjusting) {
        return;
    }
    if (!m_collecting) {
        m_collecting = true;
        WithPlotLock([this] { m_detectionPlot->SetCollecting(true); });
        m_collectButton->setIcon(m_style->standardIcon(QStyle::SP_MediaStop));
        m_collectButton->setToolTip(tr("Stop Collecting"));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_overlayMutex);
        // The pause is set before collecting stops, so from now on the worker's target updates
        // only follow frames and leave the targets still.
        m_overlayPause = true;
    }
    m_collecting = false;
    std::vector<MapPoint> points;
    WithPlotLock([&] {
        m_detectionPlot->SetCollecting(false);
        points = m_detectionPlot->Collected();
    });
    ShowTool(m_collectButton, false);
    m_collectButton->setIcon(m_style->standardIcon(QStyle::SP_DialogNoButton));
    m_collectButton->setToolTip(tr("Collect Frames for Map-Adjustment"));
    pause();
    // Any of the four play buttons may be null; only the existing ones are disabled.
    for (QToolButton* button : {m_resetButton, m_backButton, m_playButton, m_nextButton}) {
        if (button != nullptr) {
            button->setEnabled(false);
        }
    }
    m_adjusting = true;
    ShowTool(m_discardButton, true);
    ShowTool(m_applyButton, true);
    QCustomPlot* shown = ShownPage();
    m_plotStack->ShowOverlay();
    // The overlay gets the shown page's first plottable and its viewport corners. Without
    // plottables no points are handed over.
    if (shown != nullptr && shown->plottableCount() > 0) {
        const QRect viewport = shown->viewport();
        m_plotStack->Overlay().SetPoints(shown, shown->plottable(0), viewport.left(),
                                         viewport.top(), viewport.right(), viewport.bottom(),
                                         &points);
    }
    SetTargetCurvesVisible(false);
}

// This undoes collectFrames' adjustment state: curves shown again, overlay pause cleared, play
// controls enabled, and the collect tool back in place of discard and apply.
void VisualizationWidget::EndAdjustment() {
    SetTargetCurvesVisible(true);
    {
        std::lock_guard<std::mutex> lock(m_overlayMutex);
        m_overlayPause = false;
    }
    m_adjusting = false;
    for (QToolButton* button : {m_resetButton, m_backButton, m_playButton, m_nextButton}) {
        if (button != nullptr) {
            button->setEnabled(true);
        }
    }
    ShowTool(m_discardButton, false);
    ShowTool(m_applyButton, false);
    ShowTool(m_collectButton, true);
    m_collectedLabel->clear();
}

void VisualizationWidget::discardTransform() {
    if (!m_adjusting) {
        return;
    }
    EndAdjustment();
    next();
    m_plotStack->HideOverlay();
}

void VisualizationWidget::applyTransform() {
    if (!m_adjusting) {
        return;
    }
    // The fitted transform is in place before the target updates run again.
    QTransform transform = m_mapTransformValid ? m_mapTransform : QTransform();
    m_plotStack->Overlay().GetTransform(transform);
    m_mapTransform = transform;
    m_mapTransformValid = true;
    // The map gets the transform under the plot lock, because the worker fills pages under that
    // same lock.
    WithPlotLock([&] { m_targetPlot->Map().SetMapTransform(transform); });
    EndAdjustment();
    m_plotStack->HideOverlay();
    next();
    if (m_owner != nullptr) {
        // The owner receives the stored transform together with the window's map option.
        m_owner->SetTransform(m_mapTransform, m_options.Map);
    }
}
