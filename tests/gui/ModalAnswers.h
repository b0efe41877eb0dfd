#pragma once
// Answers the modal dialogs a window opens, as a user would: each queued answer is given to the
// next modal dialog that appears (input dialog, question, result box, the window's own
// dialogs), in order. Polls on the running event loop, so it also answers dialogs that open
// inside an action's own modal loop. Also reads what an error box shows.
#include <QApplication>
#include <QErrorMessage>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <deque>
#include <functional>

class ModalAnswers {
public:
    using Answer = std::function<void(QWidget*)>;

    ModalAnswers() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(5);
    }

    void Then(Answer answer) { m_answers.push_back(std::move(answer)); }

    // Types a text into the next input dialog and confirms it (or cancels).
    void Type(const QString& text, bool confirm = true) {
        Then([text, confirm](QWidget* dialog) {
            auto* input = qobject_cast<QInputDialog*>(dialog);
            if (input == nullptr) {
                dialog->close();
                return;
            }
            input->setTextValue(text);
            confirm ? input->accept() : input->reject();
        });
    }

    // Presses a button of the next message box, after reading its text.
    void Press(QMessageBox::StandardButton button, QString* text = nullptr,
               Qt::TextFormat* format = nullptr) {
        Then([button, text, format](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (box == nullptr) {
                dialog->close();
                return;
            }
            if (text != nullptr) {
                *text = box->text();
            }
            if (format != nullptr) {
                *format = box->textFormat();
            }
            box->done(button);
        });
    }

    bool Done() const { return m_answers.empty(); }

private:
    void Poll() {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || dialog == m_last || m_answers.empty() || !dialog->isVisible()) {
            return;
        }
        m_last = dialog;
        Answer answer = std::move(m_answers.front());
        m_answers.pop_front();
        answer(dialog);
    }

    QTimer m_timer;
    std::deque<Answer> m_answers;
    QPointer<QWidget> m_last;
};

// The text an error box shows ("" when it shows none), read as the user reads it; closes it.
inline QString TakeShownError(QErrorMessage& box) {
    if (!box.isVisible()) {
        return {};
    }
    const QString text = box.findChild<QTextEdit*>()->toPlainText();
    box.close();
    return text;
}
