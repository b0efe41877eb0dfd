#pragma once
// Helpers of the gui tests: wait on the real Qt event loop for a condition, with a generous
// deadline (never a fixed sleep).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace GuiTest {

// Processes events until done() holds or timeoutMs passed; returns done().
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace GuiTest
