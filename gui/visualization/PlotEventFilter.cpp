/*
 * Swallows mouse presses and releases while blocking is set; the flag is read and written only
 * under m_mutex.
 */
#include "gui/visualization/PlotEventFilter.h"

#include <qcustomplot.h>

#include <QEvent>

PlotEventFilter::PlotEventFilter() {
    // Registered so that QCPRange values can travel through queued signal connections.
    qRegisterMetaType<QCPRange>("QCPRange");
}

PlotEventFilter::~PlotEventFilter() = default;

void PlotEventFilter::Block() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocking = true;
}

void PlotEventFilter::Unblock() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocking = false;
}

bool PlotEventFilter::IsBlocking() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocking;
}

bool PlotEventFilter::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        // Returning true stops the event before the plot sees it.
        return IsBlocking();
    }
    return false;
}
