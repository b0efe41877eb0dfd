// The plot pages of a plot window: two pages filled and shown in turn, the update functions the
// worker calls with each frame, the plot's slots it keeps while it reads frames unshown, and the
// refresh that shows the page filled last.
#include "gui/visualization/VisualizationWidget.h"

#include "gui/visualization/DetectionListPlot.h"
#include "gui/visualization/PlotPage.h"
#include "gui/visualization/PlotTransformWidget.h"

#include <qcustomplot.h>

#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cstring>

void VisualizationWidget::CreatePlotPages() {
    for (int p = 0; p < 2; ++p) {
        auto* page = new PlotPage(m_plotMutex);
        page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_plotStack->Stack().addWidget(page);
        page->installEventFilter(&m_eventFilter);
        // Every replot of a page reads its graphs, which the worker writes on the back page:
        // whatever starts one (the refresh, a resize, a drag or zoom) holds the plot mutex.
        connect(page, &QCustomPlot::beforeReplot, this, [this] { m_plotMutex.lock(); });
        connect(page, &QCustomPlot::afterReplot, this, [this] { m_plotMutex.unlock(); });
        m_pages.push_back(page);
    }
    // The updates fill page 0 first, so page 1 is the one shown.
    m_plotStack->Stack().setCurrentWidget(m_pages[1]);
}

void VisualizationWidget::SetupRangeProfilePlot(double& xmin, double& xmax, double& ymin,
                                                double& ymax) {
    m_format.xMin = xmin;
    m_format.xMax = xmax;
    m_format.yMin = ymin;
    m_format.yMax = ymax;
    m_plot->Setup(*m_pages[0], *m_pages[1], *m_channels, m_colours);
}

int VisualizationWidget::PageCount() const {
    return static_cast<int>(m_pages.size());
}

QCustomPlot* VisualizationWidget::Page(int index) const {
    return index >= 0 && index < PageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

QCustomPlot* VisualizationWidget::ShownPage() const {
    return m_pages.empty() ? nullptr
                           : static_cast<QCustomPlot*>(m_plotStack->Stack().currentWidget());
}

void VisualizationWidget::UpdatePage(const uint8_t* frame, int size, int subFrame,
                                     int16_t frameNumber, const char* text) {
    if (!m_plot || frame == nullptr || size < 0 || static_cast<uint64_t>(size) != m_expectedSize) {
        return;
    }
    m_plot->Prepare(frame, subFrame);
    std::lock_guard<std::mutex> cameraLock(m_cameraMutex);
    std::lock_guard<std::recursive_mutex> plotLock(m_plotMutex);
    const int back = m_pageFlag ? 1 : 0;
    if (m_plot->ShowsFrameNumber()) {
        m_frameText[back] = QString::number(frameNumber);
    }
    if (text != nullptr) {
        m_counterText[back] = QStringLiteral(" ") + QString::fromLatin1(text);
    }
    if (m_plot->Fill(*m_pages[static_cast<size_t>(back)], frame, subFrame)) {
        m_newData = true;
    }
}

void VisualizationWidget::UpdateData(uint8_t* frame, int size, const char* text) {
    if (frame == nullptr || size < 2) {
        return;
    }
    // The first sample of the sub-frame carries the frame counter.
    int16_t counter;
    std::memcpy(&counter, frame, sizeof(counter));
    UpdatePage(frame, size, 0, counter, text);
}

void VisualizationWidget::UpdateRPData(uint8_t* frame, int size, int subFrame, int16_t frameNumber,
                                       const char* text) {
    UpdatePage(frame, size, subFrame, frameNumber, text);
}

void VisualizationWidget::UpdateRDData(uint8_t* frame, int size, int subFrame, int16_t frameNumber,
                                       const char* text) {
    // A frame holds one map per channel: there is no sub-frame to pick.
    UpdatePage(frame, size, subFrame, frameNumber, text);
}

void VisualizationWidget::UpdateLevelData(uint8_t* frame, int size, int subFrame,
                                          int16_t frameNumber, const char* text) {
    switch (m_format.type) {
        case VisualizationData::kRangeProfile:
            UpdateRPData(frame, size, subFrame, frameNumber, text);
            break;
        case VisualizationData::kRangeDoppler:
            UpdateRDData(frame, size, subFrame, frameNumber, text);
            break;
        case VisualizationData::kDetectionList:
        case VisualizationData::kTargetTracker: {
            // While the map adjustment is shown, targets stand still; the plot still follows.
            std::lock_guard<std::mutex> pause(m_overlayMutex);
            if (!m_overlayPause) {
                UpdatePage(frame, size, subFrame, frameNumber, text);
            } else {
                FollowFrame(frame, size);
            }
            break;
        }
        default:
            break;
    }
}

void VisualizationWidget::FollowFrame(const uint8_t* frame, int size) {
    if (!FollowsFrames() || frame == nullptr || size < 0 ||
        static_cast<uint64_t>(size) != m_expectedSize) {
        return;
    }
    std::lock_guard<std::recursive_mutex> plotLock(m_plotMutex);
    m_plot->Follow(frame);
}

PlotSlots VisualizationWidget::SavePlotSlots() {
    if (!FollowsFrames()) {
        return {};
    }
    std::lock_guard<std::recursive_mutex> plotLock(m_plotMutex);
    return m_plot->Slots();
}

void VisualizationWidget::RestorePlotSlots(const PlotSlots& ids) {
    if (!FollowsFrames()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> plotLock(m_plotMutex);
    m_plot->RestoreSlots(ids);
}

void VisualizationWidget::UpdateReadFailure(int64_t entry) {
    m_failedEntry.store(entry);
}

void VisualizationWidget::Refresh() {
    std::lock_guard<std::mutex> cameraLock(m_cameraMutex);
    ShowCameraImages();
    std::lock_guard<std::recursive_mutex> plotLock(m_plotMutex);
    if (!m_newData || m_pages.size() < 2) {
        return;
    }
    // A window nobody can see (covered by another, minimised) is not drawn: its back page
    // keeps the newest frame and is shown by the first refresh that finds the window visible.
    if (!isVisible() || visibleRegion().isEmpty()) {
        return;
    }
    const int back = m_pageFlag ? 1 : 0;
    QCustomPlot& backPage = *m_pages[static_cast<size_t>(back)];
    QCustomPlot& shownPage = *m_pages[static_cast<size_t>(1 - back)];
    // Zoom and pan carry over to the page about to be shown.
    backPage.xAxis->setRange(shownPage.xAxis->range());
    backPage.yAxis->setRange(shownPage.yAxis->range());
    m_plot->Apply(backPage, shownPage);
    if (m_detectionPlot != nullptr && m_detectionPlot->Collecting()) {
        m_collectedLabel->setText(
            tr(" %n Frames collected", nullptr, m_detectionPlot->CollectedFrames()));
    }
    backPage.replot(QCustomPlot::rpRefreshHint);
    m_plotStack->Stack().setCurrentWidget(&backPage);
    m_frameNumber->setText(m_frameText[back]);
    m_counter->setText(m_counterText[back]);
    m_pageFlag = !m_pageFlag;
    m_newData = false;
}
