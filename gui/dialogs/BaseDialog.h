#pragma once
// Base of every dialog of the window: a vertical layout with spacing 5 and no context-help
// button. Each dialog connects its widgets in connectSignals, the last step of its constructor.
// A dialog opens at least as wide as the title bar needs to show its whole title. A dialog that
// waits for work off the window's thread (a save) is busy meanwhile: it cannot be closed, by
// Cancel, Escape or its close button, until the work is done (the busy cursor shows while the
// window's worker for recordings runs it).
#include <QDialog>
#include <QVBoxLayout>

class BaseDialog : public QDialog {
public:
    explicit BaseDialog(QWidget* parent);

    virtual void connectSignals() = 0;

    bool IsBusy() const { return m_busy; }

    // Widens a window to what its title bar needs to show its whole title, never beyond its
    // screen; for the window's other dialogs too.
    static void FitTitle(QWidget& window);

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void SetBusy(bool busy);

    QVBoxLayout m_layout;

private:
    bool m_busy = false;
};
