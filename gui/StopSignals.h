#pragma once
// SIGINT and SIGTERM end the program the way the window's close button does (updater jobs
// joined, server stopped, layout kept): the handler only writes the signal into a socket pair,
// and the event loop, reading it, closes the window. A signal that the program was started with
// ignored stays ignored; a second one ends the program at once, as it would without this.
// GUI thread only; one instance per program.
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <memory>

class StopSignals : public QObject {
public:
    StopSignals();
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The window a signal closes; a signal that came before is delivered once the event loop
    // runs.
    void Closes(QWidget& window);

private:
    void Deliver();

    int m_fds[2] = {-1, -1};  // read end, write end
    std::unique_ptr<QSocketNotifier> m_notifier;
    QPointer<QWidget> m_window;
    bool m_pending = false;  // a signal came before the window was named
};
