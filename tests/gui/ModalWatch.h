#pragma once
// Answers the modal windows a test opens, as a user would, from a timer on the real event loop:
// a message box is read (title, text, informative text, the window it belongs to) and answered; any
// other modal window goes to the next of the handlers the test queued. Header-only.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace GuiTest {

class ModalWatch {
public:
    struct Box {
        std::string title;
        std::string text;
        std::string informative;
        Qt::TextFormat format = Qt::AutoText;
        std::string owner;  // class of the window the box belongs to; "" when it has none
    };
    // Called with the box before it is answered; returns the button to press.
    using BoxAnswer = std::function<QMessageBox::StandardButton(QMessageBox&)>;
    // Called once with a modal window that is not a message box.
    using Handler = std::function<void(QWidget&)>;

    ModalWatch() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start(10);
    }

    void Then(Handler handler) { m_handlers.push_back(std::move(handler)); }
    void AnswerBoxes(BoxAnswer answer) { m_answer = std::move(answer); }

    std::vector<Box> boxes;

private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == m_handled) {
            return;
        }
        // A window that comes back to the front (a box on it was answered) counts as new.
        m_handled = modal;
        if (modal == nullptr) {
            return;
        }
        // Answered from a timer of its own: what the answer starts may run a modal loop of its
        // own, and this timer must keep ticking in it.
        QPointer<QWidget> window = modal;
        if (qobject_cast<QMessageBox*>(modal) != nullptr) {
            QTimer::singleShot(0, [this, window] {
                if (auto* box = qobject_cast<QMessageBox*>(window.data())) {
                    Answer(*box);
                }
            });
        } else if (!m_handlers.empty()) {
            Handler handler = std::move(m_handlers.front());
            m_handlers.pop_front();
            QTimer::singleShot(0, [window, handler] {
                if (window) {
                    handler(*window);
                }
            });
        }
    }

    void Answer(QMessageBox& box) {
        const QWidget* parent = box.parentWidget();
        boxes.push_back({box.windowTitle().toStdString(), box.text().toStdString(),
                         box.informativeText().toStdString(), box.textFormat(),
                         parent != nullptr ? parent->window()->metaObject()->className() : ""});
        const QMessageBox::StandardButton button = m_answer ? m_answer(box) : QMessageBox::NoButton;
        if (QAbstractButton* chosen = box.button(button)) {
            chosen->click();
        } else {
            box.accept();
        }
    }

    QTimer m_timer;
    QPointer<QWidget> m_handled;  // the modal window seen last
    BoxAnswer m_answer;
    std::deque<Handler> m_handlers;
};

}  // namespace GuiTest
