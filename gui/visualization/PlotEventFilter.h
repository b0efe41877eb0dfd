#pragma once
// Event filter of both plot pages of a window: while a replay plays, mouse presses and releases
// on the plots are swallowed (dragging would fight the moving data); moves, double clicks and
// wheel zooming always pass. GUI thread only; the flag has its own mutex all the same.
#include <QObject>
#include <mutex>

class QEvent;

class PlotEventFilter : public QObject {
public:
    PlotEventFilter();
    ~PlotEventFilter() override;

    void Block();
    void Unblock();
    bool IsBlocking();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::mutex m_mutex;
    bool m_blocking = false;  // guarded by m_mutex
};
