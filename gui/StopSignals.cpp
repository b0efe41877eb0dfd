/*
 * Turns SIGINT and SIGTERM into a window close through a socket pair. The handler writes the
 * signal's number as one byte; a QSocketNotifier on the read end runs Deliver in the event loop;
 * and Deliver closes the named window or notes the signal for Closes. The handler shares only
 * g_writeFd with the object.
 */
#include "gui/StopSignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
// -1 until the pair exists; until then the handler's write just fails.
volatile sig_atomic_t g_writeFd = -1;

// Only what is safe in a handler: one write that never blocks.
void OnSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    (void)!::write(g_writeFd, &byte, 1);
    errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
    // Non-blocking, so a full pair makes the handler's write fail instead of block; when the pair
    // cannot be made, no handler is installed.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_fds) != 0) {
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    g_writeFd = m_fds[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_fds[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &StopSignals::Deliver);
    for (int signal : kStopSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND puts back the default action after one delivery, so a second signal ends
        // the program.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

StopSignals::~StopSignals() {
    if (m_fds[0] < 0) {
        return;
    }
    for (int signal : kStopSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == OnSignal) {
            ::signal(signal, SIG_DFL);
        }
    }
    // Cleared before the ends are closed, so a late signal cannot write to a closed or reused
    // descriptor.
    g_writeFd = -1;
    m_notifier.reset();
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void StopSignals::Closes(QWidget& window) {
    m_window = &window;
    if (m_pending) {
        QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
    }
}

void StopSignals::Deliver() {
    char bytes[16];
    // Every waiting byte is drained, so the notifier does not fire again for signals already
    // handled.
    while (::read(m_fds[0], bytes, sizeof bytes) > 0) {
    }
    if (m_window) {
        m_window->close();
    } else {
        m_pending = true;
    }
}
