/*
 * Swallows only non-client double clicks; every other event passes on.
 */
#include "gui/DockEventFilter.h"

#include <QEvent>

bool DockEventFilter::eventFilter(QObject* watched, QEvent* event) {
    (void)watched;
    return event->type() == QEvent::NonClientAreaMouseButtonDblClick;
}
