#pragma once
// Installed on detached visualisation docks: consumes a double click on a floating window's
// title bar where the window system draws that bar (a non-client double click), so it has no
// effect there. Where Qt draws the bar (X11) the double click reaches the dock, which belongs to
// no dock area and so is not docked again.
#include <QObject>

class DockEventFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
