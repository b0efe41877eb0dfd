/*
 * Handles pointer events under the window's plot mutex, and every other event unlocked.
 */
#include "gui/visualization/PlotPage.h"

PlotPage::PlotPage(std::recursive_mutex& plotMutex) : m_plotMutex(plotMutex) {}

bool PlotPage::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel: {
            // The recursive mutex lets a handler on this thread lock it again without deadlock.
            std::lock_guard<std::recursive_mutex> lock(m_plotMutex);
            return QCustomPlot::event(event);
        }
        default:
            return QCustomPlot::event(event);
    }
}
