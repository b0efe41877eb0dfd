#pragma once
// Base of every dialog of the window: a vertical layout with spacing 5 and no context-help
// button. Each dialog connects its widgets in connectSignals, the last step of its constructor.
// A dialog opens at least as wide as the title bar needs to show its whole title.
#include <QDialog>
#include <QVBoxLayout>

class BaseDialog : public QDialog {
public:
    explicit BaseDialog(QWidget* parent);

    virtual void connectSignals() = 0;

protected:
    void showEvent(QShowEvent* event) override;

    QVBoxLayout m_layout;
};
