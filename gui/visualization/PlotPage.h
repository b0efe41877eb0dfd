#pragma once
// One of the two plot pages of a window. Finding what lies under the pointer (a press, a double
// click, a wheel turn) reads the page's plottables, which the worker thread fills and empties
// under the window's plot mutex: the page handles mouse and wheel events under that mutex too.
// GUI thread only.
#include <qcustomplot.h>

#include <mutex>

class PlotPage : public QCustomPlot {
public:
    explicit PlotPage(std::recursive_mutex& plotMutex);

protected:
    bool event(QEvent* event) override;

private:
    std::recursive_mutex& m_plotMutex;  // the window's; it outlives the page
};
