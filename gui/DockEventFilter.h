#pragma once
// Installed on detached visualisation docks: consumes a double click on a floating window's
// title bar (only platforms whose title bars Qt draws send it), so it has no effect there.
#include <QObject>

class DockEventFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
